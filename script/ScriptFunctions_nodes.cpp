// Nodes and signals of the built-in function library: creating, cloning,
// loading, saving and deleting nodes, signals to pins and to named receivers,
// and script methods called on a node or a whole subtree.
//
// Every walk that calls scripts tolerates receivers that delete nodes: the
// subtree is listed first and each node is looked up again by id before its
// call, so a node deleted by an earlier call is skipped and the rest are still
// called.
#include <vector>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/Signal.h"
#include "core/ValidityCheck.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneLoader.h"
#include "scene/SignalReceiverMap.h"
#include "script/ScriptFunctions.h"

namespace script_library {

namespace {

bool g_savePointRequested = false;
bool g_loadPointRequested = false;

// Scripts get to know new nodes through "loaded", whole subtrees, disabled
// nodes included.
void CallLoaded(Node* node) {
  if (node) CallScriptFunctionInSubtree(node, "loaded", nullptr, true);
}

Node* AsNode(Entity* object) {
  return object && Node::ClassRecord ? static_cast<Node*>(object->CastToClass(Node::ClassRecord)) : nullptr;
}

// The live node under the id, or null; a zero id fails the validity check.
Node* NodeOrComplain(ObjectId id) {
  if (!ValidityCheck(id != 0, "Entity is none")) return nullptr;
  return AsNode(FindEntityById(id));
}

void SendSignalTo(Node* node, uint32_t pin, ObjectId caller, Entity* activator, float value) {
  if (!node) return;
  // The pin rides in the id's suffix bits.
  ObjectRef target = ObjectRef::FromId((node->GetId() & ~kIdSuffixMask) | ((pin & 0xF) << 28));
  SendSignal(ObjectRef::FromId(caller), target, activator, value);
}

}  // namespace

Entity* CreateNode(const char* className) {
  Entity* object = CreateInstanceOfClass(className);
  if (!object) return nullptr;
  int number = IdRegistry::GetNextFreeNumber(0);
  if (number == 0) {
    LogPrintf("CreateNode: no free object id for a new '%s'", className);
    object->Destroy();
    return nullptr;
  }
  object->SetId(MakeObjectId(0, uint32_t(number)));
  ObjectId id = object->GetId();
  CallLoaded(AsNode(object));
  // A "loaded" handler may have deleted the new node.
  return FindEntityById(id);
}

Node* CreateCloneOfSubTree(Node* node) {
  if (!node) return nullptr;
  Node* clone = CloneSubTree(node, true, false, true);
  if (!clone) return nullptr;
  ObjectId id = clone->GetId();
  CallLoaded(clone);
  return AsNode(FindEntityById(id));
}

Node* LoadSubTree(const char* fileName) {
  if (!*fileName) return nullptr;
  Node* first = LoadSceneFile(fileName, 0, 0, nullptr, nullptr, nullptr);
  if (!first) return nullptr;
  ObjectId id = first->GetId();
  CallLoaded(first);
  return AsNode(FindEntityById(id));
}

void SaveSubTree(const char* fileName, Node* node) {
  if (!node || !*fileName) return;
  if (!SaveSceneFile(fileName, node, node->GetIdSystem(),
                     SCENE_WRITE_ROOT | SCENE_ABSOLUTE_PATHS | SCENE_KEEP_UNMAPPED_IDS))
    LogPrintf("SaveSubTree: could not write '%s'", fileName);
}

void SendSignalToNode(Node* node, float value) { SendSignalTo(node, 0, 0, nullptr, value); }

void SendSignalFrom(Node* node, ObjectId caller, Entity* activator, float value) {
  SendSignalTo(node, 0, caller, activator, value);
}

void SendSignalLine(Node* node, int32 pin, float value) { SendSignalTo(node, uint32_t(pin), 0, nullptr, value); }

void BroadcastSignal(const char* name, float value) {
  Signal signal;
  signal.value = value;
  BroadcastNamedSignal(name, signal);
}

void NotifySubscriber(ObjectId nodeId, const char* method) {
  if (Node* node = NodeOrComplain(nodeId)) CallScriptFunction(node, method, nullptr);
}

void NotifySubscribersInSubTree(ObjectId nodeId, const char* method) {
  if (Node* node = NodeOrComplain(nodeId)) CallScriptFunctionInSubtree(node, method, nullptr, true);
}

void InitSubTree(Node* node) {
  if (node) CallScriptFunctionInSubtree(node, "start", nullptr, true);
}

void DeleteNode(Entity* object) {
  if (object) object->Destroy();
}

void SavePoint() { g_savePointRequested = true; }
void LoadPoint() { g_loadPointRequested = true; }
bool IsSavePointRequested() { return g_savePointRequested; }
bool IsLoadPointRequested() { return g_loadPointRequested; }

void ForEveryObjectInSubtreeNotifyMe(Node* root, const char* className, ObjectId receiverId, const char* method) {
  ClassType* type = FindClass(className);
  if (!root || !type) return;
  // Listed first, each looked up again before its call: see the file comment.
  std::vector<std::pair<ObjectId, Node*>> matches;
  for (Node* node = root; node; node = node->GetNextInSubtree(root, true))
    if (node->CastToClass(type)) matches.emplace_back(node->GetId(), node);
  for (const auto& [id, node] : matches) {
    if (FindEntityById(id) != node) continue;
    Entity* receiver = FindEntityById(receiverId);
    if (!receiver) return;
    Word block[kEventBlockWords] = {};
    block[1] = Word(id);
    CallScriptFunction(receiver, method, block);
  }
}

void ResetNodeRequests() {
  g_savePointRequested = false;
  g_loadPointRequested = false;
}

}  // namespace script_library
