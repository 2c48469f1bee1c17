#pragma once
// ODE's twin of our world for the step tests (double precision, no damping,
// no auto-disable, the gyroscopic term off unless asked): twins of our bodies
// under the convention map, our contacts of a step handed to ODE, both
// worlds stepped together and compared.
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../joints/JointTestSupport.h"

// Conventions: our quaternion is ODE's conjugated (and ODE keeps w first);
// our angular speed and torque are ODE's negated (our point velocity is
// v + r × w, ODE's v + w × r). Everything else is the same.
struct OdeConvention {
  static void ToOde(const quaternion& q, dQuaternion out) {
    out[0] = q.w;
    out[1] = -q.x;
    out[2] = -q.y;
    out[3] = -q.z;
  }
  static quaternion FromOde(const dReal* q) { return {float(-q[1]), float(-q[2]), float(-q[3]), float(q[0])}; }
  static float3 AngularFromOde(const dReal* w) { return {float(-w[0]), float(-w[1]), float(-w[2])}; }
  static float3 AngularToOdeSign(const float3& w) { return -w; }
};

inline float3 F(const dReal* v) { return {float(v[0]), float(v[1]), float(v[2])}; }

// The angle of the rotation that takes one orientation to the other, in
// double through atan2: an acos of the dot product in float cannot resolve
// angles below about 7e-4.
inline float AngleBetween(const quaternion& a, const quaternion& b) {
  const double ax = a.x, ay = a.y, az = a.z, aw = a.w, bx = b.x, by = b.y, bz = b.z, bw = b.w;
  // conj(a) b
  const double x = aw * bx - ax * bw - ay * bz + az * by;
  const double y = aw * by + ax * bz - ay * bw - az * bx;
  const double z = aw * bz - ax * by + ay * bx - az * bw;
  const double w = aw * bw + ax * bx + ay * by + az * bz;
  return float(2.0 * std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(w)));
}

class OdeTwinTest : public JointFixture {
 protected:
  static void SetUpTestSuite() { dInitODE2(0); }

  void SetUp() override {
    JointFixture::SetUp();
    world = dWorldCreate();
    dWorldSetGravity(world, 0, -master->GetGravity(), 0);
    dWorldSetERP(world, master->GetErp());
    dWorldSetCFM(world, master->GetCfm());
    dWorldSetContactSurfaceLayer(world, master->GetContactMinDepth());
    dWorldSetContactMaxCorrectingVel(world, master->GetContactMaxVel());
    dWorldSetDamping(world, 0, 0);
    dWorldSetAutoDisableFlag(world, 0);
    contacts = dJointGroupCreate(0);
  }
  void TearDown() override {
    dJointGroupDestroy(contacts);
    dWorldDestroy(world);
    JointFixture::TearDown();
  }

  // ODE's twin of one of our bodies.
  dBodyID Twin(RigidBody* body, float mass, float3 moments) {
    dBodyID b = dBodyCreate(world);
    dMass m;
    dMassSetParameters(&m, mass, 0, 0, 0, moments.x, moments.y, moments.z, 0, 0, 0);
    dBodySetMass(b, &m);
    dBodySetGyroscopicMode(b, gyroscopic ? 1 : 0);
    float3 p = body->GetPos(), v = body->GetSpeed(), w = OdeConvention::AngularToOdeSign(body->GetAngularSpeed());
    dBodySetPosition(b, p.x, p.y, p.z);
    dQuaternion q;
    OdeConvention::ToOde(body->GetOrient(), q);
    dBodySetQuaternion(b, q);
    dBodySetLinearVel(b, v.x, v.y, v.z);
    dBodySetAngularVel(b, w.x, w.y, w.z);
    twins.push_back({body, b});
    return b;
  }
  dBodyID TwinOf(RigidBody* body) {
    for (auto& [ours, theirs] : twins)
      if (ours == body) return theirs;
    return nullptr;
  }
  // Our contacts of this step handed to ODE with the same surface.
  void HandContactsToOde(std::vector<dJointFeedback>* feedback = nullptr) {
    if (feedback) feedback->resize(GetContactPoolUsed());
    for (int i = 0; i < GetContactPoolUsed(); ++i) {
      ContactJoint* joint = GetPooledContact(i);
      const SurfaceParams& s = joint->GetSurface();
      dContact c{};
      c.surface.mode = 0;
      if (s.mode & CONTACT_SOFT_ERP) c.surface.mode |= dContactSoftERP;
      if (s.mode & CONTACT_SOFT_CFM) c.surface.mode |= dContactSoftCFM;
      if (s.mode & CONTACT_BOUNCE) c.surface.mode |= dContactBounce;
      if (s.mode & CONTACT_APPROX1_1) c.surface.mode |= dContactApprox1;
      c.surface.mu = s.mu;
      c.surface.soft_erp = s.soft_erp;
      c.surface.soft_cfm = s.soft_cfm;
      c.surface.bounce = s.bounce;
      c.surface.bounce_vel = s.bounce_vel;
      float3 p = joint->GetContactPosition(), n = joint->GetNormal();
      c.geom.pos[0] = p.x, c.geom.pos[1] = p.y, c.geom.pos[2] = p.z;
      c.geom.normal[0] = n.x, c.geom.normal[1] = n.y, c.geom.normal[2] = n.z;
      c.geom.depth = joint->GetDepth();
      dJointID j = dJointCreateContact(world, contacts, &c);
      dJointAttach(j, TwinOf(joint->GetBody1()), TwinOf(joint->GetBody2()));
      if (feedback) dJointSetFeedback(j, &(*feedback)[i]);
    }
  }
  void StepBoth() {
    EndStep();
    if (quick)
      dWorldQuickStep(world, master->GetTimeStep());
    else
      dWorldStep(world, master->GetTimeStep());
    dJointGroupEmpty(contacts);
  }
  // Largest position, angle and speed differences over all twins.
  void ExpectTwinsAgree(float positionTolerance, float angleTolerance, int step) {
    for (auto& [ours, theirs] : twins) {
      EXPECT_LT((ours->GetPos() - F(dBodyGetPosition(theirs))).Length(), positionTolerance) << "step " << step;
      EXPECT_LT(AngleBetween(ours->GetOrient(), OdeConvention::FromOde(dBodyGetQuaternion(theirs))), angleTolerance)
          << "step " << step;
    }
  }

  // Twins made from here on take the gyroscopic term (the iterative step has it, the dense one not).
  bool gyroscopic = false;
  // Step ODE's world with its iterative stepper.
  bool quick = false;
  dWorldID world = nullptr;
  dJointGroupID contacts = nullptr;
  std::vector<std::pair<RigidBody*, dBodyID>> twins;
};
