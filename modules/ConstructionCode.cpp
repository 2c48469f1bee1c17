/*
 * Builds the script functions that walk a machine across its anchor attachments. Each public entry
 * that crosses joints first calls Node::BeginVisit. The recursive helpers then mark nodes and
 * cross from an attached anchor into the module behind it only when that module is unvisited.
 * GetZentrobeCode fills a fixed array of records in walk order and then writes seven characters
 * per record. The records stay readable until the next build. RegisterModuleScriptFunctions
 * exposes the entries to scripts in a fixed order.
 */
#include "modules/ConstructionCode.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <strings.h>

#include "core/Assertion.h"
#include "core/ClassType.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/StringPool.h"
#include "core/ValidityCheck.h"
#include "modules/Anchor.h"
#include "modules/Module.h"
#include "scene/NamedEvents.h"

const ModuleKind ModuleKindTable[kModuleKindCount] = {
    {"Battery", 'i'},   {"MiniJet", 'j'},     {"TurnTable", 't'}, {"Upsadizer", 'u'}, {"Cannon", 'c'},
    {"ELGun", 'c'},     {"TopNut", 'b'},      {"Boxtop", 'b'},    {"6Way", 'b'},      {"Flexer", 'f'},
    {"TwinWheel", 'd'}, {"MonoWheel", 'm'},   {"Bender", 'e'},    {"BigWheel", 'w'},  {"Spring", 's'},
    {"GrappleBeam", 'r'}, {"Balloon", 'o'},   {"FlatNut", 'x'},   {"FlatBox", 'x'},   {"4Way", 'x'},
    {"DoubleJet", 'h'}, {"IceTable", 'a'},    {"Gyro", 'g'},      {"Propeller", 'p'}, {"Magnet", 'n'},
};

// Linear, case-insensitive search; a null or unlisted name gives '?'. Several kinds share a letter
// (Cannon and ELGun are both 'c'), so the letter alone does not tell them apart.
char ModuleKindLetter(const char* kind) {
  if (!kind) return '?';
  for (const ModuleKind& entry : ModuleKindTable)
    if (strcasecmp(entry.kind, kind) == 0) return entry.letter;
  return '?';
}

