// Mass properties of bodies built from volumes, against ODE's mass functions
// (double precision) on seeded random compositions.
#include <ode/mass.h>
#include <ode/odemath.h>

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "PhysicsFixture.h"

namespace {

constexpr int kCompositions = 1000;
constexpr double kRelativeTolerance = 1e-5;

quaternion RandomOrientation(std::mt19937& rng) {
  std::normal_distribution<float> gauss;
  quaternion q(gauss(rng), gauss(rng), gauss(rng), gauss(rng));
  q.Normalize();
  return q;
}

float3 RandomMassVector(std::mt19937& rng, float range) {
  std::uniform_real_distribution<float> u(-range, range);
  return {u(rng), u(rng), u(rng)};
}

// The largest absolute element of the tensor difference over the largest element.
double RelativeTensorError(const Matrix33& ours, const dMass& oracle) {
  double scale = 0.0, error = 0.0;
  for (int i = 0; i < 3; ++i) {
    const float* row = &ours.row[i].x;
    for (int j = 0; j < 3; ++j) {
      double expected = oracle.I[i * 4 + j];
      scale = std::max(scale, std::fabs(expected));
      error = std::max(error, std::fabs(double(row[j]) - expected));
    }
  }
  return error / scale;
}

}  // namespace

class MassPropertiesTest : public PhysicsFixture {};

// Each composition: a body placed and turned at random, one to four spheres
// and boxes at random places and orientations below it (some inside a turned
// pivot), each given ODE's moments for its shape. ODE sums the same shapes
// rotated and translated into the body frame: its tensor about the body's
// origin must equal ours, and its centre of mass must be where RefreshInertia
// moves the body.
TEST_F(MassPropertiesTest, MatchesOdeOnRandomCompositions) {
  std::mt19937 rng(85);
  std::uniform_real_distribution<float> massOf(0.1f, 10.0f), sizeOf(0.1f, 2.0f);
  std::uniform_int_distribution<int> countOf(1, 4), coin(0, 1);
  double worstTensor = 0.0, worstCentre = 0.0;
  for (int composition = 0; composition < kCompositions; ++composition) {
    RigidBody* body = MakeBody(RandomMassVector(rng, 5.0f));
    body->SetOrient(RandomOrientation(rng));
    Pivot* turned = new Pivot;
    turned->SetPos(RandomMassVector(rng, 1.0f));
    turned->SetOrient(RandomOrientation(rng));
    turned->AttachAsLastChild(body);

    dMass total;
    dMassSetZero(&total);
    int count = countOf(rng);
    for (int v = 0; v < count; ++v) {
      float mass = massOf(rng);
      dMass part;
      float ixx, iyy, izz;
      if (coin(rng)) {
        float radius = sizeOf(rng);
        dMassSetSphereTotal(&part, mass, radius);
        ixx = iyy = izz = 0.4f * mass * radius * radius;
      } else {
        float lx = sizeOf(rng), ly = sizeOf(rng), lz = sizeOf(rng);
        dMassSetBoxTotal(&part, mass, lx, ly, lz);
        ixx = mass / 12.0f * (ly * ly + lz * lz);
        iyy = mass / 12.0f * (lx * lx + lz * lz);
        izz = mass / 12.0f * (lx * lx + ly * ly);
      }
      Node* parent = coin(rng) ? static_cast<Node*>(turned) : body;
      MassVolume* volume = MakeVolume(parent, RandomMassVector(rng, 2.0f), mass, ixx, iyy, izz);
      volume->SetOrient(RandomOrientation(rng));

      // The volume's axes and centre in the body's frame.
      Matrix33 bodyAxes = Matrix33::RotationOf(*body->GetWorldMatrix());
      Matrix33 volumeAxes = Matrix33::RotationOf(*volume->GetWorldMatrix());
      Matrix33 relative = volumeAxes * bodyAxes.Transposed();  // rows: volume axes in body coordinates
      dMatrix3 rotation;
      for (int i = 0; i < 3; ++i) {
        rotation[i * 4 + 0] = (&relative.row[0].x)[i];
        rotation[i * 4 + 1] = (&relative.row[1].x)[i];
        rotation[i * 4 + 2] = (&relative.row[2].x)[i];
        rotation[i * 4 + 3] = 0.0;
      }
      dMassRotate(&part, rotation);
      float3 offset = bodyAxes.Apply(volume->GetWorldPos() - body->GetWorldPos());
      dMassTranslate(&part, offset.x, offset.y, offset.z);
      dMassAdd(&total, &part);
    }

    body->ComputeMassProperties(false);
    ASSERT_NEAR(body->GetMass(), total.mass, total.mass * kRelativeTolerance);
    double tensorError = RelativeTensorError(body->GetInertia(), total);
    worstTensor = std::max(worstTensor, tensorError);
    ASSERT_LT(tensorError, kRelativeTolerance) << "composition " << composition;

    // RefreshInertia puts the origin at ODE's centre of mass.
    Matrix33 bodyAxes = Matrix33::RotationOf(*body->GetWorldMatrix());
    float3 centre(float(total.c[0]), float(total.c[1]), float(total.c[2]));
    float3 expected = body->GetWorldPos() + bodyAxes.Transposed().Apply(centre);
    body->RefreshInertia();
    float3 moved = body->GetWorldPos();
    double centreError = (moved - expected).Length() / std::max(1.0f, expected.Length());
    worstCentre = std::max(worstCentre, centreError);
    ASSERT_LT(centreError, kRelativeTolerance) << "composition " << composition;
    body->Destroy();
    made.clear();
  }
  RecordProperty("worst_tensor_error", std::to_string(worstTensor));
  RecordProperty("worst_centre_error", std::to_string(worstCentre));
}

