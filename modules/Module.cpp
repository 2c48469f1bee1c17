#include "modules/Module.h"

#include <algorithm>

#include "core/ClassType.h"
#include "modules/Anchor.h"
#include "physics/RigidBody.h"

ClassType* Module::ClassRecord = nullptr;

Module::~Module() {
  // Anchors below die with the module; they must not reach back into it.
  for (Anchor* anchor : anchors) anchor->ForgetOwner();
  anchors.clear();
}

ClassType* Module::GetClass() const { return ClassRecord; }

void Module::OnParentChanged(Node* parent, bool attached) {
  // The walk starts at the module's own parent, not at the node the
  // notification names: when a body holding the module moves, the named node
  // lies above that body, and starting there would lose it.
  // While detaching, the named node and what is above it are being left.
  body = nullptr;
  Node* stop = attached ? nullptr : parent;
  for (Node* n = GetParent(); n && n != stop; n = n->GetParent())
    if (auto* rigid = dynamic_cast<RigidBody*>(n)) body = rigid;
  Pivot::OnParentChanged(parent, attached);
}

Anchor* Module::GetAnchor(int index) const {
  if (index < 0 || index >= int(anchors.size())) return nullptr;
  return anchors[size_t(index)];
}

int Module::IndexOfAnchor(const Anchor* anchor) const {
  auto it = std::find(anchors.begin(), anchors.end(), anchor);
  return it == anchors.end() ? -1 : int(it - anchors.begin());
}

void Module::AddAnchor(Anchor* anchor) {
  if (IndexOfAnchor(anchor) < 0) anchors.push_back(anchor);
}

void Module::RemoveAnchor(Anchor* anchor) { std::erase(anchors, anchor); }

Module* FindModuleAtOrAbove(Node* node, Node* stop) {
  for (Node* n = node; n && n != stop; n = n->GetParent())
    if (auto* module = dynamic_cast<Module*>(n)) return module;
  return nullptr;
}
