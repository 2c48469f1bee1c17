// The world step and the dense island step: free fall against the
// integrator's closed form, bounce, friction on a slope, the
// island rules and the faults, all with contacts filled by hand.
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SolverTestSupport.h"
#include "StepTestSupport.h"
#include "common/LogRecorder.h"
#include "core/math/Angles.h"
#include "physics/solver/SolverArena.h"
#include "physics/solver/StepIsland.h"

namespace {


SurfaceParams Bounce(float bounce) {
  SurfaceParams s;
  s.mode = CONTACT_BOUNCE | CONTACT_SOFT_ERP | CONTACT_SOFT_CFM;  // 0x1C
  s.bounce = bounce;
  s.soft_erp = 0.2f;
  s.soft_cfm = 0.0f;  // hard: any softening takes energy from the rebound
  return s;
}

// The advanced pyramid: both friction rows bounded by mu times the normal force.
SurfaceParams Pyramid(float mu) {
  SurfaceParams s;
  s.mode = CONTACT_APPROX1_1 | CONTACT_APPROX1_2;
  s.mu = mu;
  return s;
}

}  // namespace

class StepWorldTest : public IslandStepFixture {};

// After n steps of h: v = -g h n and y = y0 - g h² n(n+1)/2 (velocity first,
// then position), close to the parabola within g h t.
TEST_F(StepWorldTest, FreeFallFollowsTheIntegratorsClosedForm) {
  const float y0 = 50.0f, g = 9.81f, h = 0.01f;
  master->SetGravity(g);
  master->SetTimeStep(h);
  RigidBody* body = MakeBox({1, y0, -2}, 0.5f, 2.0f);
  for (int n = 1; n <= 200; ++n) {
    BeginStep();
    EndStep();
    if (n % 50) continue;
    double closed = y0 - double(g) * h * h * n * (n + 1) / 2.0;
    double fallen = y0 - closed;
    EXPECT_NEAR(body->GetPos().y, closed, 1e-5 * fallen) << n;
    double t = n * double(h);
    EXPECT_NEAR(body->GetPos().y, y0 - 0.5 * g * t * t, g * h * t) << n;
    EXPECT_NEAR(body->GetSpeed().y, -g * h * n, 1e-5 * g * h * n) << n;
    EXPECT_EQ(body->GetPos().x, 1.0f);
    EXPECT_EQ(body->GetForce(), float3());
  }
}

// A ball dropped from 1 m onto a bouncing contact comes back to 1 m with
// bounce 1 and to 0.25 m with bounce 0.5.
TEST_F(StepWorldTest, BounceContactReturnsTheDropHeightTimesBounceSquared) {
  const float r = 0.1f;
  master->SetTimeStep(0.001f);
  struct Case {
    float bounce, apex;
  } cases[] = {{1.0f, 1.0f}, {0.5f, 0.25f}};
  for (const Case& c : cases) {
    RigidBody* ball = MakeDynamic({0, 1.0f + r, 0}, 1.0f, {0.004f, 0.004f, 0.004f});
    bool bounced = false;
    float apex = 0.0f;
    for (int step = 0; step < 2500; ++step) {
      BeginStep();
      float3 centre = ball->GetPos();
      float depth = r - centre.y;
      if (depth > 0.0f) {
        AddContact(ball, nullptr, {centre.x, 0, centre.z}, {0, 1, 0}, depth, Bounce(c.bounce));
        bounced = true;
      }
      EndStep();
      if (bounced && ball->GetSpeed().y > 0.0f) apex = std::max(apex, ball->GetPos().y - r);
      if (bounced && apex > 0.0f && ball->GetSpeed().y < 0.0f) break;
    }
    EXPECT_NEAR(apex, c.apex, 0.02f * c.apex) << c.bounce;
    ball->SetMaster(nullptr);
  }
}