// Recentring moves only the origin: every child keeps its world place, and
// the tensor becomes the one about the centre of mass.
TEST_F(MassPropertiesTest, RefreshInertiaMovesTheOriginAndKeepsTheChildren) {
  RigidBody* body = MakeBody({1, 2, 3});
  body->SetOrient(QuaternionFromEuler(0.3f, 0.5f, -0.2f));
  MassVolume* a = MakeVolume(body, {2, 0, 0}, 1.0f, 0.1f, 0.1f, 0.1f);
  MassVolume* b = MakeVolume(body, {0, 0, 4}, 3.0f, 0.2f, 0.2f, 0.2f);
  auto* marker = new Pivot;
  marker->SetPos({-1, 1, 0});
  marker->AttachAsLastChild(body);
  float3 whereA = a->GetWorldPos(), whereB = b->GetWorldPos(), whereMarker = marker->GetWorldPos();
  float3 centre = (whereA * 1.0f + whereB * 3.0f) / 4.0f;

  body->RefreshInertia();

  auto near = [](float3 p, float3 q) { return (p - q).Length() < 1e-5f; };
  EXPECT_TRUE(near(body->GetWorldPos(), centre));
  EXPECT_TRUE(near(a->GetWorldPos(), whereA));
  EXPECT_TRUE(near(b->GetWorldPos(), whereB));
  EXPECT_TRUE(near(marker->GetWorldPos(), whereMarker));
  EXPECT_FALSE(body->IsMassStale());
  // About the line through both centres the point masses add nothing: only
  // the volumes' own moments remain (the axis is given in body axes).
  float3 axis = Matrix33::RotationOf(*body->GetWorldMatrix()).Apply((whereB - whereA).GetNormalized());
  EXPECT_NEAR(body->GetInertiaAround(axis), 0.1f + 0.2f, 1e-4f);
}

TEST_F(MassPropertiesTest, OnlyDynamicAndGhostBodiesAreRecentred) {
  for (int32 state : {BODY_STATIC, BODY_KINEMATIC, BODY_DYNAMIC, BODY_GHOST}) {
    RigidBody* body = MakeBody({0, 0, 0});
    body->SetState(state);
    MakeVolume(body, {2, 0, 0}, 1.0f, 1, 1, 1);
    body->RefreshInertia();
    bool moves = state == BODY_DYNAMIC || state == BODY_GHOST;
    EXPECT_EQ(body->GetWorldPos(), moves ? float3(2, 0, 0) : float3()) << "state " << state;
  }
}

// Moments of a tilted volume seen from the body: a rod along the volume's x
// turned 90 degrees about the body's z lies along the body's y.
TEST_F(MassPropertiesTest, TheVolumeTensorIsTurnedIntoTheBodyAxes) {
  RigidBody* body = MakeBody();
  body->SetOrient(QuaternionFromEuler(0.0f, 0.7f, 0.0f));
  MassVolume* rod = MakeVolume(body, {}, 1.0f, 0.0f, 5.0f, 5.0f);
  quaternion quarter;
  quarter.FromAxisAngle(std::acos(-1.0f) / 2, {0, 0, 1});
  rod->SetOrient(quarter);
  body->ComputeMassProperties(false);
  const Matrix33& inertia = body->GetInertia();
  EXPECT_NEAR(inertia.row[0].x, 5.0f, 1e-5f);
  EXPECT_NEAR(inertia.row[1].y, 0.0f, 1e-5f);
  EXPECT_NEAR(inertia.row[2].z, 5.0f, 1e-5f);
}
