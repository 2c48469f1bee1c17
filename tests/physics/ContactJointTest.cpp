// Contact joint rows: the table of surface cases, the rows against the bodies'
// point velocities on random states, and the tangent frame against ODE.
#include <ode/odemath.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "physics/joints/ContactJoint.h"
#include "scene/Pivot.h"

namespace {

constexpr int kRowSkip = 12;
constexpr float kUnset = -777.0f;  // what the solver left in an entry the joint must not write
constexpr float kWorldCfm = 1e-5f;

// A row record as the solver hands it over, with every entry marked unset.
struct Rows {
  float J1l[3 * kRowSkip], J1a[3 * kRowSkip], J2l[3 * kRowSkip], J2a[3 * kRowSkip];
  float c[3], cfm[3], lo[3], hi[3];
  int32 findex[3];
  ConstraintRows record;

  explicit Rows(float fps = 100.0f, float erp = 0.2f) {
    for (float* a : {J1l, J1a, J2l, J2a})
      for (int i = 0; i < 3 * kRowSkip; ++i) a[i] = kUnset;
    for (int i = 0; i < 3; ++i) {
      c[i] = 0.0f;
      cfm[i] = kWorldCfm;
      lo[i] = hi[i] = kUnset;
      findex[i] = -1;
    }
    record = {fps, erp, J1l, J1a, J2l, J2a, kRowSkip, c, cfm, lo, hi, findex};
  }
  static float3 At(const float* a, int row) { return {a[row * kRowSkip], a[row * kRowSkip + 1], a[row * kRowSkip + 2]}; }
  // Row i applied to the two bodies' speeds (body 2's blocks only when written).
  float Apply(int row, RigidBody* b1, RigidBody* b2) const {
    float sum = At(J1l, row).Dot(b1->GetSpeed()) + At(J1a, row).Dot(b1->GetAngularSpeed());
    if (b2 && J2l[row * kRowSkip] != kUnset)
      sum += At(J2l, row).Dot(b2->GetSpeed()) + At(J2a, row).Dot(b2->GetAngularSpeed());
    return sum;
  }
};

float3 RandomVector(std::mt19937& rng, float range) {
  std::uniform_real_distribution<float> u(-range, range);
  return {u(rng), u(rng), u(rng)};
}

float3 RandomUnit(std::mt19937& rng) {
  std::normal_distribution<float> g;
  return float3(g(rng), g(rng), g(rng)).GetNormalized();
}

}  // namespace

class ContactJointTest : public PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    master = MakeMaster();
    body1 = MakeBody({0, 1, 0});
    body2 = MakeBody({0, -1, 0});
  }
  // A pool contact at the origin with the normal from body 2 into body 1
  // (+y), the direction the normal row pushes body 1.
  ContactJoint* Contact(RigidBody* a, RigidBody* b, const SurfaceParams& surface, float depth = 0.0f) {
    ContactJoint* joint = TakeContactJoint(master);
    joint->Attach(a, b);
    joint->SetContact({0, 0, 0}, {0, 1, 0}, depth);
    joint->CopySurfaceParams(surface);
    return joint;
  }

  // The solver's two calls: the row count, then the rows.
  static void Fill(ContactJoint* joint, Rows& rows) {
    ConstraintInfo info;
    joint->GetConstraintInfo(info);
    joint->GetConstraintRows(rows.record);
  }

  PhysicsMaster* master = nullptr;
  RigidBody* body1 = nullptr;
  RigidBody* body2 = nullptr;
};

