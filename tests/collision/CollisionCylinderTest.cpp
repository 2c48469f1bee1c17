// CollisionCylinder: its shape operations, the setters and their change
// notices, line queries with their part words, the support features on
// either side of 45 degrees, drawing, and the submerged volume against a
// numerical integral (exact cases to 1e-5 of the volume; the approximate
// lying and tilted forms measured on seeded planes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "CapsuleTestKit.h"
#include "CollisionFixture.h"
#include "OracleCases.h"
#include "collision/narrowphase/SegmentHelpers.h"
#include "collision/narrowphase/SupportFeature.h"
#include "collision/shapes/CollisionCapsule.h"
#include "collision/shapes/CollisionCylinder.h"
#include "common/NonFinite.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/math/Angles.h"
#include "scene/RayQuery.h"

namespace {


int g_radiusChanges = 0;
float g_oldRadius = 0.0f, g_newRadius = 0.0f;
void CountRadiusChange(Entity*, const void* oldValue, const void* newValue) {
  ++g_radiusChanges;
  std::memcpy(&g_oldRadius, oldValue, sizeof(float));
  std::memcpy(&g_newRadius, newValue, sizeof(float));
}

// The part of the cylinder (centre c, unit axis a, radius r, half length h)
// below n . x = offset, by the midpoint rule over a polar grid of the cross
// section; along the axis each column's wet part is exact.
struct Integral {
  double volume = 0.0;
  double centre[3] = {};
};
Integral IntegrateSubmerged(const float3& c, const float3& a, float r, float h, const float3& n, float offset,
                            int rings, int sectors) {
  float3 e1 = AnyPerpendicular(a);
  float3 e2 = a.Cross(e1);
  double s = double(n.Dot(c)) - offset, k = n.Dot(a), n1 = n.Dot(e1), n2 = n.Dot(e2);
  Integral result;
  double moment[3] = {};
  const double dr = double(r) / rings, dt = 2.0 * 3.14159265358979 / sectors;
  for (int i = 0; i < rings; ++i) {
    double rho = (i + 0.5) * dr;
    for (int j = 0; j < sectors; ++j) {
      double t = (j + 0.5) * dt;
      double x = rho * std::cos(t), y = rho * std::sin(t);
      double base = s + n1 * x + n2 * y;  // height at z = 0; rises by k per unit z
      double lo = -h, hi = h;
      if (k > 0.0) {
        hi = std::fmin(hi, -base / k);
      } else if (k < 0.0) {
        lo = std::fmax(lo, -base / k);
      } else if (base >= 0.0) {
        hi = lo;
      }
      if (hi <= lo) continue;
      double weight = (hi - lo) * rho * dr * dt;
      double z = 0.5 * (lo + hi);
      result.volume += weight;
      moment[0] += weight * (c.x + x * e1.x + y * e2.x + z * a.x);
      moment[1] += weight * (c.y + x * e1.y + y * e2.y + z * a.y);
      moment[2] += weight * (c.z + x * e1.z + y * e2.z + z * a.z);
    }
  }
  if (result.volume > 0.0)
    for (int i = 0; i < 3; ++i) result.centre[i] = moment[i] / result.volume;
  return result;
}

class CollisionCylinderTest : public CollisionFixture, protected SeededCases {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionCylinderClass();
    g_radiusChanges = 0;
  }

  CollisionCylinder* MakeCylinder(float3 pos, float3 axis = {0, 0, 1}, float radius = 1.0f, float length = 2.0f) {
    auto* cylinder = Keep(new CollisionCylinder);
    cylinder->SetRadius(radius);
    cylinder->SetLength(length);
    cylinder->SetPos(pos);
    cylinder->SetOrient(OrientZTo(axis));
    return cylinder;
  }
};

