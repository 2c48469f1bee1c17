#include "scene/Node.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "core/ClassType.h"
#include "core/FixedString.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/RefProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/TextHelpers.h"
#include "scene/NamedEvents.h"
#include "scene/NodeWalk.h"

ClassType* Node::ClassRecord = nullptr;
Property* Node::FlagsProperty = nullptr;

namespace {

// Both counters start at 1, so a new node (stamps 0) is neither marked nor visited.
uint32 g_markCounter = 1;
uint32 g_visitCounter = 1;

// FindNode's internal option: test the node given, go no further.
constexpr uint32 kFindNodeStop = 0x10000;
// FindNode's options for the exact searches of the whole subtree, the node itself first.
constexpr uint32 kExactSubtreeSearch = FINDNODE_CASESENSITIVE | FINDNODE_RECURSIVE | FINDNODE_INCLUDEROOT;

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

// Counts the link changes made by tree operations. The last unlink of a dying
// node is not counted: it has no children left, so no other node's chain of
// ancestors changes with it.
uint64 g_linkChanges = 0;

// Walks that would recurse by tree depth run as loops. The loop hands a virtual
// call to one node at a time; when the call reaches Node's own implementation,
// Node does its part and, instead of going on itself (to the parent, to the
// children, or deleting the node), reports through the hand-over that it would
// have, and the loop goes on. A nested walk saves and restores the hand-over.
struct HandOver {
  const Node* to = nullptr;
  bool goOn = false;
};
HandOver g_subtreeChangedHandOver;
HandOver g_parentChangedHandOver;
HandOver g_destroyHandOver;

// Makes the call handed to node; true when Node's implementation took it.
template <typename Call>
bool HandTo(HandOver& slot, const Node* node, const Call& call) {
  HandOver saved = slot;
  slot = {node, false};
  call();
  bool goOn = slot.goOn;
  slot = saved;
  return goOn;
}

// In Node's implementation: true when the call was handed over by a walk, which
// then goes on in its place.
bool TakeHandOver(HandOver& slot, const Node* node) {
  if (slot.to != node) return false;
  slot.goOn = true;
  return true;
}

// Visits the subtree below root in pre-order, as the recursion "for each child:
// visit it, then (when visit says so) walk its children" would: a node's first
// child is read after its visit, its next sibling after its subtree.
template <typename Visit>
void WalkBelow(Node* root, const Visit& visit) {
  std::vector<Node*> open;  // the nodes whose children are being walked
  Node* node = root->GetFirstChild();
  for (;;) {
    if (node) {
      if (visit(node) && node->GetFirstChild()) {
        open.push_back(node);
        node = node->GetFirstChild();
      } else {
        node = node->GetNextSibling();
      }
      continue;
    }
    if (open.empty()) return;
    node = open.back()->GetNextSibling();
    open.pop_back();
  }
}

// Set by DestroyChildren around each deletion: the live node whose ancestors the
// dying node's destructor tells, found without climbing the dying chain.
struct DeletionTeller {
  const Node* node = nullptr;
  Node* teller = nullptr;
};
DeletionTeller g_deletionTeller;

// One node's part of a flag change spreading through the subtree.
struct FlagChange {
  Node* node;
  uint32 old, now;
  int pass;         // 0: NODE_PARENTS_ENABLED to the children, 1: NODE_INDIRECT_LOCK, 2: done
  Node* child;      // the child being told, or the next one to tell
  bool childTold;   // child's subtree is done: move on to its next sibling
};

}  // namespace

Node::Node() = default;

