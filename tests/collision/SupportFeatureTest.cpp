// The collider class table: registration, the swap rule of CollideFeatures on
// test features, empty cells, and the feature rings.
#include <gtest/gtest.h>

#include "CollisionFixture.h"
#include "collision/narrowphase/SupportFeature.h"
#include "collision/narrowphase/FeatureColliders.h"
#include "collision/narrowphase/PolygonColliders.h"
#include "common/LogRecorder.h"

namespace {

struct FeatureColliderCall {
  const SupportFeature* a = nullptr;
  const SupportFeature* b = nullptr;
  float3 axis;
  int calls = 0;
};
FeatureColliderCall g_featureCall;
int g_toWrite = 2;

// Writes g_toWrite contacts at a's point (or disc centre), normal = the axis.
int DiscPoint(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out) {
  g_featureCall = {&a, &b, axis, g_featureCall.calls + 1};
  EXPECT_EQ(a.kind, FEATURE_DISC);
  EXPECT_EQ(b.kind, FEATURE_POINT);
  const auto& disc = static_cast<const DiscFeature&>(a);
  int written = 0;
  for (int i = 0; i < g_toWrite; ++i) written += WriteContact(out, disc.centre, axis, 0.5f);
  return written;
}

int Other(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer&) {
  g_featureCall = {&a, &b, axis, g_featureCall.calls + 1};
  return 0;
}

class SupportFeatureTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    g_featureCall = {};
    g_toWrite = 2;
    disc.centre = float3(1.0f, 2.0f, 3.0f);
    point.point = float3(0.0f, 5.0f, 0.0f);
  }
  DiscFeature disc;
  PointFeature point;
  SegmentFeature segment;
  PolygonFeature polygon;
};

TEST_F(SupportFeatureTest, RecordsCarryTheirKind) {
  EXPECT_EQ(point.kind, FEATURE_POINT);
  EXPECT_EQ(segment.kind, FEATURE_SEGMENT);
  EXPECT_EQ(polygon.kind, FEATURE_POLYGON);
  EXPECT_EQ(disc.kind, FEATURE_DISC);
}

TEST_F(SupportFeatureTest, AfterRegistrationTheTableHoldsTheEightColliders) {
  struct Cell {
    int a, b;
    FeatureCollider collider;
  };
  // Each registered cell; its mirror holds the same collider swapped.
  const Cell registered[] = {
      {FEATURE_DISC, FEATURE_POINT, CollideDiscPoint},
      {FEATURE_DISC, FEATURE_SEGMENT, CollideDiscSegment},
      {FEATURE_SEGMENT, FEATURE_POINT, CollideSegmentPoint},
      {FEATURE_SEGMENT, FEATURE_SEGMENT, CollideSegmentSegment},
      {FEATURE_POLYGON, FEATURE_POINT, PolygonPointCollider},
      {FEATURE_POLYGON, FEATURE_SEGMENT, PolygonSegmentCollider},
      {FEATURE_POLYGON, FEATURE_DISC, CollidePolygonDisc},
      {FEATURE_POLYGON, FEATURE_POLYGON, PolygonPolygonCollider},
  };
  for (int a = 0; a < FEATURE_KIND_COUNT; ++a)
    for (int b = 0; b < FEATURE_KIND_COUNT; ++b) {
      struct Probe : SupportFeature {
        explicit Probe(int kind) : SupportFeature(kind) {}
      } fa(a), fb(b);
      FeatureCollider expected = nullptr;
      bool swapped = false;
      for (const Cell& cell : registered) {
        if (cell.a == a && cell.b == b) expected = cell.collider, swapped = false;
        if (cell.a == b && cell.b == a && a != b) expected = cell.collider, swapped = true;
      }
      FeatureColliderCell cell = LookupFeatureCollider(fa, fb);
      EXPECT_EQ(cell.collider, expected) << a << "," << b;
      if (expected) {
        EXPECT_EQ(cell.swapped, swapped) << a << "," << b;
      }
    }
}