TEST_F(CollisionCylinderTest, DefaultsVolumeMassAreaAndBounds) {
  auto* cylinder = Keep(new CollisionCylinder);
  EXPECT_EQ(cylinder->GetType(), COLLISION_CYLINDER);
  EXPECT_EQ(cylinder->GetRadius(), 1.0f);
  EXPECT_EQ(cylinder->GetLength(), 1.0f);
  EXPECT_EQ(cylinder->GetRenderType(), uint32(RT_NONSOLID));
  EXPECT_TRUE(cylinder->GetRenderFlags() & RENDER_ZBIAS);
  cylinder->SetRadius(2.0f);
  cylinder->SetLength(3.0f);
  cylinder->SetDensity(0.5f);
  EXPECT_FLOAT_EQ(cylinder->GetVolume(), kPi * 12.0f);
  EXPECT_FLOAT_EQ(cylinder->GetMass(), 0.5f * kPi * 12.0f);
  float mass = cylinder->GetMass();
  EXPECT_FLOAT_EQ(cylinder->GetInertia()[0].x, mass * (9.0f + 12.0f) / 12.0f);
  EXPECT_FLOAT_EQ(cylinder->GetInertia()[1].y, mass * (9.0f + 12.0f) / 12.0f);
  EXPECT_FLOAT_EQ(cylinder->GetInertia()[2].z, mass * 2.0f);
  EXPECT_FLOAT_EQ(cylinder->GetBoundRadius(), 2.5f);
  EXPECT_FLOAT_EQ(cylinder->GetProjectedArea({0, 0, 1}), kPi * 4.0f) << "a cap";
  EXPECT_FLOAT_EQ(cylinder->GetProjectedArea({1, 0, 0}), 12.0f) << "the side's silhouette";
  EXPECT_EQ(cylinder->GetNumFaces(), 2);
  ExpectNear(cylinder->GetFaceNormal(0), {0, 0, 1});
  ExpectNear(cylinder->GetFaceNormal(1), {0, 0, -1});
  ExpectNear(cylinder->GetFaceNormal(5), {0, 0, -1});
  EXPECT_EQ(cylinder->GetMinOBB(), float3(-2, -2, -1.5f));
  EXPECT_EQ(cylinder->GetMaxOBB(), float3(2, 2, 1.5f));
  // Axis along (1, 1, 0)/sqrt 2: x and y extents sqrt(1/2) r + sqrt(1/2) h, z extent r.
  cylinder->SetOrient(OrientZTo(float3(1, 1, 0).GetNormalized()));
  float e = std::sqrt(0.5f) * (2.0f + 1.5f);
  ExpectNear(cylinder->GetMaxAABB(), {e, e, 2.0f}, 1e-4f);
  ExpectNear(cylinder->GetMinAABB(), {-e, -e, -2.0f}, 1e-4f);
}

TEST_F(CollisionCylinderTest, SettersIgnoreBadValuesAndNotifyRadiusListeners) {
  ValidityRecorder recorder;
  auto* cylinder = MakeCylinder({});
  CollisionCylinder::RadiusProperty->AddChangeCallback(nullptr, &CountRadiusChange, 0);
  RecordingSpace* space = MakeSpace();
  space->AddVolume(cylinder);
  cylinder->AttachToBody(FakeBody(), &bodyVolumes);
  space->calls.clear();
  for (float bad : {0.0f, -1.0f, kNaN, kInf, 1.0f}) {
    cylinder->SetRadius(bad);
    cylinder->SetLength(bad == 1.0f ? 2.0f : bad);
  }
  EXPECT_EQ(cylinder->GetRadius(), 1.0f);
  EXPECT_EQ(cylinder->GetLength(), 2.0f);
  EXPECT_TRUE(ValidityRecorder::messages.empty()) << "ignored silently";
  EXPECT_EQ(g_radiusChanges, 0);
  EXPECT_TRUE(physics.touched.empty());
  EXPECT_TRUE(space->calls.empty());
  float oldMass = cylinder->GetMass();
  cylinder->SetRadius(2.0f);
  EXPECT_EQ(g_radiusChanges, 1);
  EXPECT_EQ(g_oldRadius, 1.0f);
  EXPECT_EQ(g_newRadius, 2.0f);
  EXPECT_FLOAT_EQ(cylinder->GetMass(), 4.0f * oldMass);
  EXPECT_EQ(cylinder->GetMaxOBB(), float3(2, 2, 1));
  EXPECT_EQ(cylinder->GetMaxAABB(), float3(2, 2, 1));
  EXPECT_EQ(physics.touched.size(), 1u);
  EXPECT_EQ(space->calls, std::vector<std::string>{"update"});
  cylinder->FindProperty("radius")->SetFromText(cylinder, "3");
  EXPECT_EQ(g_radiusChanges, 2) << "edits through the property announce too";
  cylinder->DetachFromBody();
  space->RemoveVolume(cylinder);
}

