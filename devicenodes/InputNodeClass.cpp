#include "devicenodes/InputNodeClass.h"

#include "scene/Node.h"

ClassType* MakeInputNodeClass(const char* name, ClassType::Factory factory, ClassType** slot) {
  RegisterNodeClass();
  auto* type = new ClassType(name, factory, slot);
  *slot = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("Input");
  return type;
}
