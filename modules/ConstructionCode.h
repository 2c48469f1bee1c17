#pragma once
// Walks over attached modules: finding the anchor towards a module, laying a
// machine out from one module, counting attachments, and the construction
// code, a short text that says how a machine is put together (seven
// characters per module: kind letter, parent index in two digits, anchor
// index, rotation code in eighths of a turn about Z, two key codes).
#include "core/Types.h"

class Anchor;
class Module;
class Node;

struct ModuleKind {
  const char* kind;
  char letter;
};
inline constexpr int kModuleKindCount = 25;
extern const ModuleKind ModuleKindTable[kModuleKindCount];
// The letter of a kind name (any case), '?' when unknown.
char ModuleKindLetter(const char* kind);

struct ConstructionRecord {
  Module* module = nullptr;
  int letter = '?';
  int parentIndex = 0;
  int anchorIndex = 0;
  int rotationCode = 0;
  int keyCode0 = 47;
  int keyCode1 = 47;
};
inline constexpr int kMaxConstructionRecords = 64;

// The anchor of node's subtree through which target is first reached over
// attachments; null when it is not reached. Starts a new visit stamp.
Anchor* GetAnchorToModule(Module* module, Module* target);
// Lays the machine out from node: each module reached is snapped onto the
// first anchor that reaches it. A null node is reported.
void SnapAllToModule(Node* node);
// Attached anchors in the module's subtree (an attached anchor's own subtree
// is not searched).
int GetNumAttachments(Module* module);
// The module's anchors in the order they joined; GetAnchor is null out of
// range.
int GetNumAnchors(Module* module);
Anchor* GetAnchor(Module* module, int index);
// The construction code of the machine reached from module; keyNode, when
// given, is where the key codes are read. The text lives in the script string
// pool. Null for a missing module (reported).
const char* GetZentrobeCode(Module* module, Node* keyNode);

// The global script functions over modules, in their fixed order, appended to
// the global function list; the Module class registration calls it once
// Module is known. A missing module argument is reported as "Module is none"
// and gives no result.
void RegisterModuleScriptFunctions();

// The records of the last code built (for tests and tools).
int GetConstructionRecordCount();
const ConstructionRecord& GetConstructionRecord(int index);