TEST_F(CollisionCylinderTest, SupportPointDistanceAndFeaturesAt45And46Degrees) {
  auto* cylinder = MakeCylinder({1, 0, 0});  // radius 1, length 2, along Z
  ExpectNear(cylinder->GetSupportPoint({3, 0, 4}), {2, 0, 1});
  ExpectNear(cylinder->GetSupportPoint({0, -1, 0}), {1, -1, -1});
  ExpectNear(cylinder->GetSupportPoint({0, 0, 1}), {1, 0, 1});  // along the axis: the cap centre
  // A direction within 1e-4 of the axis still finds the rim point across it.
  ExpectNear(cylinder->GetSupportPoint(float3(1e-4f, 0, 1).GetNormalized()), {2, 0, 1});
  EXPECT_FLOAT_EQ(cylinder->GetSupportDistance({0.6f, 0, 0.8f}), 0.6f + 0.6f + 0.8f);
  EXPECT_FLOAT_EQ(cylinder->GetSupportDistance({0, 0, -1}), 1.0f);
  float at45 = std::cos(45.0f * kPi / 180.0f) + 1e-6f, at46 = std::cos(46.0f * kPi / 180.0f);
  const SupportFeature* disc = cylinder->GetSupportFeature({std::sqrt(1 - at45 * at45), 0, -at45});
  ASSERT_EQ(disc->kind, FEATURE_DISC);
  auto* cap = static_cast<const DiscFeature*>(disc);
  ExpectNear(cap->normal, {0, 0, -1});
  ExpectNear(cap->centre, {1, 0, -1});
  EXPECT_EQ(cap->radius, 1.0f);
  EXPECT_EQ(cap->length, 2.0f);
  const SupportFeature* side = cylinder->GetSupportFeature({0, std::sqrt(1 - at46 * at46), at46});
  ASSERT_EQ(side->kind, FEATURE_SEGMENT);
  auto* line = static_cast<const SegmentFeature*>(side);
  ExpectNear(line->points[0], {1, 1, -1});
  ExpectNear(line->points[1], {1, 1, 1});
  ExpectNear(line->normal, {0, 1, 0});
  EXPECT_EQ(disc->kind, FEATURE_DISC) << "two consecutive results stay valid";
}

TEST_F(CollisionCylinderTest, PointDepthTakesTheNearerSurface) {
  auto* cylinder = MakeCylinder({}, {0, 0, 1}, 1.0f, 4.0f);
  float3 normal;
  EXPECT_FLOAT_EQ(cylinder->GetPointDepth({0.5f, 0, 1.8f}, &normal), 0.2f);
  ExpectNear(normal, {0, 0, 1});
  EXPECT_FLOAT_EQ(cylinder->GetPointDepth({0, -0.7f, -0.5f}, &normal), 0.3f);
  ExpectNear(normal, {0, -1, 0});
  EXPECT_FLOAT_EQ(cylinder->GetPointDepth({0, 0, -1.5f}, &normal), 0.5f);
  ExpectNear(normal, {0, 0, -1});  // a tie takes the cap
  // Outside: the smaller (more negative) of the two.
  EXPECT_FLOAT_EQ(cylinder->GetPointDepth({3, 0, 2.5f}, &normal), -2.0f);
  ExpectNear(normal, {1, 0, 0});
  // On the axis with the side nearer: depth r, the fixed perpendicular.
  auto* wide = MakeCylinder({}, {0, 0, 1}, 1.0f, 10.0f);
  EXPECT_EQ(wide->GetPointDepth({0, 0, 0}, &normal), 1.0f);
  ExpectNear(normal, CoincidentAxisPerpendicular({0, 0, 1}));
  EXPECT_NEAR(normal.Length(), 1.0f, 1e-6f);
}

