#include "editor/PropertyViewModel.h"

#include <algorithm>

#include "core/ClassType.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/PropertyFactory.h"
#include "editor/SceneTreeModel.h"
#include "editor/SelectionSet.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"

namespace {

std::vector<PropertyViewModel*> g_liveViews;

// Every 32-bit element a kind's parser stores fills its word's high half with
// zeros (floats, colours) or with copies of the sign bit (ints), so a first
// word still holding this after TextToValue means the parser refused the text.
constexpr Word kUnparsedWord = 0xA5A5A5A5A5A5A5A5ull;

// Texts, resources and references take any text: the first two as they
// stand, a reference as null when it names nothing.
bool TakesAnyText(const Property& property) {
  int type = property.GetType();
  return type == PT_STRING || type == PT_RESOURCE || type == PT_STRING64 || property.IsEntityReference();
}

// Whether the property's own parser accepts text, without touching any object.
bool ParsesText(Property& property, const char* text) {
  if (TakesAnyText(property)) return true;
  Word value[MaxRawValueWords];
  std::fill(std::begin(value), std::end(value), kUnparsedWord);
  property.TextToValue(text, value);
  return value[0] != kUnparsedWord;
}

std::string KindName(const Property& property) {
  int type = property.GetType();
  if (const char* name = PropertyTypeName(type)) return name;
  ClassType* target = type >= PT_CLASS_REF ? GetClassByIndex(type - PT_CLASS_REF) : nullptr;
  return target ? target->GetName() : "REF";
}

// The node the editor's selection shows: its first.
Node* SelectedNode(int& count) {
  count = GlobalSelection ? GlobalSelection->Count() : 0;
  return count > 0 ? GlobalSelection->Get(0) : nullptr;
}

}  // namespace

void RefreshPropertyViews() {
  for (PropertyViewModel* view : g_liveViews) view->Refresh();
}

PropertyViewModel::PropertyViewModel() { g_liveViews.push_back(this); }

PropertyViewModel::~PropertyViewModel() {
  g_liveViews.erase(std::remove(g_liveViews.begin(), g_liveViews.end(), this), g_liveViews.end());
}

Node* PropertyViewModel::GetNode() const {
  Node* node = SceneTreeModel::FindNode(nodeId_);
  return node == node_ ? node : nullptr;
}

bool PropertyViewModel::IsCurrent(Node* node) const {
  if (stale_ || node != node_ || (GlobalSelection && GlobalSelection->GetChangeCount() != selectionChanges_))
    return false;
  if (!node) return true;
  return node->GetId() == nodeId_ && node->GetClass() == class_ && node->GetCustomClass() == customClass_;
}

void PropertyViewModel::Update() {
  Node* node = SelectedNode(selectedCount_);
  if (!IsCurrent(node)) Rebuild(node);
  if (!node) return;
  nodeName_ = node->GetName()[0] ? std::string(node->GetName()) : node->GetDisplayName();
  for (PropertyViewRow& row : rows_) ReadValue(node, row);
}

void PropertyViewModel::Rebuild(Node* node) {
  rows_.clear();
  stale_ = false;
  ++buildCount_;
  node_ = node;
  nodeId_ = node ? node->GetId() : 0;
  class_ = node ? node->GetClass() : nullptr;
  customClass_ = node ? node->GetCustomClass() : nullptr;
  selectionChanges_ = GlobalSelection ? GlobalSelection->GetChangeCount() : 0;
  nodeName_.clear();
  nodeClassName_ = class_ ? class_->GetName() : "";
  if (!node) return;
  AddRows(class_);
  // A branch's per-instance values follow, as the scene file holds them.
  if (customClass_ && customClass_->GetOwnerClass() && class_ && class_->IsA(customClass_->GetOwnerClass()))
    AddRows(customClass_);
}

void PropertyViewModel::AddRows(ClassType* type) {
  if (!type) return;
  int count = type->GetNumProperties();
  for (int i = 0; i < count; ++i) {
    Property* property = type->GetProperty(i);
    if (!property) continue;
    PropertyViewRow row;
    row.property = property;
    row.name = property->GetName();
    row.kind = KindName(*property);
    row.className = property->GetOwner() ? property->GetOwner()->GetName() : type->GetName();
    row.type = property->GetType();
    rows_.push_back(std::move(row));
  }
}

void PropertyViewModel::ReadValue(Node* node, PropertyViewRow& row) {
  // Opening or closing a branch locks and unlocks its nodes between frames.
  row.readOnly = !node->IsPropertyEditable(row.property) ||
                 (row.property->HasGetter() && !row.property->HasSetter()) ||
                 node->HasFlag(NODE_LOCKED | NODE_INDIRECT_LOCK);
  row.text.clear();
  row.property->GetAsText(node, row.text);
  if (row.type == PT_COLOR) row.colour = uint32_t(row.property->ReadValueAs<uint32>(node));
}

bool PropertyViewModel::Refuse(PropertyViewRow& row, const std::string& why) {
  row.error = why;
  LogPrintf("PropertyViewModel::Edit: %s", (row.name + ": " + why).c_str());
  return false;
}

bool PropertyViewModel::Edit(int index, const std::string& text) {
  Node* node = GetNode();
  if (index < 0 || index >= int(rows_.size())) {
    LogPrintf("PropertyViewModel::Edit: no property row %d", index);
    return false;
  }
  PropertyViewRow& row = rows_[size_t(index)];
  if (!node) return Refuse(row, "the node has gone");
  ReadValue(node, row);
  if (row.readOnly) return Refuse(row, "read-only");
  if (!ParsesText(*row.property, text.c_str())) return Refuse(row, "\"" + text + "\" is not a " + row.kind + " value");
  std::string before;
  row.property->GetAsText(node, before);
  row.property->SetFromText(node, text.c_str());
  row.error.clear();
  ReadValue(node, row);
  if (row.text == before) return true;
  // One undo step; the label outlives the event, which copies it.
  std::string label = row.name + " change";
  EventArgs args;
  args.Push(node->GetId()).Push(PointerToWord(label.c_str()));
  SendEvent("addundolabel", &args, true);
  return true;
}
