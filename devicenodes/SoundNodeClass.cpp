#include "devicenodes/SoundNodeClass.h"

ClassType* MakeSoundNodeClass(const char* name, ClassType* parent, ClassType::Factory factory, ClassType** slot) {
  auto* type = new ClassType(name, factory, slot);
  *slot = type;
  type->SetParent(parent);
  type->SetCategory("Sfx");
  type->SetFlags(type->GetFlags() | CLASS_UPDATE_IN_EDITOR);
  return type;
}
