#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "common/LogRecorder.h"
#include "core/Signal.h"
#include "physics/joints/ContactJoint.h"
#include "scene/NamedEvents.h"

namespace {

bool IsFinite(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const Matrix33& m) { return m.IsFinite(); }
bool IsZero(const Matrix33& m) {
  for (const float3& r : m.row)
    if (r != float3()) return false;
  return true;
}

int LinesAbout(const LogRecorder& log, const std::string& part) {
  int count = 0;
  for (const auto& line : log.Lines()) count += line.text.find(part) != std::string::npos;
  return count;
}

void SendPin(Entity* target, int pin) {
  Signal signal;
  signal.target = ObjectRef::FromId(target->GetId() | (ObjectId(pin) << 28));
  target->ReceiveSignal(signal);
}

}  // namespace

class RigidBodyTest : public PhysicsFixture {};

TEST_F(RigidBodyTest, VolumesBelowTheBodyMakeItsMass) {
  RigidBody* body = MakeBody();
  MakeVolume(body, {1, 0, 0}, 2.0f, 1, 1, 1);
  MassVolume* gone = MakeVolume(body, {-1, 0, 0}, 3.0f, 1, 1, 1);
  EXPECT_FLOAT_EQ(body->GetMass(), 5.0f);
  EXPECT_FLOAT_EQ(body->GetInverseMass(), 0.2f);
  // A volume that leaves makes the mass stale; the next read recomputes it.
  gone->Detach();
  EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
  gone->Destroy();
}

// A body inside another keeps its own volumes: the outer body's notification
// must not take them over.
TEST_F(RigidBodyTest, ANestedBodyKeepsItsOwnVolumes) {
  RigidBody* outer = MakeBody();
  auto* inner = new RigidBody;
  inner->AttachAsLastChild(outer);
  MassVolume* innerVolume = MakeVolume(inner, {}, 4.0f, 1, 1, 1);
  MassVolume* outerVolume = MakeVolume(outer, {}, 1.0f, 1, 1, 1);
  EXPECT_EQ(innerVolume->GetBody(), inner);
  EXPECT_EQ(outerVolume->GetBody(), outer);
  EXPECT_FLOAT_EQ(outer->GetMass(), 1.0f);
  EXPECT_FLOAT_EQ(inner->GetMass(), 4.0f);
  outer->RelinkAllVolumes();
  EXPECT_EQ(innerVolume->GetBody(), inner);
  EXPECT_EQ(outerVolume->GetBody(), outer);
}

TEST_F(RigidBodyTest, AVolumeTellsItsBodyWhenItsMassChanges) {
  RigidBody* body = MakeBody();
  MassVolume* volume = MakeVolume(body, {}, 2.0f, 1, 1, 1);
  EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
  volume->SetMassAndInertia(6.0f, 1, 1, 1);  // "touchinertia" through the seam
  EXPECT_TRUE(body->IsMassStale());
  EXPECT_FLOAT_EQ(body->GetMass(), 6.0f);
}

TEST_F(RigidBodyTest, DestroyingTheBodyDetachesItsJointsAndLeavesItsMaster) {
  PhysicsMaster* master = MakeMaster();
  RigidBody* body = new RigidBody;
  body->SetMaster(master);
  RigidBody* other = MakeBody();
  other->SetMaster(master);
  ContactJoint* contact = TakeContactJoint(master);
  contact->Attach(body, other);
  ASSERT_NE(other->GetFirstJointNode(), nullptr);
  EXPECT_EQ(master->GetBodyCount(), 2);
  body->Destroy();
  EXPECT_EQ(other->GetFirstJointNode(), nullptr);
  EXPECT_EQ(contact->GetBody1(), nullptr);
  EXPECT_EQ(master->GetBodyCount(), 1);
  EXPECT_EQ(master->GetFirstBody(), other);
}

TEST_F(RigidBodyTest, LoadedJoinsTheGlobalMaster) {
  PhysicsMaster* first = MakeMaster();
  MakeMaster();
  RigidBody* body = MakeBody();
  EXPECT_TRUE(CallScriptFunction(body, "loaded", nullptr));
  EXPECT_EQ(body->GetMaster(), first);
  EXPECT_EQ(first->GetBodyCount(), 1);
  body->SetMaster(nullptr);
  EXPECT_EQ(first->GetBodyCount(), 0);
  EXPECT_EQ(first->GetFirstBody(), nullptr);
}