// A box on a plane tilted 30° about z: friction row 1 (the plane-space
// tangent) runs down the slope. mu 0.7 holds, mu 0.3 slides with
// a = g (sin θ - μ cos θ).
TEST_F(StepWorldTest, BoxOnSlopeHoldsOrSlidesByFriction) {
  const float theta = kPi / 6.0f, half = 0.5f, g = 10.0f, h = 0.01f;
  master->SetGravity(g);
  master->SetTimeStep(h);
  const float3 n(-std::sin(theta), std::cos(theta), 0.0f);
  const float3 down(-std::cos(theta), -std::sin(theta), 0.0f);
  float3 t1, t2;
  SolverPlaneSpace(n, t1, t2);
  EXPECT_NEAR(t1.Dot(down), 1.0f, 1e-6f);

  for (float mu : {0.7f, 0.3f}) {
    RigidBody* box = MakeBox(n * half, half, 1.0f);
    box->SetOrient(QuaternionFromEuler(0.0f, 0.0f, -theta));
    ASSERT_NEAR(box->GetWorldAxis(1).Dot(n), 1.0f, 1e-6f);
    const float3 start = box->GetPos();
    float speedAt1s = 0.0f;
    for (int step = 1; step <= 200; ++step) {
      BeginStep();
      AddPlaneContacts(box, half, n, 0.0f, Pyramid(mu));
      EndStep();
      if (step == 100) speedAt1s = box->GetSpeed().Dot(down);
    }
    float slid = (box->GetPos() - start).Dot(down);
    if (mu > std::tan(theta)) {
      EXPECT_LT(std::fabs(slid), 0.001f);
    } else {
      float a = g * (std::sin(theta) - mu * std::cos(theta));
      EXPECT_NEAR(speedAt1s, a * 1.0f, 0.02f * a);
      EXPECT_NEAR((box->GetSpeed().Dot(down) - speedAt1s) / 1.0f, a, 0.02f * a);
    }
    EXPECT_LT(std::fabs(box->GetPos().z - start.z), 1e-4f);
    box->SetMaster(nullptr);
  }
}

// --- island rules ----------------------------------------------------------------------

// A body joined only to a static body is an island of one body and that joint;
// the static body never moves. An idle body joined to it is stepped with it and
// woken; an idle body joined to nothing gets no gravity. Ghosts fall like
// dynamic bodies; a kinematic body moves only by its own speed.
TEST_F(StepWorldTest, IslandsTakeAwakeDynamicBodiesAndWhatTheyTouch) {
  RigidBody* ground = MakeDynamic({0, -0.5f, 0}, 1.0f, {1, 1, 1});
  ground->SetState(BODY_STATIC);
  RigidBody* resting = MakeBox({0, 0.5f, 0}, 0.5f, 1.0f);
  RigidBody* sleeper = MakeBox({0, 1.5f, 0}, 0.5f, 1.0f);
  sleeper->SetIdle(true);
  RigidBody* lonelySleeper = MakeBox({5, 5, 0}, 0.5f, 1.0f);
  lonelySleeper->SetIdle(true);
  lonelySleeper->AddForce(3, 0, 0);
  RigidBody* ghost = MakeBox({-5, 5, 0}, 0.5f, 1.0f);
  ghost->SetState(BODY_GHOST);
  RigidBody* mover = MakeBox({9, 5, 0}, 0.5f, 1.0f);
  mover->SetState(BODY_KINEMATIC);
  mover->SetSpeed({1, 0, 0});

  SurfaceParams s = Pyramid(0.5f);
  BeginStep();
  ContactJoint* onGround = AddContact(resting, ground, {0, 0, 0}, {0, 1, 0}, 0.0f, s);
  ContactJoint* stacked = AddContact(sleeper, resting, {0, 1, 0}, {0, 1, 0}, 0.0f, s);
  EndStep();
  const float h = master->GetTimeStep(), g = master->GetGravity();

  EXPECT_EQ(onGround->GetBody1(), resting);  // the static side is body 2
  EXPECT_EQ(ground->GetPos(), float3(0, -0.5f, 0));
  EXPECT_EQ(ground->GetSpeed(), float3());
  EXPECT_NEAR(resting->GetSpeed().y, 0.0f, 1e-3f);  // held up through the stacked sleeper
  EXPECT_FALSE(sleeper->GetBodyFlags() & BODY_IDLE);
  EXPECT_NEAR(sleeper->GetSpeed().y, 0.0f, 1e-3f);
  EXPECT_EQ(stacked->GetTag(), 1);
  EXPECT_TRUE(lonelySleeper->GetBodyFlags() & BODY_IDLE);
  EXPECT_EQ(lonelySleeper->GetSpeed(), float3());
  EXPECT_EQ(lonelySleeper->GetForce(), float3());  // cleared, not kept for the wake-up
  EXPECT_FLOAT_EQ(ghost->GetSpeed().y, -g * h);
  EXPECT_EQ(mover->GetSpeed(), float3(1, 0, 0));
  EXPECT_FLOAT_EQ(mover->GetPos().x, 9 + h);
  EXPECT_EQ(mover->GetPos().y, 5.0f);

  // Waking the sleeper that had a force pending: only this step's gravity acts on it.
  lonelySleeper->SetIdle(false);
  BeginStep();
  EndStep();
  EXPECT_EQ(lonelySleeper->GetSpeed().x, 0.0f);
  EXPECT_FLOAT_EQ(lonelySleeper->GetSpeed().y, -g * h);
}

