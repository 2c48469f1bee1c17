// Branch: per-instance overrides of inner properties, signal relays and
// outputs, and the custom values behind them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Assertion.h"
#include "core/ClassType.h"
#include "core/IdPath.h"
#include "core/Log.h"
#include "core/Property.h"
#include "scene/Branch.h"
#include "scene/BranchResource.h"
#include "scene/NamedEvents.h"

namespace {

// A signal's pin lives in the 4 suffix bits of its target id, so a branch
// has at most this many pins, relays and outputs together.
constexpr int kPinCount = 16;

// True only when the branch has a custom class and the property is declared by it. Any other
// property, including those of Branch and its bases, goes to ContainerBox.
bool IsCustomProperty(const Branch* branch, const Property* property) {
  ClassType* custom = branch->GetCustomClass();
  return custom && property && property->GetOwner() == custom;
}

// "relay_<n>" with n a decimal number.
bool ParseRelayIndex(const char* name, int& index) {
  static constexpr char kPrefix[] = "relay_";
  // sizeof kPrefix - 1 is the prefix length without the terminator. "relay_12" gives 12, while
  // "relay_", "relay_1a" and other names give false and leave index unchanged.
  if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char* digits = name + sizeof kPrefix - 1;
  if (!*digits) return false;
  long value = 0;
  for (const char* c = digits; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
    // Digits past 65535 end the parse, so long cannot overflow. Whether the index fits the pins is
    // checked later against kPinCount.
    if (value > 0xFFFF) return false;
  }
  index = int(value);
  return true;
}

// "<property>_id<number>": the inner property's name and the inner node's
// object number.
bool SplitOverrideName(const char* name, std::string& propertyName, uint32& number) {
  const char* mark = nullptr;
  // The last "_id" is taken, so "my_id_value_id7" splits into "my_id_value" and 7.
  for (const char* found = std::strstr(name, "_id"); found; found = std::strstr(found + 1, "_id")) mark = found;
  // Rejects a name that starts with "_id" (no property name) or ends with it (no number).
  if (!mark || mark == name || !mark[3]) return false;
  uint32 value = 0;
  for (const char* c = mark + 3; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + uint32(*c - '0');
    // Numbers above kIdNumberMask cannot be an object number and reject the whole name.
    if (value > kIdNumberMask) return false;
  }
  propertyName.assign(name, size_t(mark - name));
  number = value;
  return true;
}

size_t ValueWords(const Property* property) {
  // A 12-byte value with 4-byte words gives 3. The cap keeps every copy within the
  // MaxRawValueWords-sized blocks used below.
  return std::min(size_t(property->GetValueSize()) / sizeof(Word), size_t(MaxRawValueWords));
}

// Relays whose custom property is not a reference are reported until the
// user ignores the kind.
void ReportRelayNotAReference() {
  // The static stays true once ReportAssertion returns true, so later relays of the wrong kind are
  // not reported again.
  static bool ignoredKind = false;
  if (!ignoredKind) ignoredKind = ReportAssertion("prop->IsReference()", LOG_ERROR, "Relays must be of type Node <\"signal\">");
}

}  // namespace

// --- custom values -------------------------------------------------------------

Word* Branch::CustomValueWords(const Property* property) {
  // A negative offset is treated as 0.
  size_t offset = size_t(std::max(property->GetValueOffset(), 0));
  size_t words = ValueWords(property);
  // Grown to fit: a value is never written past the end.
  if (customValues.size() < offset + words) customValues.resize(offset + words, 0);
  // valueSet is kept at least as long as customValues so that indexing it by any value offset is
  // valid.
  if (valueSet.size() < customValues.size()) valueSet.resize(customValues.size(), false);
  return customValues.data() + offset;
}

const char* Branch::KeepText(int offset, const char* text) {
  // operator[] creates an empty entry when missing. A null text keeps the stored text and only
  // re-points the word.
  std::string& kept = customTexts[offset];
  if (text) kept = text;
  const char* pointer = kept.c_str();
  // unordered_map elements keep their address across inserts, so the word stays valid until this
  // entry's text is replaced or erased.
  if (size_t(offset) < customValues.size()) customValues[size_t(offset)] = PointerToWord(pointer);
  return pointer;
}