// Row counts and bounds by the friction coefficients and the mode bits.
TEST_F(ContactJointTest, RowCountsFollowTheCoefficients) {
  const float inf = kSolverInfinity;
  struct Case {
    const char* name;
    uint32 mode;
    float mu, mu2;
    int m, nub;
    float bound1, bound2;  // hi of rows 1 and 2 (when there)
  };
  const Case cases[] = {
      {"mu 0: the normal row alone", 0, 0.0f, 0.0f, 1, 0, 0, 0},
      {"negative mu counts as 0", 0, -2.0f, 0.0f, 1, 0, 0, 0},
      {"mu > 0: two friction rows", 0, 0.5f, 0.0f, 3, 0, 0.5f, 0.5f},
      {"infinite mu: both friction rows unbounded", 0, inf, 0.0f, 3, 2, inf, inf},
      {"mu2 bounds the second row", CONTACT_MU2, 0.5f, 0.2f, 3, 0, 0.5f, 0.2f},
      {"mu2 alone gives two rows", CONTACT_MU2, 0.0f, 0.3f, 2, 0, 0.0f, 0},
      {"negative mu2 counts as 0", CONTACT_MU2, 0.4f, -1.0f, 2, 0, 0.4f, 0},
      {"infinite mu and mu2", CONTACT_MU2, inf, inf, 3, 2, inf, inf},
      {"infinite mu, finite mu2", CONTACT_MU2, inf, 0.1f, 3, 1, inf, 0.1f},
  };
  for (const Case& test : cases) {
    SurfaceParams surface;
    surface.mode = test.mode;
    surface.mu = test.mu;
    surface.mu2 = test.mu2;
    ContactJoint* joint = Contact(body1, body2, surface);
    ConstraintInfo info;
    joint->GetConstraintInfo(info);
    EXPECT_EQ(info.m, test.m) << test.name;
    EXPECT_EQ(info.nub, test.nub) << test.name;
    EXPECT_EQ(joint->GetRowCount(), test.m) << test.name;
    Rows rows;
    joint->GetConstraintRows(rows.record);
    EXPECT_EQ(rows.lo[0], 0.0f) << test.name;
    EXPECT_EQ(rows.hi[0], inf) << test.name;
    if (test.m > 1) {
      EXPECT_EQ(rows.hi[1], test.bound1) << test.name;
      EXPECT_EQ(rows.lo[1], -test.bound1) << test.name;
    } else {
      EXPECT_EQ(rows.hi[1], kUnset) << test.name;
    }
    if (test.m > 2) {
      EXPECT_EQ(rows.hi[2], test.bound2) << test.name;
    }
    ClearContactPool();
  }
}

// The right-hand side of the normal row and the entries the mode bits set.
TEST_F(ContactJointTest, RightHandSideAndModeBits) {
  struct Case {
    const char* name;
    uint32 mode;
    float depth, offset;
    float expectC0;
  };
  // fps 100, world erp 0.2: k = 20.
  const Case cases[] = {
      {"depth below the offset pushes nothing", 0, 0.005f, 0.01f, 0.0f},
      {"the depth beyond the offset is corrected", 0, 0.11f, 0.01f, 2.0f},
      {"a deep contact is capped by contactmaxvel", 0, 5.0f, 0.01f, 10.0f},
      {"soft erp replaces the world's", CONTACT_SOFT_ERP, 0.11f, 0.01f, 5.0f},
  };
  for (const Case& test : cases) {
    SurfaceParams surface;
    surface.mode = test.mode;
    surface.soft_erp = 0.5f;
    surface.depthOffset = test.offset;
    ContactJoint* joint = Contact(body1, body2, surface, test.depth);
    Rows rows;
    Fill(joint, rows);
    EXPECT_NEAR(rows.c[0], test.expectC0, 1e-5f) << test.name;
    EXPECT_EQ(rows.cfm[0], kWorldCfm) << test.name;
    ClearContactPool();
  }

  SurfaceParams surface;
  surface.mode = CONTACT_SOFT_CFM | CONTACT_SLIP1 | CONTACT_SLIP2 | CONTACT_APPROX1_1 | CONTACT_APPROX1_2;
  surface.mu = 1.0f;
  surface.soft_cfm = 0.01f;
  surface.slip1 = 0.02f;
  surface.slip2 = 0.03f;
  ContactJoint* joint = Contact(body1, body2, surface);
  Rows rows;
  Fill(joint, rows);
  EXPECT_EQ(rows.cfm[0], 0.01f);
  EXPECT_EQ(rows.cfm[1], 0.02f);
  EXPECT_EQ(rows.cfm[2], 0.03f);
  EXPECT_EQ(rows.findex[0], -1);
  EXPECT_EQ(rows.findex[1], 0);
  EXPECT_EQ(rows.findex[2], 0);
}