// Methods 1 and 2 step the same way; an empty world does nothing.
TEST_F(StepWorldTest, BothDenseMethodsGiveTheSameStep) {
  uint64_t hashes[2];
  int slot = 0;
  for (int method : {PHYSICS_LCP, PHYSICS_LCP_SINGLESTEP}) {
    master->SetMethod(method);
    RigidBody* box = MakeBox({0, 0.49f, 0}, 0.5f, 1.0f);
    box->SetAngularSpeed({0.3f, 0.1f, -0.2f});
    for (int step = 0; step < 20; ++step) {
      BeginStep();
      AddPlaneContacts(box, 0.5f, {0, 1, 0}, 0.0f, Pyramid(0.5f));
      EndStep();
    }
    hashes[slot++] = StateHash();
    box->SetMaster(nullptr);
  }
  EXPECT_EQ(hashes[0], hashes[1]);

  PhysicsMaster* empty = MakeMaster();
  StepWorld(empty, 0.01f);  // no bodies: returns at once
  StepWorld(nullptr, 0.01f);
}

// --- faults ----------------------------------------------------------------------------

namespace {

// A joint whose row counts the test chooses; rows lock body 1's linear speed
// along x, y, z, then its angular speed (up to 6 rows, all unbounded).
class CountWorldJoint : public Joint {
 public:
  CountWorldJoint(int m, int nub) : m_(m), nub_(nub) {}
  void GetConstraintInfo(ConstraintInfo& info) override {
    info.m = m_;
    info.nub = nub_;
  }
  void GetConstraintRows(const ConstraintRows& rows) override {
    for (int r = 0; r < std::min(m_, 6); ++r) (r < 3 ? rows.J1l : rows.J1a)[r * rows.rowskip + r % 3] = 1.0f;
  }

 private:
  int m_, nub_;
};

}  // namespace

// An island of 1,200 rows (A alone is 5.8 MB) takes its scratch from the solver
// arena, and a second step of the same island allocates nothing new.
TEST_F(StepWorldTest, LargeIslandScratchComesFromTheArena) {
  std::vector<std::unique_ptr<CountWorldJoint>> joints;
  RigidBody* previous = nullptr;
  for (int i = 0; i < 200; ++i) {
    RigidBody* body = MakeBox({float(i), 5, 0}, 0.5f, 1.0f);
    joints.push_back(std::make_unique<CountWorldJoint>(6, 6));
    joints.back()->Attach(body, previous);
    previous = body;
  }
  EndStep();
  SolverArena& arena = GetSolverArena();
  const size_t capacity = arena.GetCapacity();
  EXPECT_GE(capacity, size_t(1200) * 1200 * sizeof(float));
  EndStep();
  EXPECT_EQ(arena.GetCapacity(), capacity);
  for (RigidBody* body = master->GetFirstBody(); body; body = body->GetNextBody())
    EXPECT_NEAR(body->GetSpeed().y, 0.0f, 1e-3f);  // every body locked
}

// Row counts no joint can have are reported and the joint is dropped; the
// island goes on without it.
TEST_F(StepWorldTest, BrokenRowCountsAreReportedAndDropped) {
  SolverMessageRecorder recorder;
  RigidBody* body = MakeBox({0, 5, 0}, 0.5f, 1.0f);
  for (auto [m, nub] : {std::pair{7, 0}, std::pair{3, 4}, std::pair{2, -1}}) {
    CountWorldJoint joint(m, nub);
    joint.Attach(body, nullptr);
    recorder.Clear();
    body->SetSpeed({});
    EndStep();
    ASSERT_EQ(recorder.Messages().size(), 1u) << m << " " << nub;
    EXPECT_NE(recorder.Messages()[0].format.find("info[i].m >= 0 && info[i].m <= 6"), std::string::npos);
    EXPECT_EQ(joint.GetTag(), 1);
    EXPECT_LT(body->GetSpeed().y, 0.0f);  // falls: the joint took no part
  }
}

