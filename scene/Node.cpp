#include "scene/Node.h"

#include <strings.h>

#include <cstring>

#include "core/ClassType.h"
#include "core/FixedString.h"
#include "core/GlobalState.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/RefProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/TextHelpers.h"
#include "scene/NamedEvents.h"

ClassType* Node::ClassRecord = nullptr;
Property* Node::FlagsProperty = nullptr;

namespace {

// Both counters start at 1, so a new node (stamps 0) is neither marked nor visited.
uint32 g_markCounter = 1;
uint32 g_visitCounter = 1;

// FindNode's internal option: test the node given, go no further.
constexpr uint32 kFindNodeStop = 0x10000;

bool IsFullyEnabled(uint32 flags) { return (flags & 3) == 3; }
bool IsLockedFrom(uint32 flags) { return (flags & (NODE_LOCKED | NODE_INDIRECT_LOCK)) != 0; }

// Refuses (logged) a parent that is null or inside node's own subtree.
bool CanLinkBelow(const Node* node, const Node* parent, const char* caller) {
  if (!parent) {
    LogPrintf("%s: no parent given", caller);
    return false;
  }
  if (parent->IsInSubtree(node)) {
    LogPrintf("%s: %s would become its own ancestor; ignored", caller, const_cast<Node*>(node)->GetDisplayName().c_str());
    return false;
  }
  return true;
}

const char* ChosenText(Node* node, uint32 options, FixedString& buffer) {
  switch (options & 3) {
    case FINDNODE_BYCLASSNAME: {
      ClassType* type = node->GetClass();
      return type ? type->GetName() : "";
    }
    case FINDNODE_BYIMPLICITNAME:
      return node->FillImplicitName(buffer);
    default:
      return node->GetName();
  }
}

bool TextMatches(const char* candidate, const char* text, uint32 options) {
  bool caseSensitive = (options & FINDNODE_CASESENSITIVE) != 0;
  if (!(options & FINDNODE_SUBSTRING))
    return caseSensitive ? std::strcmp(candidate, text) == 0 : strcasecmp(candidate, text) == 0;
  // An empty text occurs in every text, in both modes.
  if (!text[0]) return true;
  return caseSensitive ? std::strstr(candidate, text) != nullptr : FindSubstringNoCase(candidate, text) != nullptr;
}

Entity* CreateNode() { return new Node; }

[[maybe_unused]] const bool kResetAdded = (AddGlobalStateReset([] {
                                             g_markCounter = 1;
                                             g_visitCounter = 1;
                                           }),
                                           true);

}  // namespace

Node::Node() = default;

Node::~Node() {
  destroying = true;
  // While its children die, the node hears no events: its handlers would run on
  // a half-destroyed object.
  UnsubscribeFromAllEvents(this);
  if (ClassType* type = GetClass()) type->RemoveInstance(this);
  DestroyChildren();
  // Unlinked without the flag reset of Detach: nobody should hear about the
  // flags of a node that is going away.
  if (Node* oldParent = parent) oldParent->OnSubtreeChanged(this, false);
  Unlink();
}

void Node::Destroy() {
  if (destroying) return;
  destroying = true;
  SendEvent("nodedeletion", this, true);
  Entity::Destroy();
}

void Node::DestroyChildren() {
  while (Node* child = firstChild) {
    if (child->destroying)
      child->Detach();
    else
      child->Destroy();
  }
}

int Node::GetPropertyEditMode(Property* property) { return property && property == FlagsProperty ? 5 : -1; }

void Node::UpdateVersion(int versionStep) {
  if (versionStep != 3) return;
  // The older layout: 1 enabled, 64 parents enabled, 16 locked, 32 indirect lock,
  // 8 expanded. The derived bits are dropped by the script mask and keep their
  // current values.
  uint32 old = flags;
  static const uint32 kMoves[][2] = {{1, NODE_ENABLED},        {64, NODE_PARENTS_ENABLED}, {16, NODE_LOCKED},
                                     {32, NODE_INDIRECT_LOCK}, {8, NODE_EXPANDED}};
  uint32 value = 0;
  for (const auto& move : kMoves)
    if (old & move[0]) value |= move[1];
  SetScriptFlags(value);
}

