// CollisionBox: the size setter and its announcement, the file upgrade,
// bounds, mass, support point, distance and feature, point depth, faces,
// line queries, the submerged volume's closed cases and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "CollisionFixture.h"
#include "collision/narrowphase/SupportFeature.h"
#include "collision/shapes/CollisionBox.h"
#include "common/NonFinite.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/math/Quaternion.h"
#include "scene/RayQuery.h"

namespace {


void ExpectBoxNear(const float3& a, const float3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A quarter turn about local Z: local X becomes world Y.
quaternion QuarterTurnZ() { return quaternion(0.0f, 0.0f, -std::sqrt(0.5f), std::sqrt(0.5f)); }

int g_sizeChanges = 0;
float3 g_lastOldSize, g_lastNewSize;
// Listeners get the value in word form, one component a word.
float3 FromWords(const void* value) {
  const auto* words = static_cast<const Word*>(value);
  float v[3];
  for (int i = 0; i < 3; ++i) std::memcpy(&v[i], &words[i], sizeof(float));
  return float3(v[0], v[1], v[2]);
}
void CountSizeChange(Entity*, const void* oldValue, const void* newValue) {
  ++g_sizeChanges;
  g_lastOldSize = FromWords(oldValue);
  g_lastNewSize = FromWords(newValue);
}

class CollisionBoxTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionBoxClass();
  }

  CollisionBox* MakeBox(float3 pos = {}, float3 size = {1, 1, 1}) {
    CollisionBox* box = Keep(new CollisionBox);
    box->SetSize(size);
    box->SetPos(pos);
    return box;
  }
};

TEST_F(CollisionBoxTest, AUnitBoxHasItsDefaultsVolumeRadiusAndMass) {
  ClassType* type = FindClass("CollisionBox");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetParent(), CollisionVolume::ClassRecord);
  auto* box = Keep(static_cast<CollisionBox*>(type->GetFactory()()));
  EXPECT_EQ(box->GetType(), COLLISION_BOX);
  EXPECT_EQ(box->GetSize(), float3(1, 1, 1));
  EXPECT_EQ(box->GetFace(), int32{BOX_FACES_ALL});
  EXPECT_EQ(box->GetRenderType(), uint32(RT_NONSOLID));
  EXPECT_TRUE(box->GetRenderFlags() & RENDER_ZBIAS);
  EXPECT_FLOAT_EQ(box->GetVolume(), 1.0f);
  EXPECT_FLOAT_EQ(box->GetBoundRadius(), std::sqrt(3.0f) / 2.0f);
  EXPECT_FLOAT_EQ(box->GetMass(), box->GetDensity());
  box->FindProperty("face")->SetFromText(box, "5");
  EXPECT_EQ(box->GetFace(), 5);
  box->FindProperty("size")->SetFromText(box, "2,3,4");
  EXPECT_EQ(box->GetSize(), float3(2, 3, 4));
}

TEST_F(CollisionBoxTest, MassAndInertiaOfASolidBox) {
  CollisionBox* box = MakeBox({}, {2, 3, 4});
  box->SetDensity(0.5f);
  float mass = 12.0f;
  EXPECT_FLOAT_EQ(box->GetMass(), mass);
  EXPECT_FLOAT_EQ(box->GetInertia()[0].x, mass / 12.0f * (9 + 16));
  EXPECT_FLOAT_EQ(box->GetInertia()[1].y, mass / 12.0f * (4 + 16));
  EXPECT_FLOAT_EQ(box->GetInertia()[2].z, mass / 12.0f * (4 + 9));
  EXPECT_EQ(box->GetInertia()[0].y, 0.0f);
}

TEST_F(CollisionBoxTest, ANewSizeTellsTheSpaceSoItsQueriesSeeTheNewBox) {
  CollisionBox* box = MakeBox({0, 0, 0}, {1, 1, 1});
  RecordingSpace* space = MakeSpace();
  space->AddVolume(box);
  space->calls.clear();
  box->SetSize({1, 1, 1});
  EXPECT_TRUE(space->calls.empty()) << "the same size changes nothing";
  box->SetSize({6, 1, 1});
  EXPECT_EQ(space->calls, std::vector<std::string>{"update"});
  CollisionVolume* found[4] = {};
  EXPECT_EQ(space->FindVolumesInAABB(float3(2.5f, -0.1f, -0.1f), float3(2.9f, 0.1f, 0.1f), found, 4), 1);
}