TEST_F(SupportFeatureTest, RegistrationFillsBothCellsAndOverwrites) {
  RegisterFeatureCollider(FEATURE_DISC, FEATURE_POINT, &Other);
  RegisterFeatureCollider(FEATURE_DISC, FEATURE_POINT, &DiscPoint);
  EXPECT_EQ(LookupFeatureCollider(disc, point).collider, &DiscPoint);
  EXPECT_FALSE(LookupFeatureCollider(disc, point).swapped);
  EXPECT_EQ(LookupFeatureCollider(point, disc).collider, &DiscPoint);
  EXPECT_TRUE(LookupFeatureCollider(point, disc).swapped);
  RegisterFeatureCollider(FEATURE_SEGMENT, FEATURE_SEGMENT, &Other);
  EXPECT_FALSE(LookupFeatureCollider(segment, segment).swapped);

  LogRecorder log;
  RegisterFeatureCollider(5, 0, &Other);
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(SupportFeatureTest, ASwappedCellExchangesTheFeaturesNegatesTheAxisAndTheNormals) {
  RegisterFeatureCollider(FEATURE_DISC, FEATURE_POINT, &DiscPoint);
  float3 axis(0.0f, 1.0f, 0.0f);
  ContactGeom forward[4], backward[4];
  ContactBuffer outForward(forward), outBackward(backward);
  ASSERT_EQ(CollideFeatures(disc, point, axis, outForward), 2);
  EXPECT_EQ(g_featureCall.a, &disc);
  EXPECT_EQ(g_featureCall.axis, axis);
  ASSERT_EQ(CollideFeatures(point, disc, -axis, outBackward), 2);
  EXPECT_EQ(g_featureCall.a, &disc);
  EXPECT_EQ(g_featureCall.b, &point);
  EXPECT_EQ(g_featureCall.axis, axis);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(backward[i].position, forward[i].position);
    EXPECT_EQ(backward[i].normal, -forward[i].normal);
    EXPECT_EQ(backward[i].normal, -axis);  // from the point towards the disc
  }
}

TEST_F(SupportFeatureTest, ASwappedColliderWritingNothingNegatesNothing) {
  RegisterFeatureCollider(FEATURE_DISC, FEATURE_POINT, &DiscPoint);
  g_toWrite = 0;
  ContactGeom records[4];
  ContactBuffer out(records);
  WriteContact(out, float3(), float3(0.0f, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(CollideFeatures(point, disc, float3(1.0f, 0.0f, 0.0f), out), 0);
  EXPECT_EQ(g_featureCall.calls, 1);
  EXPECT_EQ(out.Count(), 1);
  EXPECT_EQ(out[0].normal, float3(0.0f, 0.0f, 1.0f));
}

TEST_F(SupportFeatureTest, EmptyCellsAndUnknownKindsLeaveTheBufferUntouched) {
  RegisterFeatureCollider(FEATURE_DISC, FEATURE_POINT, &DiscPoint);
  struct Reserved : SupportFeature {
    Reserved() : SupportFeature(FEATURE_RESERVED) {}
  } reserved;
  struct Damaged : SupportFeature {
    Damaged() : SupportFeature(-3) {}
  } damaged;
  PointFeature other;
  DiscFeature otherDisc;
  ContactGeom records[4];
  ContactBuffer out(records);
  EXPECT_EQ(CollideFeatures(point, other, float3(1, 0, 0), out), 0);
  EXPECT_EQ(CollideFeatures(disc, otherDisc, float3(1, 0, 0), out), 0);
  EXPECT_EQ(CollideFeatures(reserved, point, float3(1, 0, 0), out), 0);
  EXPECT_EQ(CollideFeatures(damaged, point, float3(1, 0, 0), out), 0);
  EXPECT_EQ(g_featureCall.calls, 0);
  EXPECT_EQ(out.Count(), 0);
}

TEST_F(SupportFeatureTest, TheClassRegistrationRefillsTheTable) {
  RegisterFeatureCollider(FEATURE_DISC, FEATURE_POINT, &DiscPoint);
  DeleteAllClasses();
  RegisterCollisionVolumeClass();
  EXPECT_EQ(LookupFeatureCollider(disc, point).collider, &CollideDiscPoint);
}

TEST_F(SupportFeatureTest, ARingHandsOutItsTwoRecordsInTurnAndTheResetStartsItAgain) {
  static FeatureRing<PointFeature> ring;
  RegisterFeatureRing(&ring);
  PointFeature* first = &ring.Next();
  PointFeature* second = &ring.Next();
  EXPECT_NE(first, second);
  first->point = float3(1, 1, 1);
  EXPECT_EQ(&ring.Next(), first);  // the third call overwrites the first result
  EXPECT_EQ(first->kind, FEATURE_POINT);
  ring.Next();
  ResetGlobalState();
  EXPECT_EQ(&ring.Next(), first);
  EXPECT_EQ(first->point, float3());
}

}  // namespace