// Mass 0, -1, NaN and infinity: inverse mass and inverse inertia 0, nothing
// NaN after forces, damping and a step, and one log line per body.
TEST_F(RigidBodyTest, AMassThatIsNotPositiveAndFiniteMovesNothing) {
  PhysicsMaster* master = MakeMaster();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), inf}) {
    LogRecorder log;
    RigidBody* body = MakeBody();
    body->SetMaster(master);
    body->SetSpeed({1, 2, 3});
    body->SetAngularSpeed({0.5f, 0, 0});
    body->SetMass(bad);
    body->SetMass(bad);
    EXPECT_EQ(body->GetInverseMass(), 0.0f) << bad;
    EXPECT_TRUE(IsZero(body->GetInverseInertia())) << bad;
    EXPECT_TRUE(IsFinite(body->GetInertia())) << bad;
    body->ApplyDampingForce(1.0f);
    body->ApplyDampingTorque(1.0f);
    body->ApplyForce({1, 1, 1}, {0, 5, 0});
    body->IntegrateBody(0.01f);
    EXPECT_TRUE(IsFinite(body->GetForce()) && IsFinite(body->GetTorque())) << bad;
    EXPECT_TRUE(IsFinite(body->GetPos())) << bad;
    EXPECT_EQ(body->GetPos(), float3(0.01f, 0.02f, 0.03f)) << "speeds still integrate, mass " << bad;
    EXPECT_EQ(LinesAbout(log, "RigidBody"), 1) << bad;
    if (!std::isnan(bad)) {
      EXPECT_EQ(body->GetMass(), bad);
    }
  }
}

TEST_F(RigidBodyTest, VolumesWithoutMassGiveAnUnmovableBody) {
  LogRecorder log;
  RigidBody* body = MakeBody();
  MakeVolume(body, {1, 0, 0}, 0.0f, 0, 0, 0);
  EXPECT_EQ(body->GetMass(), 0.0f);
  EXPECT_EQ(body->GetInverseMass(), 0.0f);
  EXPECT_TRUE(IsZero(body->GetInverseInertia()));
  EXPECT_EQ(LinesAbout(log, "not positive and finite"), 1);
}

TEST_F(RigidBodyTest, SettingTheMassGivesTheCubeOfUnitDensity) {
  RigidBody* body = MakeBody();
  body->SetMass(8.0f);
  float edge = std::pow(8.0f, 0.3333f);
  float moment = 8.0f * edge * edge / 6.0f;
  EXPECT_FLOAT_EQ(body->GetInertia().row[0].x, moment);
  EXPECT_FLOAT_EQ(body->GetInertia().row[2].z, moment);
  EXPECT_FLOAT_EQ(body->GetInverseInertia().row[1].y, 1.0f / moment);
  EXPECT_FLOAT_EQ(body->GetInverseMass(), 0.125f);
}

TEST_F(RigidBodyTest, BodyFlagsRecomputeOnlyWhenAutoInertiaChanges) {
  RigidBody* body = MakeBody();
  MakeVolume(body, {}, 2.0f, 1, 1, 1);
  EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
  body->SetMass(5.0f);
  body->SetBodyFlags(body->GetBodyFlags());
  EXPECT_FLOAT_EQ(body->GetMass(), 5.0f);
  body->SetBodyFlags(body->GetBodyFlags() & ~BODY_AUTOINERTIA);
  EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
  EXPECT_FLOAT_EQ(body->GetInertia().row[0].x, 1.0f);
  // The stale bit never shows.
  body->MarkMassStale();
  EXPECT_EQ(body->GetBodyFlags() & BODY_MASS_DIRTY, 0u);
  EXPECT_EQ(body->GetBodyFlags(), uint32(BODY_GRAVITY | BODY_BUOYANCY));
}

TEST_F(RigidBodyTest, ForcesImpulsesAndDamping) {
  PhysicsMaster* master = MakeMaster();
  master->SetTimeStep(0.01f);
  RigidBody* body = MakeBody({1, 0, 0});
  body->SetMaster(master);
  body->SetMass(2.0f);
  body->ApplyForce({1, 1, 0}, {0, 0, 3});
  EXPECT_EQ(body->GetForce(), float3(0, 0, 3));
  EXPECT_EQ(body->GetTorque(), float3(0, 0, 3).Cross({0, 1, 0}));
  body->Freeze();
  body->ApplyImpulse({1, 0, 0}, {0.5f, 0, 0});
  EXPECT_FLOAT_EQ(body->GetForce().x, 50.0f);
  body->Freeze();

  // Damping 1 cancels the whole speed in one step.
  body->SetSpeed({3, 0, 0});
  body->ApplyDampingForce(1.0f);
  EXPECT_NEAR(body->GetSpeed().x + body->GetForce().x * body->GetInverseMass() * 0.01f, 0.0f, 1e-5f);
  body->SetAngularSpeed({0, 4, 0});
  body->ApplyDampingTorque(0.5f);
  float moment = body->GetInertia().row[1].y;
  EXPECT_NEAR(body->GetTorque().y, -(moment / 0.01f) * 0.5f * 4.0f, 1e-3f);
}