TEST_F(CollisionBoxTest, SetSizeAnnouncesChangesAndIgnoresBadSizes) {
  CollisionBox* box = MakeBox({1, 2, 3}, {2, 2, 2});
  box->AttachToBody(FakeBody(), &bodyVolumes);
  EXPECT_EQ(box->GetMaxAABB(), float3(2, 3, 4));
  g_sizeChanges = 0;
  CollisionBox::SizeProperty->AddChangeCallback(nullptr, &CountSizeChange, 0);
  box->SetSize({2, 2, 2});
  EXPECT_EQ(g_sizeChanges, 0) << "the same size does nothing";
  EXPECT_TRUE(physics.touched.empty());
  box->SetSize({4, 2, 2});
  EXPECT_EQ(g_sizeChanges, 1);
  EXPECT_EQ(g_lastOldSize, float3(2, 2, 2));
  EXPECT_EQ(g_lastNewSize, float3(4, 2, 2));
  EXPECT_EQ(physics.touched.size(), 1u);
  EXPECT_EQ(box->GetMaxAABB(), float3(3, 3, 4)) << "the world box follows";
  EXPECT_EQ(box->GetMinOBB(), float3(-2, -1, -1));
  for (float bad : {0.0f, -1.0f, kNaN, kInf, -kInf}) {
    box->SetSize({1, bad, 1});
    EXPECT_EQ(box->GetSize(), float3(4, 2, 2)) << bad;
  }
  EXPECT_EQ(g_sizeChanges, 1);
  EXPECT_TRUE(box->HasFiniteShape());
}

TEST_F(CollisionBoxTest, AFileOlderThanStepSevenHadHalfSizes) {
  CollisionBox* box = MakeBox({}, {1, 2, 3});
  box->UpdateVersion(6);
  EXPECT_EQ(box->GetSize(), float3(1, 2, 3));
  box->UpdateVersion(7);
  EXPECT_EQ(box->GetSize(), float3(2, 4, 6));
  box->UpdateVersion(8);
  EXPECT_EQ(box->GetSize(), float3(2, 4, 6));
}

TEST_F(CollisionBoxTest, TheWorldBoxOfATurnedBox) {
  CollisionBox* box = MakeBox({1, 0, 0}, {4, 2, 2});
  box->SetOrient(QuarterTurnZ());
  ExpectBoxNear(box->GetMinAABB(), float3(0, -2, -1));
  ExpectBoxNear(box->GetMaxAABB(), float3(2, 2, 1));
}

TEST_F(CollisionBoxTest, SupportPointDistanceAndProjectedArea) {
  CollisionBox* box = MakeBox({1, 2, 3}, {2, 4, 6});
  EXPECT_EQ(box->GetSupportPoint({1, -1, 0.5f}), float3(2, 0, 6));
  EXPECT_EQ(box->GetSupportPoint({0, 0, 0}), float3(0, 0, 0)) << "zero components take the negative side";
  float3 d = float3(1, -2, 3).GetNormalized();
  EXPECT_NEAR(box->GetSupportDistance(d), d.Dot(box->GetSupportPoint(d)), 1e-5f);
  // Half sizes: |l_x| h_y h_z + ...
  EXPECT_FLOAT_EQ(box->GetProjectedArea({1, 0, 0}), 6.0f);
  EXPECT_FLOAT_EQ(box->GetProjectedArea({0, 0, -1}), 2.0f);
  box->SetOrient(QuarterTurnZ());
  ExpectBoxNear(box->GetSupportPoint({0, 1, 0}), float3(3, 3, 0));
}

