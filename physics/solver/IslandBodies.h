#pragma once
// What both island steppers do alike with an island's bodies and joints:
// naming a joint side's body in the island, the world inverse inertia, the
// stored speeds turned to world space and back (a body under a transform
// parent keeps them in the parent's frame), the row-count check, and putting
// back a body whose state turned non-finite. Main thread only.
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "physics/Matrix33.h"

class Joint;
class RigidBody;
struct ConstraintInfo;

// The body's index in the island, or -1 when it is absent, not dynamic, or not
// one of the island's bodies (a stale mark from another island or step).
int IslandIndex(RigidBody* body, RigidBody** bodies, int nb);
// The joint's row counts, checked; false (reported through the solver's
// message hook) when no joint can have them, more than six rows included.
bool ReadRowCounts(Joint* joint, ConstraintInfo& info);
// Rᵀ · I · R with R the rotation of the body's world matrix (its rows the
// body's axes): a body-frame tensor turned to world space.
Matrix33 TensorToWorld(RigidBody* body, const Matrix33& bodyTensor);

// The stored speeds in world space, and a world-space change of them added.
float3 WorldSpeed(RigidBody* body);
float3 WorldAngularSpeed(RigidBody* body);
void AddWorldSpeeds(RigidBody* body, float3 dv, float3 dw);

// Where each island body stood before integrating, so that one whose state
// turns non-finite goes back there at rest (logged once per body) instead of
// wrecking its island. Speeds are checked before integrating, so a bad one
// never reaches the pose.
struct SavedPose {
  float3 pos;
  quaternion orient;
};
void SavePoses(RigidBody** bodies, int nb, SavedPose* saved);
// Integrates every body over h and clears its sums, putting back any that went bad.
void IntegrateIsland(RigidBody** bodies, int nb, const SavedPose* saved, float h);