ClassType* Node::GetClass() const { return ClassRecord; }

void Node::OnSubtreeChanged(Node* node, bool attached) {
  if (parent) parent->OnSubtreeChanged(node, attached);
}

void Node::OnParentChanged(Node* newParent, bool attached) {
  if (newParent && newParent == parent) DeriveFlagsFrom(newParent);
  for (Node* child = firstChild; child; child = child->nextSibling) child->OnParentChanged(newParent, attached);
}

int Node::GetTreeIcon() { return 0; }

void Node::Update(float, int) {}

ResourceRef* Node::GetMainResource() { return nullptr; }

// --- links -------------------------------------------------------------------

int Node::GetNumChildren() const {
  int count = 0;
  for (Node* child = firstChild; child; child = child->nextSibling) ++count;
  return count;
}

Node* Node::GetChild(int index) const {
  Node* child = firstChild;
  for (; child && index > 0; --index) child = child->nextSibling;
  return child;
}

bool Node::IsInSubtree(const Node* root) const {
  for (const Node* node = this; node; node = node->parent)
    if (node == root) return true;
  return false;
}

void Node::Link(Node* newParent, Node* after, bool last) {
  if (last) after = newParent->lastChild;
  Node* next = after ? after->nextSibling : newParent->firstChild;
  parent = newParent;
  prevSibling = after;
  nextSibling = next;
  if (after)
    after->nextSibling = this;
  else
    newParent->firstChild = this;
  if (next)
    next->prevSibling = this;
  else
    newParent->lastChild = this;
}

void Node::Unlink() {
  if (prevSibling)
    prevSibling->nextSibling = nextSibling;
  else if (parent)
    parent->firstChild = nextSibling;
  if (nextSibling)
    nextSibling->prevSibling = prevSibling;
  else if (parent)
    parent->lastChild = prevSibling;
  parent = prevSibling = nextSibling = nullptr;
}

void Node::DeriveFlagsFrom(const Node* from) {
  bool enabledAll = IsFullyEnabled(from->flags);
  if (HasFlag(NODE_PARENTS_ENABLED) != enabledAll) SetFlag(NODE_PARENTS_ENABLED, enabledAll);
  bool locked = IsLockedFrom(from->flags);
  if (HasFlag(NODE_INDIRECT_LOCK) != locked) SetFlag(NODE_INDIRECT_LOCK, locked);
}

void Node::AttachTo(Node* newParent) { AttachBelow(newParent, nullptr, false, "Node::AttachTo"); }

void Node::AttachAsLastChild(Node* newParent) { AttachBelow(newParent, nullptr, true, "Node::AttachAsLastChild"); }

void Node::InsertAfter(Node* newParent, Node* after) {
  if (newParent && after && (after == this || after->parent != newParent)) {
    LogPrintf("Node::InsertAfter: %s is not a child of %s; ignored", after->GetDisplayName().c_str(),
              newParent->GetDisplayName().c_str());
    return;
  }
  AttachBelow(newParent, after, false, "Node::InsertAfter");
}

void Node::AttachBelow(Node* newParent, Node* after, bool last, const char* caller) {
  if (!CanLinkBelow(this, newParent, caller)) return;
  if (parent) Detach();
  MoveToIdSystem(newParent->GetIdSystem());
  Link(newParent, after, last);
  DeriveFlagsFrom(newParent);
  OnParentChanged(newParent, true);
  newParent->OnSubtreeChanged(this, true);
  SendEvent("nodereparent", this, true);
}

void Node::Detach() {
  if (Node* oldParent = parent) {
    oldParent->OnSubtreeChanged(this, false);
    OnParentChanged(oldParent, false);
  }
  Unlink();
  // A root is neither disabled nor locked by ancestors.
  SetFlag(NODE_PARENTS_ENABLED, true);
  SetFlag(NODE_INDIRECT_LOCK, false);
}