TEST_F(CollisionBoxTest, TheSupportFeatureIsTheFacingFaceWithAConsistentWinding) {
  CollisionBox* box = MakeBox({0, 0, 0}, {2, 4, 6});
  struct Case {
    float3 direction;
    float3 normal;
  } cases[] = {
      {{1, 0.5f, 0.2f}, {1, 0, 0}},  {{-1, 0.5f, 0.2f}, {-1, 0, 0}}, {{0.1f, 1, 0}, {0, 1, 0}},
      {{0, 0, -2}, {0, 0, -1}},       {{1, 1, 0}, {1, 0, 0}},          // a tie goes to the lower axis
      {{0, 1, 1}, {0, 1, 0}},         {{0, 0, 0}, {1, 0, 0}},          // a zero component: the positive face
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction.x << " " << c.direction.y << " " << c.direction.z);
    const SupportFeature* feature = box->GetSupportFeature(c.direction);
    ASSERT_EQ(feature->kind, FEATURE_POLYGON);
    auto* polygon = static_cast<const PolygonFeature*>(feature);
    EXPECT_EQ(polygon->normal, c.normal);
    ASSERT_EQ(polygon->count, 4);
    for (int v = 0; v < 4; ++v) {
      EXPECT_NEAR(polygon->vertices[v].Dot(c.normal), box->GetSupportDistance(c.normal), 1e-5f) << "on the face";
      // Every corner of the face appears once.
      for (int w = 0; w < v; ++w) EXPECT_NE(polygon->vertices[v], polygon->vertices[w]);
    }
    // Both faces wind the same way seen from outside, so the flag agrees.
    float3 a = polygon->vertices[1] - polygon->vertices[0], b = polygon->vertices[2] - polygon->vertices[0];
    EXPECT_GT(b.Dot(a.Cross(polygon->normal)), 0.0f);
    EXPECT_FALSE(polygon->reversed);
  }
}