bool Branch::IsValueSet(const Property* property) const {
  size_t offset = size_t(std::max(property->GetValueOffset(), 0));
  // Only the first word of a value carries the flag, as MarkValueSet writes it.
  return offset < valueSet.size() && valueSet[offset];
}

void Branch::MarkValueSet(const Property* property) {
  // Grows both vectors first so that the index at the offset exists.
  CustomValueWords(property);
  valueSet[size_t(std::max(property->GetValueOffset(), 0))] = true;
}

void Branch::GetPropertyValue(Property* property, void* value) {
  if (!IsCustomProperty(this, property)) return ContainerBox::GetPropertyValue(property, value);
  size_t offset = size_t(std::max(property->GetValueOffset(), 0));
  size_t words = ValueWords(property);
  // A value never stored leaves the caller's buffer untouched.
  if (customValues.size() < offset + words) return;
  if (property->IsString()) {
    // Always the kept text: the word may have been written by a property of
    // another kind at this offset before the class changed.
    auto kept = customTexts.find(int(offset));
    const char* text = kept != customTexts.end() ? kept->second.c_str() : "";
    Word word = PointerToWord(text);
    std::memcpy(value, &word, sizeof word);
    return;
  }
  std::memcpy(value, customValues.data() + offset, words * sizeof(Word));
}

void Branch::SetPropertyValue(Property* property, const void* value) {
  if (!IsCustomProperty(this, property)) return ContainerBox::SetPropertyValue(property, value);
  // The value in a full-sized block, so that an inner property reads whole
  // words whatever the caller passed.
  Word raw[MaxRawValueWords] = {};
  size_t words = ValueWords(property);
  // Only the property's words are copied; the rest of raw stays zero.
  std::memcpy(raw, value, words * sizeof(Word));
  // Also grows the storage, so that KeepText's write of the pointer word lands for strings.
  Word* slot = CustomValueWords(property);
  if (property->IsString()) {
    // The word points at the branch's own copy of the text.
    raw[0] = PointerToWord(KeepText(property->GetValueOffset(), WordToPointer<const char>(raw[0])));
  } else {
    std::memcpy(slot, raw, words * sizeof(Word));
  }
  MarkValueSet(property);
  // Bindings receive raw, in which a string is the pointer to the branch's kept copy.
  WriteBindingsOf(property, raw);
}

void Branch::WriteBindingsOf(Property* property, const void* value) {
  // For entity references the first word of the value is the target id, pin suffix included.
  const ObjectId id = property->IsEntityReference() ? ObjectId(*static_cast<const Word*>(value)) : 0;
  // By index: writing an inner node may run listeners that rebuild the list.
  for (size_t i = 0; i < bindings.size(); ++i) {
    if (bindings[i].customProperty != property) continue;
    if (Property* inner = bindings[i].innerProperty)
      if (Node* node = FindNodeById(bindings[i].innerNode.GetId())) inner->WriteValue(node, value);
    // If a listener removed or replaced this binding, the reference to it would be stale, so the
    // loop stops.
    if (i >= bindings.size() || bindings[i].customProperty != property) break;
    Binding& binding = bindings[i];
    if (!property->IsEntityReference()) continue;
    // The binding follows the value so that OnReferenceChanged can find it when the target's id
    // changes.
    binding.referenceValue.Set(id);
    int relay = binding.relayIndex;
    // The event is sent only when the relay target really changes.
    if (relay >= 0 && size_t(relay) < relays.size() && relays[size_t(relay)].GetId() != id) {
      relays[size_t(relay)].Set(id);
      SendEvent("classtypehaschanged", this, true);
    }
  }
}

