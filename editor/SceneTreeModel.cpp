/*
 * Each live tree sits in a process-wide list, so RefreshSceneTrees can mark them all stale.
 * GetRows compares the snapshot against the stored root pointer, root id and selection change
 * count, and rebuilds the rows with a depth-first walk when any of them differs. Expanding and
 * clicking look their node up again by id, so an id whose node is gone does nothing.
 */
#include "editor/SceneTreeModel.h"

#include <algorithm>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "editor/SelectionSet.h"
#include "scene/Node.h"
#include "scene/SceneGlobals.h"

namespace {

std::vector<SceneTreeModel*> g_liveTrees;

}  // namespace

void RefreshSceneTrees() {
  for (SceneTreeModel* tree : g_liveTrees) tree->Refresh();
}

SceneTreeModel::SceneTreeModel() { g_liveTrees.push_back(this); }

SceneTreeModel::~SceneTreeModel() {
  g_liveTrees.erase(std::remove(g_liveTrees.begin(), g_liveTrees.end(), this), g_liveTrees.end());
}

Node* SceneTreeModel::FindNode(ObjectId id) {
  // Id 0, or a missing Node class record, gives null without any cast.
  Entity* object = id ? FindEntityById(id) : nullptr;
  return object && Node::ClassRecord ? static_cast<Node*>(object->CastToClass(Node::ClassRecord)) : nullptr;
}

bool SceneTreeModel::IsSelected(const Node* node) { return node && node->HasFlag(NODE_SELECTED); }

bool SceneTreeModel::IsCurrent() const {
  // The id is compared as well as the pointer, so a new root that reuses the old root's address
  // still forces a rebuild.
  if (stale_ || SceneRoot != root_ || (SceneRoot && SceneRoot->GetId() != rootId_)) return false;
  return !GlobalSelection || GlobalSelection->GetChangeCount() == selectionChanges_;
}

const std::vector<SceneTreeRow>& SceneTreeModel::GetRows() {
  if (!IsCurrent()) Rebuild();
  return rows_;
}

void SceneTreeModel::Rebuild() {
  rows_.clear();
  stale_ = false;
  ++buildCount_;
  root_ = SceneRoot;
  rootId_ = SceneRoot ? SceneRoot->GetId() : 0;
  selectionChanges_ = GlobalSelection ? GlobalSelection->GetChangeCount() : 0;
  if (SceneRoot) AddRows(SceneRoot, 0);
}

void SceneTreeModel::AddRows(Node* node, int depth) {
  SceneTreeRow row;
  row.id = node->GetId();
  row.depth = depth;
  row.name = node->GetName()[0] ? std::string(node->GetName()) : node->GetDisplayName();
  ClassType* type = node->GetClass();
  row.className = type ? type->GetName() : "";
  row.hasChildren = node->GetFirstChild() != nullptr;
  // The root is always open: a scene shows its top level at once.
  row.expanded = depth == 0 || node->HasFlag(NODE_EXPANDED);
  // A closed node or a leaf still gets its own row; only its children are skipped. For example, a
  // root with one closed child A that has two children yields two rows: the root at depth 0 and A
  // at depth 1.
  bool open = row.hasChildren && row.expanded;
  rows_.push_back(std::move(row));
  if (!open) return;
  for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) AddRows(child, depth + 1);
}

void SceneTreeModel::SetExpanded(ObjectId id, bool expanded) {
  Node* node = FindNode(id);
  if (!node) return;
  node->SetFlag(NODE_EXPANDED, expanded);
  // Only the flag is set here, and the rows vector is left untouched, so a caller walking GetRows
  // keeps valid references until its next read.
  stale_ = true;
}

void SceneTreeModel::Click(ObjectId id, bool adding) {
  pendingClick_ = id;
  pendingAdding_ = adding;
}

bool SceneTreeModel::RunPendingClick() {
  ObjectId id = pendingClick_;
  // The kept click is cleared before the lookup, so it runs at most once even when its node has
  // gone.
  pendingClick_ = 0;
  Node* node = FindNode(id);
  if (!node || !GlobalSelection) return false;
  // A plain click empties the selection first; an adding click keeps what is already selected.
  if (!pendingAdding_) GlobalSelection->Clear();
  GlobalSelection->Add(node);
  return true;
}
