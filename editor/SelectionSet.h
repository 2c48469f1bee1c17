#pragma once
// SelectionSet: the editor's set of selected scene nodes, the common input of
// the editor's commands, light-map commands and node popup menus. One set
// lives for the whole run (GlobalSelection, made by start-up).
//
// The set holds each node once, ordered by object id (ascending unsigned), so
// that anything that walks the selection (command order, atlas layouts) comes
// out the same from run to run. It does not own its nodes, but it keeps a
// tracked reference to each: a selected node that dies leaves the set, and a
// node whose id changes (moved to another id system) moves to its new place in
// the order. A node must therefore be registered under its id to be selected;
// one without (id 0, or an id that names another object) is refused, logged.
//
// Selecting sets NODE_SELECTED on the node and sends "selectionhaschanged"
// with the node; clearing takes the flag off every selected node and sends
// the event with no argument. Each Add and Clear counts as one change, and
// Add remembers the last single selection with its scene in the editor
// settings ("init.txt": "lastscene", "lastselected"). Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/IdObject.h"
#include "core/ObjectRef.h"

class Node;

class SelectionSet {
 public:
  SelectionSet();
  ~SelectionSet();
  SelectionSet(const SelectionSet&) = delete;
  SelectionSet& operator=(const SelectionSet&) = delete;

  // Null does nothing. Otherwise counts a change, inserts the node (already
  // there: the set stays as it is), remembers it as the last selected node
  // when it is now the only one, sends "selectionhaschanged", sets
  // NODE_SELECTED and stores the selection in the editor settings. The event
  // and the flag come also for a node that was already selected.
  void Add(Node* node);
  // Counts a change, takes NODE_SELECTED off every selected node (in set
  // order), empties the set, forgets the last selected node and sends
  // "selectionhaschanged" with no argument.
  void Clear();
  int Count() const;
  // The node at index in set order; null outside 0 .. Count() - 1.
  Node* Get(int index) const;
  // Stores the current scene path under "lastscene" and the last selected
  // node's id path (relative to the root id system; "0" for none) under
  // "lastselected" in the editor settings; nothing without editor settings
  // or while the scene root is being destroyed.
  void RememberSelection();

  // Every Add and Clear so far.
  uint32_t GetChangeCount() const { return changeCount_; }
  // The node that was selected when the set last held exactly one node after
  // an Add; null after Clear or once that node has died.
  Node* GetLastSelected() const;

 private:
  // Owns the tracked references: it hears when a selected node dies or
  // changes its id, and marks the order stale.
  class Tracker : public IdObject {
   public:
    explicit Tracker(SelectionSet& set) : set_(set) {}
    void OnReferenceChanged(IdObject* target, ObjectId newId) override;

   private:
    SelectionSet& set_;
  };
  struct Entry {
    explicit Entry(Tracker* tracker) : ref(tracker) {}
    Node* node = nullptr;
    ObjectRef ref;  // id 0 once the node has died
  };

  // Drops the entries of dead nodes and restores the id order after id
  // changes; called before the entries are read.
  void Refresh() const;
  bool IsTrackable(Node* node) const;

  Tracker tracker_{*this};
  // Entries stay where they were made: their references are linked into their
  // nodes' lists.
  mutable std::vector<std::unique_ptr<Entry>> entries_;
  mutable bool stale_ = false;
  Entry lastSelected_{&tracker_};
  uint32_t changeCount_ = 0;
};

// The run's selection, made by start-up and deleted by shutdown; null before.
extern SelectionSet* GlobalSelection;