void Branch::OnReferenceChanged(IdObject* target, ObjectId newId) {
  ContainerBox::OnReferenceChanged(target, newId);
  // A target that died keeps its value: an unloaded inner node comes back
  // under the same id.
  if (newId == 0) return;
  for (Binding& binding : bindings) {
    // Only bindings that refer to the changed object and hold an entity reference.
    if (binding.referenceValue.Get() != target || !binding.customProperty->IsEntityReference()) continue;
    size_t offset = size_t(std::max(binding.customProperty->GetValueOffset(), 0));
    if (offset >= customValues.size()) continue;
    ObjectId value = ObjectId(customValues[offset]);
    // The stored value must still name the old object (pin suffix ignored). A value changed by the
    // user in the meantime is left alone.
    if ((value & ~kIdSuffixMask) != (binding.referenceValue.GetId() & ~kIdSuffixMask)) continue;
    // Keeps the 4-bit pin suffix of the stored value and takes the object part of newId, so pin 3
    // of the old object becomes pin 3 of the new one.
    customValues[offset] = Word((value & kIdSuffixMask) | (newId & ~kIdSuffixMask));
  }
}

// --- bindings ------------------------------------------------------------------

void Branch::ClearBindings() {
  bindings.clear();
  relays.clear();
  outputs.clear();
  bindingsPending = false;
}

ObjectId Branch::RelayHintTarget(const Property* property) const {
  const char* mark = std::strstr(property->GetHint(), "default=");
  if (!mark) return 0;
  IdPath path;
  // 8 is the length of "default=". "signal,default=12-3" parses from "12-3", and an unparsable
  // path or one too large for object ids gives 0.
  if (!path.Parse(mark + 8) || path.count < 1 || !path.FitsObjectIds()) return 0;
  // The last path number in the branch's id system, with the path's suffix as the pin.
  return MakeObjectId(GetIdSystem(), path.numbers[path.count - 1], path.suffix);
}

void Branch::FollowValueLayout(const std::vector<Property*>& properties) {
  std::vector<ValueSlot> layout;
  layout.reserve(properties.size());
  for (Property* property : properties)
    layout.push_back({property->GetName(), std::max(property->GetValueOffset(), 0), int(ValueWords(property)),
                      property->GetValueType()});
  // On the first layout nothing is carried over, and values stay where they are.
  if (!valueLayout.empty()) {
    // Values are kept by property: a re-read file lays its declarations out
    // afresh, and a property new to the class starts without a value.
    std::vector<Word> values;
    std::vector<bool> set;
    std::unordered_map<int, std::string> texts;
    for (const ValueSlot& slot : layout) {
      auto old = std::find_if(valueLayout.begin(), valueLayout.end(), [&slot](const ValueSlot& known) {
        // Name, word count and type must all match. A property whose type or size changed starts
        // without a value.
        return known.name == slot.name && known.words == slot.words && known.valueType == slot.valueType;
      });
      // An old slot that reaches past the stored values has nothing to copy.
      if (old == valueLayout.end() || size_t(old->offset + old->words) > customValues.size()) continue;
      size_t end = size_t(slot.offset + slot.words);
      if (values.size() < end) values.resize(end, 0);
      if (set.size() < end) set.resize(end, false);
      // A property moved from offset 2 to 5 keeps its words, now at 5.
      std::copy_n(customValues.begin() + old->offset, slot.words, values.begin() + slot.offset);
      set[size_t(slot.offset)] = size_t(old->offset) < valueSet.size() && valueSet[size_t(old->offset)];
      auto text = customTexts.find(old->offset);
      if (text != customTexts.end()) texts[slot.offset] = text->second;
    }
    customValues = std::move(values);
    valueSet = std::move(set);
    customTexts = std::move(texts);
  }
  valueLayout = std::move(layout);
  FitCustomValues();
}