void Node::SetParent(Node* newParent) {
  if (newParent == parent) return;
  if (newParent && newParent->IsInSubtree(this)) return;  // no cycles
  Detach();
  if (newParent) AttachTo(newParent);
}

void Node::SetPrevSibling(Node* prev) {
  if (prev == prevSibling || prev == this) return;
  Node* target = prev ? prev->parent : parent;
  if (target != parent) {
    if (target && target->IsInSubtree(this)) return;  // no cycles
    Detach();
    if (target) InsertAfter(target, prev);
    return;
  }
  // Detached nodes have no sibling chain to reorder in.
  if (!parent) return;
  Node* owner = parent;
  Unlink();
  Link(owner, prev, false);
  SendEvent("nodereorder", this, true);
}

void Node::MoveToIdSystem(int system) {
  int current = IdSystemOf(GetId());
  if (system == current && GetId() != 0) return;
  uint32 number = IdRegistry::GetNextFreeNumber(system);
  if (number == 0) {
    LogPrintf("Node::MoveToIdSystem: id system %d has no free number; %s keeps its id", system,
              GetDisplayName().c_str());
    return;
  }
  if (system == current) {  // id 0: only the node itself gets a number
    SetId(MakeObjectId(system, number));
    return;
  }
  // A node that gives its children an id system of its own keeps their ids.
  bool childrenFollow = GetIdSystem() == current;
  SetId(MakeObjectId(system, number));
  if (childrenFollow)
    for (Node* child = firstChild; child; child = child->nextSibling) child->MoveToIdSystem(system);
}

// --- flags -------------------------------------------------------------------

void Node::SetFlags(uint32 value, uint32 mask) {
  if (value == flags) return;
  uint32 old = flags;
  uint32 now = (old & ~mask) | (value & mask);
  if (now == old) return;
  flags = now;
  bool enabledAll = IsFullyEnabled(now);
  if (IsFullyEnabled(old) != enabledAll)
    for (Node* child = firstChild; child; child = child->nextSibling) child->SetFlag(NODE_PARENTS_ENABLED, enabledAll);
  bool locked = IsLockedFrom(now);
  if (IsLockedFrom(old) != locked)
    for (Node* child = firstChild; child; child = child->nextSibling) child->SetFlag(NODE_INDIRECT_LOCK, locked);
  if (FlagsProperty) FlagsProperty->NotifyChange(this, &old, &now);
}

void Node::SetFlag(uint32 bits, bool on) { SetFlags(on ? flags | bits : flags & ~bits, ~0u); }

void Node::SetScriptFlags(uint32 value) { SetFlags(value, NODE_SCRIPT_FLAGS_MASK); }

// --- walks and searches ------------------------------------------------------

Node* Node::GetNext(bool descend) const {
  if (descend && firstChild) return firstChild;
  for (const Node* node = this; node; node = node->parent)
    if (node->nextSibling) return node->nextSibling;
  return nullptr;
}

Node* Node::GetNextInSubtree(const Node* root, bool descend) const {
  if (descend && firstChild) return firstChild;
  for (const Node* node = this; node && node != root; node = node->parent)
    if (node->nextSibling) return node->nextSibling;
  return nullptr;
}

Node* Node::FindByName(const char* text) {
  if (!text) return nullptr;
  for (Node* node = this; node; node = node->GetNextInSubtree(this, true))
    if (std::strcmp(node->GetName(), text) == 0) return node;
  return nullptr;
}

Node* Node::FindByClassName(const char* text) {
  if (!text) return nullptr;
  for (Node* node = this; node; node = node->GetNextInSubtree(this, true)) {
    ClassType* type = node->GetClass();
    if (type && std::strcmp(type->GetName(), text) == 0) return node;
  }
  return nullptr;
}

Node* Node::FindByImplicitName(const char* text) {
  if (!text) return nullptr;
  FixedString buffer;
  for (Node* node = this; node; node = node->GetNextInSubtree(this, true))
    if (std::strcmp(node->FillImplicitName(buffer), text) == 0) return node;
  return nullptr;
}