Node::~Node() {
  destroying = true;
  dismantling = true;
  // While its children die, the node hears no events: its handlers would run on
  // a dying object.
  UnsubscribeFromAllEvents(this);
  if (ClassType* type = GetClass()) type->RemoveInstance(this);
  DestroyChildren();
  // Unlinked without the flag reset of Detach: nobody should hear about the
  // flags of a node that is going away.
  Node* teller = g_deletionTeller.node == this ? g_deletionTeller.teller : LiveFrom(parent);
  if (teller) TellSubtreeChanged(teller, this, false);
  // A walk that keeps places to come back to (the pivot change walk) must
  // hear that a node left the tree, even one deleted outright by a receiver.
  // The subtree DestroyChildren takes down is already counted by its root.
  if (parent && g_deletionTeller.node != this) ++g_linkChanges;
  Unlink();
}

void Node::Destroy() {
  if (destroying) return;
  destroying = true;
  SendEvent("nodedeletion", this, true);
  // Below a dying ancestor, the walk that destroys its subtree deletes the node.
  if (TakeHandOver(g_destroyHandOver, this)) return;
  Entity::Destroy();
}

// The order is that of each node destroying its first child until it has none,
// with one difference: a node is deleted (its own destructor run) once its
// subtree is gone rather than before, so a chain of any depth needs no deep
// stack. The dying nodes on the path are dismantling: their handlers are off,
// they are out of their instance lists, and OnSubtreeChanged passes over them,
// as it passes through a node inside its destructor.
void Node::DestroyChildren() {
  if (!firstChild) return;
  std::vector<Node*> path{this};  // this node, then the dismantling nodes below it
  // The nearest live node above the path; kept while no link changes, as long as
  // the path is one chain.
  uint64 checkedAt = g_linkChanges - 1;
  bool chain = false;
  Node* liveAbove = nullptr;
  for (;;) {
    Node* node = path.back();
    if (Node* child = node->firstChild) {
      if (child->destroying) {
        child->Detach();
        continue;
      }
      if (!HandTo(g_destroyHandOver, child, [child] { child->Destroy(); })) continue;
      child->dismantling = true;
      UnsubscribeFromAllEvents(child);
      if (ClassType* type = child->GetClass()) type->RemoveInstance(child);
      path.push_back(child);
      continue;
    }
    path.pop_back();
    if (node == this) return;
    if (checkedAt != g_linkChanges) {
      checkedAt = g_linkChanges;
      chain = true;
      for (size_t i = 1; i < path.size() && chain; ++i) chain = path[i]->parent == path[i - 1];
      liveAbove = LiveFrom(this);
    }
    DeletionTeller saved = g_deletionTeller;
    g_deletionTeller = {node, chain && node->parent == path.back() ? liveAbove : LiveFrom(node->parent)};
    delete node;
    g_deletionTeller = saved;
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
  if (!TakeHandOver(g_subtreeChangedHandOver, this)) TellSubtreeChanged(parent, node, attached);
}

void Node::OnParentChanged(Node* newParent, bool attached) {
  if (newParent && newParent == parent) DeriveFlagsFrom(newParent);
  if (TakeHandOver(g_parentChangedHandOver, this)) return;
  WalkBelow(this, [&](Node* child) {
    return HandTo(g_parentChangedHandOver, child, [&] { child->OnParentChanged(newParent, attached); });
  });
}

Node* Node::LiveFrom(Node* node) {
  while (node && node->dismantling) node = node->parent;
  return node;
}

void Node::TellSubtreeChanged(Node* from, Node* node, bool attached) {
  for (Node* up = LiveFrom(from); up; up = LiveFrom(up->parent))
    if (!HandTo(g_subtreeChangedHandOver, up, [&] { up->OnSubtreeChanged(node, attached); })) return;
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
  ++g_linkChanges;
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
  // A walk that stands on this node, or below it, goes on from the place it leaves.
  if (ActiveNodeWalks) MoveNodeWalksOff(this, destroying);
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
  TellSubtreeChanged(newParent, this, true);
  SendEvent("nodereparent", this, true);
}

void Node::Detach() {
  if (Node* oldParent = parent) {
    TellSubtreeChanged(oldParent, this, false);
    OnParentChanged(oldParent, false);
  }
  ++g_linkChanges;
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
  if (TakeIdIn(system)) WalkBelow(this, [system](Node* child) { return child->TakeIdIn(system); });
}

bool Node::TakeIdIn(int system) {
  int current = IdSystemOf(GetId());
  if (system == current && GetId() != 0) return false;
  uint32 number = IdRegistry::GetNextFreeNumber(system);
  if (number == 0) {
    LogPrintf("Node::MoveToIdSystem: id system %d has no free number; %s keeps its id", system,
              GetDisplayName().c_str());
    return false;
  }
  if (system == current) {  // id 0: only the node itself gets a number
    SetId(MakeObjectId(system, number));
    return false;
  }
  // A node that gives its children an id system of its own keeps their ids.
  bool childrenFollow = GetIdSystem() == current;
  SetId(MakeObjectId(system, number));
  return childrenFollow;
}

// --- flags -------------------------------------------------------------------

// Each changed node stores its word, tells its children NODE_PARENTS_ENABLED
// (each child's whole subtree before the next child), then NODE_INDIRECT_LOCK the
// same way, and last notifies the listeners: a node is announced after its
// descendants. The frames on the stack stand for that recursion.
void Node::SetFlags(uint32 value, uint32 mask) {
  std::vector<FlagChange> stack;
  auto change = [&stack](Node* node, uint32 to, uint32 bits) {
    uint32 old = node->flags;
    if (to == old) return;
    uint32 now = (old & ~bits) | (to & bits);
    if (now == old) return;
    node->flags = now;
    stack.push_back({node, old, now, 0, node->firstChild, false});
  };
  change(this, value, mask);
  while (!stack.empty()) {
    FlagChange& top = stack.back();
    if (top.childTold) {
      top.child = top.child->nextSibling;
      top.childTold = false;
    }
    if (top.pass < 2) {
      bool spreads = top.pass == 0 ? IsFullyEnabled(top.old) != IsFullyEnabled(top.now)
                                   : IsLockedFrom(top.old) != IsLockedFrom(top.now);
      if (spreads && top.child) {
        uint32 bit = top.pass == 0 ? NODE_PARENTS_ENABLED : NODE_INDIRECT_LOCK;
        bool on = top.pass == 0 ? IsFullyEnabled(top.now) : IsLockedFrom(top.now);
        Node* child = top.child;
        top.childTold = true;
        change(child, on ? child->flags | bit : child->flags & ~bit, ~0u);  // may move `top`
        continue;
      }
      ++top.pass;
      top.child = top.node->firstChild;
      continue;
    }
    FlagChange done = top;
    stack.pop_back();
    if (FlagsProperty) FlagsProperty->NotifyChangeOf(done.node, done.old, done.now);
  }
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

Node* Node::FindByName(const char* text) { return FindNode(text, FINDNODE_BYNAME | kExactSubtreeSearch); }

// Its own loop: a node without a class record has no class name to match, not
// even the empty one.
Node* Node::FindByClassName(const char* text) {
  if (!text) return nullptr;
  for (Node* node = this; node; node = node->GetNextInSubtree(this, true)) {
    ClassType* type = node->GetClass();
    if (type && std::strcmp(type->GetName(), text) == 0) return node;
  }
  return nullptr;
}

Node* Node::FindByImplicitName(const char* text) {
  return FindNode(text, FINDNODE_BYIMPLICITNAME | kExactSubtreeSearch);
}

// The root is tested only with FINDNODE_INCLUDEROOT. Below it every node is
// tested: the children only, or with FINDNODE_RECURSIVE the whole subtree in
// pre-order; with FINDNODE_ANCESTOR the parent, or the chain of ancestors.
Node* Node::FindNode(const char* text, uint32 options) {
  if (!text) return nullptr;
  FixedString buffer;
  auto matches = [&](Node* node) { return TextMatches(ChosenText(node, options, buffer), text, options); };
  if ((options & FINDNODE_INCLUDEROOT) && matches(this)) return this;
  if (options & kFindNodeStop) return nullptr;
  bool recursive = (options & FINDNODE_RECURSIVE) != 0;
  if (options & FINDNODE_ANCESTOR) {
    for (Node* up = parent; up; up = recursive ? up->parent : nullptr)
      if (matches(up)) return up;
    return nullptr;
  }
  for (Node* node = firstChild; node; node = recursive ? node->GetNextInSubtree(this, true) : node->nextSibling)
    if (matches(node)) return node;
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

void Node::ResetStamps() {
  g_markCounter = 1;
  g_visitCounter = 1;
}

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

Node* FindNodeById(ObjectId id) {
  Entity* entity = FindEntityById(id);
  if (!entity) return nullptr;
  // Every Node subclass answers a class record below Node's (Entity.h); the
  // record says it without the type search of a cast.
  const ClassType* type = entity->GetClass();
  if (type && Node::ClassRecord) return type->IsA(Node::ClassRecord) ? static_cast<Node*>(entity) : nullptr;
  return dynamic_cast<Node*>(entity);
}

uint64 GetLinkChangeCount() { return g_linkChanges; }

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

  type->AddMethod("SetEnabled(bool)", Native<&Node::SetEnabled>, FUNCTION_METHOD);
  type->AddMethod("IsEnabled():bool", Native<&Node::IsEnabled>, FUNCTION_SCRIPT_METHOD);
  type->AddMethod("FindNode(string, int):Node", Native<&Node::ScriptFindNode>, FUNCTION_METHOD);
  type->AddMethod("FindNodeByName(string):Node", Native<&Node::FindByName>, FUNCTION_METHOD);
  type->AddMethod("FindNodeByClassName(string):Node", Native<&Node::FindByClassName>, FUNCTION_METHOD);
  type->AddMethod("FindNodeByImplicitName(string):Node", Native<&Node::FindByImplicitName>, FUNCTION_METHOD);
  type->AddMethod("GetChildByName(string):Node", Native<&Node::GetChildByName>, FUNCTION_METHOD);
  type->AddMethod("GetChildByImplicitName(string):Node", Native<&Node::GetChildByImplicitName>, FUNCTION_METHOD);
  type->AddMethod("GetFirstChild():Node", Native<&Node::GetFirstChild>, FUNCTION_METHOD);
  type->AddMethod("GetLastChild():Node", Native<&Node::GetLastChild>, FUNCTION_METHOD);
  type->AddMethod("GetPrevSibling():Node", Native<&Node::GetPrevSibling>, FUNCTION_METHOD);
  type->AddMethod("GetNextSibling():Node", Native<&Node::GetNextSibling>, FUNCTION_METHOD);
  type->AddMethod("GetNext(bool):Node", Native<&Node::ScriptGetNext>, FUNCTION_METHOD);
  type->AddMethod("Mark()", Native<&Node::Mark>, FUNCTION_METHOD);
  type->AddMethod("Unmark()", Native<&Node::Unmark>, FUNCTION_METHOD);
  type->AddMethod("IsMarked():bool", Native<&Node::IsMarked>, FUNCTION_METHOD);
  type->AddMethod("UnmarkAll()", Native<&Node::ScriptUnmarkAll>, FUNCTION_METHOD);
  type->AddMethod("DeleteAllChildren()", Native<&Node::DeleteAllChildren>, FUNCTION_METHOD);
  type->AddMethod("GetNumChildren():int", Native<&Node::GetNumChildren>, FUNCTION_METHOD);
  type->AddMethod("GetChild(int):Node", Native<&Node::GetChild>, FUNCTION_METHOD);
  type->AddMethod("GetNodeFlag(int):Node", Native<&Node::ScriptGetNodeFlag>, FUNCTION_METHOD);

  static const NamedConstant kConstants[] = {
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
  type->AddConstants(kConstants);
}
