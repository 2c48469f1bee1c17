#pragma once
// PhysicsMaster: the node that owns a rigid-body world: its settings (time
// step, gravity, damping, solver method, friction model, erp and cfm, idling,
// contact limits, the contact and material tables), the lists of its bodies
// and joints, and the collision spaces it steps (the node "collisionspace"
// names and the CollisionSpace siblings that follow it). The first master
// constructed becomes the global master, which bodies and joints join.
//
// Program-wide state kept here: the global master, the pair-check counter of
// the last pass and the step number that stamps cached pair axes (the contact
// pool is in ContactJoint.h). The first master alive makes the contact pool and
// the last one deletes it, so a second master never frees the pool under the
// first. Main thread only.
#include "core/ObjectRef.h"
#include "core/Types.h"
#include "render/RenderObject.h"

class CollisionSpace;
class DataBaseFile;
class Joint;
class RigidBody;

// Values of "method".
enum PhysicsMethod : int32 {
  PHYSICS_OFF = 0,
  PHYSICS_LCP = 1,
  PHYSICS_LCP_SINGLESTEP = 2,
  PHYSICS_ITERATIVE = 3,
};

// Values of "frictionmodel".
enum FrictionModel : int32 {
  FRICTION_SIMPLE_PYRAMID = 0,
  FRICTION_SIMPLE_CONE = 1,
  FRICTION_ADVANCED_PYRAMID = 2,
  FRICTION_ADVANCED_CONE = 3,
};

class PhysicsMaster : public RenderObject {
 public:
  static ClassType* ClassRecord;

  // Defaults; becomes the global master when there is none; the contact pool
  // exists from here on; subscribes to "step" and "nodedeletion".
  PhysicsMaster();
  // Clears the global master when it is this one, clears the pool (deleted
  // with the last master), releases the tables; its bodies and joints leave.
  ~PhysicsMaster() override;
  ClassType* GetClass() const override;
  // The per-frame update while a game plays: UpdatePhysics(timeStep).
  void Update(float timeStep, int mode) override;
  // With the GIZMO render flag: the pair-check count and the contacts in use
  // as two lines of debug text.
  int Render() override;
  // Pins "start" (PHYSICS_LCP) and "stop" (PHYSICS_OFF), both on the global master.
  int GetNumInputs() override { return 2; }
  const char* GetInputName(int pin) override;
  void ReceiveSignal(const Signal& signal) override;

  // --- properties ---
  float GetTimeStep() const { return timestep; }
  void SetTimeStep(float value) { timestep = value; }
  float GetSlowMotion() const { return slowmotion; }
  // Raised to at least 1.
  void SetSlowMotion(float value);
  float GetGravity() const { return gravity; }
  void SetGravity(float value) { gravity = value; }
  float GetDamping() const { return damping; }
  void SetDamping(float value) { damping = value; }
  float GetAngularDamping() const { return angulardamping; }
  void SetAngularDamping(float value) { angulardamping = value; }
  ObjectId GetWitnessId() const { return witness.GetId(); }
  void SetWitnessId(ObjectId id) { witness.Set(id); }
  // The table's file name, "" without one.
  const char* GetContactDbName() const;
  const char* GetMaterialDbName() const;
  // "" clears the table; another name finds or loads it (a missing file gives
  // an empty table); a change sends "propertychange".
  void SetContactDbName(const char* name);
  void SetMaterialDbName(const char* name);
  DataBaseFile* GetContactDb() const { return contactDb; }
  DataBaseFile* GetMaterialDb() const { return materialDb; }
  ObjectId GetCollisionSpaceId() const { return collisionspace.GetId(); }
  void SetCollisionSpaceId(ObjectId id) { collisionspace.Set(id); }
  int32 GetIterations() const { return iterations; }
  void SetIterations(int32 value) { iterations = value; }
  int32 GetMethod() const { return method; }
  // Stores the method and refreshes the editor's menus.
  void SetMethod(int32 value);
  int32 GetFrictionModel() const { return frictionmodel; }
  void SetFrictionModel(int32 value) { frictionmodel = value; }
  float GetErp() const { return erp; }
  void SetErp(float value) { erp = value; }
  float GetCfm() const { return cfm; }
  void SetCfm(float value) { cfm = value; }
  // The property shows the threshold; the square is stored.
  float GetIdleThreshold() const;
  void SetIdleThreshold(float value) { idleThresholdSquared = value * value; }
  float GetIdleThresholdSquared() const { return idleThresholdSquared; }
  float GetIdleTime() const { return idletime; }
  void SetIdleTime(float value) { idletime = value; }
  float GetContactMaxVel() const { return contactmaxvel; }
  void SetContactMaxVel(float value) { contactmaxvel = value; }
  float GetContactMinDepth() const { return contactmindepth; }
  void SetContactMinDepth(float value) { contactmindepth = value; }

  // --- methods and handlers ---
  // "step": one step is asked for (acted on under PHYSICS_LCP_SINGLESTEP).
  void RequestStep() { stepRequest = 1; }
  bool IsStepRequested() const { return stepRequest != 0; }
  void OnStep(Word*) { RequestStep(); }
  // "nodedeletion": the space "collisionspace" names is being deleted.
  void OnNodeDeletion(Word* block);
  float GetAccumulator() const { return accumulator; }
  void SetAccumulator(float value) { accumulator = value; }

