// Branch: the node popup-menu entries that make overrides and relays of an
// inner node, for every instance of its branch file at once.
#include "core/ClassType.h"
#include "core/Property.h"
#include "scene/Branch.h"
#include "scene/PopupMenuRegistry.h"

namespace {

enum BranchMenuEntry { kOverrideProperty = 0, kCreateSignalProxy = 1 };

// The branch whose id system holds node; null for the branch node itself or
// a node outside every branch.
Branch* BranchAround(Node* node) {
  if (!node || IdNumber(node->GetId()) == 0) return nullptr;
  Branch* branch = Branch::GetOwningBranch(node->GetId());
  return branch && branch != node ? branch : nullptr;
}

void BuildBranchItem(Node* node, int argument, PopupMenuItem& item) {
  Branch* branch = BranchAround(node);
  if (argument == kOverrideProperty) {
    item.text = "Override property";
    item.disabled = !branch;
    if (!branch) return;
    for (int i = 0, count = node->GetNumProperties(); i < count; ++i) {
      Property* property = node->GetProperty(i);
      if (Branch::IsTreeLink(property)) continue;
      PopupMenuItem& sub = item.subItems.emplace_back();
      sub.text = property->GetName();
      sub.id = i;
      sub.checked = branch->IsOverridden(node, property);
    }
    return;
  }
  item.text = "Create signal proxy";
  int inputs = node ? node->GetNumInputs() : 0;
  item.disabled = !branch || inputs <= 0;
  if (item.disabled) return;
  for (int pin = 0; pin < inputs; ++pin) {
    PopupMenuItem& sub = item.subItems.emplace_back();
    sub.text = node->GetInputName(pin);
    sub.id = pin;
    sub.checked = branch->IsRelayed(node, pin);
  }
}

void RunBranchItem(Node* node, int argument, const PopupMenuItem& chosen) {
  Branch* branch = BranchAround(node);
  if (!branch) return;
  if (argument == kOverrideProperty) {
    if (chosen.id < 0 || chosen.id >= node->GetNumProperties()) return;
    Property* property = node->GetProperty(chosen.id);
    if (Branch::IsTreeLink(property)) return;
    branch->ToggleOverride(node, property, !branch->IsOverridden(node, property));
    return;
  }
  if (chosen.id < 0 || chosen.id >= node->GetNumInputs()) return;
  if (branch->IsRelayed(node, chosen.id))
    branch->RemoveRelay(node, chosen.id);
  else
    branch->AddRelay(node, chosen.id);
}

}  // namespace

void RegisterBranchPopupMenuEntries() {
  RegisterPopupMenuEntry(&BuildBranchItem, &RunBranchItem, kOverrideProperty);
  RegisterPopupMenuEntry(&BuildBranchItem, &RunBranchItem, kCreateSignalProxy);
}