// A joint whose body 1 is dynamic but disabled (outside every island) while
// its body 2 is awake: body 1's stale mark must not index the island. The
// awake body meets the contact as it would meet the world's, and the disabled
// body is left alone.
TEST_F(StepWorldTest, DynamicBodyOutsideTheIslandIsImmovable) {
  const float3 n(0, 1, 0);
  float3 expected;
  {
    RigidBody* falling = MakeBox({0, 0.5f, 0}, 0.5f, 1.0f);
    falling->SetSpeed({0.2f, -1.0f, 0});
    BeginStep();
    AddContact(falling, nullptr, {0.3f, 0, 0.1f}, n, 0.004f, Pyramid(0.5f));
    EndStep();
    expected = falling->GetSpeed();
    falling->SetMaster(nullptr);
  }
  SolverMessageRecorder recorder;
  RigidBody* falling = MakeBox({0, 0.5f, 0}, 0.5f, 1.0f);
  falling->SetSpeed({0.2f, -1.0f, 0});
  RigidBody* disabled = MakeBox({0, -0.5f, 0}, 0.5f, 1.0f);
  disabled->SetEnabled(false);
  disabled->SetSpeed({0, 2, 0});
  BeginStep();
  ContactJoint* joint = AddContact(disabled, falling, {0.3f, 0, 0.1f}, -n, 0.004f, Pyramid(0.5f));
  ASSERT_EQ(joint->GetBody1(), disabled);
  float3 feedback[4] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
  joint->SetFeedback(feedback);
  EndStep();
  EXPECT_NEAR(falling->GetSpeed().x, expected.x, 1e-5f);
  EXPECT_NEAR(falling->GetSpeed().y, expected.y, 1e-5f);
  EXPECT_EQ(disabled->GetSpeed(), float3(0, 2, 0));
  EXPECT_EQ(disabled->GetPos(), float3(0, -0.5f, 0));
  EXPECT_EQ(feedback[0], float3(7, 7, 7));  // body 1's side took no part
  EXPECT_NE(feedback[2], float3(7, 7, 7));
  ASSERT_FALSE(recorder.Messages().empty());
  EXPECT_NE(recorder.Messages()[0].format.find("IslandIndex(body, bodies, nb) >= 0"), std::string::npos);
}

// A joint whose two bodies are one is left out of the island (reported): the
// body falls freely.
TEST_F(StepWorldTest, JointOfABodyWithItselfIsLeftOut) {
  SolverMessageRecorder recorder;
  RigidBody* body = MakeBox({0, 5, 0}, 0.5f, 1.0f);
  BeginStep();
  AddContact(body, body, {0, 4.5f, 0}, {0, 1, 0}, 0.01f, Pyramid(0.5f));
  EndStep();
  EXPECT_FLOAT_EQ(body->GetSpeed().y, -master->GetGravity() * master->GetTimeStep());
  ASSERT_EQ(recorder.Messages().size(), 1u);
  EXPECT_NE(recorder.Messages()[0].format.find("GetBody1() != joint->GetBody2()"), std::string::npos);
}

// A body whose state turns non-finite goes back to where the step found it,
// at rest, logged once per body however often it happens.
TEST_F(StepWorldTest, NonFiniteBodyIsPutBackAndLoggedOnce) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float3 speed, angularSpeed, force;
  } cases[] = {
      {"nan speed", {std::nanf(""), 0, 0}, {}, {}},
      {"infinite force", {}, {}, {0, inf, 0}},
      {"huge spin", {}, {1e30f, 1e30f, 0}, {}},
  };
  for (const Case& c : cases) {
    LogRecorder log;
    RigidBody* body = MakeBox({1, 2, 3}, 0.5f, 1.0f);
    body->SetName(c.name);
    body->SetOrient(QuaternionFromEuler(0.1f, 0.2f, 0.3f));
    const quaternion orient = body->GetOrient();
    for (int round = 0; round < 2; ++round) {
      body->SetSpeed(c.speed);
      body->SetAngularSpeed(c.angularSpeed);
      body->AddForce(c.force.x, c.force.y, c.force.z);
      EndStep();
      EXPECT_EQ(body->GetPos(), float3(1, 2, 3)) << c.name;
      EXPECT_EQ(body->GetOrient(), orient) << c.name;
      EXPECT_EQ(body->GetSpeed(), float3()) << c.name;
      EXPECT_EQ(body->GetAngularSpeed(), float3()) << c.name;
    }
    int lines = 0;
    for (const auto& line : log.Lines()) lines += line.text.find("non-finite") != std::string::npos;
    EXPECT_EQ(lines, 1) << c.name;
    body->SetMaster(nullptr);
  }
}

