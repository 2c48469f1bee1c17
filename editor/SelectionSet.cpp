#include "editor/SelectionSet.h"

#include <algorithm>

#include "core/IdPath.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/SceneGlobals.h"
#include "scene/ShellServices.h"

SelectionSet* GlobalSelection = nullptr;

void SelectionSet::Tracker::OnReferenceChanged(IdObject*, ObjectId) {
  // The reference is emptied (death) or follows the new id once this returns;
  // the set catches up the next time it is read.
  set_.stale_ = true;
}

SelectionSet::SelectionSet() = default;

SelectionSet::~SelectionSet() = default;

void SelectionSet::Refresh() const {
  if (!stale_) return;
  stale_ = false;
  std::erase_if(entries_, [](const std::unique_ptr<Entry>& entry) { return entry->ref.GetId() == 0; });
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const std::unique_ptr<Entry>& a, const std::unique_ptr<Entry>& b) {
                     return a->ref.GetId() < b->ref.GetId();
                   });
}

bool SelectionSet::IsTrackable(Node* node) const {
  const ObjectId id = node->GetId();
  if (id != 0 && FindObjectById(id) == node) return true;
  LogPrintf("SelectionSet::Add: %s is not registered under an object id; not selected",
            node->GetDisplayName().c_str());
  return false;
}

void SelectionSet::Add(Node* node) {
  if (!node || !IsTrackable(node)) return;
  Refresh();
  ++changeCount_;
  const ObjectId id = node->GetId();
  auto place = std::lower_bound(entries_.begin(), entries_.end(), id,
                                [](const std::unique_ptr<Entry>& entry, ObjectId key) { return entry->ref.GetId() < key; });
  if (place == entries_.end() || (*place)->ref.GetId() != id) {
    auto entry = std::make_unique<Entry>(&tracker_);
    entry->node = node;
    entry->ref.Set(id);
    entries_.insert(place, std::move(entry));
  }
  if (entries_.size() == 1) {
    lastSelected_.node = node;
    lastSelected_.ref.Set(id);
  }
  // A receiver of the event may destroy the node: a reference of our own tells.
  Entry guard(&tracker_);
  guard.ref.Set(id);
  SendEvent("selectionhaschanged", node, false);
  if (guard.ref.GetId() != 0) node->SetFlag(NODE_SELECTED, true);
  RememberSelection();
}

void SelectionSet::Clear() {
  Refresh();
  ++changeCount_;
  // Taken out first: a flag listener that reselects or destroys nodes works on
  // a set that is already empty, and a node that dies meanwhile is skipped.
  std::vector<std::unique_ptr<Entry>> cleared;
  cleared.swap(entries_);
  for (const std::unique_ptr<Entry>& entry : cleared) {
    if (entry->ref.GetId() != 0) entry->node->SetFlag(NODE_SELECTED, false);
  }
  cleared.clear();
  lastSelected_.ref.Clear();
  lastSelected_.node = nullptr;
  SendEvent("selectionhaschanged", nullptr, false);
}

int SelectionSet::Count() const {
  Refresh();
  return int(entries_.size());
}

Node* SelectionSet::Get(int index) const {
  Refresh();
  if (index < 0 || size_t(index) >= entries_.size()) return nullptr;
  return entries_[size_t(index)]->node;
}

Node* SelectionSet::GetLastSelected() const { return lastSelected_.ref.GetId() != 0 ? lastSelected_.node : nullptr; }

void SelectionSet::RememberSelection() {
  if (!EditorSettingsStore || ScenePhase == SCENEPHASE_DESTROYING_ROOT) return;
  EditorSettingsStore->SetString("lastscene", GetShellServices().GetCurrentScenePath());
  IdPath path;
  path.FromId(lastSelected_.ref.GetId(), 0);
  char text[IdPath::kTextCapacity];
  path.ToText(text, sizeof text);
  EditorSettingsStore->SetString("lastselected", text);
}