TEST_F(RigidBodyTest, ImpulsesAndDampingNeedAMasterWithAStep) {
  RigidBody* body = MakeBody();
  body->SetSpeed({1, 0, 0});
  body->SetAngularSpeed({1, 0, 0});
  {
    LogRecorder log;
    body->ApplyImpulse({}, {1, 0, 0});
    body->ApplyDampingForce(1.0f);
    body->ApplyDampingTorque(1.0f);
    EXPECT_EQ(LinesAbout(log, "no physics master"), 3);
  }
  PhysicsMaster* master = MakeMaster();
  master->SetTimeStep(0.0f);
  body->SetMaster(master);
  LogRecorder log;
  body->ApplyImpulse({}, {1, 0, 0});
  EXPECT_EQ(LinesAbout(log, "not above 0"), 1);
  EXPECT_EQ(body->GetForce(), float3());
  EXPECT_EQ(body->GetTorque(), float3());
}

TEST_F(RigidBodyTest, StartAndStopPins) {
  RigidBody* body = MakeBody();
  body->SetSpeed({1, 1, 1});
  body->AddForce(1, 2, 3);
  SendPin(body, 1);
  EXPECT_EQ(body->GetState(), BODY_STATIC);
  EXPECT_EQ(body->GetSpeed(), float3());
  EXPECT_EQ(body->GetForce(), float3());
  SendPin(body, 0);
  EXPECT_EQ(body->GetState(), BODY_DYNAMIC);
  EXPECT_STREQ(body->GetInputName(0), "start");
  EXPECT_STREQ(body->GetInputName(1), "stop");
}

// A joint whose body stops being dynamic is re-attached; a contact joint has
// no anchors to attach to again, so it is left detached.
TEST_F(RigidBodyTest, AStateChangeReattachesTheJoints) {
  PhysicsMaster* master = MakeMaster();
  RigidBody* a = MakeBody();
  RigidBody* b = MakeBody();
  ContactJoint* contact = TakeContactJoint(master);
  contact->Attach(a, b);
  a->SetState(BODY_DYNAMIC);  // unchanged: nothing happens
  EXPECT_EQ(contact->GetBody1(), a);
  a->SetState(BODY_STATIC);
  EXPECT_EQ(contact->GetBody1(), nullptr);
  EXPECT_EQ(a->GetFirstJointNode(), nullptr);
  EXPECT_EQ(b->GetFirstJointNode(), nullptr);
}

TEST_F(RigidBodyTest, AutoIdleCountsDownBelowTheThreshold) {
  PhysicsMaster* master = MakeMaster();
  master->SetIdleThreshold(0.1f);
  master->SetIdleTime(0.05f);
  RigidBody* body = MakeBody();
  body->SetMaster(master);
  body->SetBodyFlags(body->GetBodyFlags() | BODY_AUTOIDLE);
  body->SetSpeed({0.2f, 0, 0});
  body->UpdateAutoIdle(0.03f);
  EXPECT_FLOAT_EQ(body->GetIdleTimer(), 0.05f);
  body->SetSpeed({0.05f, 0, 0});
  body->UpdateAutoIdle(0.03f);
  EXPECT_EQ(body->GetBodyFlags() & BODY_IDLE, 0u);
  body->UpdateAutoIdle(0.03f);
  EXPECT_NE(body->GetBodyFlags() & BODY_IDLE, 0u);
  body->SetIdle(false);
  EXPECT_EQ(body->GetBodyFlags() & BODY_IDLE, 0u);
  EXPECT_FLOAT_EQ(body->GetIdleTimer(), 0.05f);
}

// Scripts reach the body through its class's methods: arguments and results
// travel as words.
TEST_F(RigidBodyTest, ScriptMethodsTakeAndGiveWords) {
  RigidBody* body = MakeBody({1, 0, 0});
  Word force[7] = {0, FloatToWord(1), FloatToWord(1), FloatToWord(0), FloatToWord(0), FloatToWord(0), FloatToWord(3)};
  ASSERT_TRUE(CallScriptFunction(body, "ApplyForce", force));
  EXPECT_EQ(body->GetForce(), float3(0, 0, 3));
  EXPECT_EQ(body->GetTorque(), float3(0, 0, 3).Cross({0, 1, 0}));

  body->SetAngularSpeed({0, 0, 2});
  Word speed[4] = {0, FloatToWord(1), FloatToWord(1), FloatToWord(0)};
  ASSERT_TRUE(CallScriptFunction(body, "GetSpeedAtPos", speed));
  EXPECT_EQ(WordToFloat(speed[0]), 2.0f);  // (0, 1, 0) × (0, 0, 2) = (2, 0, 0)

  Word gravity[2] = {0, 0};
  ASSERT_TRUE(CallScriptFunction(body, "EnableGravity", gravity));
  Word enabled[1] = {7};
  ASSERT_TRUE(CallScriptFunction(body, "IsGravityEnabled", enabled));
  EXPECT_EQ(enabled[0], 0u);

  MakeVolume(body, {}, 3.0f, 1, 1, 1);
  body->SetMass(1.0f);
  ASSERT_TRUE(CallScriptFunction(body, "touchinertia", nullptr));
  EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
}
