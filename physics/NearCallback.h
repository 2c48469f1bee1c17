#pragma once
// The near callback: handed by a physics pass to the narrow phase of each
// collision space and called once for every candidate pair of volumes. It
// decides whether the pair matters, collides the two volumes, turns each
// contact of a physical pair into a pooled ContactJoint with the surface
// values of the world's friction model and contact tables, queues the pair's
// collision events and marks trigger and probe pairs as touching
// (CollisionEvents.h).
//
// Every contact corrects its penetration with an error reduction of 0.5 and a
// constraint force mixing of at least kMinContactCfm, whatever the world's
// erp and cfm are. A contact with a non-finite value or a normal that is not
// of unit length is dropped (logged once). Table fields that are missing, not
// floats, NaN, or a negative friction or cfm leave the defaults (logged once
// per table); material ids outside a table's keys find no record.
//
// The world is the master whose pass runs (StepPhysics and the collision-only
// pass set it), else the global master; without either the call does nothing.
// Main thread only.
#include "core/Types.h"

class CollisionVolume;
class DataBaseFile;
class PhysicsMaster;

// The most contacts one pair gives.
inline constexpr int kMaxContactsPerPair = 100;
// The least constraint force mixing of a contact.
inline constexpr float kMinContactCfm = 0.00001f;

// Field numbers read from the tables.
enum : int {
  CONTACT_DB_FRICTION = 2,
  CONTACT_DB_CFM = 5,
  CONTACT_DB_DEPTH_OFFSET = 7,
  MATERIAL_DB_FRICTION = 2,
};

struct ContactSurfaceValues {
  float friction = 1.0f;
  float cfm = kMinContactCfm;
  float depthOffset = 0.0f;
};

// The surface values of a pair of materials from the world's tables; the
// defaults (depth offset "contactmindepth") where a table, record or field
// is missing.
ContactSurfaceValues LookupSurfaceValues(PhysicsMaster& master, int32 materialA, int32 materialB);

// The callback of CollisionSpace::NarrowPhase; data is not read.
void NearCallback(void* data, CollisionVolume* a, CollisionVolume* b);

// The master whose pass runs (null: none); returns the previous one.
PhysicsMaster* SetSteppingMaster(PhysicsMaster* master);
// The contact-logging marks back to their start (part of physics' reset).
void ResetNearCallbackGlobals();