// The root is tested only with FINDNODE_INCLUDEROOT. Below it every node is
// tested: the children only, or with FINDNODE_RECURSIVE the whole subtree in
// pre-order; with FINDNODE_ANCESTOR the parent, or the chain of ancestors.
Node* Node::FindNode(const char* text, uint32 options) {
  if (!text) return nullptr;
  if (options & FINDNODE_INCLUDEROOT) {
    FixedString buffer;
    if (TextMatches(ChosenText(this, options, buffer), text, options)) return this;
  }
  if (options & kFindNodeStop) return nullptr;
  uint32 next = options | FINDNODE_INCLUDEROOT;
  if (!(options & FINDNODE_RECURSIVE)) next |= kFindNodeStop;
  if (options & FINDNODE_ANCESTOR) return parent ? parent->FindNode(text, next) : nullptr;
  for (Node* child = firstChild; child; child = child->nextSibling)
    if (Node* hit = child->FindNode(text, next)) return hit;
  return nullptr;
}

Node* Node::GetChildByName(const char* text) const {
  if (!text) return nullptr;
  for (Node* child = firstChild; child; child = child->nextSibling)
    if (strcasecmp(child->GetName(), text) == 0) return child;
  return nullptr;
}

Node* Node::GetChildByImplicitName(const char* text) const {
  if (!text) return nullptr;
  FixedString buffer;
  for (Node* child = firstChild; child; child = child->nextSibling)
    if (strcasecmp(child->FillImplicitName(buffer), text) == 0) return child;
  return nullptr;
}

void Node::DeleteAllChildren() { DestroyChildren(); }

// --- stamps ------------------------------------------------------------------

void Node::Mark() { markStamp = g_markCounter; }
void Node::Unmark() { markStamp = g_markCounter - 1; }
bool Node::IsMarked() const { return markStamp == g_markCounter; }
void Node::UnmarkAll() { ++g_markCounter; }
void Node::BeginVisit() { ++g_visitCounter; }
void Node::SetVisited() { visitStamp = g_visitCounter; }
bool Node::IsVisited() const { return visitStamp == g_visitCounter; }


// --- script interface ----------------------------------------------------------

ObjectId Node::GetParentId() const { return parent ? parent->GetId() : 0; }
void Node::SetParentById(ObjectId id) { SetParent(FindNodeById(id)); }
ObjectId Node::GetPrevSiblingId() const { return prevSibling ? prevSibling->GetId() : 0; }
void Node::SetPrevSiblingById(ObjectId id) { SetPrevSibling(FindNodeById(id)); }

void Node::ScriptGetNodeFlag(Word* block) { block[0] = HasFlag(block[1]) ? 1 : 0; }

Node* FindNodeById(ObjectId id) { return dynamic_cast<Node*>(FindEntityById(id)); }