void Branch::RebuildBindings() {
  ClearBindings();
  ClassType* custom = GetCustomClass();
  // With no file or no custom class the stored values belong to no property and are dropped.
  if (!resource || !custom) {
    // The values belonged to properties that are gone.
    customValues.clear();
    valueSet.clear();
    customTexts.clear();
    valueLayout.clear();
    return;
  }
  const std::vector<Property*>& properties = custom->GetOwnProperties();
  FollowValueLayout(properties);
  bindings.reserve(properties.size());
  std::string innerName;
  for (Property* property : properties) {
    // Every property gets a binding, even one skipped below. A skipped binding simply has no inner
    // property or relay.
    Binding& binding = bindings.emplace_back(this);
    binding.customProperty = property;
    const char* name = property->GetName();

    int relay = -1;
    if (ParseRelayIndex(name, relay)) {
      // "relay_16" and higher are logged and keep a binding with relayIndex -1.
      if (relay >= kPinCount) {
        LogPrintf("Branch '%s': %s is beyond the %d signal pins and not used", resource->GetPath(), name, kPinCount);
        continue;
      }
      binding.relayIndex = relay;
      // Gaps are filled with empty references. A lone relay_3 gives four relays, 0 to 2 empty, and
      // each counts as an input pin.
      if (relays.size() <= size_t(relay)) relays.resize(size_t(relay) + 1, ObjectRef(this));
      ObjectId id = RelayHintTarget(property);
      // The inner node is held without the pin suffix; the full id goes to the relay.
      binding.innerNode.Set(id & ~kIdSuffixMask);
      // A non-reference relay keeps its index and inner node, but its relay entry stays empty.
      if (!property->IsEntityReference()) {
        ReportRelayNotAReference();
        continue;
      }
      relays[size_t(relay)].Set(id);
      // The value agrees with the relay, so that a saved scene carries it.
      *CustomValueWords(property) = Word(id);
      MarkValueSet(property);
      binding.referenceValue.Set(id);
      continue;
    }

    uint32 number = 0;
    // A name that is neither a relay nor an override keeps a binding with no inner node.
    if (!SplitOverrideName(name, innerName, number)) continue;
    ObjectId nodeId = MakeObjectId(GetIdSystem(), number);
    binding.innerNode.Set(nodeId);
    Node* node = FindNodeById(nodeId);
    // The node is not loaded yet. bindingsPending makes OnSubtreeChanged rebuild once nodes are
    // attached.
    if (!node) {
      bindingsPending = true;
      continue;
    }
    Property* inner = node->FindProperty(innerName.c_str());
    // Types must match exactly, or reading one value into the other would mix kinds.
    if (inner && inner->GetValueType() != property->GetValueType()) {
      LogPrintf("Branch '%s': %s does not match the kind of %s of its node and is not applied", resource->GetPath(),
                name, innerName.c_str());
      inner = nullptr;
    }
    binding.innerProperty = inner;
    if (!inner) continue;
    if (property->IsEntityReference()) {
      size_t offset = size_t(std::max(property->GetValueOffset(), 0));
      binding.referenceValue.Set(offset < customValues.size() ? ObjectId(customValues[offset]) : 0);
      // Entity-reference overrides whose hint mentions "signal" become output pins, in property
      // order.
      if (std::strstr(property->GetHint(), "signal")) outputs.push_back({name, property});
    }
  }
  // Every string value's word points at its kept text, whatever held the
  // offset before.
  for (Property* property : properties)
    if (property->IsString()) {
      // Grows the storage so that KeepText can write the pointer word. Its null text keeps the
      // stored text, or gives an empty one when new.
      CustomValueWords(property);
      KeepText(property->GetValueOffset(), nullptr);
    }
}

void Branch::ApplyBindings(int mode) {
  // BINDING_NONE, or no file or no class, changes nothing.
  if (!resource || !GetCustomClass() || mode == BINDING_NONE) return;
  for (size_t i = 0; i < bindings.size(); ++i) {
    Property* custom = bindings[i].customProperty;
    Word raw[MaxRawValueWords] = {};
    if (bindings[i].relayIndex >= 0) {
      if (!custom->IsEntityReference()) continue;
      // A relay's value is reset to its hint's target on every apply.
      raw[0] = Word(RelayHintTarget(custom));
      custom->WriteValue(this, raw);
      continue;
    }
    Property* inner = bindings[i].innerProperty;
    Node* node = inner ? FindNodeById(bindings[i].innerNode.GetId()) : nullptr;
    if (!node) continue;
    // Pushing to the inner node happens only for values this instance set. Every other case pulls
    // from the inner node.
    if (mode == BINDING_TO_INNER && IsValueSet(custom)) {
      custom->ReadValue(this, raw);
      inner->WriteValue(node, raw);
    } else {
      // An instance without a value of its own starts from the inner node's.
      inner->ReadValue(node, raw);
      custom->WriteValue(this, raw);
    }
  }
}

// --- overrides and relays --------------------------------------------------------

