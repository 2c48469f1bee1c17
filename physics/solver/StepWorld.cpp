#include "physics/solver/StepWorld.h"

#include <algorithm>

#include "physics/PhysicsMaster.h"
#include "physics/RigidBody.h"
#include "physics/joints/Joint.h"
#include "physics/solver/SolverArena.h"
#include "physics/solver/SolverMessage.h"
#include "physics/solver/StepIsland.h"
#include "physics/solver/StepIslandIterative.h"

namespace {

// The iterative stepper's relaxation factor.
constexpr float kOverRelaxation = 1.3f;

bool IsDynamicAndEnabled(RigidBody* body) { return body->GetState() >= BODY_DYNAMIC && body->IsEnabled(); }

}  // namespace

void StepWorld(PhysicsMaster* master, float dt) {
  if (!master) return;
  const int bodyCount = master->GetBodyCount();
  if (bodyCount <= 0) return;
  const int jointCount = std::max(master->GetJointCount(), 0);

  if (master->GetIdleThresholdSquared() > 0.0f)
    for (RigidBody* body = master->GetFirstBody(); body; body = body->GetNextBody()) body->UpdateAutoIdle(dt);

  const float gravity = master->GetGravity();
  for (RigidBody* body = master->GetFirstBody(); body; body = body->GetNextBody()) {
    body->SetIslandMark(0);
    if ((body->GetBodyFlags() & (BODY_GRAVITY | BODY_IDLE)) != BODY_GRAVITY || !IsDynamicAndEnabled(body)) continue;
    body->RefreshMassPropertiesIfStale();
    const float mass = body->GetMass();
    body->AddForce(0.0f * mass, -gravity * mass, 0.0f * mass);
  }
  for (Joint* joint = master->GetFirstJoint(); joint; joint = joint->GetNextJoint()) joint->SetTag(0);

  SolverScratch scratch;
  RigidBody** islandBodies = scratch.Take<RigidBody*>(bodyCount);
  Joint** islandJoints = scratch.Take<Joint*>(jointCount);
  const int stackCapacity = std::min(bodyCount, jointCount + 1);
  RigidBody** stack = scratch.Take<RigidBody*>(stackCapacity);

  for (RigidBody* start = master->GetFirstBody(); start; start = start->GetNextBody()) {
    if (start->GetIslandMark() != 0 || (start->GetBodyFlags() & BODY_IDLE) || !IsDynamicAndEnabled(start)) continue;
    int nb = 0, nj = 0, depth = 0;
    start->SetIslandMark(1);
    stack[depth++] = start;
    while (depth > 0) {
      RigidBody* body = stack[--depth];
      if (nb < bodyCount) islandBodies[nb++] = body;
      for (JointNode* link = body->GetFirstJointNode(); link; link = link->next) {
        Joint* joint = link->joint;
        if (joint->GetTag() != 0) continue;
        joint->SetTag(1);
        if (!SOLVER_CHECK(joint->GetBody1() != joint->GetBody2())) continue;
        if (nj < jointCount) islandJoints[nj++] = joint;
        RigidBody* other = link->body;
        if (other && other->GetIslandMark() == 0 && IsDynamicAndEnabled(other) && depth < stackCapacity) {
          other->SetIslandMark(1);
          stack[depth++] = other;
        }
      }
    }

    switch (master->GetMethod()) {
      case PHYSICS_LCP:
      case PHYSICS_LCP_SINGLESTEP:
        StepIslandLCP(islandBodies, nb, islandJoints, nj, master->GetTimeStep(), master->GetCfm(), master->GetErp());
        break;
      case PHYSICS_ITERATIVE:
        StepIslandIterative(islandBodies, nb, islandJoints, nj, master->GetTimeStep(), master->GetCfm(),
                            master->GetErp(), master->GetIterations(), kOverRelaxation);
        break;
      default:
        // Other values are reached only when "method" changes while a step runs.
        break;
    }
    for (int i = 0; i < nb; ++i) {
      islandBodies[i]->SetIslandMark(1);
      islandBodies[i]->SetIdle(false);
    }
    for (int i = 0; i < nj; ++i) islandJoints[i]->SetTag(1);
  }

  for (RigidBody* body = master->GetFirstBody(); body; body = body->GetNextBody())
    if (body->GetState() == BODY_KINEMATIC && body->IsEnabled()) body->IntegrateBody(dt);

  for (RigidBody* body = master->GetFirstBody(); body; body = body->GetNextBody()) body->ClearForceSums();
}