TEST_F(ContactJointTest, SurfaceMotionAndAKinematicBodyMoveTheTargets) {
  SurfaceParams surface;
  surface.mode = CONTACT_MOTION | CONTACT_FDIR1;
  surface.mu = 1.0f;
  surface.motion = {0.5f, -2.0f, 0.0f};
  surface.fdir1 = {1, 0, 0};
  body2->SetState(BODY_KINEMATIC);
  body2->SetSpeed({0.25f, 1.0f, 0.0f});
  body2->SetAngularSpeed({0, 0, 1});  // at the contact: (0, 1, 0) × (0, 0, 1) = (1, 0, 0)
  ContactJoint* joint = Contact(body1, body2, surface);
  Rows rows;
  Fill(joint, rows);
  const float3 n(0, 1, 0), t1(1, 0, 0);
  const float3 velocity2 = float3(0.25f, 1.0f, 0.0f) + float3(0, 1, 0).Cross({0, 0, 1});
  EXPECT_FLOAT_EQ(rows.c[0], n.Dot(surface.motion) + n.Dot(velocity2));
  EXPECT_FLOAT_EQ(rows.c[1], -t1.Dot(surface.motion) - t1.Dot(velocity2));
  EXPECT_EQ(Rows::At(rows.J1l, 1), t1);
  EXPECT_EQ(Rows::At(rows.J1l, 2), n.Cross(t1));
  // A kinematic body 2 still gets its blocks (the solver treats it as immovable).
  EXPECT_EQ(Rows::At(rows.J2l, 0), n);
}

TEST_F(ContactJointTest, AStaticBody2GetsNoBlocks) {
  body2->SetState(BODY_STATIC);
  SurfaceParams surface;
  surface.mu = 1.0f;
  ContactJoint* joint = Contact(body1, body2, surface);
  Rows rows;
  Fill(joint, rows);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(rows.J2l[row * kRowSkip], kUnset);
    EXPECT_EQ(rows.J2a[row * kRowSkip], kUnset);
  }
}

// A static first body swaps the bodies: the rows then use the negated normal,
// so they still measure the approach of the two bodies.
TEST_F(ContactJointTest, AFlippedContactNegatesTheNormal) {
  body1->SetState(BODY_STATIC);
  body2->SetSpeed({0, 3, 0});  // moving up into body 1
  SurfaceParams surface;
  ContactJoint* joint = Contact(body1, body2, surface);
  ASSERT_TRUE(joint->IsFlipped());
  EXPECT_EQ(joint->GetBody1(), body2);
  Rows rows;
  Fill(joint, rows);
  EXPECT_EQ(Rows::At(rows.J1l, 0), float3(0, 1, 0));
  EXPECT_EQ(rows.J2l[0], kUnset);
  EXPECT_GT(rows.Apply(0, body2, nullptr), 0.0f) << "positive while approaching";
}

TEST_F(ContactJointTest, BounceTakesTheApproachSpeed) {
  struct Case {
    const char* name;
    float bounceVel;
    float approach;
    float expectC0;
  };
  const Case cases[] = {
      {"faster than bounce_vel bounces", 0.5f, 4.0f, 0.5f * 4.0f},
      {"slower than bounce_vel does not", 5.0f, 4.0f, 0.0f},
      {"a negative bounce_vel never bounces", -1.0f, 4.0f, 0.0f},
      {"separating bodies do not bounce", 0.0f, -4.0f, 0.0f},
  };
  for (const Case& test : cases) {
    SurfaceParams surface;
    surface.mode = CONTACT_BOUNCE;
    surface.bounce = 0.5f;
    surface.bounce_vel = test.bounceVel;
    body1->SetSpeed({0, -test.approach / 2, 0});  // body 1 is above body 2
    body2->SetSpeed({0, test.approach / 2, 0});
    ContactJoint* joint = Contact(body1, body2, surface);
    Rows rows;
    Fill(joint, rows);
    EXPECT_FLOAT_EQ(rows.c[0], test.expectC0) << test.name;
    ClearContactPool();
  }
}