bool Branch::IsTreeLink(const Property* property) {
  // Only Node's own "parent" and "prev" properties count as tree links.
  return property->GetOwner() == Node::ClassRecord &&
         (std::strcmp(property->GetName(), "parent") == 0 || std::strcmp(property->GetName(), "prev") == 0);
}

bool Branch::ToggleOverride(Node* innerNode, Property* innerProperty, bool on) {
  if (!innerNode || !innerProperty) return false;
  if (!resource) {
    LogPrintf("Branch %s has no file to hold overrides", GetDisplayName().c_str());
    return false;
  }
  if (IsTreeLink(innerProperty)) {
    LogPrintf("Branch '%s': '%s' links the tree and cannot be overridden", resource->GetPath(),
              innerProperty->GetName());
    return false;
  }
  // Without an id system, inside means in this branch's subtree. Otherwise the node's id must be
  // in the branch's id system with a number other than 0.
  bool inside = (branchFlags & BRANCH_NOIDSYSTEM) ? innerNode != this && innerNode->IsInSubtree(this)
                                                   : IdSystemOf(innerNode->GetId()) == GetIdSystem() &&
                                                         IdNumber(innerNode->GetId()) != 0;
  if (!inside) {
    LogPrintf("Branch '%s': %s is not inside the branch", resource->GetPath(), innerNode->GetDisplayName().c_str());
    return false;
  }
  BranchResource* file = resource;
  // Turning off yields null from SetOverride yet still goes on; turning on fails only when no
  // property came back.
  if (!file->SetOverride(innerNode, innerProperty, on) && on) return false;
  // Every instance starts its override from its inner node's current value.
  for (Branch* user : std::vector<Branch*>(file->GetUsers())) user->ApplyBindings(BINDING_FROM_INNER);
  return true;
}

bool Branch::IsOverridden(Node* innerNode, Property* innerProperty) const {
  ClassType* custom = GetCustomClass();
  if (!custom || !innerNode || !innerProperty) return false;
  // Built as SplitOverrideName reads it: "color" on node number 7 gives "color_id7".
  std::string name = std::string(innerProperty->GetName()) + "_id" + std::to_string(IdNumber(innerNode->GetId()));
  for (Property* property : custom->GetOwnProperties())
    if (name == property->GetName()) return true;
  return false;
}

bool Branch::IsRelayed(Node* innerNode, int pin) const {
  if (!innerNode) return false;
  // The pin goes in the suffix bits and the object part comes from the node's id.
  ObjectId wanted = MakeObjectId(0, 0, uint32(pin)) | (innerNode->GetId() & ~kIdSuffixMask);
  for (const ObjectRef& relay : relays)
    if (relay.GetId() == wanted) return true;
  return false;
}

ObjectId Branch::GetRelayTarget(int index) const {
  return index >= 0 && size_t(index) < relays.size() ? relays[size_t(index)].GetId() : 0;
}

void Branch::AddRelay(Node* innerNode, int pin) {
  if (!resource || !innerNode || IsRelayed(innerNode, pin)) return;
  if (pin < 0 || pin >= kPinCount) return;
  size_t index = 0;
  while (index < relays.size() && relays[index].GetId() != 0) ++index;
  if (index >= size_t(kPinCount)) {
    LogPrintf("Branch '%s': all %d signal pins are taken; no relay added", resource->GetPath(), kPinCount);
    return;
  }
  char name[32];
  std::snprintf(name, sizeof name, "relay_%zu", index);
  Property* property = resource->AddRelayProperty(name, innerNode, pin);
  // The rebuild makes the new relay known before its value is written.
  RebuildBindings();
  if (!property || !property->IsEntityReference()) return;
  Word raw[MaxRawValueWords] = {Word(MakeObjectId(0, 0, uint32(pin)) | (innerNode->GetId() & ~kIdSuffixMask))};
  property->WriteValue(this, raw);
}

