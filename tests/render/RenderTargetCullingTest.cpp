// Frustum culling of ContainerBox subtrees by the render pass. The camera sits
// at the origin looking along +z with a 90-degree field of view on a square
// viewport, so its side planes are x = +-z and y = +-z. Every container holds
// a probe and a nested container (culled logically beforehand) far outside
// the view with a probe of its own; logical culling is on and a game plays,
// so culling shows in the containers' enable flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RenderTargetFixture.h"
#include "scene/ContainerBox.h"
#include "scene/SceneGlobals.h"

namespace {

class RenderCullingTest : public RenderPassTest {
 protected:
  void SetUp() override {
    RenderPassTest::SetUp();
    RegisterContainerBoxClass();
    GamePlaying = true;
    camera = AddCamera();
    target = AddTarget(camera);
  }

  ContainerBox* Container(Node* parent, float3 low, float3 high, uint32 flags) {
    auto* box = static_cast<ContainerBox*>(ContainerBox::ClassRecord->CreateInstance());
    box->AttachAsLastChild(parent);
    box->SetExtentFlags(flags);
    box->SetExtentsMin(low);
    box->SetExtentsMax(high);
    return box;
  }
  bool Drawn(const std::string& name) const {
    return std::find(journal.begin(), journal.end(), name + "@3") != journal.end();
  }

  Camera* camera = nullptr;
  RenderTarget* target = nullptr;
};

constexpr uint32 kCull = EXTENTS_VISUALCULL | EXTENTS_LOGICALCULL;

TEST_F(RenderCullingTest, ContainersAreCulledByWhereTheirBoxLies) {
  struct Case {
    const char* name;
    float3 low, high;
    uint32 flags;
    bool screenSpace;
    bool enabledBefore;
    bool drawn;          // the container's probe
    bool enabledAfter;   // the container
    bool nestedDrawn;    // the nested container's probe (and the nested one enabled)
  };
  const Case cases[] = {
      // wholly outside the right plane: culled with its nested containers
      {"outside", {29, -1, 9}, {31, 1, 11}, kCull, false, true, false, false, false},
      // the sphere touches the view but every corner lies right of x = z
      {"cornersOutside", {10.2f, -3, 9.9f}, {12, 3, 10.1f}, kCull, false, true, false, false, false},
      // the sphere's centre is outside, a corner inside: partly visible
      {"cornersInside", {10, -1, 9}, {12, 1, 11}, kCull, false, true, true, true, false},
      // the centre inside, the sphere crossing a plane: walked with the frustum
      {"crossing", {8, -1, 9}, {10, 1, 11}, kCull, false, true, true, true, false},
      // wholly inside: nested containers are switched on and nothing below is culled
      {"inside", {-1, -1, 9}, {1, 1, 11}, kCull, false, true, true, true, true},
      // force_cull: never drawn, but not culled logically either
      {"forceCull", {-1, -1, 9}, {1, 1, 11}, kCull | EXTENTS_FORCECULL, false, false, false, true, false},
      // screen-space containers are not tested against the view
      {"screenSpace", {29, -1, 9}, {31, 1, 11}, kCull, true, true, true, true, false},
      // without visual_cull the box is not looked at
      {"notVisual", {29, -1, 9}, {31, 1, 11}, EXTENTS_LOGICALCULL, false, true, true, true, false},
      // a relative box is placed at the container: (30, 0, 10) is outside
      {"relative", {-1, -1, -1}, {1, 1, 1}, kCull | EXTENTS_RELATIVE, false, true, false, false, false},
  };
  std::vector<ContainerBox*> containers;
  std::vector<ContainerBox*> nested;
  for (const Case& c : cases) {
    ContainerBox* box = Container(root, c.low, c.high, c.flags);
    if (c.flags & EXTENTS_RELATIVE) box->SetPos({30, 0, 10});
    if (c.screenSpace) box->SetMatrixMode(MATRIX_SCREEN);
    box->SetEnabled(c.enabledBefore);
    AddProbe(c.name, RT_SOLID, {0, 0, 10}, box);
    ContainerBox* inner = Container(box, {100, -1, 9}, {102, 1, 11}, kCull);
    inner->SetEnabled(false);
    AddProbe(std::string(c.name) + "Nested", RT_SOLID, {0, 0, 10}, inner);
    containers.push_back(box);
    nested.push_back(inner);
  }
  Pass(target);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Drawn(c.name), c.drawn);
    EXPECT_EQ(containers[i]->HasFlag(NODE_ENABLED), c.enabledAfter);
    EXPECT_EQ(Drawn(std::string(c.name) + "Nested"), c.nestedDrawn);
    EXPECT_EQ(nested[i]->HasFlag(NODE_ENABLED), c.nestedDrawn);
  }
}

TEST_F(RenderCullingTest, ACulledContainerComesBackWhenItIsSeenAgain) {
  ContainerBox* box = Container(root, {-1, -1, 9}, {1, 1, 11}, kCull);
  AddProbe("probe", RT_SOLID, {0, 0, 10}, box);
  camera->SetOrient(quaternion(0, 1, 0, 0));  // looking away
  Pass(target);
  EXPECT_FALSE(Drawn("probe"));
  EXPECT_FALSE(box->HasFlag(NODE_ENABLED));
  camera->SetOrient(quaternion());
  Pass(target);
  EXPECT_TRUE(Drawn("probe"));
  EXPECT_TRUE(box->HasFlag(NODE_ENABLED));
  // While no game plays culling draws nothing there but switches nothing off.
  GamePlaying = false;
  camera->SetOrient(quaternion(0, 1, 0, 0));
  Pass(target);
  EXPECT_FALSE(Drawn("probe"));
  EXPECT_TRUE(box->HasFlag(NODE_ENABLED));
}

TEST_F(RenderCullingTest, WithoutCullingBoxesAreNeitherReadNorCulled) {
  target->SetRtFlags(RENDERTARGET_DEFAULT_FLAGS & ~RENDERTARGET_CULLING);
  ContainerBox* box = Container(root, {29, -1, 9}, {31, 1, 11}, kCull | EXTENTS_AUTOEXPAND);
  AddProbe("probe", RT_SOLID, {0, 0, 10}, box);
  box->SetExtentsMin({29, -1, 9});  // as it was before the probe arrived
  ContainerBox* forced = Container(root, {-1, -1, 9}, {1, 1, 11}, kCull | EXTENTS_FORCECULL);
  AddProbe("forced", RT_SOLID, {0, 0, 10}, forced);
  // A stale automatic box would be recomputed (around the probe) on reading.
  box->InvalidateExtents();
  Pass(target);
  EXPECT_TRUE(Drawn("probe"));
  EXPECT_TRUE(Drawn("forced"));
  EXPECT_TRUE(box->HasFlag(NODE_ENABLED));
  EXPECT_EQ(box->GetStoredMin(), float3(29, -1, 9));
  // With culling the box is read: recomputed around its probe, which is in view.
  target->SetRtFlags(RENDERTARGET_DEFAULT_FLAGS);
  Pass(target);
  EXPECT_TRUE(Drawn("probe"));
  EXPECT_FALSE(Drawn("forced"));
  EXPECT_EQ(box->GetStoredMin(), float3(0, 0, 10));
}

}  // namespace
