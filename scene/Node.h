#pragma once
// Node: the Entity that lives in the scene tree. Every scene object is a Node or
// derives from one. The tree owns its nodes: a node destroys its children when
// it dies.
//
// Links: parent, first and last child, previous and next sibling; all null for a
// detached node. Tree operations never make a node its own ancestor: an attach,
// reparent or reorder that would is ignored (the script properties "parent" and
// "prev" included).
//
// Flags: the NODE_* word. NODE_PARENTS_ENABLED and NODE_INDIRECT_LOCK are derived
// from the parent and kept right through the whole subtree by SetFlags, attach
// and detach; a detached node has NODE_PARENTS_ENABLED set and
// NODE_INDIRECT_LOCK clear. A node is enabled when (flags & 3) == 3, that is, it
// and all its ancestors are switched on. Bits from 0x10000 up belong to
// subclasses. Scripts see and write the word through the mask 0xFFB5.
//
// Events: every attach sends "nodereparent", every reorder within one parent
// "nodereorder", every Destroy "nodedeletion" (all forced, argument the node).
// Destruction sends "nodedeletion" for the node, then for each descendant in the
// order they die (pre-order), each while still linked. The descendants are then
// deleted leaves first: each one's own destructor runs once its subtree is gone,
// so a handler never meets a half-destroyed ancestor. After its own
// "nodedeletion" a dying node hears no events and has left its class's instance
// list.
//
// Ids: attaching gives the node (and the part of its subtree in its own id
// system) ids in the id system its new parent gives its children.
//
// Cheap: links, flag tests, mark stamps, GetNext. Linear in the subtree: flag
// changes of the two low pairs, attach, searches. Main thread only. No walk
// recurses by tree depth, so a chain of any depth that a file makes is safe; the
// walks that call virtual operations (OnParentChanged down the subtree,
// OnSubtreeChanged up the ancestors, Destroy of descendants) hand the call to one
// node at a time, so overrides must do their own work and then call the base,
// which goes on with the walk. Walks that call out while they go
// (scene/NodeWalk.h) are told of every unlink, so a node destroyed or moved
// under them is never read again.
#include "core/Entity.h"
#include "core/Types.h"

class ClassType;
class Property;
class ResourceRef;

enum : uint32 {
  NODE_ENABLED = 1,
  NODE_PARENTS_ENABLED = 2,  // derived: the parent is fully enabled, or there is no parent
  NODE_LOCKED = 4,
  NODE_INDIRECT_LOCK = 8,    // derived: the parent is locked directly or indirectly
  NODE_EXPANDED = 16,        // shown open in the editor's tree
  NODE_HIGHLIGHTED = 32,
  NODE_SELECTED = 64,
  NODE_SCRIPT_FLAGS_MASK = 0xFFB5,  // hides the two derived bits and NODE_SELECTED
};

// FindNode options. Bits 0-1 choose the compared text.
enum : uint32 {
  FINDNODE_BYNAME = 0,
  FINDNODE_BYCLASSNAME = 1,
  FINDNODE_BYIMPLICITNAME = 2,
  FINDNODE_SUBSTRING = 256,
  FINDNODE_CASESENSITIVE = 512,
  FINDNODE_RECURSIVE = 1024,
  FINDNODE_ANCESTOR = 2048,
  FINDNODE_FINDNEXT = 4096,  // defined for scripts; no effect on FindNode
  FINDNODE_INCLUDEROOT = 8192,
};

// Modes of Node::Update.
enum : int { UPDATE_NONE = 0, UPDATE_GAME = 1, UPDATE_EDITOR = 2, UPDATE_MICRO = 3 };

class Node : public Entity {
 public:
  static ClassType* ClassRecord;
  // The "flags" property, whose change listeners hear every flag change.
  static Property* FlagsProperty;

  // Detached, enabled (flags 3), id 0, stamps 0.
  Node();
  // Leaves its instance list and drops its event subscriptions, destroys the
  // children (first child first), then unlinks itself.
  ~Node() override;