// A finite system whose solution overflows (a contact on a body of mass 1e30
// meeting a speed of 1e30, no cfm) is reported and the island's constraint
// forces are dropped for the step: the body keeps a finite state.
TEST_F(StepWorldTest, OverflowingLcpDropsTheConstraintForces) {
  SolverMessageRecorder recorder;
  master->SetCfm(0.0f);
  RigidBody* body = MakeDynamic({0, 0.5f, 0}, 1e30f, {1e30f, 1e30f, 1e30f});
  body->SetSpeed({0, -1e30f, 0});
  BeginStep();
  AddContact(body, nullptr, {0, 0, 0}, {0, 1, 0}, 0.0f, Bounce(1.0f));
  EndStep();
  EXPECT_FALSE(recorder.Messages().empty());
  EXPECT_FLOAT_EQ(body->GetSpeed().y, -1e30f);  // no constraint force; gravity too small to show
  EXPECT_TRUE(std::isfinite(body->GetPos().y));
}

// The block products against plain sums; bad arguments are reported and the
// product still runs.
TEST(StepIslandProducts, BlockAndRowProductsMatchPlainSums) {
  float B[2 * 8], C[3 * 8], x[8];
  for (int i = 0; i < 16; ++i) B[i] = float(i % 7) - 2.5f;
  for (int i = 0; i < 24; ++i) C[i] = float((i * 5) % 11) - 4.0f;
  for (int i = 0; i < 8; ++i) x[i] = 0.5f * float(i) - 1.0f;
  auto dot = [](const float* a, const float* b) {
    float s = 0;
    for (int k : {0, 1, 2, 4, 5, 6}) s += a[k] * b[k];
    return s;
  };
  const int s = 4;
  float A[2 * s] = {};
  MultiplyBlock(A, B, C, 2, 3, s);
  MultiplyAddBlock(A, B, C, 2, 3, s);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(A[i * s + j], 2 * dot(B + 8 * i, C + 8 * j));
  EXPECT_EQ(A[3], 0.0f);  // the padding is left alone
  float out[2];
  MultiplyRows(out, B, x, 2);
  MultiplyAddRows(out, B, x, 2);
  for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(out[i], 2 * dot(B + 8 * i, x));

  float J[6 * 8], lambda[6];
  for (int i = 0; i < 48; ++i) J[i] = float((i * 3) % 13) - 6.0f;
  for (int rowsCount = 1; rowsCount <= 6; ++rowsCount) {
    for (int i = 0; i < 6; ++i) lambda[i] = 0.25f * float(i + 1);
    float3 f, t, fe, te;
    SumRowsTransposed(f, t, J, lambda, rowsCount);
    for (int r = 0; r < rowsCount; ++r) {
      fe += float3(J[8 * r], J[8 * r + 1], J[8 * r + 2]) * lambda[r];
      te += float3(J[8 * r + 4], J[8 * r + 5], J[8 * r + 6]) * lambda[r];
    }
    EXPECT_NEAR((f - fe).Length(), 0.0f, 1e-4f) << rowsCount;
    EXPECT_NEAR((t - te).Length(), 0.0f, 1e-4f) << rowsCount;
  }

  SolverMessageRecorder recorder;
  MultiplyBlock(A, B, C, 0, 3, s);
  MultiplyRows(out, B, x, 0);
  ASSERT_EQ(recorder.Messages().size(), 2u);
  EXPECT_NE(recorder.Messages()[0].format.find("p>0 && r>0 && A && B && C"), std::string::npos);
  EXPECT_NE(recorder.Messages()[1].format.find("p>0 && A && B && C"), std::string::npos);
}
