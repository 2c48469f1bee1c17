// The depth sort of the transparent lists 6 and 16: farthest first, equal
// depths by descending id, sortingbias last within its depth unit, SIMPLE_SORT
// by world z, the sorting-plane split, and depths too large for the key.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RenderTargetFixture.h"

namespace {

using SortLines = std::vector<std::string>;

class RenderSortTest : public RenderPassTest {
 protected:
  void SetUp() override {
    RenderPassTest::SetUp();
    camera = AddCamera();
    target = AddTarget(camera);
  }
  Probe* Glass(const std::string& name, float3 pos, uint32 type = RT_NONSOLID) { return AddProbe(name, type, pos); }

  Camera* camera = nullptr;
  RenderTarget* target = nullptr;
};

TEST_F(RenderSortTest, TheFarthestIsDrawnFirstInBothSortedLists) {
  Glass("near", {0, 0, 2});
  Glass("far", {0, 0, 8});
  Glass("middle", {1, 0, 5});
  Glass("flatNear", {0, 0, 1}, RT_3DON2D_NONSOLID);
  Glass("flatFar", {0, 0, 9}, RT_3DON2D_NONSOLID);
  Pass(target);
  EXPECT_EQ(journal, (SortLines{"far@6", "middle@6", "near@6", "flatFar@16", "flatNear@16"}));
  // Seen from behind the other way round.
  camera->SetPos({0, 0, 20});
  camera->SetOrient(quaternion(0, 1, 0, 0));
  Pass(target);
  EXPECT_EQ(journal, (SortLines{"near@6", "middle@6", "far@6", "flatNear@16", "flatFar@16"}));
}

TEST_F(RenderSortTest, EqualDepthsGoByDescendingIdAndSortingBiasComesLast) {
  Probe* a = Glass("a", {0, 0, 5});
  Probe* b = Glass("b", {1, 0, 5});  // the same depth along the view axis
  ASSERT_LT(a->GetId(), b->GetId());
  Pass(target);
  EXPECT_EQ(journal, (SortLines{"b@6", "a@6"}));
  b->SetRenderFlagBits(RENDER_SORTINGBIAS, true);
  Pass(target);
  EXPECT_EQ(journal, (SortLines{"a@6", "b@6"}));
  // The bias is one depth unit (1/10000): a node a unit nearer still comes after.
  Glass("nearer", {0, 0, 4.9998f});
  Pass(target);
  EXPECT_EQ(journal, (SortLines{"a@6", "b@6", "nearer@6"}));
}

TEST_F(RenderSortTest, SimpleSortOrdersByWorldZWhateverTheCamera) {
  target->SetRtFlags(RENDERTARGET_DEFAULT_FLAGS | RENDERTARGET_SIMPLE_SORT);
  Glass("two", {0, 0, 2});
  Glass("five", {0, 0, 5});
  const quaternion views[] = {quaternion(), quaternion(0, 1, 0, 0), quaternion(0.7071068f, 0, 0, 0.7071068f)};
  for (const quaternion& view : views) {
    camera->SetOrient(view);
    camera->SetPos({0, 3, 10});
    Pass(target);
    EXPECT_EQ(journal, (SortLines{"five@6", "two@6"})) << view.x << " " << view.y;
  }
  // Without it, looking back along -z from z = 10, z = 2 is the farther.
  target->SetRtFlags(RENDERTARGET_DEFAULT_FLAGS);
  camera->SetOrient(quaternion(0, 1, 0, 0));
  Pass(target);
  EXPECT_EQ(journal, (SortLines{"two@6", "five@6"}));
}

TEST_F(RenderSortTest, ASortingPlaneSplitsTheListByTheCamerasSide) {
  Glass("aboveNear", {0, 1, 3});
  Glass("belowFar", {0, -1, 9});
  Probe* plane = Glass("plane", {0, 0, 5});  // its y axis is the plane's normal
  plane->SetRenderFlagBits(RENDER_SORTINGPLANE, true);
  Glass("aboveFar", {0, 1, 9});
  Glass("belowNear", {0, -1, 3});
  camera->SetPos({0, 2, 0});
  Pass(target);
  EXPECT_EQ(journal, (SortLines{"belowFar@6", "belowNear@6", "plane@6", "aboveFar@6", "aboveNear@6"}));
  // From below the normal turns to the camera: the sides trade places.
  camera->SetPos({0, -2, 0});
  Pass(target);
  EXPECT_EQ(journal, (SortLines{"aboveFar@6", "aboveNear@6", "plane@6", "belowFar@6", "belowNear@6"}));
  // Several plane nodes keep their list order; the last one is the plane:
  // at y = 10 it puts every other node on the camera's side, after the planes
  // (equal depths by descending id).
  Probe* second = Glass("plane2", {0, 10, 5});
  second->SetRenderFlagBits(RENDER_SORTINGPLANE, true);
  camera->SetPos({0, 2, 0});
  Pass(target);
  EXPECT_EQ(journal, (SortLines{"plane@6", "plane2@6", "aboveFar@6", "belowFar@6", "belowNear@6", "aboveNear@6"}));
}

TEST_F(RenderSortTest, SortKeysHoldDepthThenIdAndClampDepthsBeyondTheirRange) {
  constexpr int64_t kUnit = int64_t{1} << 32;
  struct Case {
    float depth;
    bool bias;
    int64_t upper;
  };
  const Case cases[] = {
      {0.0f, false, 0},
      {1.5f, false, 15000},
      {-1.5f, false, -15000},
      {1.5f, true, 14999},
      {0.00005f, false, 0},
      {214748.0f, false, 2147480064},  // the largest depth, in float arithmetic
      {214749.0f, false, 2147480064},
      {1e30f, false, 2147480064},
      {std::numeric_limits<float>::infinity(), true, 2147480063},
      {-1e30f, false, -2147480064},
      {-1e30f, true, -2147480065},
      {std::numeric_limits<float>::quiet_NaN(), false, 0},
  };
  for (const Case& c : cases) {
    int64_t key = RenderSortKey(c.depth, c.bias, 0xFFFFFFF0u);
    EXPECT_EQ(key >> 32, c.upper) << c.depth << (c.bias ? " biased" : "");
    EXPECT_EQ(key - (key >> 32) * kUnit, int64_t{0xFFFFFFF0u}) << c.depth;
  }
}

TEST_F(RenderSortTest, NodesFartherThanTheKeyCanSayStillComeFirst) {
  camera->SetFarClip(1e7f);
  Glass("near", {0, 0, 10});
  Glass("far", {0, 0, 300000});
  Glass("behind", {0, 0, -300000});
  Pass(target);
  EXPECT_EQ(journal, (SortLines{"far@6", "near@6", "behind@6"}));
}

}  // namespace