namespace {

// These hold the state of one GetZentrobeCode build and are shared by the helpers below; that
// function resets them before each walk.
ConstructionRecord g_records[kMaxConstructionRecords];
int g_recordCount = 0;
Node* g_keyNode = nullptr;
bool g_overflowLogged = false;

// Depth-first search: a non-anchor searches its children in order, while an anchor skips its own
// children and crosses its joint instead. The target is accepted even when already visited,
// because that test comes before the visited test. Any other visited module ends the branch, so a
// cycle of attachments cannot loop. The anchor returned is the first one on this level, not
// necessarily the one next to target.
Anchor* FindAnchorPath(Node* node, Module* target) {
  node->SetVisited();
  auto* anchor = dynamic_cast<Anchor*>(node);
  if (!anchor) {
    for (Node* c = node->GetFirstChild(); c; c = c->GetNextSibling())
      if (Anchor* found = FindAnchorPath(c, target)) return found;
    return nullptr;
  }
  Module* other = anchor->GetJointModule();
  if (!other) return nullptr;
  if (other == target) return anchor;
  if (other->IsVisited()) return nullptr;
  return FindAnchorPath(other, target) ? anchor : nullptr;
}

// Each module reached for the first time is placed so that its own attached anchor meets the
// anchor that reached it, and only then is it walked, so positions spread outward from node. The
// starting node is marked first, so it is never moved.
void SnapToModule(Node* node) {
  node->SetVisited();
  auto* anchor = dynamic_cast<Anchor*>(node);
  if (!anchor) {
    for (Node* c = node->GetFirstChild(); c; c = c->GetNextSibling()) SnapToModule(c);
    return;
  }
  Module* other = anchor->GetJointModule();
  if (!other || other->IsVisited()) return;
  SnapModuleToAnchor(other, anchor->GetJointAnchor(), anchor);
  SnapToModule(other);
}

// Takes no visit stamps: it stays inside the subtree and never crosses a joint.
int CountAttachments(Node* node) {
  if (auto* anchor = dynamic_cast<Anchor*>(node)) return anchor->IsAttached() ? 1 : 0;
  int count = 0;
  for (Node* c = node->GetFirstChild(); c; c = c->GetNextSibling()) count += CountAttachments(c);
  return count;
}

// An integer property read through its text.
int ReadIntProperty(Node* node, const char* name, int fallback) {
  Property* property = node->FindProperty(name);
  if (!property) return fallback;
  std::string text;
  property->GetAsText(node, text);
  // The fallback covers only a missing property; text that is not a number reads as 0 through
  // atoi.
  return std::atoi(text.c_str());
}

Node* FindInputCode(Node* node) { return node->FindNode("InputCode", FINDNODE_BYCLASSNAME | FINDNODE_RECURSIVE | FINDNODE_INCLUDEROOT); }

void AddRecord(Module* module, Anchor* primary) {
  // The parent: the module behind the primary anchor, looking through a
  // "nodetach" part to the module it hangs on.
  Module* parent = primary->GetJointModule();
  Node* inputSource = module;
  // When the parent carries a "nodetach" part, the record's parent becomes the module behind that
  // part. That is the part's own joint module when the part is an anchor, else the module behind
  // the part's PrimaryAnchor. It may be null, which leaves the record without a parent. The
  // parent's input code is used when the module has none.
  if (parent && parent->FindByName("nodetach")) {
    Node* part = parent->FindByName("nodetach");
    Module* behind = nullptr;
    if (auto* partAnchor = dynamic_cast<Anchor*>(part)) behind = partAnchor->GetJointModule();
    if (!behind)
      if (auto* partPrimary = dynamic_cast<Anchor*>(part->FindByName("PrimaryAnchor")))
        behind = partPrimary->GetJointModule();
    inputSource = parent;
    parent = behind;
  }
  // Once the array is full, later modules are dropped; the log appears once per build because
  // GetZentrobeCode clears the flag.
  if (g_recordCount >= kMaxConstructionRecords) {
    if (!g_overflowLogged) LogPrintf("Construction code: more than %d modules; the rest are left out", kMaxConstructionRecords);
    g_overflowLogged = true;
    return;
  }
  int index = g_recordCount++;
  ConstructionRecord& record = g_records[index];
  // Reset so that fields not set below keep their defaults: letter '?', indices 0, key codes 47.
  record = ConstructionRecord{};
  record.module = module;
  record.letter = ModuleKindLetter(module->GetName());
  Node* input = FindInputCode(module);
  if (!input && inputSource != module) input = FindInputCode(inputSource);
  if (input) {
    // The input node's scripts name their keys to the key-code source.
    Word block[kEventBlockWords] = {};
    CallScriptFunctionInSubtree(input, "set_as_current", block, true);
    // Key codes are read only when a key node was passed; without an input node or a key node they
    // stay 47.
    if (g_keyNode) {
      record.keyCode0 = ReadIntProperty(g_keyNode, "current_module_key_code0", 47);
      record.keyCode1 = ReadIntProperty(g_keyNode, "current_module_key_code1", 47);
    }
  }
  // A record that finds no parent points at itself. Record 0, the start module, always does, since
  // no earlier record exists to search.
  record.parentIndex = index;
  record.anchorIndex = 0;
  if (parent) {
    int i = 0;
    while (i < index && g_records[i].module != parent) ++i;
    if (i < index) {
      record.parentIndex = i;
      int at = parent->IndexOfAnchor(primary->GetJointAnchor());
      if (at < 0) {
        LogPrintf("Construction code: the attached anchor is not in its module's list; index 0");
        at = 0;
      }
      record.anchorIndex = at;
    } else if (index != 0) {
      // The walk reached this module before the one it hangs on.
      static bool ignoredKind = false;
      std::string message = "module not found: " + std::to_string(int(parent->GetId()));
      // Later misses stay silent once ReportAssertion has returned true.
      if (!ignoredKind) ignoredKind = ReportAssertion("(i < iNumCodes) || (iNumCodes == 0)", LOG_ERROR, message.c_str());
    }
  }
  // Compares the primary anchor with its first child pivot: q is the primary's orientation
  // relative to the child's. Only a turn close to the Z axis (|axisZ| > 0.9) gets a code. Other
  // turns, and the identity where q.w is ±1, keep code 0.
  if (auto* child = dynamic_cast<Pivot*>(primary->GetFirstChild())) {
    quaternion c = child->GetOrient();
    quaternion conj(-c.x, -c.y, -c.z, c.w);
    quaternion p = primary->GetOrient();
    // Hamilton product conj * p.
    quaternion q(conj.w * p.x + conj.x * p.w + conj.y * p.z - conj.z * p.y,
                 conj.w * p.y - conj.x * p.z + conj.y * p.w + conj.z * p.x,
                 conj.w * p.z + conj.x * p.y - conj.y * p.x + conj.z * p.w,
                 conj.w * p.w - conj.x * p.x - conj.y * p.y - conj.z * p.z);
    float angle = 0.0f, axisZ = 0.0f;
    if (q.w > -1.0f && q.w < 1.0f) {
      angle = 2.0f * std::acos(q.w);
      axisZ = -q.z / std::sqrt(1.0f - q.w * q.w);
    }
    if (std::fabs(axisZ) > 0.9f) {
      if (axisZ < 0.0f) angle = -angle;
      // 6.2832 is 2π and 0.7854 is π/4; the added π/8 rounds to the nearest eighth. For angle π/2
      // the sum is (1.5708+6.2832+0.3927)/0.7854 = 10.5, truncated to 10, and 10 % 8 = 2. For
      // angle -π/2 the result is 6.5, giving 6.
      record.rotationCode = int((angle + 6.2832f + 0.3927f) / 0.7854f) % 8;
    }
  }
}

// Records are added in preorder, so a module's record precedes any module reached through its
// anchors. Anchors cross only into unvisited modules and do not descend into their own children. A
// module without a PrimaryAnchor child gets no record but is still walked.
void BuildModuleCode(Node* node) {
  node->SetVisited();
  if (auto* module = dynamic_cast<Module*>(node))
    if (auto* primary = dynamic_cast<Anchor*>(module->FindByName("PrimaryAnchor"))) AddRecord(module, primary);
  if (auto* anchor = dynamic_cast<Anchor*>(node)) {
    Module* other = anchor->GetJointModule();
    if (other && !other->IsVisited()) BuildModuleCode(other);
    return;
  }
  for (Node* c = node->GetFirstChild(); c; c = c->GetNextSibling()) BuildModuleCode(c);
}

// Key codes past the table would put control characters or a NUL in the text.
char KeyChar(int code) {
  // Codes 0..71 become '0' + code; any other code is logged and written as code 47.
  if (code < 0 || code > 71) {
    LogPrintf("Construction code: key code %d is out of range; written as '_'", code);
    code = 47;
  }
  return char('0' + code);
}

}  // namespace