  // --- the step (PhysicsMaster_step.cpp) ---
  // One frame by "method": OFF a collision-only pass; LCP and ITERATIVE the
  // whole fixed steps of timestep x slowmotion the accumulator holds (at
  // most kMaxStepsPerUpdate, the rest dropped; a step length that is not
  // positive and finite, or too small to lessen the accumulator, makes no
  // step, logged once per value); LCP_SINGLESTEP one step when asked, else a
  // collision-only pass. The step request is cleared at the end. Returns at
  // once when a handler destroyed the master.
  void UpdatePhysics(float dt);
  // integrate, ApplyDamping, contacts of every space, StepWorld (methods 1 to
  // 3), then the events and pair signals, each part in its profiler section.
  void StepPhysics(float dt);
  void ApplyDamping(float dt);
  // Broad and narrow phase of the first space alone, the pool cleared before
  // and after, then the events and pair signals.
  void CheckCollisions();
  // True the first time a fault of the table is reported since it was set.
  bool TakeTableFaultLog(const DataBaseFile* table);

  // --- the editor's "Physics pause" ---
  bool IsPaused() const { return method == PHYSICS_LCP_SINGLESTEP; }
  // Running (LCP or ITERATIVE) -> paused, remembering the method; paused ->
  // the remembered method; OFF -> LCP.
  void TogglePause();

  // --- spaces and lists ---
  // The first space of the world whose "spacenum" is spaceNum, or null.
  CollisionSpace* FindSpace(int spaceNum);
  // The first space of the world, or null.
  CollisionSpace* GetFirstSpace();
  // Links at the head and counts; a body or joint already in a list leaves it first.
  void AddBody(RigidBody* body);
  void RemoveBody(RigidBody* body);
  void AddJoint(Joint* joint);
  void RemoveJoint(Joint* joint);
  RigidBody* GetFirstBody() const { return bodies; }
  Joint* GetFirstJoint() const { return jointList; }
  int32 GetBodyCount() const { return bodyCount; }
  int32 GetJointCount() const { return jointCount; }

 private:
  float timestep = 0.01f;
  float slowmotion = 1.0f;
  float gravity = 10.0f;  // along -Y
  float damping = 0.002f;
  float angulardamping = 0.002f;
  ObjectRef witness{this};
  DataBaseFile* contactDb = nullptr;
  DataBaseFile* materialDb = nullptr;
  ObjectRef collisionspace{this};
  int32 iterations = 5;
  int32 method = PHYSICS_LCP;
  int32 frictionmodel = FRICTION_ADVANCED_CONE;
  float erp = 0.2f;
  float cfm = 0.00001f;
  float idleThresholdSquared = 0.000001f;
  float idletime = 0.0f;
  RigidBody* bodies = nullptr;
  Joint* jointList = nullptr;
  int32 bodyCount = 0;
  int32 jointCount = 0;
  float contactmaxvel = 10.0f;
  float contactmindepth = 0.01f;
  uint8 stepRequest = 0;
  float accumulator = 0.0f;

  // Set on the update's stack frames, so a handler that destroys the master
  // ends the step.
  struct LifeWatch;
  LifeWatch* lifeWatches = nullptr;
  // The running method "Physics pause" returns to.
  int32 pausedMethod = PHYSICS_LCP;
  // The step length last reported as unusable (bit pattern), and whether it was.
  uint32 badStepBits = 0;
  bool badStepLogged = false;
  bool stepCapLogged = false;
  bool tableFaultLogged[2] = {};

  // The fixed steps of LCP and ITERATIVE; false when the master died.
  bool RunFixedSteps(float dt, const LifeWatch& watch);
  // False (logged once per value) for a step length that cannot step.
  bool IsUsableStep(float length);
  void LogUnusableStep();
  // The master is dying: every update frame on the stack ends.
  void MarkWatchesDead();
  // The events and pair signals of the pass; false when the master died.
  bool DeliverPassResults(const LifeWatch& watch);
};

// Most fixed steps one update runs.
inline constexpr int kMaxStepsPerUpdate = 1000;

// The toolbar handler of "Physics pause" (code 0) and "Physics step" (code
// 1), MenuItemHandler-shaped: query 0 executes, 1 asks whether the item is
// enabled, 2 whether it is checked. False for everything without a global
// master.
bool PhysicsMenuHandler(int32 code, int32 query);
enum : int32 { PHYSICS_MENU_PAUSE = 0, PHYSICS_MENU_STEP = 1 };

// The global master, or null.
PhysicsMaster* GetGlobalPhysicsMaster();
// The pair checks of the last collision pass (the debug text shows it).
int GetPairCheckCount();
void SetPairCheckCount(int count);
// The step number that stamps the axes collision caches for pairs.
int GetPhysicsStepNumber();
void AdvancePhysicsStepNumber();
// Global master none, counters 0, the contact pool deleted (physics' part of
// the global reset).
void ResetPhysicsMasterGlobals();

// Registers class PhysicsMaster (after RenderObject): properties, methods,
// handlers and the PHYSICS_ constants.
void RegisterPhysicsMasterClass();
