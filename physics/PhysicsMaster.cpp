#include "physics/PhysicsMaster.h"

#include <cmath>
#include <cstdio>

#include "collision/spaces/CollisionSpace.h"
#include "core/IdRegistry.h"
#include "core/Signal.h"
#include "physics/RigidBody.h"
#include "physics/joints/ContactJoint.h"
#include "physics/solver/StepIslandIterative.h"
#include "resources/DataBaseFile.h"
#include "scene/NamedEvents.h"
#include "scene/RenderServices.h"
#include "scene/ShellServices.h"

ClassType* PhysicsMaster::ClassRecord = nullptr;

namespace {

// Where the debug text of the render operation goes, one line under the other.
constexpr float kDebugTextX = 10.0f;
constexpr float kDebugTextFirstY = 10.0f;
constexpr float kDebugTextSecondY = 20.0f;

PhysicsMaster* g_globalMaster = nullptr;
int g_mastersAlive = 0;
int g_pairChecks = 0;
int g_stepNumber = 0;

// Swaps in the table of name: "" clears it, another name finds or loads it.
// True when the table held changed.
bool ReplaceTable(DataBaseFile*& table, const char* name) {
  DataBaseFile* found = name && *name ? GetDataBaseResource(name) : nullptr;
  if (found == table) {
    ReleaseResource(found);
    return false;
  }
  ReleaseResource(table);
  table = found;
  return true;
}

const char* TableName(const DataBaseFile* table) { return table ? table->GetPath() : ""; }

// The body and joint lists: doubly linked through two members of the item.
template <typename T>
void LinkAtHead(T*& head, T* item, T* T::*next, T* T::*prev) {
  item->*prev = nullptr;
  item->*next = head;
  if (head) head->*prev = item;
  head = item;
}

template <typename T>
void UnlinkFromList(T*& head, T* item, T* T::*next, T* T::*prev) {
  if (item->*prev)
    (item->*prev)->*next = item->*next;
  else
    head = item->*next;
  if (item->*next) (item->*next)->*prev = item->*prev;
  item->*next = item->*prev = nullptr;
}

}  // namespace

PhysicsMaster* GetGlobalPhysicsMaster() { return g_globalMaster; }
int GetPairCheckCount() { return g_pairChecks; }
void SetPairCheckCount(int count) { g_pairChecks = count; }
int GetPhysicsStepNumber() { return g_stepNumber; }
void AdvancePhysicsStepNumber() { ++g_stepNumber; }

void ResetPhysicsMasterGlobals() {
  g_globalMaster = nullptr;
  g_mastersAlive = 0;
  g_pairChecks = 0;
  g_stepNumber = 0;
  SetIterativeSeed(0);
  DeleteContactPool();
}

PhysicsMaster::PhysicsMaster() {
  if (!g_globalMaster) {
    g_globalMaster = this;
    // A scene that starts over replays the same shuffles.
    SetIterativeSeed(0);
  }
  ++g_mastersAlive;
  CreateContactPool();
  ClearContactPool();
  SubscribeToEvent("step", this);
  SubscribeToEvent("nodedeletion", this);
}

PhysicsMaster::~PhysicsMaster() {
  MarkWatchesDead();
  if (g_globalMaster == this) g_globalMaster = nullptr;
  ClearContactPool();
  if (--g_mastersAlive <= 0) {
    g_mastersAlive = 0;
    DeleteContactPool();
  }
  while (bodies) bodies->SetMaster(nullptr);
  while (jointList) {
    Joint* joint = jointList;
    RemoveJoint(joint);
  }
  ReleaseResource(contactDb);
  ReleaseResource(materialDb);
}

ClassType* PhysicsMaster::GetClass() const { return ClassRecord; }

