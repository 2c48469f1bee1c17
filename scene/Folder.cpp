#include "scene/Folder.h"

#include "core/ClassType.h"

ClassType* Folder::ClassRecord = nullptr;

ClassType* Folder::GetClass() const { return ClassRecord; }

void RegisterFolderClass() {
  if (Folder::ClassRecord) return;
  RegisterNodeClass();
  auto* type = new ClassType(
      "Folder", [] { return static_cast<Entity*>(new Folder); }, &Folder::ClassRecord);
  Folder::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("SceneTree");
}
