// CollisionTerrain: heights worked by hand on both triangles of a cell and on
// the window's edges, the heightfield-point test, the grid walk of line
// queries against a test of every cell, the setters and the orientation check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "CollisionFixture.h"
#include "OracleCases.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionPoint.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/shapes/CollisionTerrain.h"
#include "common/NonFinite.h"
#include "core/math/Intersection.h"
#include "core/math/MathExpect.h"
#include "core/math/Quaternion.h"
#include "resources/HeightMap.h"
#include "scene/RayQuery.h"

namespace {


class CollisionTerrainTest : public CollisionFixture, protected SeededCases {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionTerrainClass();
    RegisterCollisionPointClass();
  }

  // A map of columns x rows points holding the given samples (row-major),
  // or all 0.
  static HeightMap* MakeMap(int columns, int rows, const std::vector<float>& samples = {}) {
    HeightMap* map = HeightMap::HeightMapBlank(columns, rows);
    map->FillHeights(0.0f);
    for (size_t k = 0; k < samples.size(); ++k) map->heights[k] = samples[k];
    return map;
  }
  CollisionTerrain* MakeTerrain(HeightMap* map, int2 gridsize, float3 size) {
    auto* terrain = Keep(new CollisionTerrain);
    terrain->SetGridSize(gridsize);
    terrain->AdoptHeightMap(map);
    terrain->SetSize(size);
    return terrain;
  }
};

// Samples s(x, z) of a 3 x 3 map, row z after row z.
const std::vector<float> kSamples = {0, 2, 1,  //
                                     4, 8, 5,  //
                                     3, 6, 7};

TEST_F(CollisionTerrainTest, HeightsOnBothTrianglesAndTheWindowEdges) {
  CollisionTerrain* terrain = MakeTerrain(MakeMap(3, 3, kSamples), {2, 2}, {2, 1, 2});
  struct Case {
    const char* why;
    float x, z;
    bool clamp;
    float height;
  } cases[] = {
      {"upper triangle (fv >= fu)", -0.75f, -0.25f, true, 4.0f},  // 0 + .75 (4 - 0) + .25 (8 - 4)
      {"lower triangle (fv < fu)", -0.25f, -0.75f, true, 3.0f},   // 0 + .75 (2 - 0) + .25 (8 - 2)
      {"a grid point", 0.0f, 0.0f, true, 8.0f},
      {"the far corner", 1.0f, 1.0f, true, 7.0f},
      {"the far x edge", 1.0f, 0.0f, true, 5.0f},
      {"beyond x, clamped to the edge", 3.0f, 0.0f, true, 5.0f},
      {"beyond x, unclamped", 3.0f, 0.0f, false, 0.0f},
      {"beyond the near x edge, clamped", -5.0f, 1.0f, true, 3.0f},
      {"on the near edge, unclamped", -1.0f, -1.0f, false, 0.0f},
      {"NaN", kNaN, 0.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FLOAT_EQ(terrain->GetHeight(c.x, c.z, c.clamp), c.height);
  }
  EXPECT_EQ(terrain->GetMinHeight(), 0.0f);
  EXPECT_EQ(terrain->GetMaxHeight(), 8.0f);
  terrain->SetSize({2, 0.5f, 2});
  EXPECT_FLOAT_EQ(terrain->GetHeight(0, 0, true), 4.0f) << "heights are scaled by size.y";
  ExpectNear(terrain->GetMaxOBB(), {1, 4, 1});
}

TEST_F(CollisionTerrainTest, TheWindowStartsAtTheOffset) {
  // A 4 x 3 map: the window of 2 x 2 cells from sample (1, 0).
  CollisionTerrain* terrain = MakeTerrain(MakeMap(4, 3, {9, 0, 2, 1,  //
                                                         9, 4, 8, 5,  //
                                                         9, 3, 6, 7}),
                                          {2, 2}, {2, 1, 2});
  terrain->SetOffset({1, 0});
  EXPECT_FLOAT_EQ(terrain->GetHeight(-0.75f, -0.25f, true), 4.0f);
  EXPECT_FLOAT_EQ(terrain->GetHeight(0.0f, 0.0f, true), 8.0f);
  EXPECT_EQ(terrain->GetMaxHeight(), 8.0f) << "the column of 9s lies outside the window";
}

TEST_F(CollisionTerrainTest, SpecificCellEdgeCase) {
  CollisionTerrain* terrain = MakeTerrain(MakeMap(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}), {2, 2}, {2, 1, 2});
  EXPECT_FLOAT_EQ(terrain->GetHeight(0, 0, true), 1.0f);
  EXPECT_FLOAT_EQ(terrain->GetHeight(0.5f, 0.5f, true), 0.5f);
}