  // Sends "nodedeletion" (forced), then deletes the node. Calling it again on a
  // node that is already being destroyed does nothing.
  void Destroy() override;
  // 5 for Node's "flags", -1 otherwise.
  int GetPropertyEditMode(Property* property) override;
  // Step 3 re-packs the flag word from the older bit layout.
  void UpdateVersion(int versionStep) override;
  ClassType* GetClass() const override;

  // Told on a parent when node was attached below it (or detached); the base
  // passes it on to its own parent (dying ancestors are passed over).
  virtual void OnSubtreeChanged(Node* node, bool attached);
  // Told on the node that was attached or detached, and then on its whole
  // subtree in pre-order with the same arguments; the node whose parent it is
  // re-derives its two derived flag bits.
  virtual void OnParentChanged(Node* parent, bool attached);
  // The editor tree icon: 0 for Node.
  virtual int GetTreeIcon();
  // Per-frame update with the time step in seconds and an UPDATE_* mode; empty.
  virtual void Update(float timeStep, int mode);
  // The resource the node stands for; null.
  virtual ResourceRef* GetMainResource();

  // --- links ---
  Node* GetParent() const { return parent; }
  Node* GetPrevSibling() const { return prevSibling; }
  Node* GetNextSibling() const { return nextSibling; }
  Node* GetFirstChild() const { return firstChild; }
  Node* GetLastChild() const { return lastChild; }
  int GetNumChildren() const;
  // The child at index in child order; a negative index gives the first child;
  // null past the end.
  Node* GetChild(int index) const;
  // True when this node is root or lies below it.
  bool IsInSubtree(const Node* root) const;

  // Link as the first child of parent. A node that is still attached is detached
  // first; a null parent, or one inside this node's subtree, is refused (logged).
  void AttachTo(Node* parent);
  // The same, linked as the last child.
  void AttachAsLastChild(Node* parent);
  // Link below parent directly after its child after, or first when after is
  // null. Refused (logged) for a null parent, a parent inside this node's
  // subtree or an after that is not a child of parent.
  void InsertAfter(Node* parent, Node* after);
  void Detach();
  // Nothing when parent is the current one or lies inside this node's subtree;
  // else detaches and attaches to parent when it is not null.
  void SetParent(Node* parent);
  // Moves the node so that prev becomes its previous sibling: a reorder when prev
  // shares the parent (null: first child), else a move below prev's parent; a
  // prev without parent leaves the node detached. Ignored when it would make the
  // node its own ancestor, when prev is the node itself, and for a detached node
  // whose prev is detached too.
  void SetPrevSibling(Node* prev);
  // Gives the node an id in id system `system`, and its children too when they
  // live in the node's own id system.
  void MoveToIdSystem(int system);

  // --- flags ---
  uint32 GetFlags() const { return flags; }
  bool HasFlag(uint32 mask) const { return (flags & mask) != 0; }
  bool IsEnabled() const { return (flags & 3) == 3; }
  // flags := (flags & ~mask) | (value & mask); the derived bits follow through
  // the subtree, then the "flags" listeners hear old and new word.
  void SetFlags(uint32 value, uint32 mask);
  void SetFlag(uint32 bits, bool on);
  uint32 GetScriptFlags() const { return flags & NODE_SCRIPT_FLAGS_MASK; }
  void SetScriptFlags(uint32 value);
  void SetEnabled(bool on) { SetFlag(NODE_ENABLED, on); }

