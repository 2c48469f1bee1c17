/*
 * Builds an ODE world with a PhysicsMaster's gravity, ERP, CFM and contact settings and mirrors
 * rigid bodies into it, so a test can step both and compare them. Twin copies a body's mass,
 * inertia, pose and velocities. HandOverContacts turns each pooled contact joint into an ODE
 * contact between the twins and points both sides' feedback into caller-owned arrays indexed by
 * pool slot. Step empties the ODE contacts, so contacts must be handed over again before every
 * step. OdeConvention converts orientation and angular speed by negating their vector parts.
 */
#include "OdeTwin.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

// Keeps w and negates the vector part, so QuaternionFromOde of the result gives q back.
void OdeConvention::QuaternionToOde(const quaternion& q, dQuaternion out) {
  out[0] = q.w;
  out[1] = -q.x;
  out[2] = -q.y;
  out[3] = -q.z;
}

quaternion OdeConvention::QuaternionFromOde(const dReal* q) {
  return {float(-q[1]), float(-q[2]), float(-q[3]), float(q[0])};
}

// Negated to match the negated vector part of the quaternion; the fourth element is padding.
void OdeConvention::AngularToOde(const float3& w, dVector3 out) {
  out[0] = -w.x;
  out[1] = -w.y;
  out[2] = -w.z;
  out[3] = 0;
}

float3 OdeConvention::AngularFromOde(const dReal* w) { return {float(-w[0]), float(-w[1]), float(-w[2])}; }

// Only the mode bits listed in kBits carry over; any other bit, such as CONTACT_MOTION, is
// dropped, and the motion fields are not copied.
dSurfaceParameters OdeConvention::Surface(const SurfaceParams& s) {
  dSurfaceParameters out{};
  struct Bit {
    uint32 ours;
    int theirs;
  };
  static const Bit kBits[] = {
      {CONTACT_MU2, dContactMu2},         {CONTACT_FDIR1, dContactFDir1},
      {CONTACT_BOUNCE, dContactBounce},   {CONTACT_SOFT_ERP, dContactSoftERP},
      {CONTACT_SOFT_CFM, dContactSoftCFM}, {CONTACT_SLIP1, dContactSlip1},
      {CONTACT_SLIP2, dContactSlip2},     {CONTACT_APPROX1_1, dContactApprox1_1},
      {CONTACT_APPROX1_2, dContactApprox1_2},
  };
  for (const Bit& bit : kBits)
    if (s.mode & bit.ours) out.mode |= bit.theirs;
  out.mu = s.mu;
  out.mu2 = s.mu2;
  out.bounce = s.bounce;
  out.bounce_vel = s.bounce_vel;
  out.soft_erp = s.soft_erp;
  out.soft_cfm = s.soft_cfm;
  out.slip1 = s.slip1;
  out.slip2 = s.slip2;
  return out;
}

float AngleBetween(const quaternion& a, const quaternion& b) {
  // From the relative rotation conj(a) b in double: the arc cosine of a float
  // dot product near 1 cannot tell angles below about 7e-4 apart.
  const double aw = a.w, ax = -double(a.x), ay = -double(a.y), az = -double(a.z);
  const double w = aw * b.w - ax * b.x - ay * b.y - az * b.z;
  const double x = aw * b.x + ax * b.w + ay * b.z - az * b.y;
  const double y = aw * b.y - ax * b.z + ay * b.w + az * b.x;
  const double z = aw * b.z + ax * b.y - ay * b.x + az * b.w;
  // Here |(x,y,z)| = sin(θ/2) and |w| = cos(θ/2), so the result is θ. Taking fabs(w) treats q and
  // -q as one rotation and keeps θ in [0, π]. Equal inputs give x = y = z = 0 and an angle of 0.
  return float(2.0 * std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(w)));
}

OdeTwinWorld::OdeTwinWorld(PhysicsMaster& master) {
  // A function-local static, so ODE is initialised once per process, by the first twin world.
  static const bool initialised = dInitODE2(0) != 0;
  (void)initialised;
  world = dWorldCreate();
  dWorldSetGravity(world, 0, -master.GetGravity(), 0);
  dWorldSetERP(world, master.GetErp());
  dWorldSetCFM(world, master.GetCfm());
  dWorldSetContactSurfaceLayer(world, master.GetContactMinDepth());
  dWorldSetContactMaxCorrectingVel(world, master.GetContactMaxVel());
  // No damping and no auto-disable, so ODE bodies neither slow nor sleep on their own.
  dWorldSetDamping(world, 0, 0);
  dWorldSetAutoDisableFlag(world, 0);
  contacts = dJointGroupCreate(0);
}

OdeTwinWorld::~OdeTwinWorld() {
  dJointGroupDestroy(contacts);
  dWorldDestroy(world);
}

dBodyID OdeTwinWorld::Twin(RigidBody* body) {
  body->RefreshMassPropertiesIfStale();
  dBodyID b = dBodyCreate(world);
  const Matrix33& I = body->GetInertia();
  dMass m;
  // The centre of mass is passed as the body's origin. The products of inertia come from the upper
  // triangle in the order xy, xz, yz.
  dMassSetParameters(&m, body->GetMass(), 0, 0, 0, I.row[0].x, I.row[1].y, I.row[2].z, I.row[0].y, I.row[0].z,
                     I.row[1].z);
  dBodySetMass(b, &m);
  dBodySetGyroscopicMode(b, gyroscopic ? 1 : 0);
  float3 p = body->GetPos(), v = body->GetSpeed();
  dBodySetPosition(b, p.x, p.y, p.z);
  dQuaternion q;
  OdeConvention::QuaternionToOde(body->GetOrient(), q);
  dBodySetQuaternion(b, q);
  dBodySetLinearVel(b, v.x, v.y, v.z);
  dVector3 w;
  OdeConvention::AngularToOde(body->GetAngularSpeed(), w);
  dBodySetAngularVel(b, w[0], w[1], w[2]);
  // TwinOf searches this list linearly. A body never twinned maps to null, and dJointAttach treats
  // null as the fixed world.
  twins.push_back({body, b});
  return b;
}

