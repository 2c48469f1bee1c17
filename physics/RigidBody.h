#pragma once
// RigidBody: a Pivot whose subtree moves as one rigid body. The collision
// volumes below it (down to the next body below it, which owns its own) are
// its shapes: their masses and tensors make the body's mass properties, and
// their contacts become contact joints. The body keeps its linear and angular
// speed, the force and torque gathered during a step, its volumes and the
// joints that hold it, and belongs to one PhysicsMaster, whose step moves it.
//
// Sign convention, shared with the joints and the solver: the velocity of a
// world point p is speed + (p - x) × angularspeed, x the body's world
// position, and a force F at p adds F × (p - x) to the torque. With a
// transform parent, speed and angularspeed are held in the parent's space.
//
// Mass properties go stale (BODY_MASS_DIRTY) whenever a volume comes, goes or
// changes, and are recomputed lazily (the mass getter, damping,
// GetInertiaAround, the world step, the subtree-changed notification).
//
// A mass that is not positive and finite, or a tensor that is not finite,
// leaves the body with inverse mass and inverse inertia 0: forces and contacts
// do not move it, its speeds still integrate. That is logged once each time
// the body's mass turns bad; "mass" keeps the value it was given.
//
// Cheap: sums, point velocity. Linear in the volumes: ComputeMassProperties.
// Linear in the subtree: LinkVolumes. Main thread only.
#include "core/Types.h"
#include "core/math/Vector.h"
#include "collision/PhysicsSeam.h"
#include "core/math/Matrix33.h"
#include "scene/Pivot.h"

class CollisionVolume;
class Joint;
class PhysicsMaster;
struct JointNode;

enum BodyState : int32 { BODY_STATIC = 0, BODY_KINEMATIC = 1, BODY_DYNAMIC = 2, BODY_GHOST = 3 };

enum : uint32 {
  BODY_GRAVITY = 1,
  BODY_IDLE = 2,
  BODY_AUTOIDLE = 4,
  BODY_AUTOINERTIA = 8,
  BODY_FINITEROT = 16,
  // Stored and shown only: no step applies buoyancy; games float bodies from
  // "integrate" with the volumes' GetSubmergedVolume.
  BODY_BUOYANCY = 32,
  BODY_DEFAULT_FLAGS = BODY_GRAVITY | BODY_AUTOINERTIA | BODY_BUOYANCY,
  BODY_SCRIPT_FLAGS_MASK = 0xFFFF,  // BODY_MASS_DIRTY (PhysicsSeam.h) and above stay hidden
};

class RigidBody : public Pivot {
 public:
  static ClassType* ClassRecord;

  RigidBody();
  // Its volumes lose their body, its joints are detached, it leaves its master.
  ~RigidBody() override;
  // Bodies live in their own arena of cache-line-aligned slots, side by side
  // in the order they were made: the steps read every body's state each step,
  // and where the heap would put a body (and so how its fields fall on cache
  // lines and against the solver's arrays) must not decide a step's speed.
  // Subclasses larger than a body take the global heap.
  static void* operator new(size_t bytes);
  static void operator delete(void* body, size_t bytes);
  ClassType* GetClass() const override;
  // Links or unlinks the volumes of the node that came or went, passes the
  // notification on, then recomputes stale mass properties (no recentring).
  void OnSubtreeChanged(Node* node, bool attached) override;
  // Pins "start" (dynamic) and "stop" (static and frozen).
  int GetNumInputs() override { return 2; }
  const char* GetInputName(int pin) override;
  void ReceiveSignal(const Signal& signal) override;

  // --- properties ---
  // Refreshes stale mass properties first.
  float GetMass();
  // Stores the mass, refreshes the inverse mass and resets the inertia to that
  // of a cube of unit density.
  void SetMass(float value);
  int32 GetState() const { return state; }
  // A change re-attaches every joint of the body (a body that stops being
  // dynamic swaps sides).
  void SetState(int32 value);
  uint32 GetBodyFlags() const { return bodyflags & BODY_SCRIPT_FLAGS_MASK; }
  // A change of BODY_AUTOINERTIA recomputes the mass properties (no
  // recentring); the hidden bits are kept.
  void SetBodyFlags(uint32 value);
  float3 GetSpeed() const { return speed; }
  void SetSpeed(float3 value) { speed = value; }
  float3 GetAngularSpeed() const { return angularspeed; }
  void SetAngularSpeed(float3 value) { angularspeed = value; }
  float GetDrag() const { return drag; }
  void SetDrag(float value) { drag = value; }
  float GetAngularDrag() const { return angulardrag; }
  void SetAngularDrag(float value) { angulardrag = value; }
  float3 GetFiniteRotationAxis() const { return finiteRotationAxis; }
  void SetFiniteRotationAxis(float3 axis) { finiteRotationAxis = axis; }

  // --- sums ---
  float3 GetForce() const { return force; }
  float3 GetTorque() const { return torque; }
  void AddForce(float x, float y, float z) { force += float3(x, y, z); }
  // Force and torque sums back to zero (the world step, once they are spent).
  void ClearForceSums() {
    force = {};
    torque = {};
  }
  void AddTorque(float x, float y, float z) { torque += float3(x, y, z); }
  void AddSpeed(float x, float y, float z) { speed += float3(x, y, z); }
  void AddAngularSpeed(float x, float y, float z) { angularspeed += float3(x, y, z); }

