#include "scene/NodeClassConversion.h"

#include <cstring>
#include <vector>

#include "core/ClassType.h"
#include "core/Log.h"
#include "core/Property.h"
#include "scene/Branch.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/ScenePhaseScope.h"

namespace {

bool SameValueType(const Property* a, const Property* b) {
  if (a->IsEntityReference() || b->IsEntityReference()) return a->IsEntityReference() && b->IsEntityReference();
  return a->GetValueType() == b->GetValueType();
}

}  // namespace

Node* ConvertNodeClass(Node* node, ClassType* newClass, bool notify) {
  if (!node || !newClass) return node;
  ScenePhaseScope phase(SCENEPHASE_INSERTING);
  Entity* object = newClass->CreateInstance();
  Node* converted = object && Node::ClassRecord ? static_cast<Node*>(object->CastToClass(Node::ClassRecord)) : nullptr;
  if (!converted) {
    if (object) object->Destroy();
    LogPrintf("ConvertNodeClass: class %s makes no node", newClass->GetName());
    return node;
  }

  std::vector<Node*> children;
  while (Node* child = node->GetFirstChild()) {
    children.push_back(child);
    child->Detach();
  }

  // Same-name values move over raw; the tree links are re-made below.
  ClassType* oldClass = node->GetClass();
  int count = oldClass->GetNumProperties();
  for (int i = 0; i < count; ++i) {
    Property* from = oldClass->GetProperty(i);
    if (std::strcmp(from->GetName(), "parent") == 0 || std::strcmp(from->GetName(), "prev") == 0) continue;
    Property* to = converted->FindProperty(from->GetName());
    if (!to || !SameValueType(from, to)) continue;
    alignas(8) unsigned char raw[MaxRawValueBytes] = {};
    from->ReadValue(node, raw);
    to->WriteValue(converted, raw);
  }

  Node* parent = node->GetParent();
  Node* prev = node->GetPrevSibling();
  node->Detach();
  converted->TakeOverId(node->GetId());
  // A new branch gives its contents an id system of their own.
  if (Branch* branch = CastToBranch(converted)) branch->TakeIdSystem();
  if (parent) converted->InsertAfter(parent, prev);
  if (notify) SendEvent("nodecreation", converted, true);
  for (Node* child : children) {
    child->AttachAsLastChild(converted);
    if (notify) SendEvent("nodereparent", child, true);
  }

  node->Destroy();
  if (notify) CallScriptFunctionInSubtree(converted, "loaded", nullptr, false);
  return converted;
}
