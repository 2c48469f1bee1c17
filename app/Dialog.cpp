#include "app/Dialog.h"

#include "core/ClassType.h"

ClassType* Dialog::ClassRecord = nullptr;

void RegisterDialogClass() {
  if (Dialog::ClassRecord) return;
  RegisterNodeClass();
  auto* type = new ClassType(
      "Dialog", [] { return static_cast<Entity*>(new Dialog); }, &Dialog::ClassRecord);
  Dialog::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("Editor");
  type->SetFlags(type->GetFlags() & ~uint32(CLASS_SCRIPT_VISIBLE));
}
