// Picking and line queries through the rendering seam's fake: which drawable
// wins, what is skipped, what is collected, and walks that must not fail on a
// missing camera or a deep chain.
#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <string>
#include <vector>

#include "PivotFixture.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"

namespace {

constexpr uint32 kPlain = RENDER_CLICKABLE;

// One drawable of a pick case: its parent ("" for the scene root), the hit
// its ray test reports (distance 0: not hit), its render flags and type.
struct Drawable {
  const char* name;
  const char* parent;
  float distance;
  uint32 flags = kPlain;
  int type = 0;
  bool visible = true;
  bool enabled = true;
  uint32 part = 1;
};

struct PickCase {
  const char* what;
  std::vector<Drawable> drawables;  // in tree order
  const char* best;                 // "" for no hit
};

class RayQueryTest : public PivotTest {
 protected:
  void SetUp() override {
    PivotTest::SetUp();
    SceneRoot = world;
    MakeCamera({0, 0, 0});
    render.screenPoint = float3{0, 0, 1};  // every pick looks along +z
  }
  void TearDown() override {
    SceneRoot = nullptr;
    PivotTest::TearDown();
  }

  // A drawable pivot below parent (the root when null).
  Pivot* MakeDrawable(const char* name, Node* parent) {
    Pivot* node = Make(name, parent);
    node->SetFlag(NODE_IS_RENDEROBJECT, true);
    return node;
  }
  std::map<std::string, Pivot*> Build(const std::vector<Drawable>& drawables) {
    std::map<std::string, Pivot*> nodes;
    for (const Drawable& d : drawables) {
      Pivot* node = MakeDrawable(d.name, *d.parent ? nodes.at(d.parent) : nullptr);
      nodes[d.name] = node;
      if (d.distance != 0.0f) render.hits[node] = {d.distance, d.part};
      render.renderFlags[node] = d.flags;
      render.renderTypes[node] = d.type;
      if (!d.visible) render.hidden.insert(node);
      if (!d.enabled) node->SetEnabled(false);
    }
    return nodes;
  }
  static std::string Name(const Node* node) { return node ? node->GetName() : ""; }
};

TEST_F(RayQueryTest, PicksTheRightDrawable) {
  const PickCase cases[] = {
      {"a disabled subtree is never hit",
       {{"off", "", 1, kPlain, 0, true, false}, {"offchild", "off", 0.5f}, {"far", "", 9}},
       "far"},
      {"nothing but a disabled subtree", {{"off", "", 1, kPlain, 0, true, false}, {"offchild", "off", 0.5f}}, ""},
      {"equal distances: the later in pre-order", {{"a", "", 2}, {"a1", "a", 2}, {"b", "", 2}}, "b"},
      {"equal distances: a child after its parent", {{"a", "", 2}, {"a1", "a", 2}}, "a1"},
      {"zbias beats plain at the same distance, tested after it",
       {{"plain", "", 2}, {"biased", "", 2, kPlain | RENDER_ZBIAS}},
       "biased"},
      {"zbias beats plain at the same distance, tested before it",
       {{"biased", "", 2, kPlain | RENDER_ZBIAS}, {"plain", "", 2}},
       "biased"},
      {"a backdrop loses to a far hit", {{"sky", "", 1, kPlain, RENDERTYPE_BACKDROP}, {"far", "", 400}}, "far"},
      {"a backdrop loses to a far hit tested first",
       {{"far", "", 400}, {"sky", "", 1, kPlain, RENDERTYPE_BACKDROP}},
       "far"},
      {"a backdrop alone is hit", {{"sky", "", 1, kPlain, RENDERTYPE_BACKDROP}, {"miss", "", 0}}, "sky"},
      {"an invisible drawable is skipped, its child tested",
       {{"hidden", "", 1, kPlain, 0, false}, {"child", "hidden", 3}},
       "child"},
      {"a drawable that is not clickable is skipped, its child tested",
       {{"inert", "", 1, 0}, {"child", "inert", 3}},
       "child"},
      {"a hit at distance 0 counts as none", {{"zero", "", 0}, {"far", "", 7}}, "far"},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, Pivot*> nodes = Build(c.drawables);
    RayQuery query;
    EXPECT_EQ(PickNode(query, 10, 20), *c.best != 0);
    EXPECT_EQ(Name(query.best.tested), c.best);
    EXPECT_EQ(query.best.picked, query.best.tested);
    EXPECT_EQ(query.flags, PICK_QUERY_FLAGS);
    EXPECT_EQ(query.screenPoint.x, 10.0f);
    EXPECT_EQ(query.screenPoint.y, 20.0f);
    for (const Drawable& d : c.drawables)
      if (!*d.parent) nodes.at(d.name)->Destroy();
    render.hits.clear();
  }
}

TEST_F(RayQueryTest, ABackdropLandsBeyondTheCameraFarDistance) {
  Build({{"sky", "", 30, kPlain, RENDERTYPE_BACKDROP}});
  RayQuery query;
  ASSERT_TRUE(PickNode(query, 0, 0));
  EXPECT_FLOAT_EQ(query.best.distance, render.farDistance + 30 * 0.01f);
}

TEST_F(RayQueryTest, ZBiasTakesItsBiasOffOnlyBeyondIt) {
  Build({{"near", "", 0.00005f, kPlain | RENDER_ZBIAS}});
  RayQuery query;
  ASSERT_TRUE(PickNode(query, 0, 0));
  EXPECT_FLOAT_EQ(query.best.distance, 0.00005f);
}

TEST_F(RayQueryTest, ResultPointComesFromTheNearestHitWithAPart) {
  Build({{"far", "", 9, kPlain, 0, true, true, 4},
         {"nopart", "", 2, kPlain, 0, true, true, RayQuery::NoPart},
         {"mid", "", 5, kPlain, 0, true, true, 7}});
  RayQuery query;
  query.resultPoint = {-1, -1, -1};
  ASSERT_TRUE(PickNode(query, 0, 0));
  EXPECT_EQ(Name(query.best.tested), "nopart");
  ASSERT_EQ(query.count, 3);
  EXPECT_EQ(Name(query.records[0].tested), "nopart");  // sorted by distance
  EXPECT_EQ(Name(query.records[1].tested), "mid");
  EXPECT_EQ(Name(query.records[2].tested), "far");
  EXPECT_TRUE(VectorNear(query.resultPoint, {0, 0, 5}));
}

TEST_F(RayQueryTest, ResultPointStaysWhenNoHitHasAPart) {
  Build({{"a", "", 2, kPlain, 0, true, true, RayQuery::NoPart}});
  RayQuery query;
  query.resultPoint = {-1, -1, -1};
  ASSERT_TRUE(PickNode(query, 0, 0));
  EXPECT_TRUE(VectorNear(query.resultPoint, {-1, -1, -1}));
}

TEST_F(RayQueryTest, PastThirtyTwoHitsTheFirstInTestOrderAreKeptAndTheBestStillFound) {
  std::vector<Drawable> drawables;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("n" + std::to_string(i));
  for (int i = 0; i < 40; ++i) drawables.push_back({names[size_t(i)].c_str(), "", float(100 - i)});
  Build(drawables);
  RayQuery query;
  ASSERT_TRUE(PickNode(query, 0, 0));
  EXPECT_EQ(Name(query.best.tested), "n39");  // the nearest, tested last
  ASSERT_EQ(query.count, RayQuery::MaxRecords);
  // Sorted by distance, the kept ones are n31 (nearest kept) down to n0.
  for (int i = 0; i < query.count; ++i) EXPECT_EQ(Name(query.records[i].tested), names[size_t(31 - i)]);
}

TEST_F(RayQueryTest, NoCameraNoPick) {
  Build({{"a", "", 2}});
  CurrentCamera = nullptr;
  RayQuery query;
  EXPECT_FALSE(PickNode(query, 0, 0));
  EXPECT_FALSE(query.HasBest());
  EXPECT_EQ(render.lineTests, 0);
}

TEST_F(RayQueryTest, NullServicesHitNothing) {
  Build({{"a", "", 2}});
  SetRenderServices(nullptr);
  RayQuery query;
  EXPECT_FALSE(PickNode(query, 0, 0));
  SetRenderServices(&render);
}

// Line traces and script ray tests run without a camera: a backdrop is still
// hit when alone, and still loses to any other hit in either order.
TEST_F(RayQueryTest, TraceWithoutCameraOverABackdrop) {
  CurrentCamera = nullptr;
  const PickCase cases[] = {
      {"alone", {{"sky", "", 3, kPlain, RENDERTYPE_BACKDROP}}, "sky"},
      {"before a hit", {{"sky", "", 3, kPlain, RENDERTYPE_BACKDROP}, {"wall", "", 900}}, "wall"},
      {"after a hit", {{"wall", "", 900}, {"sky", "", 3, kPlain, RENDERTYPE_BACKDROP}}, "wall"},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.drawables);
    RayQuery query;
    query.Init(1000.0f, COLINFO_GEOMETRY, 0, 0);
    EXPECT_TRUE(query.TestSubtree(world, {0, 0, 0}, {0, 0, 1}));
    EXPECT_EQ(Name(query.best.tested), c.best);
    for (const Drawable& d : c.drawables) world->FindByName(d.name)->Destroy();
    render.hits.clear();
  }
}