// Far from the origin world coordinates round to 1e-2; the queries relative
// to the cylinder's position answer as the same cylinder at the origin does.
TEST_F(CollisionCylinderTest, OffsetQueriesFarFromTheOriginAnswerAsAtTheOrigin) {
  const float3 axis = float3(0.2f, -0.6f, 0.77f).GetNormalized();
  auto* home = MakeCylinder({}, axis, 1.3f, 3.0f);
  auto* far = MakeCylinder({100000.0f, 0, -70000.0f}, axis, 1.3f, 3.0f);
  const float3 directions[] = {{0.3f, 0.5f, -0.81f}, axis, {0.9f, 0.3f, 0.0f}};
  for (const float3& d : directions) ExpectNear(far->GetSupportOffset(d), home->GetSupportPoint(d));
  const float3 points[] = {{0, 0, 0}, axis * 1.4f, {0.8f, 0.2f, 0.3f}, {5, 0, 0}};
  for (const float3& w : points) EXPECT_NEAR(far->GetOffsetDepth(w), home->GetPointDepth(w, nullptr), 1e-6f);
}

TEST_F(CollisionCylinderTest, LineTestReportsWhereTheLineEntered) {
  auto* cylinder = MakeCylinder({0, 0, 0}, {0, 0, 1}, 1.0f, 2.0f);
  RayQuery query;
  query.Init(100.0f, COLINFO_COLLISION | COLINFO_GET_NORMAL, 0, 0);
  ASSERT_TRUE(cylinder->LineIntersect({0.5f, 0, 5}, {0, 0, -2}, query));
  EXPECT_EQ(query.candidate.part, uint32(CYLINDER_HIT_UPPER_CAP));
  EXPECT_FLOAT_EQ(query.candidate.distance, 2.0f) << "in units of the direction given";
  ExpectNear(query.candidate.normal, {0, 0, 1});
  ASSERT_TRUE(cylinder->LineIntersect({0.5f, 0, -5}, {0, 0, 1}, query));
  EXPECT_EQ(query.candidate.part, uint32(CYLINDER_HIT_LOWER_CAP));
  ExpectNear(query.candidate.normal, {0, 0, -1});
  ASSERT_TRUE(cylinder->LineIntersect({-5, 0, 0.9f}, {1, 0, 0}, query));
  EXPECT_EQ(query.candidate.part, uint32(CYLINDER_HIT_SIDE));
  EXPECT_FLOAT_EQ(query.candidate.distance, 4.0f);
  ExpectNear(query.candidate.normal, {-1, 0, 0});
  // A slanted line over the rim enters through the cap.
  ASSERT_TRUE(cylinder->LineIntersect({-2, 0, 2.5f}, float3(1, 0, -1).GetNormalized(), query));
  EXPECT_EQ(query.candidate.part, uint32(CYLINDER_HIT_UPPER_CAP));
  EXPECT_NEAR(query.candidate.point.z, 1.0f, 1e-5f);
  EXPECT_FALSE(cylinder->LineIntersect({-5, 0, 1.1f}, {1, 0, 0}, query)) << "above the cap plane";
  EXPECT_FALSE(cylinder->LineIntersect({1.1f, 0, 5}, {0, 0, -1}, query)) << "along the axis outside";
  ASSERT_TRUE(cylinder->LineIntersect({0, 0, 0}, {0, 1, 0}, query));
  EXPECT_EQ(query.candidate.distance, 0.0f) << "a start inside";
}

TEST_F(CollisionCylinderTest, DrawsAWireOutlineOnTheSurface) {
  auto* cylinder = MakeCylinder({}, {0, 0, 1}, 0.5f, 2.0f);
  render.drawn.clear();
  cylinder->DrawShape();
  ASSERT_GT(render.drawn.size(), 1u);
  EXPECT_EQ(render.drawn[0].kind, "world");
  for (size_t i = 1; i < render.drawn.size(); ++i)
    for (const float3& p : {render.drawn[i].from, render.drawn[i].to}) {
      EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 0.5f, 1e-5f);
      EXPECT_LE(std::fabs(p.z), 1.0f + 1e-6f);
    }
}