void RegisterNodeClass() {
  if (Node::ClassRecord) return;
  RegisterEntityClass();
  auto* type = new ClassType("Node", &CreateNode, &Node::ClassRecord);
  Node::ClassRecord = type;
  type->SetParent(Entity::ClassRecord);
  type->SetCategory("SceneTree");
  type->SetCleanupHook([] { Node::FlagsProperty = nullptr; });

  int nodeReference = PT_CLASS_REF + type->GetClassIndex();
  Property* links[] = {
      type->AddProperty("parent", new RefProperty(nodeReference), Getter<&Node::GetParentId>,
                        Setter<&Node::SetParentById>),
      type->AddProperty("prev", new RefProperty(nodeReference), Getter<&Node::GetPrevSiblingId>,
                        Setter<&Node::SetPrevSiblingById>),
  };
  // Links are never stored as defaults.
  for (Property* link : links)
    if (link) link->SetStateFlags(PROPERTY_INITIAL);
  Node::FlagsProperty = type->AddProperty("flags:enabled,enabled_all,locked,locked_all,expanded",
                                          new BitfieldProperty, Getter<&Node::GetScriptFlags>,
                                          Setter<&Node::SetScriptFlags>);

  type->AddMethod("SetEnabled(bool)", Native<&Node::SetEnabled>, 66);
  type->AddMethod("IsEnabled():bool", Native<&Node::IsEnabled>, 2);
  type->AddMethod("FindNode(string, int):Node", Native<&Node::ScriptFindNode>, 66);
  type->AddMethod("FindNodeByName(string):Node", Native<&Node::FindByName>, 66);
  type->AddMethod("FindNodeByClassName(string):Node", Native<&Node::FindByClassName>, 66);
  type->AddMethod("FindNodeByImplicitName(string):Node", Native<&Node::FindByImplicitName>, 66);
  type->AddMethod("GetChildByName(string):Node", Native<&Node::GetChildByName>, 66);
  type->AddMethod("GetChildByImplicitName(string):Node", Native<&Node::GetChildByImplicitName>, 66);
  type->AddMethod("GetFirstChild():Node", Native<&Node::GetFirstChild>, 66);
  type->AddMethod("GetLastChild():Node", Native<&Node::GetLastChild>, 66);
  type->AddMethod("GetPrevSibling():Node", Native<&Node::GetPrevSibling>, 66);
  type->AddMethod("GetNextSibling():Node", Native<&Node::GetNextSibling>, 66);
  type->AddMethod("GetNext(bool):Node", Native<&Node::ScriptGetNext>, 66);
  type->AddMethod("Mark()", Native<&Node::Mark>, 66);
  type->AddMethod("Unmark()", Native<&Node::Unmark>, 66);
  type->AddMethod("IsMarked():bool", Native<&Node::IsMarked>, 66);
  type->AddMethod("UnmarkAll()", Native<&Node::ScriptUnmarkAll>, 66);
  type->AddMethod("DeleteAllChildren()", Native<&Node::DeleteAllChildren>, 66);
  type->AddMethod("GetNumChildren():int", Native<&Node::GetNumChildren>, 66);
  type->AddMethod("GetChild(int):Node", Native<&Node::GetChild>, 66);
  type->AddMethod("GetNodeFlag(int):Node", Native<&Node::ScriptGetNodeFlag>, 66);

  static const struct {
    const char* name;
    int32 value;
  } kConstants[] = {
      {"NODE_ENABLED", NODE_ENABLED},
      {"NODE_HIGHLIGHTED", NODE_HIGHLIGHTED},
      {"NODE_SELECTED", NODE_SELECTED},
      {"NODE_EXPANDED", NODE_EXPANDED},
      {"NODE_LOCKED", NODE_LOCKED},
      {"NODE_INDIRECT_LOCK", NODE_INDIRECT_LOCK},
      {"NODE_PARENTS_ENABLED", NODE_PARENTS_ENABLED},
      {"FINDNODE_BYNAME", FINDNODE_BYNAME},
      {"FINDNODE_BYCLASSNAME", FINDNODE_BYCLASSNAME},
      {"FINDNODE_BYIMPLICITNAME", FINDNODE_BYIMPLICITNAME},
      {"FINDNODE_SUBSTRING", FINDNODE_SUBSTRING},
      {"FINDNODE_CASESENSITIVE", FINDNODE_CASESENSITIVE},
      {"FINDNODE_RECURSIVE", FINDNODE_RECURSIVE},
      {"FINDNODE_ANCESTOR", FINDNODE_ANCESTOR},
      {"FINDNODE_FINDNEXT", FINDNODE_FINDNEXT},
      {"FINDNODE_INCLUDEROOT", FINDNODE_INCLUDEROOT},
      {"UPDATE_NONE", UPDATE_NONE},
      {"UPDATE_GAME", UPDATE_GAME},
      {"UPDATE_EDITOR", UPDATE_EDITOR},
      {"UPDATE_MICRO", UPDATE_MICRO},
  };
  for (const auto& constant : kConstants) AddScriptConstant(constant.name, constant.value);
}
