#include <vector>

#include "PivotFixture.h"
#include "core/Property.h"
#include "scene/ContainerBox.h"
#include "scene/Layer.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"

namespace {

class ContainerBoxTest : public PivotTest {
 protected:
  // Placed before it is attached, so that an autoexpand parent sees it arrive
  // where it stays.
  template <typename T = Pivot>
  T* Place(const char* name, Node* parent, float3 pos, uint32 mode = MATRIX_NORMAL) {
    auto* node = static_cast<T*>(T::ClassRecord->CreateInstance());
    node->SetName(name);
    node->SetMatrixMode(mode);
    node->SetPos(pos);
    node->AttachAsLastChild(parent ? parent : world);
    return node;
  }
  ContainerBox* MakeBox(const char* name, uint32 extentFlags, Node* parent = nullptr, float3 pos = {}) {
    auto* box = Place<ContainerBox>(name, parent, pos);
    box->SetExtentFlags(extentFlags);
    return box;
  }
};

TEST_F(ContainerBoxTest, EmptyBoxSitsAtTheContainerOrAtTheOrigin) {
  struct Case {
    const char* name;
    uint32 flags;
    float3 expected;
  };
  const Case cases[] = {
      {"world box", EXTENTS_AUTOEXPAND, {3, 4, 5}},
      {"relative box", EXTENTS_AUTOSHRINK | EXTENTS_RELATIVE, {0, 0, 0}},
      {"include self", EXTENTS_AUTOEXPAND | EXTENTS_INCLUDESELF, {3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContainerBox* box = MakeBox("box", c.flags, nullptr, {3, 4, 5});
    Make<Folder>("no pivots", box);
    EXPECT_EQ(box->GetExtentsMin(), c.expected);
    EXPECT_EQ(box->GetExtentsMax(), c.expected);
    EXPECT_EQ(box->GetExtentFlagsWord() & EXTENTS_VALID, EXTENTS_VALID);
    for (int face = 0; face < FACE_COUNT; ++face) EXPECT_EQ(box->GetExtremeNode(face), box);
    box->Destroy();
  }
}

TEST_F(ContainerBoxTest, AutoexpandGrowsAsNodesArriveAndMove) {
  ContainerBox* box = MakeBox("box", EXTENTS_AUTOEXPAND);
  Pivot* first = Place("first", box, {1, 1, 1});
  EXPECT_EQ(box->GetExtentsMax(), float3(1, 1, 1));

  Node* folder = Make<Folder>("folder", box);
  Pivot* second = Place("second", folder, {5, -2, 0});
  EXPECT_EQ(box->GetStoredMin(), float3(1, -2, 0));
  EXPECT_EQ(box->GetStoredMax(), float3(5, 1, 1));
  const Node* extremes[] = {first, second, second, second, first, first};
  for (int face = 0; face < FACE_COUNT; ++face) EXPECT_EQ(box->GetExtremeNode(face), extremes[face]) << face;

  // A descendant moving outward grows the valid box at once.
  Pivot* deep = Place("deep", second, {0, 0, 0});
  deep->SetPos({0, 0, 9});
  EXPECT_EQ(box->GetStoredMax(), float3(5, 1, 9));
  EXPECT_EQ(box->GetExtremeNode(FACE_MAX_Z), deep);
  EXPECT_EQ(box->GetExtentFlagsWord() & EXTENTS_VALID, EXTENTS_VALID);

  // Moving inside the box changes nothing.
  first->SetPos({2, 0, 1});
  EXPECT_EQ(box->GetStoredMin(), float3(1, -2, 0));
}

TEST_F(ContainerBoxTest, AutoshrinkRecomputesAfterAnExtremeNodeMovesOrLeaves) {
  ContainerBox* box = MakeBox("box", EXTENTS_AUTOSHRINK);
  Place("a", box, {0, 0, 0});
  Pivot* b = Place("b", box, {10, 0, 0});
  Property* extentsMax = box->FindProperty("extentsmax");
  EXPECT_EQ(extentsMax->ReadValueAs<float3>(box), float3(10, 0, 0));

  b->SetPos({2, 0, 0});
  EXPECT_EQ(box->GetExtentFlagsWord() & EXTENTS_VALID, 0u);
  EXPECT_EQ(extentsMax->ReadValueAs<float3>(box), float3(2, 0, 0));

  // The extreme node may sit deep in the subtree that leaves.
  Node* group = Make<Folder>("group", box);
  Pivot* far = Place("far", Make<Folder>("inner", group), {0, 30, 0});
  box->RecomputeExtents();
  EXPECT_EQ(box->GetExtentsMax(), float3(2, 30, 0));
  EXPECT_EQ(box->GetExtremeNode(FACE_MAX_Y), far);
  group->Detach();
  EXPECT_EQ(box->GetExtentsMax(), float3(2, 0, 0));
  group->Destroy();
}

TEST_F(ContainerBoxTest, ScreenSpaceChildrenCountOnlyForScreenSpaceContainers) {
  ContainerBox* worldBox = MakeBox("world box", EXTENTS_AUTOEXPAND);
  ContainerBox* screenBox = MakeBox("screen box", EXTENTS_AUTOEXPAND);
  screenBox->SetMatrixMode(MATRIX_SCREEN);
  for (ContainerBox* box : {worldBox, screenBox}) {
    Place("normal", box, {1, 1, 1});
    Place("screen", box, {100, 100, 100}, MATRIX_SCREEN);
    Place("viewspace", box, {-50, 0, 0}, MATRIX_VIEWSPACE);
  }
  EXPECT_EQ(worldBox->GetExtentsMin(), float3(1, 1, 1));
  EXPECT_EQ(worldBox->GetExtentsMax(), float3(1, 1, 1));
  // Screen-space pivots stand for everywhere.
  EXPECT_EQ(screenBox->GetExtentsMin(), float3(-1e24f, -1e24f, -1e24f));
  EXPECT_EQ(screenBox->GetExtentsMax(), float3(1e24f, 1e24f, 1e24f));

  Place("kavel", worldBox, {0, 0, 0}, MATRIX_KAVEL);
  EXPECT_EQ(worldBox->GetStoredMax(), float3(1e24f, 1e24f, 1e24f));
}

TEST_F(ContainerBoxTest, ADeepChainGrowsTheBoxWithoutRecursion) {
  const int depth = 20000;
  ContainerBox* box = MakeBox("box", EXTENTS_AUTOEXPAND | EXTENTS_AUTOSHRINK);
  // Plain pointers, not a structured binding, which clang 14's lambdas cannot capture.
  const std::pair<Pivot*, Pivot*> chain = MakeDetachedChain(depth);
  Pivot* top = chain.first;
  Pivot* leaf = chain.second;
  RunOnSmallStack([&] {
    top->AttachTo(box);
    box->UpdateAutoExtents();
  });
  EXPECT_EQ(box->GetExtentsMin(), float3(1, 0, 0));
  EXPECT_EQ(box->GetExtentsMax(), float3(depth, 0, 0));
  EXPECT_TRUE(box->IsExtremeNode(leaf));
}

TEST_F(ContainerBoxTest, ChildContainersAndDrawablesContributeTheirBoxes) {
  ContainerBox* outer = MakeBox("outer", EXTENTS_AUTOSHRINK);
  ContainerBox* inner = MakeBox("inner", EXTENTS_AUTOSHRINK, outer, {100, 0, 0});
  Pivot* innerChild = Place("inner child", inner, {7, 0, 0});
  Pivot* drawable = Place("drawable", outer, {0, 0, 0});
  drawable->SetFlag(NODE_IS_RENDEROBJECT, true);
  render.boxes[drawable] = AABB{{-1, -2, -3}, {1, 2, 3}};

  EXPECT_EQ(outer->GetExtentsMin(), float3(-1, -2, -3));
  EXPECT_EQ(outer->GetExtentsMax(), float3(107, 2, 3));
  EXPECT_EQ(outer->GetExtremeNode(FACE_MAX_X), innerChild);
  EXPECT_EQ(outer->GetExtremeNode(FACE_MIN_Y), drawable);

  // The inner box stands for its subtree: a hand-set corner is what counts.
  inner->SetExtentsMax({500, 0, 0});
  outer->RecomputeExtents();
  EXPECT_EQ(outer->GetStoredMax(), float3(500, 2, 3));
}

TEST_F(ContainerBoxTest, RelativeBoxIsMeasuredFromTheContainer) {
  ContainerBox* box = MakeBox("box", EXTENTS_AUTOEXPAND | EXTENTS_RELATIVE, nullptr, {10, 0, 0});
  Place("child", box, {1, 2, 0});
  Place("other", box, {-1, 0, 0});
  EXPECT_EQ(box->GetExtentsMin(), float3(-1, 0, 0));
  EXPECT_EQ(box->GetExtentsMax(), float3(1, 2, 0));
  EXPECT_TRUE(box->IsPointInside({0, 1, 0}));
  EXPECT_FALSE(box->IsPointInside({10, 1, 0}));

  // Moving the container leaves a relative box valid; a world box goes stale.
  box->SetPos({20, 0, 0});
  EXPECT_EQ(box->GetExtentFlagsWord() & EXTENTS_VALID, EXTENTS_VALID);
  box->SetExtentFlags(EXTENTS_AUTOEXPAND);
  EXPECT_EQ(box->GetExtentsMax(), float3(21, 2, 0));
  box->SetPos({30, 0, 0});
  EXPECT_EQ(box->GetExtentFlagsWord() & EXTENTS_VALID, 0u);
}

TEST_F(ContainerBoxTest, HandSetBoxStaysUntilTheFlagsAreWritten) {
  ContainerBox* box = MakeBox("box", EXTENTS_AUTOEXPAND);
  Place("child", box, {1, 1, 1});
  Property* extentsMin = box->FindProperty("extentsmin");
  Property* extentsMax = box->FindProperty("extentsmax");
  extentsMin->SetFromText(box, "-5,-5,-5");
  extentsMax->SetFromText(box, "5,5,5");
  EXPECT_EQ(box->GetExtentsMin(), float3(-5, -5, -5));

  Property* flags = box->FindProperty("extentflags");
  std::string text;
  flags->GetAsText(box, text);
  EXPECT_EQ(text, "4");
  flags->SetFromText(box, "4");
  EXPECT_EQ(box->GetExtentsMin(), float3(1, 1, 1));

  // Without an automatic option nothing is recomputed.
  box->SetExtentFlags(EXTENTS_VISUALCULL);
  EXPECT_EQ(box->GetExtentsMin(), float3(1, 1, 1));
  EXPECT_EQ(box->GetExtentFlagsWord() & EXTENTS_VALID, 0u);
}

TEST_F(ContainerBoxTest, VersionStepsRepackTheExtentFlags) {
  struct Case {
    uint32 stored;
    std::vector<int> steps;
    uint32 expected;
  };
  const Case cases[] = {
      {16, {33}, EXTENTS_AUTOSHRINK},
      {0, {33}, EXTENTS_AUTOEXPAND | EXTENTS_AUTOSHRINK},
      {1 | 2 | 4 | 8 | 16 | 32 | 64, {33}, 1 | 2 | 32 | EXTENTS_INCLUDESELF},
      {40, {25}, EXTENTS_VISUALCULL},
      {40, {3, 25, 33}, EXTENTS_VISUALCULL | EXTENTS_AUTOEXPAND | EXTENTS_AUTOSHRINK},
      {16, {34, 40}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ContainerBox* box = MakeBox("box", c.stored);
    for (int step : c.steps) box->UpdateVersion(step);
    EXPECT_EQ(box->GetExtentFlagsWord(), c.expected);
    EXPECT_TRUE(box->IsEnabled());
    box->Destroy();
  }
}

TEST_F(ContainerBoxTest, LogicalCullingSwitchesContainersWhilePlaying) {
  ContainerBox* outer = MakeBox("outer", EXTENTS_LOGICALCULL);
  ContainerBox* middle = MakeBox("middle", 0, outer);
  Layer* inner = Place<Layer>("inner", Make<Folder>("folder", middle), {});
  inner->SetExtentFlags(EXTENTS_LOGICALCULL);

  outer->SetCulled(true, true);
  EXPECT_TRUE(outer->HasFlag(NODE_ENABLED));

  GamePlaying = true;
  inner->SetCulled(true, false);
  outer->SetCulled(true, true);
  EXPECT_FALSE(outer->HasFlag(NODE_ENABLED));
  EXPECT_FALSE(inner->HasFlag(NODE_ENABLED));

  outer->SetCulled(false, true);
  EXPECT_TRUE(outer->IsEnabled());
  EXPECT_TRUE(inner->IsEnabled());
  EXPECT_TRUE(middle->HasFlag(NODE_ENABLED));
}

TEST_F(ContainerBoxTest, SelectPeripheryNodesSendsTheExtremeNodes) {
  ContainerBox* box = MakeBox("box", EXTENTS_AUTOEXPAND);
  Pivot* low = Place("low", box, {-1, -1, -1});
  Pivot* high = Place("high", box, {1, 1, 1});
  Place("middle", box, {0, 0, 0});
  box->RecomputeExtents();

  box->SelectPeripheryNodes();
  const char* events[] = {"selectnode",     "selectnodealso", "selectnodealso",
                          "selectnodealso", "selectnodealso", "selectnodealso"};
  const Word subjects[] = {low->GetId(), 0, 0, high->GetId(), 0, 0};
  ASSERT_EQ(log->events.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(log->events[i].event, events[i]);
    EXPECT_EQ(log->events[i].words[1], subjects[i]) << i;
  }
}

TEST_F(ContainerBoxTest, WithoutARendererADrawableCountsAsItsPosition) {
  SetRenderServices(nullptr);
  ContainerBox* box = MakeBox("box", EXTENTS_AUTOEXPAND);
  Pivot* drawable = Place("drawable", box, {4, 5, 6});
  drawable->SetFlag(NODE_IS_RENDEROBJECT, true);
  render.boxes[drawable] = AABB{{-1, -1, -1}, {1, 1, 1}};
  EXPECT_EQ(box->GetExtentsMin(), float3(4, 5, 6));
  EXPECT_EQ(box->GetExtentsMax(), float3(4, 5, 6));
  EXPECT_EQ(GetRenderServices().GetProjectionMatrix(drawable), Matrix4());
  EXPECT_EQ(GetRenderServices().WorldToScreen({1, 2, 3}), float2());
}

}  // namespace
