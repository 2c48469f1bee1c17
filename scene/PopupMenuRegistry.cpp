#include "scene/PopupMenuRegistry.h"

#include "core/Log.h"

namespace {

std::vector<PopupMenuEntry> g_entries;

}  // namespace

void RegisterPopupMenuEntry(PopupMenuBuilder builder, PopupMenuAction action, int argument) {
  if (!builder) {
    LogPrintf("RegisterPopupMenuEntry: an entry without a builder is refused");
    return;
  }
  g_entries.push_back({builder, action, argument});
}

const std::vector<PopupMenuEntry>& GetPopupMenuEntries() { return g_entries; }

std::vector<PopupMenuItem> BuildPopupMenu(Node* node) {
  std::vector<PopupMenuItem> items;
  items.reserve(g_entries.size());
  for (const PopupMenuEntry& entry : g_entries) entry.builder(node, entry.argument, items.emplace_back());
  return items;
}

bool RunPopupMenuEntry(int index, Node* node, const PopupMenuItem& chosen) {
  if (index < 0 || size_t(index) >= g_entries.size() || chosen.disabled) return false;
  const PopupMenuEntry& entry = g_entries[size_t(index)];
  if (!entry.action) return false;
  entry.action(node, entry.argument, chosen);
  return true;
}

void ClearPopupMenuEntries() { g_entries.clear(); }
