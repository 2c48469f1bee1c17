#pragma once
// SceneTreeModel: what the editor's scene tree pane shows, as plain rows: the
// scene root's tree in tree order, one row per node whose ancestors are all
// open, with its depth, display name and class name. A node is open while it
// carries NODE_EXPANDED, so the tree's shape is saved with the scene and
// survives an undo; the scene root is always open.
//
// The rows are a snapshot, rebuilt when they are read after something made
// them stale: "Refresh scenetree" (RefreshSceneTrees), opening or closing a
// node here, another scene root, a change of the editor's selection, or a
// row whose node has died. Rows name their nodes by object id; a drawing layer
// finds each node again (FindNode) and skips rows whose node is gone.
//
// A click selects through the editor's selection (GlobalSelection, which
// sends "selectionhaschanged"); the drawing layer keeps the click and runs it
// outside its frame (RunPendingClick). Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/IdObject.h"

class Node;

struct SceneTreeRow {
  ObjectId id = 0;
  int depth = 0;  // 0 for the scene root
  std::string name;       // the display name
  std::string className;
  bool hasChildren = false;
  bool expanded = false;
};

class SceneTreeModel {
 public:
  SceneTreeModel();
  ~SceneTreeModel();
  SceneTreeModel(const SceneTreeModel&) = delete;
  SceneTreeModel& operator=(const SceneTreeModel&) = delete;

  // The rows, rebuilt first when stale; empty without a scene root.
  const std::vector<SceneTreeRow>& GetRows();
  // Marks the rows stale ("Refresh scenetree").
  void Refresh() { stale_ = true; }
  // How many times the rows were built (tests see a rebuild).
  uint32_t GetBuildCount() const { return buildCount_; }

  // Opens or closes the node's row (NODE_EXPANDED); the rows are rebuilt at
  // the next read, so a drawing layer may call it while it walks them.
  void SetExpanded(ObjectId id, bool expanded);
  // The node of an id, or null when none lives under it.
  static Node* FindNode(ObjectId id);
  // Whether the node is in the editor's selection.
  static bool IsSelected(const Node* node);

  // Keeps a click on the node's row: alone, it selects just that node;
  // adding, it joins the selection.
  void Click(ObjectId id, bool adding);
  // Runs the kept click through the editor's selection; false when there was
  // none or its node has gone.
  bool RunPendingClick();

 private:
  void Rebuild();
  void AddRows(Node* node, int depth);
  bool IsCurrent() const;

  std::vector<SceneTreeRow> rows_;
  bool stale_ = true;
  uint32_t buildCount_ = 0;
  // What the rows were built from.
  Node* root_ = nullptr;
  ObjectId rootId_ = 0;
  uint32_t selectionChanges_ = 0;
  ObjectId pendingClick_ = 0;
  bool pendingAdding_ = false;
};

// Marks the rows of every live scene tree stale (the "Refresh scenetree"
// command, and commands that reshape the tree such as undo and redo).
void RefreshSceneTrees();