  // --- script methods ---
  // Adds impulse / the master's time step at position; without a master or
  // with a step not above 0, logged and nothing applied.
  void ApplyImpulse(float3 position, float3 impulse);
  void ApplyForce(float3 position, float3 value);
  void ApplyTorque(float3 value) { torque += value; }
  // force += -(mass / timestep) k speed: k = 1 cancels the speed in one step.
  // Same master rule as ApplyImpulse.
  void ApplyDampingForce(float k);
  // torque += -(|I u| / timestep) k w, u the unit rotation axis.
  void ApplyDampingTorque(float k);
  void Freeze();
  void EnableGravity(bool on);
  bool IsGravityEnabled() const { return (bodyflags & BODY_GRAVITY) != 0; }
  // The velocity of a world point, in world space.
  float3 GetPointVelocity(const float3& point);
  float3 GetSpeedAtPos(float3 point) { return GetPointVelocity(point); }
  // |inertia × axis| with the axis in body axes, after refreshing stale mass
  // properties (for a principal axis: the moment of inertia about it).
  float GetInertiaAround(float3 axis);
  void RefreshInertia() { ComputeMassProperties(true); }
  // Event handlers: "loaded" joins the global master; "touchinertia" marks
  // the mass properties stale.
  void OnLoaded();
  void TouchInertia() { bodyflags |= BODY_MASS_DIRTY; }

  // --- operations of the world ---
  // Leaves the present master's list and joins master's (null: none); the
  // idle timer is reloaded.
  void SetMaster(PhysicsMaster* master);
  PhysicsMaster* GetMaster() const { return master; }
  // Sets or clears BODY_IDLE; a change reloads the idle timer.
  void SetIdle(bool on);
  void UpdateAutoIdle(float dt);
  void IntegrateBody(float dt);
  // Mass, centre and tensor from the volumes (see RigidBody.cpp); with
  // recentre, a dynamic or ghost body moves its origin to the centre of mass
  // while its children keep their world positions.
  void ComputeMassProperties(bool recentre);
  void RefreshMassPropertiesIfStale();
  bool IsMassStale() const { return (bodyflags & BODY_MASS_DIRTY) != 0; }
  void MarkMassStale() { bodyflags |= BODY_MASS_DIRTY; }
  // Every volume in node's subtree whose nearest body is this one is linked
  // to it (attach) or, when it was this body's, unlinked; the mass properties
  // go stale.
  void LinkVolumes(Node* node, bool attach);
  void RelinkAllVolumes();

  // --- what the solver and the joints read ---
  float GetInverseMass() const { return inverseMass; }
  const Matrix33& GetInertia() const { return inertia; }
  const Matrix33& GetInverseInertia() const { return inverseInertia; }
  CollisionVolume* GetFirstVolume() const { return volumes; }
  JointNode* GetFirstJointNode() const { return joints; }
  JointNode** GetJointListHead() { return &joints; }
  RigidBody* GetNextBody() const { return nextBody; }
  uint32 GetIslandMark() const { return islandMark; }
  void SetIslandMark(uint32 mark) { islandMark = mark; }
  float GetIdleTimer() const { return idleTimer; }
  // True the first time only: the step logs a body whose state turned
  // non-finite once, not every step.
  bool TakeNonFiniteReport() {
    bool first = !nonFiniteLogged;
    nonFiniteLogged = true;
    return first;
  }

 private:
  friend class PhysicsMaster;  // the body list links

  // Inverse mass from the mass; a bad mass gives 0 (and the log line).
  void RefreshInverseMass();
  // Inverse inertia from the inertia; a bad mass or tensor gives 0.
  void RefreshInverseInertia();
  bool HasUsableMass() const;
  // The master's time step when it can divide; else logs for caller and gives 0.
  float DivisibleTimeStep(const char* caller);
  float MasterIdleTime() const;

  // In the order the step's passes over all bodies read them: the walk's
  // link with the state and flags, then the island mark, joint list, master,
  // mass and force sums, so that a pass reads a line or two of each body, and
  // the whole body fits in seven cache lines (checked below the class).
  int32 state = BODY_DYNAMIC;
  uint32 bodyflags = BODY_DEFAULT_FLAGS;
  RigidBody* nextBody = nullptr;
  uint32 islandMark = 0;
  float mass = 1.0f;
  JointNode* joints = nullptr;
  PhysicsMaster* master = nullptr;
  float3 force;
  float3 torque;
  float3 speed;
  float inverseMass = 1.0f;
  float drag = 0.0f;
  float angulardrag = 0.0f;
  float3 angularspeed;
  Matrix33 inertia;
  float idleTimer = 0.0f;
  bool badMassLogged = false;
  bool nonFiniteLogged = false;
  float3 finiteRotationAxis;
  Matrix33 inverseInertia;
  CollisionVolume* volumes = nullptr;
  RigidBody* prevBody = nullptr;
};
static_assert(sizeof(RigidBody) <= 7 * 64, "a rigid body outgrows seven cache lines");

// Registers class RigidBody (after Pivot and CollisionVolume): properties,
// script methods, event handlers and the BODY_ constants.
void RegisterRigidBodyClass();
