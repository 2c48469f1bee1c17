/*
 * Builds the light-map commands from steps on GlobalSelection. SelectLightMapNodes narrows a
 * one-node selection to matching nodes of its subtree through the recursive SelectBelow.
 * CallMethodOnSelection calls a script method on each selected node by id. RunLightMapCommand
 * chains the two and logs the count.
 */
#include "editor/SubtreeCommands.h"

#include <vector>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/Log.h"
#include "core/ScriptFunction.h"
#include "editor/SelectionSet.h"
#include "scene/Node.h"
#include "scene/ShellServices.h"

namespace {

const char* const kLightMappedClasses[] = {"MockupBox", "MockupCylinder", "Model"};

// Pre-order: a node is added before its children, so it gets its selection event first; the set
// itself orders by id. A null branch class skips no child.
void SelectBelow(Node* node, const ClassType* type, const ClassType* branch, bool intoBranches) {
  if (node->CastToClass(type)) GlobalSelection->Add(node);
  for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (!intoBranches && branch && child->GetClass() == branch) continue;
    SelectBelow(child, type, branch, intoBranches);
  }
}

// The count is taken after narrowing and before any method runs, so a method that changes the
// selection does not change what is logged or returned.
int RunLightMapCommand(bool intoBranches, const char* methodName, const char* logFormat) {
  int count = SelectLightMapNodes(intoBranches);
  CallMethodOnSelection(methodName);
  LogPrintf(logFormat, count);
  return count;
}

}  // namespace

void SelectNodesOfClass(Node* node, const ClassType* type, bool intoBranches) {
  if (!node || !type || !GlobalSelection) return;
  SelectBelow(node, type, FindClass("Branch"), intoBranches);
}

int SelectLightMapNodes(bool intoBranches) {
  if (!GlobalSelection) return 0;
  if (GlobalSelection->Count() != 1) return GlobalSelection->Count();
  Node* top = GlobalSelection->Get(0);
  // The node dies with the selection's reference cleared, so hold its id.
  ObjectId topId = top->GetId();
  GlobalSelection->Clear();
  // The top node is looked up again by id for each class because the events that Add sends may
  // destroy it; the loop then stops.
  for (const char* className : kLightMappedClasses) {
    auto* node = static_cast<Node*>(FindEntityById(topId));
    if (!node) break;
    SelectNodesOfClass(node, FindClass(className), intoBranches);
  }
  return GlobalSelection->Count();
}

void CallMethodOnSelection(const char* methodName) {
  if (!GlobalSelection || !methodName) return;
  std::vector<ObjectId> ids;
  ids.reserve(size_t(GlobalSelection->Count()));
  for (int i = 0; i < GlobalSelection->Count(); ++i) ids.push_back(GlobalSelection->Get(i)->GetId());
  for (ObjectId id : ids) {
    Entity* object = FindEntityById(id);
    if (!object) continue;
    if (ScriptFunction* method = object->FindMethod(methodName)) method->Call(object, nullptr);
  }
}

int CreateLightMapsCommand() { return RunLightMapCommand(false, "CreateLightMap", "%d lightmaps were created"); }

int InitLightMapsCommand() { return RunLightMapCommand(true, "InitLightMap", "%d lightmaps were initialized"); }

int UpdateLightMapsCommand() {
  int count = RunLightMapCommand(true, "UpdateLightMap", "%d lightmaps were updated");
  GetShellServices().FlashMainWindow();
  return count;
}

int SaveLightMapsCommand() { return RunLightMapCommand(true, "SaveLightMap", "%d lightmaps were saved"); }
