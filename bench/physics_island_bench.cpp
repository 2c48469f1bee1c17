// The dense world step (StepWorld: islands, StepIslandLCP, SolveLCP) against
// ODE's dWorldStep on the same scenes with the same contacts: each side makes
// its contacts every step from its own bodies' poses with one shared
// generator (box on the plane y = 0, box on the box below), so the collision
// pass is left out of both. Scenes: a 20-box stack and a 10-level pyramid
// (55 boxes), dropped from 1 cm gaps (an exactly resting start stalls ODE's
// solver on a zero pivot step); 100 steps a run; each run checks that both
// still stand (every box within 10 cm sideways of where it started, and
// sunk less than 2 cm a level: each contact may sink by the 1 cm surface layer).
#include <ode/ode.h>

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/GlobalState.h"
#include "physics/PhysicsClasses.h"
#include "physics/PhysicsMaster.h"
#include "physics/PhysicsSubsystem.h"
#include "physics/RigidBody.h"
#include "physics/joints/ContactJoint.h"
#include "physics/solver/StepWorld.h"

namespace {

constexpr float kHalf = 0.5f;
constexpr float kStep = 0.01f;
constexpr int kSteps = 100;

struct Pose {
  float3 pos;
  float3 axis[3];  // the box's axes in world space
};

struct Contact {
  int body1, body2;  // body2 -1: the world
  float3 p, n;
  float depth;
};

// Corners of the box near the plane y = 0, and upper's bottom corners over lower's top face.
void MakeContacts(const std::vector<Pose>& poses, const std::vector<bool>& grounded, std::vector<Contact>& out) {
  out.clear();
  for (int i = 0; i < int(poses.size()); ++i) {
    const Pose& a = poses[i];
    if (grounded[i]) {
      for (int c = 0; c < 8; ++c) {
        float3 corner = a.pos + a.axis[0] * ((c & 1) ? kHalf : -kHalf) + a.axis[1] * ((c & 2) ? kHalf : -kHalf) +
                        a.axis[2] * ((c & 4) ? kHalf : -kHalf);
        if (-corner.y > -0.005f) out.push_back({i, -1, corner, {0, 1, 0}, -corner.y});
      }
      continue;
    }
  }
  for (int i = 0; i < int(poses.size()); ++i) {
    const Pose& a = poses[i];
    for (int j = 0; j < int(poses.size()); ++j) {
      if (j == i) continue;
      const Pose& b = poses[j];
      float3 n = b.axis[1];
      float3 d0 = a.pos - b.pos;
      if (n.Dot(d0) < 0.9f || n.Dot(d0) > 1.1f || std::fabs(b.axis[0].Dot(d0)) > 1.2f) continue;
      float offset = n.Dot(b.pos) + kHalf;
      for (int c = 0; c < 4; ++c) {
        float3 corner = a.pos + a.axis[0] * ((c & 1) ? kHalf : -kHalf) - a.axis[1] * kHalf +
                        a.axis[2] * ((c & 2) ? kHalf : -kHalf);
        float3 local = corner - b.pos;
        if (std::fabs(b.axis[0].Dot(local)) > kHalf + 0.005f || std::fabs(b.axis[2].Dot(local)) > kHalf + 0.005f)
          continue;
        float depth = offset - corner.Dot(n);
        if (depth > -0.005f) out.push_back({i, j, corner, n, depth});
      }
    }
  }
}

// Box centres of a stack or a pyramid, and which boxes stand on the plane.
void Layout(int kind, std::vector<float3>& centres, std::vector<bool>& grounded) {
  if (kind == 0) {
    for (int i = 0; i < 20; ++i) centres.push_back({0, kHalf + 1.01f * i + 0.01f, 0}), grounded.push_back(i == 0);
    return;
  }
  for (int l = 0; l < 10; ++l)
    for (int i = 0; i < 10 - l; ++i) {
      centres.push_back({(i - (10 - l - 1) * 0.5f) * 1.02f, kHalf + 1.01f * l + 0.01f, 0});
      grounded.push_back(l == 0);
    }
}

bool Stands(const float3& pos, const float3& start) {
  float levels = start.y + 1.0f;
  return std::hypot(pos.x - start.x, pos.z - start.z) < 0.1f && pos.y > start.y - 0.02f * levels;
}

float3 F(const dReal* v) { return {float(v[0]), float(v[1]), float(v[2])}; }

SurfaceParams Surface() {
  SurfaceParams s;
  s.mode = CONTACT_SOFT_ERP | CONTACT_SOFT_CFM | CONTACT_APPROX1_1 | CONTACT_APPROX1_2;
  s.mu = 0.6f;
  s.soft_erp = 0.2f;
  s.soft_cfm = 1e-4f;
  s.depthOffset = 0.01f;
  return s;
}

void Ours(benchmark::State& state) {
  RegisterCoreSubsystem();
  RegisterPhysicsSubsystem();
  ResetGlobalState();
  RegisterPhysicsClasses();
  std::vector<float3> centres;
  std::vector<bool> grounded;
  Layout(int(state.range(0)), centres, grounded);
  std::vector<Pose> poses(centres.size());
  std::vector<Contact> contacts;
  const SurfaceParams surface = Surface();
  bool stands = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto* master = new PhysicsMaster;
    master->SetTimeStep(kStep);
    std::vector<RigidBody*> bodies;
    for (float3 c : centres) {
      auto* body = new RigidBody;
      body->SetPos(c);
      body->SetMass(1.0f);
      body->SetMaster(master);
      bodies.push_back(body);
    }
    state.ResumeTiming();
    for (int step = 0; step < kSteps; ++step) {
      ClearContactPool();
      for (size_t i = 0; i < bodies.size(); ++i) {
        poses[i].pos = bodies[i]->GetWorldPos();
        for (int k = 0; k < 3; ++k) poses[i].axis[k] = bodies[i]->GetWorldAxis(k);
      }
      MakeContacts(poses, grounded, contacts);
      for (const Contact& c : contacts) {
        ContactJoint* joint = TakeContactJoint(master);
        if (!joint) break;
        joint->Attach(bodies[c.body1], c.body2 >= 0 ? bodies[c.body2] : nullptr);
        joint->SetContact(c.p, c.n, c.depth);
        joint->CopySurfaceParams(surface);
      }
      StepWorld(master, kStep);
    }
    state.PauseTiming();
    ClearContactPool();
    for (size_t i = 0; i < bodies.size(); ++i) {
      stands = stands && Stands(bodies[i]->GetWorldPos(), centres[i]);
      delete bodies[i];
    }
    delete master;
    state.ResumeTiming();
  }
  if (!stands) state.SkipWithError("our pile fell");
  state.SetItemsProcessed(state.iterations() * kSteps);
}