  // --- walks and searches ---
  // Pre-order successor: the first child when descend and there is one, else the
  // next sibling, else the next sibling of the nearest ancestor that has one;
  // null at the end. It does not stop at a subtree's root.
  Node* GetNext(bool descend) const;
  // The same walk kept inside root's subtree: null where GetNext would leave it.
  // Inline: the safe scene walks take this step between every two visits.
  Node* GetNextInSubtree(const Node* root, bool descend) const {
    if (descend && firstChild) return firstChild;
    for (const Node* node = this; node && node != root; node = node->parent)
      if (node->nextSibling) return node->nextSibling;
    return nullptr;
  }
  // Depth-first pre-order over the subtree, the node itself first; exact,
  // case-sensitive; null text finds nothing.
  Node* FindByName(const char* text);
  Node* FindByClassName(const char* text);
  Node* FindByImplicitName(const char* text);
  // The general search with FINDNODE_* options (see Node.cpp).
  Node* FindNode(const char* text, uint32 options);
  // Direct children only, ignoring case, first match in child order.
  Node* GetChildByName(const char* text) const;
  Node* GetChildByImplicitName(const char* text) const;
  // Destroys the children, first child first.
  void DeleteAllChildren();

  // --- stamps ---
  // Mark stamps: UnmarkAll unmarks every node at once.
  void Mark();
  void Unmark();
  bool IsMarked() const;
  static void UnmarkAll();
  // Visit stamps for walks that must not visit a node twice: BeginVisit starts a
  // walk (a new node counts as not visited).
  static void BeginVisit();
  void SetVisited();
  bool IsVisited() const;
  // Both counters back to their start (part of the global reset).
  static void ResetStamps();

  // Script methods (argument-block shapes).
  ObjectId GetParentId() const;
  void SetParentById(ObjectId id);
  ObjectId GetPrevSiblingId() const;
  void SetPrevSiblingById(ObjectId id);
  Node* ScriptFindNode(const char* text, int options) { return text ? FindNode(text, uint32(options)) : nullptr; }
  Node* ScriptGetNext(bool descend) { return GetNext(descend); }
  void ScriptUnmarkAll() { UnmarkAll(); }
  void ScriptGetNodeFlag(Word* block);

 private:
  // The attach operations: refuse cycles, detach, take ids, link, derive the two
  // flag bits, tell the node, its subtree and the ancestors, send "nodereparent".
  void AttachBelow(Node* parent, Node* after, bool last, const char* caller);
  void Link(Node* parent, Node* after, bool last);
  void Unlink();
  void DeriveFlagsFrom(const Node* parent);
  // The node itself or its nearest ancestor that is not dismantling.
  static Node* LiveFrom(Node* node);
  // Tells from and its ancestors that node was attached below them or detached;
  // dismantling ancestors are passed over (they only pass the call on).
  static void TellSubtreeChanged(Node* from, Node* node, bool attached);
  // MoveToIdSystem's work on this node alone; true when its children follow.
  bool TakeIdIn(int system);
  // Destroys the subtree below this node: "nodedeletion" in pre-order, deletion
  // leaves first. A child already being destroyed further up the stack is only
  // detached (it deletes itself when that returns).
  void DestroyChildren();

  // What the walks never read comes first (the stamps where Entity's fields
  // leave padding). The links a walk follows and the flag word
  // come last, side by side, so that a subclass's own walked fields can follow
  // them on the same cache lines (see Pivot).
  uint32 visitStamp = 0;
  uint32 markStamp = 0;
  bool destroying = false;   // Destroy has begun
  bool dismantling = false;  // its subtree is being destroyed before it dies
  Node* prevSibling = nullptr;
  Node* lastChild = nullptr;
  Node* parent = nullptr;
  Node* firstChild = nullptr;
  Node* nextSibling = nullptr;

 protected:
  uint32 flags = NODE_ENABLED | NODE_PARENTS_ENABLED;
};

// Registers class Node (after Entity): properties "parent", "prev", "flags", the
// script methods and the NODE_, FINDNODE_ and UPDATE_ constants.
void RegisterNodeClass();

// The live Node registered under id, or null.
Node* FindNodeById(ObjectId id);

// Counts the changes of parent and sibling links in the tree (attach, detach,
// reorder); the last unlink of a dying node, which has no children left, is
// not counted. Code that keeps what it derived from the shape of the tree
// compares it to know that the shape still holds.
uint64 GetLinkChangeCount();
