#pragma once
// ODE as the oracle of the world step: a double-precision ODE world mirroring
// one master (gravity, erp, cfm, surface layer = "contactmindepth", largest
// correcting speed = "contactmaxvel"; no damping, no auto-disable, the
// gyroscopic term off unless asked), twins of our bodies, and each step's
// contacts of our pool handed over as dContacts, so that both solvers step the
// same problem.
#include <ode/ode.h>

#include <utility>
#include <vector>

#include "physics/PhysicsMaster.h"
#include "physics/RigidBody.h"
#include "physics/joints/ContactJoint.h"

// The one place the two conventions meet. Our quaternion is ODE's conjugated
// (and ODE keeps w first); our angular speed and torque are ODE's negated (our
// point velocity is v + r × w, ODE's v + w × r). Positions, linear speeds,
// forces, contact normals (from body 2 into body 1) and depths are the same.
struct OdeConvention {
  static void QuaternionToOde(const quaternion& q, dQuaternion out);
  static quaternion QuaternionFromOde(const dReal* q);
  // For angular speeds and torques, both ways.
  static void AngularToOde(const float3& w, dVector3 out);
  static float3 AngularFromOde(const dReal* w);
  static float3 Vector(const dReal* v) { return {float(v[0]), float(v[1]), float(v[2])}; }
  // A contact surface record as ODE's: soft erp and cfm, bounce, mu2, slip,
  // the first friction direction (the cone models) and approx1 (the advanced
  // models). A moving surface has no counterpart here and is not mapped.
  static dSurfaceParameters Surface(const SurfaceParams& s);
};

// The angle of the rotation that takes one orientation to the other.
float AngleBetween(const quaternion& a, const quaternion& b);

class OdeTwinWorld {
 public:
  explicit OdeTwinWorld(PhysicsMaster& master);
  ~OdeTwinWorld();
  OdeTwinWorld(const OdeTwinWorld&) = delete;
  OdeTwinWorld& operator=(const OdeTwinWorld&) = delete;

  dWorldID World() const { return world; }
  // Twins made from here on take the gyroscopic term (our iterative step has
  // it, the dense one not).
  void SetGyroscopic(bool on) { gyroscopic = on; }
  // Step with dWorldQuickStep at these sweeps and relaxation, not dWorldStep.
  void UseQuickStep(int iterations, double relaxation);

  // ODE's twin of body: the same mass, inertia tensor, pose and speeds.
  dBodyID Twin(RigidBody* body);
  dBodyID TwinOf(const RigidBody* body) const;
  const std::vector<std::pair<RigidBody*, dBodyID>>& Twins() const { return twins; }

  // Every contact joint in use in the pool, as a dContact between the twins.
  // With the feedback vectors, each contact gets a dJointFeedback on ODE's
  // side and a four-vector block on ours, index for index.
  void HandOverContacts(std::vector<dJointFeedback>* theirs = nullptr, std::vector<float3>* ours = nullptr);
  // dWorldStep (or dWorldQuickStep) by h, then the contacts dropped.
  void Step(float h);

  // The summed contact force on body from the feedback of the contacts handed
  // over: ours first, ODE's second. Ours records Jᵀλ, the negative of the
  // force on the body.
  std::pair<float3, float3> SummedContactForce(const RigidBody* body, const std::vector<float3>& ours,
                                               const std::vector<dJointFeedback>& theirs) const;

  // The checks of one step of a compared run: every twin within 1 mm and
  // 1 mrad of ours; and the summed contact force on each of bodies not yet
  // compared (forceCompared, index for index) within 1e-3 relative of ODE's,
  // in the first step that gives it one.
  void ExpectStepAgrees(int step, const std::vector<RigidBody*>& bodies, std::vector<bool>& forceCompared,
                        const std::vector<float3>& ours, const std::vector<dJointFeedback>& theirs) const;

  // Every twin within 1 mm and 1 mrad of ours.
  void ExpectPosesAgree(int step) const;
  // The largest position and orientation differences over all twins.
  float LargestPositionError() const;
  float LargestAngleError() const;

 private:
  dWorldID world = nullptr;
  dJointGroupID contacts = nullptr;
  std::vector<std::pair<RigidBody*, dBodyID>> twins;
  bool gyroscopic = false;
  bool quick = false;
};