// --- submerged volume ---------------------------------------------------------------

// Axis (sigma, k, 0) against the water plane y = -s (the centre s above it).
struct Tilt {
  float k;
  float3 Axis() const { return float3(std::sqrt(1.0f - k * k), k, 0.0f); }
};

TEST_F(CollisionCylinderTest, SubmergedUprightLyingAndFullyInOrOut) {
  auto* cylinder = MakeCylinder({}, {0, 1, 0}, 1.0f, 2.0f);
  const float3 up(0, 1, 0);
  float3 centre;
  // Upright, centre 0.5 above the water: pi x 0.5, the centre 0.75 below.
  EXPECT_FLOAT_EQ(cylinder->GetSubmergedVolume(up, -0.5f, &centre), kPi * 0.5f);
  ExpectNear(centre, {0, -0.75f, 0});
  EXPECT_EQ(cylinder->GetSubmergedVolumeCM(), centre);
  float3 untouched(9, 9, 9);
  EXPECT_EQ(cylinder->GetSubmergedVolume(up, -1.0f, &untouched), 0.0f);
  EXPECT_EQ(untouched, float3(9, 9, 9)) << "nothing wet writes nothing";
  EXPECT_EQ(cylinder->GetSubmergedVolume(up, 1.0f, &centre), cylinder->GetVolume());
  EXPECT_EQ(centre, float3(0, 0, 0));
  EXPECT_EQ(cylinder->GetSubmergedVolume(up, 5.0f, &centre), cylinder->GetVolume()) << "the bounding sphere below";
  // Lying: linear in the depth of the lowest side line.
  cylinder->SetOrient(OrientZTo({1, 0, 0}));
  EXPECT_FLOAT_EQ(cylinder->GetSubmergedVolume(up, 0.5f, &centre), kPi * 1.0f * 1.0f * 1.5f);
  ExpectNear(centre, {0, -0.25f, 0});
  EXPECT_EQ(cylinder->GetSubmergedVolume(up, -1.0f, nullptr), 0.0f);
  EXPECT_EQ(cylinder->GetSubmergedVolume(up, 1.0f, nullptr), cylinder->GetVolume());
  // Every exact case against the integral.
  for (float offset : {-1.2f, -0.6f, 0.0f, 0.3f, 0.99f, 1.5f}) {
    cylinder->SetOrient(OrientZTo({0, -1, 0}));
    float volume = cylinder->GetSubmergedVolume(up, offset, &centre);
    Integral exact = IntegrateSubmerged({}, cylinder->GetShapeAxis(), 1.0f, 1.0f, up, offset, 40, 64);
    EXPECT_NEAR(volume, exact.volume, 1e-5 * cylinder->GetVolume()) << offset;
    if (volume > 0.0f) {
      EXPECT_NEAR(centre.y, exact.centre[1], 1e-5) << offset;
    }
  }
}

TEST_F(CollisionCylinderTest, TiltedThroughTheCentreIsHalfAndBelowTheCentre) {
  Tilt tilt{0.9f};
  auto* cylinder = MakeCylinder({}, tilt.Axis(), 1.0f, 2.0f);
  float3 centre;
  EXPECT_FLOAT_EQ(cylinder->GetSubmergedVolume({0, 1, 0}, 0.0f, &centre), 0.7853982f * 2.0f * 1.0f * 2.0f);
  EXPECT_LT(centre.y, 0.0f);
}