void Ode(benchmark::State& state) {
  dInitODE2(0);
  std::vector<float3> centres;
  std::vector<bool> grounded;
  Layout(int(state.range(0)), centres, grounded);
  std::vector<Pose> poses(centres.size());
  std::vector<Contact> contacts;
  const SurfaceParams s = Surface();
  bool stands = true;
  for (auto _ : state) {
    state.PauseTiming();
    dWorldID world = dWorldCreate();
    dWorldSetGravity(world, 0, -10, 0);
    dWorldSetERP(world, 0.2);
    dWorldSetCFM(world, 1e-5);
    dWorldSetContactSurfaceLayer(world, 0.01);
    dWorldSetContactMaxCorrectingVel(world, 10);
    dJointGroupID group = dJointGroupCreate(0);
    std::vector<dBodyID> bodies;
    for (float3 c : centres) {
      dBodyID b = dBodyCreate(world);
      dMass m;
      dMassSetBoxTotal(&m, 1.0, 1, 1, 1);
      dBodySetMass(b, &m);
      dBodySetGyroscopicMode(b, 0);
      dBodySetPosition(b, c.x, c.y, c.z);
      bodies.push_back(b);
    }
    state.ResumeTiming();
    for (int step = 0; step < kSteps; ++step) {
      for (size_t i = 0; i < bodies.size(); ++i) {
        const dReal* p = dBodyGetPosition(bodies[i]);
        const dReal* r = dBodyGetRotation(bodies[i]);  // rows of 4; column k is axis k
        poses[i].pos = {float(p[0]), float(p[1]), float(p[2])};
        for (int k = 0; k < 3; ++k) poses[i].axis[k] = {float(r[k]), float(r[4 + k]), float(r[8 + k])};
      }
      MakeContacts(poses, grounded, contacts);
      for (const Contact& c : contacts) {
        dContact dc{};
        dc.surface.mode = dContactSoftERP | dContactSoftCFM | dContactApprox1;
        dc.surface.mu = s.mu;
        dc.surface.soft_erp = s.soft_erp;
        dc.surface.soft_cfm = s.soft_cfm;
        dc.geom.pos[0] = c.p.x, dc.geom.pos[1] = c.p.y, dc.geom.pos[2] = c.p.z;
        dc.geom.normal[0] = c.n.x, dc.geom.normal[1] = c.n.y, dc.geom.normal[2] = c.n.z;
        dc.geom.depth = c.depth;
        dJointID j = dJointCreateContact(world, group, &dc);
        dJointAttach(j, bodies[c.body1], c.body2 >= 0 ? bodies[c.body2] : nullptr);
      }
      dWorldStep(world, kStep);
      dJointGroupEmpty(group);
    }
    state.PauseTiming();
    for (size_t i = 0; i < bodies.size(); ++i)
      stands = stands && Stands(F(dBodyGetPosition(bodies[i])), centres[i]);
    dJointGroupDestroy(group);
    dWorldDestroy(world);
    state.ResumeTiming();
  }
  if (!stands) state.SkipWithError("ODE's pile fell");
  state.SetItemsProcessed(state.iterations() * kSteps);
}

}  // namespace

// Argument: 0 the 20-box stack, 1 the 55-box pyramid.
BENCHMARK(Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