// A body under a turned parent keeps its speeds in the parent's axes; the
// approach speed that decides the bounce is the world one, as the steps see it.
TEST_F(ContactJointTest, BounceUnderATurnedParentTakesTheWorldApproachSpeed) {
  auto* parent = Keep(new Pivot);
  quaternion turn;
  turn.FromAxisAngle(2.0f, float3(0.3f, 0.5f, 0.8f).GetNormalized());
  parent->SetOrient(turn);
  RigidBody* falling = Keep(new RigidBody);
  falling->AttachAsLastChild(parent);
  falling->SetWorldPos({1, 1, 0});
  ASSERT_EQ(falling->GetTransformParent(), parent);
  // In world space: down at 3 m/s, turning about z at 1 rad/s, which lifts the
  // contact point at the origin by 1 m/s: an approach of 2 m/s.
  const float3 worldSpeed(0, -3, 0), worldSpin(0, 0, 1);
  falling->SetSpeed(parent->WorldDirToLocal(worldSpeed));
  falling->SetAngularSpeed(parent->WorldDirToLocal(worldSpin));
  body2->SetSpeed({});
  SurfaceParams surface;
  surface.mode = CONTACT_BOUNCE;
  surface.bounce = 0.5f;
  surface.bounce_vel = 0.5f;
  ContactJoint* joint = Contact(falling, body2, surface);
  Rows rows;
  Fill(joint, rows);
  EXPECT_NEAR(rows.c[0], 0.5f * 2.0f, 1e-5f);
}

// On random states: row 0 applied to the speeds is n · (velocity of body 2 at
// p - velocity of body 1 at p); rows 1 and 2 are t · (velocity of body 1 at p
// - velocity of body 2 at p).
TEST_F(ContactJointTest, RowsMeasureTheRelativePointVelocity) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 500; ++trial) {
    body1->SetPos(RandomVector(rng, 3.0f));
    body2->SetPos(RandomVector(rng, 3.0f));
    for (RigidBody* body : {body1, body2}) {
      body->SetSpeed(RandomVector(rng, 2.0f));
      body->SetAngularSpeed(RandomVector(rng, 2.0f));
    }
    SurfaceParams surface;
    surface.mu = 1.0f;
    ContactJoint* joint = TakeContactJoint(master);
    joint->Attach(body1, body2);
    float3 p = RandomVector(rng, 3.0f), n = RandomUnit(rng);
    joint->SetContact(p, n, 0.0f);
    joint->CopySurfaceParams(surface);
    Rows rows;
    Fill(joint, rows);
    float3 relative = body2->GetPointVelocity(p) - body1->GetPointVelocity(p);
    float3 t1, t2;
    SolverPlaneSpace(n, t1, t2);
    float scale = 1.0f + relative.Length() + 10.0f;
    EXPECT_NEAR(rows.Apply(0, body1, body2), n.Dot(relative), 1e-5f * scale) << trial;
    EXPECT_NEAR(rows.Apply(1, body1, body2), -t1.Dot(relative), 1e-5f * scale) << trial;
    EXPECT_NEAR(rows.Apply(2, body1, body2), -t2.Dot(relative), 1e-5f * scale) << trial;
    ClearContactPool();
  }
}

TEST_F(ContactJointTest, PlaneSpaceMatchesOde) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 1000; ++trial) {
    float3 n = RandomUnit(rng);
    float3 t1, t2;
    SolverPlaneSpace(n, t1, t2);
    dVector3 on = {n.x, n.y, n.z, 0}, p, q;
    dPlaneSpace(on, p, q);
    EXPECT_LT((t1 - float3(float(p[0]), float(p[1]), float(p[2]))).Length(), 1e-6f) << trial;
    EXPECT_LT((t2 - float3(float(q[0]), float(q[1]), float(q[2]))).Length(), 1e-6f) << trial;
    EXPECT_LT((t1.Cross(t2) - n).Length(), 1e-5f) << trial;
  }
}

TEST_F(ContactJointTest, ResetClearsTheContact) {
  SurfaceParams surface;
  surface.mode = CONTACT_BOUNCE;
  surface.mu = 2.0f;
  surface.bounce = 0.3f;
  ContactJoint* joint = Contact(body1, body2, surface, 0.5f);
  joint->Reset();
  EXPECT_EQ(joint->GetDepth(), 0.0f);
  EXPECT_EQ(joint->GetNormal(), float3());
  EXPECT_EQ(joint->GetSurface().mode, 0u);
  EXPECT_EQ(joint->GetSurface().mu, 0.0f);
  EXPECT_EQ(joint->GetSurface().bounce, 0.3f);
}