TEST_F(CollisionBoxTest, PointDepthInsideOnTheSurfaceAndOutside) {
  CollisionBox* box = MakeBox({0, 0, 0}, {2, 4, 6});
  box->SetOrient(QuarterTurnZ());  // local X is world Y, local Y is world -X
  struct Case {
    const char* why;
    float3 point;
    float depth;
    float3 normal;
  } cases[] = {
      {"the centre takes the X face", {0, 0, 0}, 1.0f, {0, 1, 0}},
      {"inside, nearest local -X", {0, -0.5f, 0}, 0.5f, {0, -1, 0}},
      {"inside, nearest local +Z", {0, 0, 2.5f}, 0.5f, {0, 0, 1}},
      {"on a face", {0, 1, 0}, 0.0f, {0, 1, 0}},
      {"outside a face", {0, 3, 0}, -2.0f, {0, 1, 0}},
      {"outside an edge", {3, 2, 0}, -std::sqrt(2.0f), {std::sqrt(0.5f), std::sqrt(0.5f), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    float3 normal;
    EXPECT_NEAR(box->GetPointDepth(c.point, &normal), c.depth, 1e-5f);
    ExpectBoxNear(normal, c.normal);
    EXPECT_NEAR(box->GetPointDepth(c.point, nullptr), c.depth, 1e-5f);
  }
}

// Far from the origin world coordinates round to 1e-2; the queries relative
// to the box's position answer as the same box at the origin does.
TEST_F(CollisionBoxTest, OffsetQueriesFarFromTheOriginAnswerAsAtTheOrigin) {
  CollisionBox* home = MakeBox({0, 0, 0}, {2, 4, 6});
  CollisionBox* far = MakeBox({100000.0f, -50000.0f, 0}, {2, 4, 6});
  home->SetOrient(QuarterTurnZ());
  far->SetOrient(QuarterTurnZ());
  const float3 directions[] = {{0.3f, 0.5f, -0.81f}, {-1, 0, 0}, {0.01f, -0.999f, 0.02f}};
  for (const float3& d : directions) ExpectBoxNear(far->GetSupportOffset(d), home->GetSupportPoint(d));
  // Inside (all the proof asks): the least slack.
  const float3 points[] = {{0, 0, 0}, {0.2f, -0.5f, 2.9f}, {1.9f, 0.99f, -2.0f}};
  for (const float3& w : points) EXPECT_NEAR(far->GetOffsetDepth(w), home->GetPointDepth(w, nullptr), 1e-6f);
  EXPECT_LT(far->GetOffsetDepth({0, 3, 0}), 0.0f);
}

TEST_F(CollisionBoxTest, PointDepthTiesGoToTheLowerAxis) {
  CollisionBox* box = MakeBox({0, 0, 0}, {2, 4, 6});
  float3 normal;
  EXPECT_EQ(box->GetPointDepth({0, -1, 0}, &normal), 1.0f);
  EXPECT_EQ(normal, float3(1, 0, 0)) << "X and Y tie; q_x = 0 is not negative";
  EXPECT_EQ(box->GetPointDepth({0, -1, -2}, &normal), 1.0f);
  EXPECT_EQ(normal, float3(1, 0, 0)) << "all three tie";
  EXPECT_EQ(box->GetPointDepth({0.5f, -1.5f, -2.5f}, &normal), 0.5f);
  EXPECT_EQ(normal, float3(1, 0, 0));
}

TEST_F(CollisionBoxTest, SixFaceNormalsInWorldSpace) {
  CollisionBox* box = MakeBox();
  box->SetOrient(QuarterTurnZ());
  ASSERT_EQ(box->GetNumFaces(), 6);
  ExpectBoxNear(box->GetFaceNormal(0), float3(0, -1, 0));
  ExpectBoxNear(box->GetFaceNormal(4), float3(-1, 0, 0));
  ExpectBoxNear(box->GetFaceNormal(5), float3(0, 0, 1));
}

TEST_F(CollisionBoxTest, LineQueriesReportTheFaceAndTheInsideBit) {
  CollisionBox* box = MakeBox({0, 0, 0}, {2, 4, 6});
  struct Hit {
    const char* why;
    float3 start, direction;
    float distance;
    uint32 part;
    float3 normal;
  } hits[] = {
      {"along +X", {-5, 0, 0}, {1, 0, 0}, 4.0f, 0, {-1, 0, 0}},
      {"along -X", {5, 0, 0}, {-1, 0, 0}, 4.0f, 1, {1, 0, 0}},
      {"along -Z", {0.5f, 1, 10}, {0, 0, -1}, 7.0f, 5, {0, 0, 1}},
      {"slanted into +Y", {0, -4, 0}, float3(0.1f, 1, 0), 2.0f, 2, {0, -1, 0}},
      {"from inside", {0.5f, 0, 0}, {1, 0, 0}, 0.0f, 0 | BOX_HIT_INSIDE, {-1, 0, 0}},
  };
  for (const Hit& hit : hits) {
    SCOPED_TRACE(hit.why);
    RayQuery query;
    ASSERT_TRUE(box->LineIntersect(hit.start, hit.direction, query));
    EXPECT_NEAR(query.candidate.distance, hit.distance, 1e-5f);
    EXPECT_EQ(query.candidate.part, hit.part);
    ExpectBoxNear(query.candidate.normal, hit.normal);
    ExpectBoxNear(query.candidate.point, hit.start + hit.direction * hit.distance);
  }
  struct Miss {
    const char* why;
    float3 start, direction;
    uint32 flags, mask, test;
  } misses[] = {
      {"passes beside", {-5, 3, 0}, {1, 0, 0}, COLINFO_COLLISION, 0, 0},
      {"parallel outside a slab", {-5, 0, 4}, {1, 0, 0}, COLINFO_COLLISION, 0, 0},
      {"lies behind", {5, 0, 0}, {1, 0, 0}, COLINFO_COLLISION, 0, 0},
      {"misses a corner", {-3, -4, 0}, float3(1, 0.3f, 0), COLINFO_COLLISION, 0, 0},
      {"no collision query", {-5, 0, 0}, {1, 0, 0}, COLINFO_GEOMETRY, 0, 0},
      {"flags do not match", {-5, 0, 0}, {1, 0, 0}, COLINFO_COLLISION, COLL_TRIGGER, COLL_TRIGGER},
  };
  for (const Miss& miss : misses) {
    SCOPED_TRACE(miss.why);
    RayQuery query;
    query.Init(100.0f, miss.flags | COLINFO_GET_NORMAL, miss.test, miss.mask);
    query.candidate.distance = 42.0f;
    EXPECT_FALSE(box->LineIntersect(miss.start, miss.direction, query));
    EXPECT_EQ(query.candidate.distance, 42.0f) << "a miss leaves the query unchanged";
  }
}

TEST_F(CollisionBoxTest, SubmergedWholeNoneAndHalfAFace) {
  CollisionBox* box = MakeBox({0, 0, 5});
  float3 centre;
  const float3 up(0, 0, 1);
  EXPECT_EQ(box->GetSubmergedVolume(up, 0.0f, &centre), 0.0f);
  EXPECT_EQ(box->GetSubmergedVolume(up, 10.0f, &centre), 1.0f) << "deeper than the bound radius";
  EXPECT_EQ(centre, float3(0, 0, 5));
  EXPECT_NEAR(box->GetSubmergedVolume(up, 5.0f, &centre), 0.5f, 1e-6f);
  ExpectBoxNear(centre, float3(0, 0, 4.75f));
  ExpectBoxNear(box->GetSubmergedVolumeCM(), float3(0, 0, 4.75f));
  // A unit normal along a diagonal leaves only the corners at a cut of 0.3.
  box->SetPos({});
  float3 diagonal = float3(1, 1, 1).GetNormalized();
  float l = 0.3f;  // distance of each cut from the corner along its edges
  float offset = diagonal.Dot(float3(-0.5f + l, -0.5f, -0.5f));
  EXPECT_NEAR(box->GetSubmergedVolume(diagonal, offset, &centre), l * l * l / 6.0f, 1e-6f);
  ExpectBoxNear(centre, float3(-0.5f + l / 4, -0.5f + l / 4, -0.5f + l / 4));
  // The same corner dry: the rest, its centre beyond the box centre.
  float dry = box->GetSubmergedVolume(diagonal, diagonal.Dot(float3(0.5f - l, 0.5f, 0.5f)), &centre);
  EXPECT_NEAR(dry, 1.0f - l * l * l / 6.0f, 1e-6f);
  float3 tetraCentre(0.5f - l / 4, 0.5f - l / 4, 0.5f - l / 4);
  ExpectBoxNear(centre, tetraCentre * (-(l * l * l / 6.0f) / dry));
}

TEST_F(CollisionBoxTest, APlaneAlmostAlongAFaceGivesAFiniteVolumeInsideTheBox) {
  // A normal a hair off the box's Z axis, the plane at or just above the
  // bottom face: the corner forms divide by almost nothing.
  CollisionBox* box = MakeBox({}, {2, 2, 2});
  for (float tilt : {0.0f, 1e-9f, 1e-7f, 1e-6f, 1e-4f}) {
    for (float lift : {0.0f, 1e-7f, 1e-6f, 1e-3f, 1.25f}) {
      SCOPED_TRACE(testing::Message() << "tilt " << tilt << ", lift " << lift);
      float3 normal = float3(tilt, tilt * 0.5f, 1).GetNormalized();
      float3 centre;
      float volume = box->GetSubmergedVolume(normal, -1.0f + lift, &centre);
      // The tilt lifts the plane by up to 1.5 tilt over the face's corners.
      EXPECT_NEAR(volume, 4.0f * lift, 6.0f * tilt + 1e-5f);
      ASSERT_TRUE(std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z));
      if (volume > 0.0f) {
        EXPECT_LE(std::fabs(centre.x), 1.0f);
        EXPECT_LE(std::fabs(centre.y), 1.0f);
        EXPECT_NEAR(centre.z, -1.0f + lift / 2.0f, 1e-3f);
      }
    }
  }
}

TEST_F(CollisionBoxTest, APlaneThroughAnEdgeGivesTheWholeBoxNotNaN) {
  // The two dry corners lie exactly on the plane: the wedge formula would
  // divide 0 by 0.
  CollisionBox* box = MakeBox();
  float3 normal(0.0f, 0.70710677f, 0.70710677f);
  float3 centre(9, 9, 9);
  EXPECT_EQ(box->GetSubmergedVolume(normal, 0.70710677f, &centre), 1.0f);
  ExpectBoxNear(centre, float3(0, 0, 0));
  // Just below the edge the wedge form holds again.
  float volume = box->GetSubmergedVolume(normal, 0.7f, &centre);
  float cut = (0.70710677f - 0.7f) / 0.70710677f;  // the legs of the dry wedge
  EXPECT_NEAR(volume, 1.0f - 0.5f * cut * cut, 1e-5f);
}

TEST_F(CollisionBoxTest, TheWireframeIsTwelveOpaqueEdges) {
  CollisionBox* box = MakeBox({1, 2, 3}, {2, 4, 6});
  render.drawn.clear();
  box->DrawShape();
  ASSERT_EQ(render.drawn.size(), 13u);
  EXPECT_EQ(render.drawn[0].kind, "world");
  for (size_t i = 1; i < render.drawn.size(); ++i) {
    EXPECT_EQ(render.drawn[i].kind, "line");
    EXPECT_EQ(render.drawn[i].colour >> 24, 0xFFu);
    float length = (render.drawn[i].to - render.drawn[i].from).Length();
    EXPECT_TRUE(length == 2.0f || length == 4.0f || length == 6.0f) << length;
  }
}

}  // namespace