TEST_F(RayQueryTest, AcceptCandidateTakesOnlyANearerHit) {
  RayQuery query;
  query.Init(10.0f, COLINFO_COLLISION, 3, 7);
  EXPECT_EQ(query.testValue, 3u);
  EXPECT_EQ(query.mask, 7u);
  Pivot* node = Make("n");
  query.candidate.tested = node;
  query.candidate.distance = 10.0f;
  EXPECT_FALSE(query.AcceptCandidate());
  query.candidate.distance = 4.0f;
  EXPECT_TRUE(query.AcceptCandidate());
  EXPECT_EQ(query.best.tested, node);
  query.candidate.distance = 4.0f;
  EXPECT_FALSE(query.AcceptCandidate());
  query.Reset(10.0f);
  EXPECT_FALSE(query.HasBest());
  EXPECT_EQ(query.best.distance, 10.0f);
}

TEST_F(RayQueryTest, DefaultQuery) {
  RayQuery query;
  EXPECT_EQ(query.flags, 65u);
  EXPECT_EQ(query.testValue, 0u);
  EXPECT_EQ(query.mask, 0u);
  EXPECT_EQ(query.best.distance, 1e24f);
  EXPECT_EQ(query.count, 0);
}

TEST_F(RayQueryTest, ADeepChainIsWalkedWithoutDeepRecursion) {
  auto [top, leaf] = MakeDetachedChain(100000);
  top->AttachAsLastChild(world);
  for (Node* node = top; node; node = node->GetFirstChild()) node->SetFlag(NODE_IS_RENDEROBJECT, true);
  render.hits[leaf] = {5.0f};
  for (auto& entry : render.renderFlags) entry.second = kPlain;
  bool hit = false;
  RayQuery query;
  query.Init(FLT_MAX, COLINFO_GEOMETRY, 0, 0);
  RunOnSmallStack([&] { hit = query.TestSubtree(world, {0, 0, 0}, {0, 0, 1}); });
  EXPECT_TRUE(hit);
  EXPECT_EQ(query.best.tested, leaf);
  EXPECT_EQ(render.lineTests, 100000);
}

}  // namespace
