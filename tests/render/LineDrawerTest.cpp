// LineDrawer: collecting the edges of the mock-up boxes below its parent (a
// stand-in class takes the mock-up box's name, which the walk matches), and
// drawing them as world-space debug lines in one flush.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "RenderObjectFixture.h"
#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "core/math/Matrix4.h"
#include "platform/gfx/GfxBuffer.h"
#include "render/DebugDraw.h"
#include "render/LineDrawer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"

using namespace platform;

namespace {

// Stands in for the editor's mock-up box: a drawable whose class is named
// "MockupBox", with a box from (-1, -2, -3) to (1, 2, 3).
class StandInBox : public RenderObject {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  int Render() override { return 0; }
  void ComputeOBB() override { obb = AABB{float3(-1, -2, -3), float3(1, 2, 3)}; }
};
ClassType* StandInBox::ClassRecord = nullptr;

// A class derived from it, under another name.
class DerivedBox : public StandInBox {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};
ClassType* DerivedBox::ClassRecord = nullptr;

class LineDrawerTest : public RenderObjectFixture {
 protected:
  void SetUp() override {
    RenderObjectFixture::SetUp();
    RegisterLineDrawerClass();
    StandInBox::ClassRecord = new ClassType("MockupBox", nullptr, &StandInBox::ClassRecord);
    StandInBox::ClassRecord->SetParent(RenderObject::ClassRecord);
    DerivedBox::ClassRecord = new ClassType("DerivedMockupBox", nullptr, &DerivedBox::ClassRecord);
    DerivedBox::ClassRecord->SetParent(StandInBox::ClassRecord);
    ASSERT_TRUE(InitDebugDraw());
    root = Keep(new Node);
    drawer = static_cast<LineDrawer*>(LineDrawer::ClassRecord->CreateInstance());
    drawer->AttachAsLastChild(root);
  }
  void TearDown() override {
    ReleaseDebugDraw();
    RenderObjectFixture::TearDown();
  }

  template <typename T>
  T* Keep(T* node) {
    made.push_back(node);
    return node;
  }
  template <typename T = StandInBox>
  T* Box(Node* parent, float3 pos) {
    auto* box = new T;
    box->SetPos(pos);
    box->AttachAsLastChild(parent);
    return box;
  }

  Node* root = nullptr;
  LineDrawer* drawer = nullptr;
};

TEST_F(LineDrawerTest, RegistersAsAGfxRenderObject) {
  ClassType* type = LineDrawer::ClassRecord;
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->GetName(), "LineDrawer");
  EXPECT_EQ(type->GetParent(), RenderObject::ClassRecord);
  EXPECT_EQ(type->GetCategory(), "Gfx");
  ASSERT_NE(type->FindProperty("linewidth"), nullptr);
  ScriptFunction* method = type->FindMethod("UseAllLinesInSubtree", false);
  ASSERT_NE(method, nullptr);
  EXPECT_TRUE(method->GetFlags() & FUNCTION_EDITOR_COMMAND);
  EXPECT_EQ(drawer->GetLineWidth(), 1);
  EXPECT_EQ(drawer->GetMatrixMode(), uint32(MATRIX_KAVEL));
  EXPECT_TRUE(drawer->IsReady());
  EXPECT_EQ(drawer->GetDeviceMesh(), nullptr);
}

TEST_F(LineDrawerTest, CollectsTheEnabledBoxesBelowItsParentOnce) {
  Box(root, {0, 0, 0});
  Node* group = new Node;
  group->AttachAsLastChild(root);
  Box(group, {5, 0, 0});
  Box(root, {9, 0, 0})->SetEnabled(false);
  // Not collected: a derived class, a box beside the parent, a box below a
  // disabled node.
  Box<DerivedBox>(root, {0, 5, 0});
  Box(Keep(new Node), {0, 0, 7});
  Node* off = new Node;
  off->AttachAsLastChild(root);
  off->SetEnabled(false);
  Box(off, {0, 9, 0});

  ScriptFunction* method = LineDrawer::ClassRecord->FindMethod("UseAllLinesInSubtree", false);
  Word block[1] = {};
  method->Call(drawer, block);
  EXPECT_EQ(drawer->GetLines().size(), 24u);
  drawer->UseAllLinesInSubtree();
  EXPECT_EQ(drawer->GetLines().size(), 24u);

  // A line drawer without a parent collects nothing.
  auto* orphan = Keep(static_cast<LineDrawer*>(LineDrawer::ClassRecord->CreateInstance()));
  orphan->UseAllLinesInSubtree();
  EXPECT_TRUE(orphan->GetLines().empty());
}

TEST_F(LineDrawerTest, LinesAreTheBoxEdgesFixedInWorldSpace) {
  StandInBox* box = Box(root, {10, 20, 30});
  drawer->UseAllLinesInSubtree();
  const auto& lines = drawer->GetLines();
  ASSERT_EQ(lines.size(), 12u);
  // Edges (0,1), (1,2), (2,3), (3,0), then the top, then the uprights.
  EXPECT_EQ(lines[0].from, float3(9, 18, 27));
  EXPECT_EQ(lines[0].to, float3(11, 18, 27));
  EXPECT_EQ(lines[1].to, float3(11, 18, 33));
  EXPECT_EQ(lines[4].from, float3(9, 22, 27));
  EXPECT_EQ(lines[10].from, float3(11, 18, 33));
  EXPECT_EQ(lines[10].to, float3(11, 22, 33));
  box->SetPos({0, 0, 0});
  EXPECT_EQ(drawer->GetLines()[0].from, float3(9, 18, 27));
}

TEST_F(LineDrawerTest, DrawsAllLinesInOneFlushInWorldSpace) {
  Box(root, {0, 0, 0});
  Box(root, {4, 0, 0});
  drawer->UseAllLinesInSubtree();
  drawer->SetColor(0x123456);
  Matrix4 elsewhere;
  elsewhere.SetTranslation(3, 3, 3);
  ASSERT_TRUE(device->BeginScene());
  SetWorldTransform(elsewhere);
  size_t mark = Mark();
  struct Case {
    float opacity;
    uint32 colour;
  };
  for (Case c : {Case{0.5f, 0x7F123456}, Case{2.0f, 0xFF123456}, Case{-1.0f, 0x00123456}}) {
    drawer->SetOpacity(c.opacity);
    EXPECT_EQ(drawer->GetLineColour(), c.colour) << c.opacity;
  }
  drawer->SetOpacity(0.5f);
  EXPECT_EQ(drawer->Render(), 0);
  size_t draws = 0;
  for (const std::string& line : LinesSince(mark)) {
    if (line.rfind("DrawIndexedPrimitive(", 0) != 0) continue;
    ++draws;
    EXPECT_EQ(line, "DrawIndexedPrimitive(LineList, 0, 0, 48, 0, 24)");
  }
  EXPECT_EQ(draws, 1u);
  EXPECT_TRUE(MatricesNear(DeviceTransform(GfxTransformState::World), Matrix4()));
  // The device received the first line's colour.
  uint32_t colour;
  std::memcpy(&colour, GetDebugLineBatch()->GetVertexBuffer()->GetGfxBuffer()->Bytes() + 12, 4);
  EXPECT_EQ(colour, 0x7F123456u);
  device->EndScene();
}

}  // namespace