int PhysicsMaster::Render() {
  if (!(renderflags & RENDER_GIZMO)) return 0;
  uint32 colour = GetColorARGB();
  char line[64];
  RenderServices& services = GetRenderServices();
  std::snprintf(line, sizeof line, "aabb overlaps: %d", g_pairChecks);
  services.DrawDebugText(kDebugTextX, kDebugTextFirstY, line, colour);
  std::snprintf(line, sizeof line, "contacts: %d", GetContactPoolUsed());
  services.DrawDebugText(kDebugTextX, kDebugTextSecondY, line, colour);
  return 0;
}

const char* PhysicsMaster::GetInputName(int pin) { return pin == 0 ? "start" : pin == 1 ? "stop" : ""; }

void PhysicsMaster::ReceiveSignal(const Signal& signal) {
  if (!g_globalMaster) return;
  switch (IdSuffix(signal.target.GetId())) {
    case 0: g_globalMaster->SetMethod(PHYSICS_LCP); break;
    case 1: g_globalMaster->SetMethod(PHYSICS_OFF); break;
    default: break;
  }
}

// --- properties ----------------------------------------------------------------------

void PhysicsMaster::SetSlowMotion(float value) {
  slowmotion = value;
  if (slowmotion < 1.0f) slowmotion = 1.0f;
}

const char* PhysicsMaster::GetContactDbName() const { return TableName(contactDb); }
const char* PhysicsMaster::GetMaterialDbName() const { return TableName(materialDb); }

void PhysicsMaster::SetContactDbName(const char* name) {
  if (!ReplaceTable(contactDb, name)) return;
  tableFaultLogged[0] = false;
  SendEvent("propertychange", this, true);
}

void PhysicsMaster::SetMaterialDbName(const char* name) {
  if (!ReplaceTable(materialDb, name)) return;
  tableFaultLogged[1] = false;
  SendEvent("propertychange", this, true);
}

void PhysicsMaster::SetMethod(int32 value) {
  method = value;
  GetShellServices().RefreshEditorMenus();
}

float PhysicsMaster::GetIdleThreshold() const { return std::sqrt(idleThresholdSquared); }

void PhysicsMaster::OnNodeDeletion(Word* block) {
  ObjectId deleted = ObjectId(block[1]);
  if (deleted != 0 && deleted == collisionspace.GetId()) collisionspace.Set(0);
}

// --- spaces and lists ----------------------------------------------------------------

CollisionSpace* PhysicsMaster::GetFirstSpace() {
  ObjectId id = collisionspace.GetId();
  if (!id) return nullptr;
  // The reference is tracked, so an object it holds is alive and has its id:
  // one cast instead of the registry's look-up and casts, on every step. An id
  // set before its object existed is still found through the registry.
  IdObject* object = collisionspace.Get();
  return CollisionSpace::From(object ? object : FindObjectById(id));
}

CollisionSpace* PhysicsMaster::FindSpace(int spaceNum) {
  for (Node* node = GetFirstSpace(); node; node = node->GetNextSibling()) {
    CollisionSpace* space = CollisionSpace::From(node);
    if (!space) break;
    if (space->GetSpaceNum() == spaceNum) return space;
  }
  return nullptr;
}

void PhysicsMaster::AddBody(RigidBody* body) {
  if (!body) return;
  if (body->master) body->master->RemoveBody(body);
  LinkAtHead(bodies, body, &RigidBody::nextBody, &RigidBody::prevBody);
  body->master = this;
  ++bodyCount;
}

void PhysicsMaster::RemoveBody(RigidBody* body) {
  if (!body || body->master != this) return;
  UnlinkFromList(bodies, body, &RigidBody::nextBody, &RigidBody::prevBody);
  body->master = nullptr;
  --bodyCount;
}

void PhysicsMaster::AddJoint(Joint* joint) {
  if (!joint) return;
  if (joint->master) joint->master->RemoveJoint(joint);
  LinkAtHead(jointList, joint, &Joint::next, &Joint::prev);
  joint->master = this;
  ++jointCount;
}

void PhysicsMaster::RemoveJoint(Joint* joint) {
  if (!joint || joint->master != this) return;
  UnlinkFromList(jointList, joint, &Joint::next, &Joint::prev);
  joint->master = nullptr;
  --jointCount;
}