TEST_F(CollisionTerrainTest, PointBelowTheSurfaceTouches) {
  CollisionTerrain* terrain = MakeTerrain(MakeMap(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}), {2, 2}, {2, 1, 2});
  terrain->SetPos({10, 5, 0});
  auto* point = Keep(new CollisionPoint);
  ContactGeom records[2];
  ContactBuffer out(records);
  point->SetPos({10, 5.8f, 0});
  ASSERT_EQ(CollideVolumes(terrain, point, 1, out), 1);
  EXPECT_NEAR(records[0].depth, 0.2f, 1e-5f);
  ExpectNear(records[0].position, {-10, -5.8f, 0});
  // World normal minus the terrain's Y axis, stored negated.
  ExpectNear(records[0].normal, {0, 1, 0});
  out.Clear();
  point->SetPos({10, 6.2f, 0});
  EXPECT_EQ(CollideVolumes(terrain, point, 1, out), 0);
  // Outside the window the clamped edge height counts.
  point->SetPos({20, 4.5f, 0});
  ASSERT_EQ(CollideVolumes(point, terrain, 1, out), 1);
  EXPECT_NEAR(records[0].depth, 0.5f, 1e-5f);
}

// A ball on the grid: one contact, the deepest touch with the cells'
// triangles, with the normal from the terrain towards the ball; a centre
// sunk below a face is pushed out along the face normal.
TEST_F(CollisionTerrainTest, SphereTouchesTheDeepestTriangle) {
  RegisterCollisionSphereClass();
  // 5 x 5 points over a 4 x 4 square (cells 1 wide): flat at 0 for x <= 0,
  // then rising by 1 for each unit of x (a 45-degree slope).
  std::vector<float> samples;
  for (int z = 0; z < 5; ++z)
    for (int x = 0; x < 5; ++x) samples.push_back(std::max(0.0f, float(x - 2)));
  CollisionTerrain* terrain = MakeTerrain(MakeMap(5, 5, samples), {4, 4}, {4, 1, 4});
  terrain->SetPos({10, 5, 0});
  auto* sphere = Keep(new CollisionSphere);
  sphere->SetRadius(0.5f);
  const float r2 = std::sqrt(0.5f);
  struct Case {
    const char* why;
    float3 centre;  // relative to the terrain
    int count;
    float depth;
    float3 point, normal;  // relative to the terrain; the normal from terrain to ball
  } cases[] = {
      {"resting on the flat", {-1.0f, 0.3f, 0.5f}, 1, 0.2f, {-1.0f, 0.0f, 0.5f}, {0, 1, 0}},
      {"above the flat", {-1.0f, 0.6f, 0.5f}, 0, 0.0f, {}, {}},
      {"sunk below the flat", {-1.0f, -0.1f, 0.5f}, 1, 0.6f, {-1.0f, 0.0f, 0.5f}, {0, 1, 0}},
      {"against the slope", {1.0f - 0.4f * r2, 1.0f + 0.4f * r2, 0.5f}, 1, 0.1f, {1.0f, 1.0f, 0.5f}, {-r2, r2, 0}},
      {"in the fold, where the slope is deeper than the flat", {0.1f, 0.4f, 0.5f}, 1, 0.5f - 0.3f * r2,
       {0.25f, 0.25f, 0.5f}, {-r2, r2, 0}},
      {"beside the window", {3.0f, 0.0f, 0.0f}, 0, 0.0f, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    sphere->SetPos(float3(10, 5, 0) + c.centre);
    ContactGeom records[4];
    ContactBuffer out(records);
    ASSERT_EQ(CollideVolumes(terrain, sphere, 4, out), c.count);
    if (c.count == 0) continue;
    EXPECT_NEAR(records[0].depth, c.depth, 1e-5f);
    ExpectNear(records[0].position, -(float3(10, 5, 0) + c.point));
    ExpectNear(records[0].normal, c.normal);
    // The swapped pair answers the same touch from the ball's side.
    out.Clear();
    ASSERT_EQ(CollideVolumes(sphere, terrain, 4, out), 1);
    ExpectNear(records[0].normal, -c.normal);
  }
}

quaternion TurnAboutY(float angle) {
  quaternion q;
  q.FromAxisAngle(angle, {0, 1, 0});
  return q;
}

quaternion TurnAboutZ(float angle) {
  quaternion q;
  q.FromAxisAngle(angle, {0, 0, 1});
  return q;
}

// A box on the terrain touches at the corners that sank below the surface.
TEST_F(CollisionTerrainTest, BoxCornersBelowTheSurfaceTouch) {
  RegisterCollisionBoxClass();
  CollisionTerrain* terrain = MakeTerrain(MakeMap(3, 3), {2, 2}, {4, 1, 4});
  auto* box = Keep(new CollisionBox);
  box->SetSize({1, 1, 1});
  struct Case {
    const char* why;
    float3 pos;
    quaternion orient;
    int count;
    float deepest;
  } cases[] = {
      {"resting 0.1 deep", {0, 0.4f, 0}, quaternion(), 4, 0.1f},
      {"above", {0, 0.6f, 0}, quaternion(), 0, 0.0f},
      {"on an edge, turned 45 degrees about z", {0, 0.6f, 0}, TurnAboutZ(0.7853982f), 2, std::sqrt(0.5f) - 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    box->SetPos(c.pos);
    box->SetOrient(c.orient);
    ContactGeom records[8];
    ContactBuffer out(records);
    ASSERT_EQ(CollideVolumes(terrain, box, 8, out), c.count);
    float deepest = 0.0f;
    for (int k = 0; k < c.count; ++k) {
      deepest = std::max(deepest, records[k].depth);
      ExpectNear(records[k].normal, {0, 1, 0});
    }
    EXPECT_NEAR(deepest, c.deepest, 1e-5f);
  }
}

// A spike of the terrain through the middle of a box's bottom face, between
// corners that all stand above the ground: one contact at the spike's tip,
// pushing the box up by what the tip reaches into it.
TEST_F(CollisionTerrainTest, APeakThroughABoxFaceTouches) {
  RegisterCollisionBoxClass();
  std::vector<float> samples(25, 0.0f);
  samples[12] = 1.0f;  // the middle of a 5 x 5 map
  CollisionTerrain* terrain = MakeTerrain(MakeMap(5, 5, samples), {4, 4}, {4, 1, 4});
  auto* box = Keep(new CollisionBox);
  box->SetSize({1, 1, 1});
  box->SetPos({0, 1.2f, 0});
  ContactGeom records[8];
  ContactBuffer out(records);
  ASSERT_EQ(CollideVolumes(terrain, box, 8, out), 1);
  EXPECT_NEAR(records[0].depth, 0.3f, 1e-5f);
  ExpectNear(records[0].position, -float3(0, 1, 0));
  ExpectNear(records[0].normal, {0, 1, 0});
  // Turned a quarter about y, the same; lifted clear of the tip, nothing.
  box->SetOrient(TurnAboutY(1.5707964f));
  out.Clear();
  EXPECT_EQ(CollideVolumes(terrain, box, 8, out), 1);
  box->SetPos({0, 1.6f, 0});
  out.Clear();
  EXPECT_EQ(CollideVolumes(terrain, box, 8, out), 0);
}

// A ridge along a triangle edge across a box smaller than a cell: no grid
// point lies in the box and every corner stands above the slopes beside the
// ridge, yet the ridge runs through the box's bottom. One contact on the
// ridge, pushing the box up by what the ridge reaches into it; turned about
// the ridge's line or lifted clear, the same and nothing.
TEST_F(CollisionTerrainTest, ARidgeAcrossABoxSmallerThanACellTouches) {
  RegisterCollisionBoxClass();
  // 2 x 2 cells of 2 x 2 units; the middle row of points is 4 high, so the
  // slopes fall 2 a unit on both sides of the ridge line z = 0.
  CollisionTerrain* terrain = MakeTerrain(MakeMap(3, 3, {0, 0, 0, 1, 1, 1, 0, 0, 0}), {2, 2}, {4, 4, 4});
  auto* box = Keep(new CollisionBox);
  box->SetSize({0.5f, 0.5f, 0.5f});
  box->SetPos({1.0f, 4.1f, 0.0f});  // bottom at 3.85; the slopes under its corners at 3.5
  ContactGeom records[8];
  ContactBuffer out(records);
  ASSERT_EQ(CollideVolumes(terrain, box, 8, out), 1);
  EXPECT_NEAR(records[0].depth, 0.15f, 1e-4f);
  EXPECT_NEAR(records[0].position.y, -4.0f, 1e-4f);
  EXPECT_NEAR(records[0].position.z, 0.0f, 1e-4f);
  EXPECT_GT(-records[0].position.x, 0.75f);
  EXPECT_LT(-records[0].position.x, 1.25f);
  ExpectNear(records[0].normal, {0, 1, 0});
  box->SetOrient(TurnAboutY(0.3f));
  out.Clear();
  EXPECT_EQ(CollideVolumes(terrain, box, 8, out), 1);
  box->SetOrient(quaternion());
  box->SetPos({1.0f, 4.3f, 0.0f});
  out.Clear();
  EXPECT_EQ(CollideVolumes(terrain, box, 8, out), 0);
}

// The terrain height of the Part evaluated here on its own: samples straight
// from the map, the cell found from the local point.
float ReferenceHeight(const HeightMap& map, int2 offset, int2 grid, float3 size, float x, float z) {
  double u = std::clamp((double(x) / size.x + 0.5) * grid.x, 0.0, double(grid.x));
  double v = std::clamp((double(z) / size.z + 0.5) * grid.y, 0.0, double(grid.y));
  int i = std::min(int(u), grid.x - 1), j = std::min(int(v), grid.y - 1);
  double fu = u - i, fv = v - j;
  auto s = [&](int a, int b) { return double(map.heights[(offset.y + b) * map.width + offset.x + a]); };
  double h = fv >= fu ? s(i, j) + fv * (s(i, j + 1) - s(i, j)) + fu * (s(i + 1, j + 1) - s(i, j + 1))
                      : s(i, j) + fu * (s(i + 1, j) - s(i, j)) + fv * (s(i + 1, j + 1) - s(i + 1, j));
  return float(h * size.y);
}

TEST_F(CollisionTerrainTest, PointDepthsFollowTheHeightFormula) {
  HeightMap* map = MakeMap(70, 68);
  for (int k = 0; k < 70 * 68; ++k) map->heights[k] = Uniform(-1.0f, 1.0f);
  CollisionTerrain* terrain = MakeTerrain(map, {64, 64}, {128, 3, 96});
  terrain->SetOffset({3, 2});
  terrain->SetPos({1, 2, 3});
  terrain->SetOrient(quaternion(0, std::sin(0.4f), 0, std::cos(0.4f)));
  auto* point = Keep(new CollisionPoint);
  ContactGeom record;
  int contacts = 0;
  for (int k = 0; k < 2000; ++k) {
    float3 local(Uniform(-70, 70), Uniform(-3.5f, 3.5f), Uniform(-55, 55));
    point->SetPos(terrain->LocalToWorld(local));
    float3 back = terrain->WorldToLocal(point->GetWorldPos());
    float depth = ReferenceHeight(*map, {3, 2}, {64, 64}, {128, 3, 96}, back.x, back.z) - back.y;
    ContactBuffer out(&record, 1);
    int count = CollideVolumes(terrain, point, 1, out);
    if (std::fabs(depth) < 1e-4f) continue;
    ASSERT_EQ(count, depth > 0.0f ? 1 : 0) << k;
    if (count) {
      EXPECT_NEAR(record.depth, depth, 1e-4f) << k;
    }
    contacts += count;
  }
  EXPECT_GT(contacts, 500);
}

TEST_F(CollisionTerrainTest, RayWalkEqualsTestingEveryCell) {
  HeightMap* map = MakeMap(65, 65);
  for (int k = 0; k < 65 * 65; ++k) map->heights[k] = Uniform(0.0f, 1.0f);
  CollisionTerrain* terrain = MakeTerrain(map, {64, 64}, {64, 8, 64});
  HeightGridView grid = terrain->GetGrid();
  int hits = 0;
  for (int k = 0; k < 2000; ++k) {
    float3 origin(Uniform(-40, 40), Uniform(-2, 12), Uniform(-40, 40));
    float3 direction;
    if (k % 4 == 0) {
      direction = UnitVector();
    } else if (k % 4 == 1) {
      direction = float3(0, -1, 0);  // vertical
    } else if (k % 4 == 2) {
      // Grazing: nearly level, at the heights.
      float3 flat = UnitVector();
      direction = float3(flat.x, Uniform(-0.02f, 0.02f), flat.z).GetNormalized();
      origin.y = Uniform(0, 8);
    } else {
      direction = float3(0, -1, Uniform(-0.01f, 0.01f)).GetNormalized();  // nearly vertical
    }
    float every = kNoHit;
    for (int j = 0; j < 64; ++j)
      for (int i = 0; i < 64; ++i) every = std::min(every, grid.CellDistance(i, j, origin, direction));
    float walked = grid.IntersectRay(origin, direction);
    ASSERT_EQ(walked, every) << "ray " << k;
    hits += walked != kNoHit;
  }
  EXPECT_GT(hits, 400);
}

TEST_F(CollisionTerrainTest, LineQueries) {
  CollisionTerrain* terrain = MakeTerrain(MakeMap(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}), {2, 2}, {2, 1, 2});
  terrain->SetPos({0, 1, 0});
  RayQuery query;
  query.Init(1e24f, COLINFO_COLLISION, 0, 0);
  ASSERT_TRUE(terrain->LineIntersect({0, 5, 0}, {0, -1, 0}, query));
  EXPECT_NEAR(query.candidate.distance, 3.0f, 1e-5f);
  EXPECT_FALSE(terrain->LineIntersect({0, 5, 0}, {0, 1, 0}, query)) << "pointing away";
  EXPECT_FALSE(terrain->LineIntersect({5, 5, 0}, {0, -1, 0}, query)) << "beside the grid";
  EXPECT_FALSE(terrain->LineIntersect({0, 5, kNaN}, {0, -1, 0}, query)) << "NaN start";
  query.Init(1e24f, COLINFO_COLLISION, COLL_TRIGGER, COLL_TRIGGER);
  EXPECT_FALSE(terrain->LineIntersect({0, 5, 0}, {0, -1, 0}, query)) << "the flags do not match";
  auto* blank = Keep(new CollisionTerrain);
  query.Init(1e24f, COLINFO_COLLISION, 0, 0);
  EXPECT_FALSE(blank->LineIntersect({0, 5, 0}, {0, -1, 0}, query)) << "no map, no hit";
}

TEST_F(CollisionTerrainTest, GridSizeSetter) {
  auto* terrain = Keep(new CollisionTerrain);
  terrain->AdoptHeightMap(MakeMap(6, 5));
  EXPECT_EQ(terrain->GetGridSize(), int2(5, 4)) << "gridsize (0, 0) takes the whole map";
  HeightMap* map = terrain->GetHeightMap();
  terrain->SetGridSize({2, 2});
  terrain->SetOffset({9, 9});
  EXPECT_EQ(terrain->GetOffset(), int2(3, 2)) << "the offset keeps the window in the map";
  terrain->SetGridSize({4, 3});
  EXPECT_EQ(terrain->GetHeightMap(), map) << "fits: the map stays";
  EXPECT_EQ(terrain->GetOffset(), int2(1, 1));
  terrain->SetGridSize({7, 3});
  ASSERT_NE(terrain->GetHeightMap(), nullptr);
  EXPECT_EQ(terrain->GetHeightMap()->width, 8) << "too large: a blank map of its own";
  EXPECT_EQ(terrain->GetHeightMap()->height, 4);
  EXPECT_EQ(terrain->GetMaxHeight(), 0.0f);
  terrain->SetGridSize({-3, 2});
  EXPECT_EQ(terrain->GetGridSize(), int2(0, 2)) << "negative counts become 0";
  EXPECT_EQ(terrain->GetHeightMap()->width, 8) << "fits the blank map";
  terrain->SetGridSize({HeightMap::kMaxLoadedSide, 10});
  EXPECT_EQ(terrain->GetGridSize(), int2(0, 2)) << "a blank map above the largest side is refused";
  EXPECT_EQ(terrain->GetHeightMap()->width, 8);
  auto* empty = Keep(new CollisionTerrain);
  empty->SetGridSize({0, 3});
  EXPECT_EQ(empty->GetHeightMap(), nullptr) << "no cells: no blank map";
  terrain->SetOffset({-4, -1});
  EXPECT_EQ(terrain->GetOffset(), int2(0, 0));
}

TEST_F(CollisionTerrainTest, AutoPlacement) {
  HeightMap* map = MakeMap(21, 21);
  map->minCorner = float2(-74, 41);
  map->maxCorner = float2(-54, 61);  // cells of 1 x 1
  CollisionTerrain* terrain = MakeTerrain(map, {10, 10}, {100, 2, 100});
  terrain->SetTerrainFlags(TERRAIN_AUTOPOS);
  ExpectNear(terrain->GetWorldPos(), {5, 0, 6.5f});
  ExpectNear(terrain->GetSize(), {10, 2, 13});
  terrain->SetOffset({2, 1});
  ExpectNear(terrain->GetWorldPos(), {7, 0, 1.3f + 6.5f});
}

TEST_F(CollisionTerrainTest, ASmallerReloadedMapShrinksTheWindow) {
  CollisionTerrain* terrain = MakeTerrain(MakeMap(9, 9), {8, 8}, {8, 1, 8});
  HeightMap* map = terrain->GetHeightMap();
  // As a reload that brought a smaller grid would leave it.
  map->width = 4;
  map->height = 3;
  map->SendResourceChanged();
  // The handler as the event delivers it: the changed resource's id in the block.
  ASSERT_NE(terrain->FindMethod("resourcechanged"), nullptr);
  Word block[2] = {0, Word(map->GetId())};
  terrain->OnResourceChanged(block);
  EXPECT_EQ(terrain->GetGridSize(), int2(3, 2));
  EXPECT_EQ(terrain->GetOffset(), int2(0, 0));
  EXPECT_EQ(terrain->GetHeight(4, 4, true), 0.0f);
}

TEST_F(CollisionTerrainTest, SamplesOutsideTheMapReadZero) {
  HeightGridView grid;
  float samples[4] = {1, 2, 3, 4};
  grid.samples = samples;
  grid.columns = 2;
  grid.rows = 2;
  EXPECT_EQ(grid.Sample(1, 1), 4.0f);
  EXPECT_EQ(grid.Sample(2, 0), 0.0f);
  EXPECT_EQ(grid.Sample(0, 2), 0.0f);
  EXPECT_EQ(grid.Sample(-1, 0), 0.0f);
}

TEST_F(CollisionTerrainTest, OnlyTurnsAboutYAreAllowed) {
  auto* terrain = Keep(new CollisionTerrain);
  testing::internal::CaptureStdout();
  terrain->SetOrient(quaternion(0, std::sin(0.3f), 0, std::cos(0.3f)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  terrain->SetOrient(quaternion(std::sin(0.3f), 0, 0, std::cos(0.3f)));
  std::string report = testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find("world_orient.x==0.0f && world_orient.z==0.0f"), std::string::npos) << report;
  EXPECT_NE(report.find("Invalid terrain orientation. Only rotation around y-axis is allowed."), std::string::npos);
  EXPECT_NEAR(terrain->GetWorldOrient().x, std::sin(0.3f), 1e-6f) << "the terrain still turns";
}

TEST_F(CollisionTerrainTest, DrawsTheGridInItsFrame) {
  CollisionTerrain* terrain = MakeTerrain(MakeMap(3, 2, {0, 1, 2, 3, 4, 5}), {2, 1}, {2, 1, 1});
  render.drawn.clear();
  terrain->DrawShape();
  // One row of cells: per cell its left edge, its diagonal and its near
  // edge, then the far edge of the row; then the far row's two edges.
  ASSERT_EQ(render.drawn.size(), 1u + 2 * 3 + 1 + 2);
  EXPECT_EQ(render.drawn[0].kind, "world");
  ExpectNear(render.drawn[1].from, {-1, 0, -0.5f});
  ExpectNear(render.drawn[1].to, {-1, 3, 0.5f});
  ExpectNear(render.drawn[2].to, {0, 4, 0.5f});
  EXPECT_EQ(render.drawn[1].colour >> 24, 0xFFu);
}

}  // namespace
