#pragma once
// The physics seam: what collision asks of the physics world, which is built
// above it. Physics installs its own services when it registers; until then,
// and in tests that install nothing else, the null services answer: there is
// no physics master (so volumes join no space on their own), the step number
// is 0, and bodies are never told anything.
//
// A RigidBody is opaque here. Collision keeps each body's list of volumes
// itself (CollisionVolume's body links) and only asks the services to mark a
// body's mass properties stale or to have them recomputed.
//
// ResetPhysicsServices (part of collision's global reset) reinstalls the null
// services. Main thread only.
#include "core/Types.h"

class CollisionSpace;
class Entity;
class RigidBody;

// The body flag that says its mass properties must be recomputed from its
// volumes.
constexpr uint32 BODY_MASS_DIRTY = 0x10000;

class PhysicsServices {
 public:
  virtual ~PhysicsServices() = default;

  // Whether a global physics master exists.
  virtual bool HasMaster();
  // The master's child space with that space number; null without a master
  // or such a space.
  virtual CollisionSpace* FindSpace(int spaceNum);
  // The master's step counter, which stamps the axes cached for pairs; 0
  // without a master.
  virtual int GetStepNumber();
  // A volume left the body: set its BODY_MASS_DIRTY flag.
  virtual void MarkMassDirty(RigidBody* body);
  // A volume's mass or inertia changed: the body's script method
  // "touchinertia", which recomputes its mass properties.
  virtual void TouchInertia(RigidBody* body);
  // The body as a scripted object (a volume's "GetCollOwner"); null without
  // physics.
  virtual Entity* GetBodyEntity(RigidBody* body);
};

// The installed services; never null.
PhysicsServices& GetPhysicsServices();
// Installs services the caller keeps owning; null reinstalls the null ones.
void SetPhysicsServices(PhysicsServices* services);
void ResetPhysicsServices();
