// The whole step chain with the iterative stepper (the hash space, the near
// callback's contacts, method 3) against ODE's chain with dWorldQuickStep at
// the same iterations and relaxation 1.3: a ten-box stack dropped from 1 cm
// gaps stands for 10 s, drifting and sinking no more than ODE's by 1 mm. The
// two draw their shuffles differently and ODE does not warm start, so the
// outcomes are compared, not the trajectories.
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "StepFixture.h"
#include "collision/shapes/CollisionBox.h"
#include "physics/NearCallback.h"
#include "physics/PhysicsSubsystem.h"
#include "physics/joints/ContactJoint.h"
#include "physics/solver/StepIslandIterative.h"

namespace {

constexpr int kBoxes = 10;
constexpr int kIterations = 20;
constexpr int kSteps = 1000;  // 10 s

struct Outcome {
  float drift = 0.0f;    // largest sideways distance from the start at the end
  float deepest = 0.0f;  // deepest contact met
};

float StartY(int i) { return 0.5f + 1.01f * float(i) + 0.01f; }

struct OdeStack {
  dWorldID world;
  dJointGroupID group;
  float* deepest;
};

void OdeNear(void* data, dGeomID a, dGeomID b) {
  auto* w = static_cast<OdeStack*>(data);
  dContact contacts[8];
  const int count = dCollide(a, b, 8, &contacts[0].geom, sizeof(dContact));
  for (int i = 0; i < count; ++i) {
    dContact& c = contacts[i];
    c.surface = {};
    c.surface.mode = dContactSoftERP | dContactSoftCFM | dContactApprox1;
    c.surface.mu = 1.0;
    c.surface.soft_erp = 0.5;
    c.surface.soft_cfm = kMinContactCfm;
    *w->deepest = std::max(*w->deepest, float(c.geom.depth));
    dJointAttach(dJointCreateContact(w->world, w->group, &c), dGeomGetBody(a), dGeomGetBody(b));
  }
}

Outcome RunOde() {
  dInitODE2(0);
  Outcome out;
  OdeStack w{dWorldCreate(), dJointGroupCreate(0), &out.deepest};
  dWorldSetGravity(w.world, 0, -10, 0);
  dWorldSetERP(w.world, 0.2);
  dWorldSetCFM(w.world, 1e-5);
  dWorldSetContactSurfaceLayer(w.world, 0.01);
  dWorldSetContactMaxCorrectingVel(w.world, 10);
  dWorldSetQuickStepNumIterations(w.world, kIterations);
  dWorldSetQuickStepW(w.world, 1.3);
  dSpaceID space = dHashSpaceCreate(nullptr);
  dCreatePlane(space, 0, 1, 0, 0);
  std::vector<dBodyID> bodies;
  for (int i = 0; i < kBoxes; ++i) {
    dBodyID b = dBodyCreate(w.world);
    dMass m;
    dMassSetBoxTotal(&m, 1.0, 1, 1, 1);
    dBodySetMass(b, &m);
    dBodySetPosition(b, 0, StartY(i), 0);
    dGeomSetBody(dCreateBox(space, 1, 1, 1), b);
    bodies.push_back(b);
  }
  for (int step = 0; step < kSteps; ++step) {
    dSpaceCollide(space, &w, &OdeNear);
    dWorldQuickStep(w.world, 0.01);
    dJointGroupEmpty(w.group);
  }
  for (dBodyID b : bodies) {
    const dReal* p = dBodyGetPosition(b);
    out.drift = std::max(out.drift, float(std::hypot(p[0], p[2])));
  }
  dSpaceDestroy(space);
  dJointGroupDestroy(w.group);
  dWorldDestroy(w.world);
  return out;
}

}  // namespace

class IterativeChainTest : public StepFixture {
 protected:
  void SetUp() override {
    StepFixture::SetUp();
    InstallPhysicsServices();
    MakeHashSpace();
    master->SetTimeStep(0.01f);
    master->SetGravity(10.0f);
    master->SetDamping(0.0f);
    master->SetAngularDamping(0.0f);
    master->SetFrictionModel(FRICTION_ADVANCED_PYRAMID);
    master->SetMethod(PHYSICS_ITERATIVE);
    master->SetIterations(kIterations);
    // Both shuffles start where a fresh process starts them, whatever ran before.
    SetIterativeSeed(0);
    dRandSetSeed(0);
  }
};

TEST_F(IterativeChainTest, TenBoxStackStandsAsWellAsQuickStepFor10Seconds) {
  Ground();
  std::vector<RigidBody*> bodies;
  for (int i = 0; i < kBoxes; ++i) {
    auto* box = new CollisionBox;
    box->SetSize({1, 1, 1});
    RigidBody* body = MakeBody({0, StartY(i), 0});
    box->AttachAsLastChild(body);
    space->AddVolume(box);
    master->AddBody(body);
    bodies.push_back(body);
  }
  Outcome ours;
  for (int step = 0; step < kSteps; ++step) {
    master->StepPhysics(0.01f);
    for (int i = 0; i < GetContactPoolUsed(); ++i)
      ours.deepest = std::max(ours.deepest, GetPooledContact(i)->GetDepth());
  }
  for (RigidBody* body : bodies) ours.drift = std::max(ours.drift, std::hypot(body->GetPos().x, body->GetPos().z));
  const Outcome ode = RunOde();
  RecordProperty("drift_mm", std::to_string(ours.drift * 1000));
  RecordProperty("ode_drift_mm", std::to_string(ode.drift * 1000));
  RecordProperty("deepest_mm", std::to_string(ours.deepest * 1000));
  RecordProperty("ode_deepest_mm", std::to_string(ode.deepest * 1000));
  EXPECT_LE(ours.drift, ode.drift + 0.001f) << "ODE " << ode.drift;
  EXPECT_LE(ours.deepest, ode.deepest + 0.001f) << "ODE " << ode.deepest;
  // Settled: the gaps closed, each level sunk less than 2 cm.
  EXPECT_GT(bodies.back()->GetPos().y, 0.5f + (kBoxes - 1) - 0.02f * kBoxes);
}