Anchor* GetAnchorToModule(Module* module, Module* target) {
  if (!ValidityCheck(module != nullptr, "Module is none")) return nullptr;
  // A fresh stamp, so marks left by an earlier walk do not block this one.
  Node::BeginVisit();
  return FindAnchorPath(module, target);
}

void SnapAllToModule(Node* node) {
  if (!ValidityCheck(node != nullptr, "SnapToModule received a null-entity")) return;
  Node::BeginVisit();
  SnapToModule(node);
}

int GetNumAttachments(Module* module) {
  if (!ValidityCheck(module != nullptr, "Module is none")) return 0;
  return CountAttachments(module);
}

int GetNumAnchors(Module* module) {
  if (!ValidityCheck(module != nullptr, "Module is none")) return 0;
  return module->GetNumAnchors();
}

Anchor* GetAnchor(Module* module, int index) {
  if (!ValidityCheck(module != nullptr, "Module is none")) return nullptr;
  return module->GetAnchor(index);
}

const char* GetZentrobeCode(Module* module, Node* keyNode) {
  if (!ValidityCheck(module != nullptr, "Module is none")) return nullptr;
  Node::BeginVisit();
  g_recordCount = 0;
  g_overflowLogged = false;
  // The key node is held only for the duration of the walk.
  g_keyNode = keyNode;
  BuildModuleCode(module);
  g_keyNode = nullptr;
  std::string text;
  for (int i = 0; i < g_recordCount; ++i) {
    const ConstructionRecord& r = g_records[i];
    // Seven characters per record. With at most 64 records a parent index is at most 63, so two
    // digits suffice; index 12, for example, writes '1' then '2'. A lone Battery with no rotation
    // gives "i0000" followed by its two key characters.
    text += char(r.letter);
    text += char('0' + (r.parentIndex / 10) % 10);
    text += char('0' + r.parentIndex % 10);
    text += char('0' + r.anchorIndex);
    text += char('0' + r.rotationCode);
    text += KeyChar(r.keyCode0);
    text += KeyChar(r.keyCode1);
  }
  // The pooled copy outlives the local text.
  return StringPoolStore(text.c_str());
}

void RegisterModuleScriptFunctions() {
  // Their positions are global function ids in compiled scripts (the script
  // library, registered last, follows them): the order never changes.
  const std::pair<const char*, NativeBinding> functions[] = {
      {"GetAnchorToModule(Module,Module):Anchor", Native<&GetAnchorToModule>},
      {"SnapAllToModule(Module)", Native<&SnapAllToModule>},
      {"GetNumAnchors(Module):int", Native<&GetNumAnchors>},
      {"GetAnchor(Module,int):Anchor", Native<&GetAnchor>},
      {"GetNumAttachments(Module):int", Native<&GetNumAttachments>},
      {"GetZentrobeCode(Module, Node):string", Native<&GetZentrobeCode>},
  };
  // Each entry becomes a new global function, appended in array order.
  for (const auto& [signature, native] : functions) RegisterGlobalFunction(new ScriptFunction(signature, nullptr, native));
}

int GetConstructionRecordCount() { return g_recordCount; }
// Returns a record from the last GetZentrobeCode build; each build overwrites these records.
const ConstructionRecord& GetConstructionRecord(int index) { return g_records[index]; }