TEST_F(CollisionCylinderTest, TiltedCornerCasesAndTheHandOverToTheTrapezoid) {
  Tilt tilt{0.9f};
  const float sigma = std::sqrt(1.0f - 0.81f);
  auto* cylinder = MakeCylinder({}, tilt.Axis(), 1.0f, 2.0f);
  const float3 up(0, 1, 0);
  float3 low, high;
  // The centre 0.6 above: only a corner at the deep cap's lower rim is wet.
  float s = 0.6f;
  float uc = (0.9f - s) / sigma, z2 = (sigma - s) / 0.9f;
  float wet = cylinder->GetSubmergedVolume(up, -s, &low);
  EXPECT_FLOAT_EQ(wet, 0.7853982f * (1.0f + uc) * (z2 + 1.0f));
  // Mirrored: the same corner dry and the rest wet, so the moments about
  // the centre agree.
  float rest = cylinder->GetSubmergedVolume(up, s, &high);
  EXPECT_NEAR(wet + rest, cylinder->GetVolume(), 1e-5f);
  ExpectNear(low * wet, high * rest, 1e-4f);
  // Raising the water past the point where it reaches the upper side line at
  // the deep end hands over to the trapezoid without a jump.
  const float handOver = -sigma + 0.9f;
  float before = cylinder->GetSubmergedVolume(up, -(handOver + 1e-4f), &low);
  float after = cylinder->GetSubmergedVolume(up, -(handOver - 1e-4f), &high);
  float z1 = (-sigma - (handOver - 1e-4f)) / 0.9f, z2After = (sigma - (handOver - 1e-4f)) / 0.9f;
  EXPECT_FLOAT_EQ(after, 0.7853982f * 2.0f * (z1 + 1.0f + z2After + 1.0f)) << "the trapezoid";
  EXPECT_NEAR(before, after, 1e-3f);
  ExpectNear(low, high, 1e-3f);
}

TEST_F(CollisionCylinderTest, ApproximateFormsAgainstTheIntegralOnSeededPlanes) {
  auto* cylinder = Keep(new CollisionCylinder);
  double worstVolume = 0.0, worstCentre = 0.0, worstExact = 0.0;
  int approximate = 0;
  for (int i = 0; i < 5000; ++i) {
    float r = LogUniform(0.2f, 5.0f), length = LogUniform(0.2f, 10.0f);
    cylinder->SetRadius(r);
    cylinder->SetLength(length);
    cylinder->SetOrient(RandomOrient());
    cylinder->SetPos({Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5)});
    float3 n = UnitVector();
    // Now and then upright or lying exactly.
    float3 a = cylinder->GetShapeAxis();
    if (i % 10 == 0) n = a;
    if (i % 10 == 1) n = AnyPerpendicular(a);
    float bound = cylinder->GetBoundRadius();
    float offset = n.Dot(cylinder->GetWorldPos()) + bound * Uniform(-1.1f, 1.1f);
    float3 centre;
    float volume = cylinder->GetSubmergedVolume(n, offset, &centre);
    Integral exact = IntegrateSubmerged(cylinder->GetWorldPos(), a, r, 0.5f * length, n, offset, 60, 96);
    double full = cylinder->GetVolume();
    double volumeError = std::fabs(volume - exact.volume) / full;
    float s = n.Dot(cylinder->GetWorldPos()) - offset;
    float k = std::fabs(n.Dot(a));
    bool isExact = s * s >= 0.25f * length * length + r * r || k > 0.9999f;
    if (isExact) {
      worstExact = std::fmax(worstExact, volumeError);
      continue;
    }
    ++approximate;
    worstVolume = std::fmax(worstVolume, volumeError);
    if (volume > 0.01 * full && exact.volume > 0.01 * full) {
      double d = 0.0;
      const float c[3] = {centre.x, centre.y, centre.z};
      for (int j = 0; j < 3; ++j) d = std::fmax(d, std::fabs(c[j] - exact.centre[j]));
      worstCentre = std::fmax(worstCentre, d / bound);
    }
  }
  RecordProperty("worst_volume_deviation", std::to_string(worstVolume));
  RecordProperty("worst_centre_deviation", std::to_string(worstCentre));
  std::printf("approximate cases %d: worst volume deviation %.4f of the volume, centre %.4f of the bound radius\n",
              approximate, worstVolume, worstCentre);
  EXPECT_LT(worstExact, 1e-5);
  EXPECT_GT(approximate, 1000);
  // The approximations' own error (see the report); a regression shows as a jump.
  EXPECT_LT(worstVolume, 0.1);
  EXPECT_LT(worstCentre, 0.15);
}

}  // namespace