void Branch::RemoveRelay(Node* innerNode, int pin) {
  if (!innerNode) return;
  ObjectId wanted = MakeObjectId(0, 0, uint32(pin)) | (innerNode->GetId() & ~kIdSuffixMask);
  std::vector<size_t> removed;
  // Every relay naming the same node and pin is cleared, not only the first.
  for (size_t i = 0; i < relays.size(); ++i)
    if (relays[i].GetId() == wanted) {
      relays[i].Clear();
      removed.push_back(i);
    }
  // Each removal rebuilds every instance's relays, so the names come first.
  for (size_t index : removed) {
    if (!resource) break;
    std::string name = "relay_" + std::to_string(index);
    resource->RemoveCustomProperty(name.c_str());
  }
  // The final rebuild also covers the case with no resource, where no property was removed.
  RebuildBindings();
}

void Branch::RefreshRelayHints() {
  while (!relays.empty() && relays.back().GetId() == 0) relays.pop_back();
  ClassType* custom = GetCustomClass();
  if (!custom) return;
  for (Property* property : custom->GetOwnProperties()) {
    int index = -1;
    if (!ParseRelayIndex(property->GetName(), index) || size_t(index) >= relays.size()) continue;
    ObjectId target = relays[size_t(index)].GetId();
    // An emptied relay keeps its hint: number 0 would name the branch itself.
    if (target == 0) continue;
    char hint[64];
    // Target number 12 with pin 3 gives "signal,default=12-3"; pin 0 gives "signal,default=12".
    // RelayHintTarget reads either form back.
    if (IdSuffix(target) != 0)
      std::snprintf(hint, sizeof hint, "signal,default=%u-%u", IdNumber(target), IdSuffix(target));
    else
      std::snprintf(hint, sizeof hint, "signal,default=%u", IdNumber(target));
    property->SetHint(hint);
  }
}

// --- signal pins -----------------------------------------------------------------

int Branch::GetNumInputs() { return int(relays.size()); }

// Output pins are the "signal" overrides collected by RebuildBindings.
int Branch::GetNumOutputs() { return int(outputs.size()); }

const char* Branch::GetInputName(int pin) {
  if (pin < 0 || size_t(pin) >= relays.size()) return "";
  ObjectId id = relays[size_t(pin)].GetId();
  // An empty relay or a target not found is named "null".
  Entity* target = id ? FindEntityById(id) : nullptr;
  if (!target) return "null";
  // The target's input name plus its number, e.g. "Trigger" and 12 give "Trigger12". The text
  // lives in pinNameText and is replaced by the next call.
  pinNameText = std::string(target->GetInputName(int(IdSuffix(id)))) + std::to_string(IdNumber(id));
  return pinNameText.c_str();
}

const char* Branch::GetOutputName(int pin) {
  return pin >= 0 && size_t(pin) < outputs.size() ? outputs[size_t(pin)].name.c_str() : "";
}

void Branch::SetOutputTarget(int pin, const ObjectRef& target) {
  if (pin < 0 || size_t(pin) >= outputs.size()) return;
  // Only the first word, the target id, is set; the rest of raw stays zero.
  Word raw[MaxRawValueWords] = {Word(target.GetId())};
  outputs[size_t(pin)].customProperty->WriteValue(this, raw);
}

ObjectRef Branch::GetOutputTarget(int pin) {
  if (pin < 0 || size_t(pin) >= outputs.size()) return ObjectRef();
  Word raw[MaxRawValueWords] = {};
  outputs[size_t(pin)].customProperty->ReadValue(this, raw);
  return ObjectRef::FromId(ObjectId(raw[0]));
}

ObjectId Branch::GetSignalRelay(int pin) {
  if (!resource || pin < 0) return 0;
  if (size_t(pin) < relays.size()) return relays[size_t(pin)].GetId();
  // Relays come first, then outputs. With 2 relays and 3 outputs, pin 3 is outputs[1] and pin 5
  // gives 0.
  size_t output = size_t(pin) - relays.size();
  if (output >= outputs.size()) return 0;
  Word raw[MaxRawValueWords] = {};
  outputs[output].customProperty->ReadValue(this, raw);
  return ObjectId(raw[0]);
}

void Branch::OnSubtreeChanged(Node* node, bool attached) {
  ContainerBox::OnSubtreeChanged(node, attached);
  // Rebuilds only when some override waited for its node, and not while the branch's contents are
  // still loading.
  if (attached && bindingsPending && !loadingContents) RebuildBindings();
}