dBodyID OdeTwinWorld::TwinOf(const RigidBody* body) const {
  for (auto& [ours, theirs] : twins)
    if (ours == body) return theirs;
  return nullptr;
}

void OdeTwinWorld::HandOverContacts(std::vector<dJointFeedback>* theirs, std::vector<float3>* ours) {
  const int used = GetContactPoolUsed();
  // One ODE feedback slot per contact, and four float3 per contact on our side, at index 4*i.
  // assign may reallocate, so pointers from an earlier call go stale.
  if (theirs) theirs->assign(size_t(used), dJointFeedback{});
  if (ours) ours->assign(4 * size_t(used), float3());
  for (int i = 0; i < used; ++i) {
    ContactJoint* joint = GetPooledContact(i);
    dContact c{};
    c.surface = OdeConvention::Surface(joint->GetSurface());
    const float3 p = joint->GetContactPosition(), n = joint->GetNormal(), f = joint->GetSurface().fdir1;
    c.geom.pos[0] = p.x, c.geom.pos[1] = p.y, c.geom.pos[2] = p.z;
    c.geom.normal[0] = n.x, c.geom.normal[1] = n.y, c.geom.normal[2] = n.z;
    c.geom.depth = joint->GetDepth();
    c.fdir1[0] = f.x, c.fdir1[1] = f.y, c.fdir1[2] = f.z;
    dJointID j = dJointCreateContact(world, contacts, &c);
    dJointAttach(j, TwinOf(joint->GetBody1()), TwinOf(joint->GetBody2()));
    if (theirs) dJointSetFeedback(j, &(*theirs)[size_t(i)]);
    // A null ours clears our feedback pointer. Otherwise the vector must stay alive and unresized
    // through our next step.
    joint->SetFeedback(ours ? &(*ours)[4 * size_t(i)] : nullptr);
  }
}

void OdeTwinWorld::UseQuickStep(int iterations, double relaxation) {
  dWorldSetQuickStepNumIterations(world, iterations);
  dWorldSetQuickStepW(world, relaxation);
  quick = true;
}

void OdeTwinWorld::Step(float h) {
  if (quick)
    dWorldQuickStep(world, h);
  else
    dWorldStep(world, h);
  // Contacts live for one step only.
  dJointGroupEmpty(contacts);
}

std::pair<float3, float3> OdeTwinWorld::SummedContactForce(const RigidBody* body, const std::vector<float3>& ours,
                                                           const std::vector<dJointFeedback>& theirs) const {
  float3 sumOurs, sumTheirs;
  for (size_t i = 0; i < theirs.size(); ++i) {
    ContactJoint* joint = GetPooledContact(int(i));
    if (joint->GetBody1() == body) {
      // Our feedback slots 0 and 2 of each four are read for body 1 and body 2 and negated. ODE's
      // f1 or f2 is added unnegated. A contact touching the body on neither side adds nothing.
      sumOurs -= ours[4 * i];
      sumTheirs += OdeConvention::Vector(theirs[i].f1);
    } else if (joint->GetBody2() == body) {
      sumOurs -= ours[4 * i + 2];
      sumTheirs += OdeConvention::Vector(theirs[i].f2);
    }
  }
  return {sumOurs, sumTheirs};
}

void OdeTwinWorld::ExpectStepAgrees(int step, const std::vector<RigidBody*>& bodies, std::vector<bool>& forceCompared,
                                    const std::vector<float3>& ours, const std::vector<dJointFeedback>& theirs) const {
  for (size_t b = 0; b < bodies.size(); ++b) {
    // Each body's force is compared once, at the first step where ODE reports a nonzero sum for
    // it. forceCompared carries this across calls, while poses are checked on every call.
    if (forceCompared[b]) continue;
    auto [sumOurs, sumTheirs] = SummedContactForce(bodies[b], ours, theirs);
    if (sumTheirs.Length() == 0.0f) continue;
    EXPECT_LT((sumOurs - sumTheirs).Length(), 1e-3f * sumTheirs.Length()) << "body " << b << " step " << step;
    forceCompared[b] = true;
  }
  ExpectPosesAgree(step);
}

void OdeTwinWorld::ExpectPosesAgree(int step) const {
  EXPECT_LT(LargestPositionError(), 1e-3f) << "step " << step;
  EXPECT_LT(LargestAngleError(), 1e-3f) << "step " << step;
}

float OdeTwinWorld::LargestPositionError() const {
  float largest = 0.0f;
  for (auto& [ours, theirs] : twins)
    largest = std::max(largest, (ours->GetPos() - OdeConvention::Vector(dBodyGetPosition(theirs))).Length());
  return largest;
}

float OdeTwinWorld::LargestAngleError() const {
  float largest = 0.0f;
  for (auto& [ours, theirs] : twins)
    largest = std::max(largest,
                       AngleBetween(ours->GetOrient(), OdeConvention::QuaternionFromOde(dBodyGetQuaternion(theirs))));
  return largest;
}
