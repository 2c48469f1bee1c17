// Annotations on the recording backend: lifetimes and ageing, the arrow and
// icon geometry, the property, the current instance, the two render lists of
// one pass, the capped lists, icons in chunks, the own batch's circles and
// boxes, and the renderer's annotation circle.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "RenderTargetFixture.h"
#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/ScriptFunction.h"
#include "core/math/Angles.h"
#include "render/Annotations.h"
#include "render/DebugDraw.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "resources/Texture.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"

namespace {

constexpr uint32 kRed = 0xFFFF0000;

class AnnotationsTest : public RenderPassTest {
 protected:
  void SetUp() override {
    RenderPassTest::SetUp();
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(temp.Path("").c_str());
    ResourceRef::SetFileSystem(nullptr);
    RegisterTextureClass();
    RegisterAnnotationsClass();
    ASSERT_TRUE(InitDebugDraw());
    FrameTime = 0.0f;
  }
  void TearDown() override {
    RenderPassTest::TearDown();
    ReleaseDebugDraw();
    ResourceRef::ClearRegistry();
    delete fileSystem;
  }

  Annotations* AddAnnotations(uint32 type = RT_SOLID) {
    auto* node = static_cast<Annotations*>(Annotations::ClassRecord->CreateInstance());
    node->SetRenderType(type);
    node->AttachAsLastChild(root);
    return node;
  }
  // One call of Render as list 17 draws it: every drawing, aged once.
  static void RenderScreenList(Annotations* node) {
    CurrentRenderPass().currentList = Annotations::kScreenList;
    node->Render();
    CurrentRenderPass().currentList = -1;
  }
  static size_t Drawings(const Annotations* node) {
    return node->GetPoints().size() + node->GetLines().size() + node->GetLines2D().size() +
           node->GetTexts().size() + node->GetArrows().size() + node->GetIcons().size();
  }
  // The lines of the call log since mark that start with one of the prefixes.
  std::vector<std::string> LogSince(size_t from, std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> kept;
    for (const std::string& line : LinesSince(from))
      for (const char* prefix : prefixes)
        if (line.rfind(prefix, 0) == 0) kept.push_back(line);
    return kept;
  }

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
};

testing::AssertionResult Near(const float3& actual, const float3& expected) {
  if ((actual - expected).Length() < 1e-5f) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                     << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Each kind of drawing with time 0 is drawn once; with 1.0 s and frames of
// 0.3 s it is still there after three frames and gone after the fourth.
TEST_F(AnnotationsTest, DrawingsLiveUntilTheFrameTimesPassTheirTime) {
  struct Case {
    float time;
    int frames;  // renders it survives
  };
  for (const Case& c : {Case{0.0f, 0}, Case{1.0f, 3}}) {
    SCOPED_TRACE(c.time);
    Annotations* node = AddAnnotations(RT_OSD);
    node->AddPoint(1, 2, 3, kRed, c.time);
    node->AddLine(0, 0, 0, 1, 1, 1, kRed, c.time);
    node->AddLine2D(0, 0, 5, 5, kRed, c.time);
    node->AddString(4, 4, "hi", kRed, c.time);
    node->AddArrow(float3(0, 0, 0), float3(1, 0, 0), kRed, c.time);
    node->AddIcon(8, 8, 0, ICON_RING, kRed, c.time);
    FrameTime = 0.3f;
    for (int frame = 0; frame < c.frames; ++frame) {
      RenderScreenList(node);
      EXPECT_EQ(Drawings(node), 6u) << "after frame " << frame;
    }
    RenderScreenList(node);
    EXPECT_EQ(Drawings(node), 0u);
    node->Destroy();
  }
}

TEST_F(AnnotationsTest, ArrowsHaveAShaftAndTwoHeadStrokes) {
  float3 ends[3][2];
  Annotations::ArrowLines(float3(0, 0, 0), float3(4, 0, 0), ends);
  EXPECT_TRUE(Near(ends[0][0], float3(0, 0, 0)));
  EXPECT_TRUE(Near(ends[0][1], float3(4, 0, 0)));
  EXPECT_TRUE(Near(ends[1][0], float3(4, 0, 0)));
  EXPECT_TRUE(Near(ends[1][1], float3(3, 1, 0)));
  EXPECT_TRUE(Near(ends[2][0], float3(4, 0, 0)));
  EXPECT_TRUE(Near(ends[2][1], float3(3, -1, 0)));
  // Zero length: three lines of zero length at the tip.
  Annotations::ArrowLines(float3(2, 3, 4), float3(2, 3, 4), ends);
  for (const auto& line : ends) {
    EXPECT_TRUE(Near(line[0], float3(2, 3, 4)));
    EXPECT_TRUE(Near(line[1], float3(2, 3, 4)));
  }
}

// A positive angle turns the quad clockwise on screen (y down): a quarter
// turn takes the top-left corner to the top right.
TEST_F(AnnotationsTest, IconCornersTurnClockwiseOnScreen) {
  float2 corners[4];
  Annotations::IconCorners({100, 50, 0.0f, ICON_SQUARE, kRed, 0}, corners);
  const float unturned[4][2] = {{92, 42}, {108, 42}, {108, 58}, {92, 58}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(corners[k].x, unturned[k][0]) << k;
    EXPECT_FLOAT_EQ(corners[k].y, unturned[k][1]) << k;
  }
  Annotations::IconCorners({100, 50, kPi / 2, ICON_SQUARE, kRed, 0}, corners);
  const float turned[4][2] = {{108, 42}, {108, 58}, {92, 58}, {92, 42}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(corners[k].x, turned[k][0], 1e-4f) << k;
    EXPECT_NEAR(corners[k].y, turned[k][1], 1e-4f) << k;
  }
}

// The built-in atlas: 64 x 64, four cells of 16 a row; the square's centre
// is covered, the empty last cell is not.
TEST_F(AnnotationsTest, TheIconAtlasIsTheBuiltInPicture) {
  Annotations* node = AddAnnotations();
  Texture* atlas = node->GetIconAtlas();
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->GetState(), uint32_t(RESOURCE_LOADED));
  EXPECT_EQ(atlas->GetSize(), int2(64, 64));
  atlas->SetAccessMode(ACCESS_READ);
  EXPECT_EQ(uint32(atlas->ScriptGetPixel(int2(8, 8))), 0xFFFFFFFFu);
  EXPECT_EQ(uint32(atlas->ScriptGetPixel(int2(56, 56))) >> 24, 0u);
  atlas->SetAccessMode(ACCESS_NONE);
}

TEST_F(AnnotationsTest, PointSizeZeroIsIgnored) {
  Annotations* node = AddAnnotations();
  EXPECT_FLOAT_EQ(node->GetPointSize(), 0.1f);
  Property* property = Annotations::ClassRecord->FindProperty("pointsize");
  ASSERT_NE(property, nullptr);
  node->SetPointSize(0.15f);
  node->SetPointSize(0.0f);
  EXPECT_FLOAT_EQ(node->GetPointSize(), 0.15f);
  node->SetPointSize(-0.5f);  // any other value is stored
  EXPECT_FLOAT_EQ(node->GetPointSize(), -0.5f);
}

TEST_F(AnnotationsTest, OnlyTheFirstNodeIsCurrentAndBothDrawTheirOwn) {
  EXPECT_EQ(Annotations::GetCurrent(), nullptr);
  Annotations* first = AddAnnotations();
  Annotations* second = AddAnnotations();
  EXPECT_EQ(Annotations::GetCurrent(), first);
  GetRenderServices().DrawAnnotationCircle(float3(0, 0, 0), 1.0f, kRed);
  EXPECT_EQ(first->GetBatch().GetVertexCount(), 3 * Annotations::kCircleSegments);
  EXPECT_EQ(second->GetBatch().GetVertexCount(), 0);
  first->ScriptDrawPoint(float3(1, 1, 1), int(kRed));
  second->ScriptDrawPoint(float3(2, 2, 2), int(kRed));
  second->ScriptDrawLine(float3(0, 0, 0), float3(1, 1, 1), int(kRed));
  EXPECT_EQ(Drawings(first), 1u);
  EXPECT_EQ(Drawings(second), 2u);
  first->Destroy();
  EXPECT_EQ(Annotations::GetCurrent(), nullptr);
  // Without a current node the circle goes nowhere.
  GetRenderServices().DrawAnnotationCircle(float3(0, 0, 0), 1.0f, kRed);
  EXPECT_EQ(second->GetBatch().GetVertexCount(), 0);
}

TEST_F(AnnotationsTest, TheSeamsPointsLinesAndBoxesReachTheCurrentNode) {
  // Without a current node they go nowhere.
  GetRenderServices().AddAnnotationLine(float3(0, 0, 0), float3(1, 0, 0), kRed, 0.0f);
  Annotations* node = AddAnnotations();
  GetRenderServices().AddAnnotationPoint(float3(1, 2, 3), kRed, 0.5f);
  GetRenderServices().AddAnnotationLine(float3(0, 0, 0), float3(1, 0, 0), kRed, 0.0f);
  ASSERT_EQ(node->GetPoints().size(), 1u);
  EXPECT_EQ(node->GetPoints()[0].time, 0.5f);
  ASSERT_EQ(node->GetLines().size(), 1u);
  EXPECT_EQ(node->GetLines()[0].to.x, 1.0f);
  EXPECT_EQ(node->GetBatch().GetVertexCount(), 0);
  GetRenderServices().DrawAnnotationWireBox(float3(0, 0, 0), float3(1, 1, 1), quaternion(), kRed);
  EXPECT_GT(node->GetBatch().GetVertexCount(), 0);
}

TEST_F(AnnotationsTest, OnlyIconIndexesZeroToTwelveAreTaken) {
  Annotations* node = AddAnnotations();
  for (int icon : {-1, 13, 0, 12, 1 << 30}) node->ScriptDrawIcon(float2(1, 1), 0.0f, icon, int(kRed));
  ASSERT_EQ(node->GetIcons().size(), 2u);
  EXPECT_EQ(node->GetIcons()[0].icon, 0);
  EXPECT_EQ(node->GetIcons()[1].icon, 12);
}

TEST_F(AnnotationsTest, TheClassHasItsMethodsAndConstants) {
  for (const char* name : {"DrawPoint", "DrawLine", "DrawLine2D", "DrawString", "DrawArrow", "DrawIcon"}) {
    ScriptFunction* method = Annotations::ClassRecord->FindMethod(name, false);
    ASSERT_NE(method, nullptr) << name;
    EXPECT_EQ(method->GetFlags(), 66u) << name;
  }
  EXPECT_EQ(Annotations::ClassRecord->GetCategory(), "Editor");
}

// The methods as scripts call them: one word per vector component, the text
// as a pointer, the colour as a sign-extended int.
TEST_F(AnnotationsTest, ScriptMethodsTakeTheirArgumentWords) {
  Annotations* node = AddAnnotations();
  const auto f = [](float value) { return Word(std::bit_cast<uint32_t>(value)); };
  const Word colour = Word(int64_t(int32_t(kRed)));
  Word text[] = {0, f(3), f(4), Word(reinterpret_cast<uintptr_t>("label")), colour};
  Annotations::ClassRecord->FindMethod("DrawString", false)->Call(node, text);
  Word icon[] = {0, f(5), f(6), f(0.5f), Word(ICON_JOINT), colour};
  Annotations::ClassRecord->FindMethod("DrawIcon", false)->Call(node, icon);
  Word arrow[] = {0, f(1), f(2), f(3), f(4), f(5), f(6), colour};
  Annotations::ClassRecord->FindMethod("DrawArrow", false)->Call(node, arrow);
  ASSERT_EQ(node->GetTexts().size(), 1u);
  EXPECT_EQ(node->GetTexts()[0].text, "label");
  EXPECT_EQ(node->GetTexts()[0].x, 3.0f);
  EXPECT_EQ(node->GetTexts()[0].colour, kRed);
  EXPECT_EQ(node->GetTexts()[0].time, 0.0f);
  ASSERT_EQ(node->GetIcons().size(), 1u);
  EXPECT_EQ(node->GetIcons()[0].angle, 0.5f);
  EXPECT_EQ(node->GetIcons()[0].icon, ICON_JOINT);
  ASSERT_EQ(node->GetArrows().size(), 1u);
  EXPECT_EQ(node->GetArrows()[0].to, float3(4, 5, 6));
}

// With the default rendertype the node is drawn in list 3 (the 3D drawings)
// and drawn again in list 17 of the same pass (the 2D ones), after the
// screen-space nodes already there; both kinds are gone afterwards.
TEST_F(AnnotationsTest, OnePassDrawsThe3DInItsListAndThe2DInTheScreenList) {
  Camera* camera = AddCamera(float3(0, 0, -10));
  RenderTarget* target = AddTarget(camera, RENDERTARGET_DEFAULT_FLAGS & ~RENDERTARGET_CULLING);
  AddProbe("solid", RT_SOLID, float3(0, 0, 0));
  Annotations* node = AddAnnotations();
  AddProbe("osd", RT_OSD, float3(0, 0, 0));
  node->AddLine(0, 0, 0, 1, 0, 0, kRed, 0.0f);
  node->AddLine2D(0, 0, 10, 10, kRed, 0.0f);
  ASSERT_TRUE(device->BeginScene());
  Pass(target);
  device->EndScene();
  EXPECT_EQ(Drawings(node), 0u);
  std::vector<std::string> log = LogSince(mark, {"Render ", "DrawIndexedPrimitive("});
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Render solid@3");
  EXPECT_EQ(log[1].rfind("DrawIndexedPrimitive(LineList", 0), 0u) << log[1];
  EXPECT_EQ(log[2], "Render osd@17");
  EXPECT_EQ(log[3].rfind("DrawIndexedPrimitive(LineList", 0), 0u) << log[3];
}

TEST_F(AnnotationsTest, ListsWithoutARenderTargetStopAt65536AndLogOnce) {
  Annotations* node = AddAnnotations();
  LogRecorder log;
  for (int i = 0; i < 70000; ++i) node->AddLine2D(0, 0, float(i), 1, kRed, 0.0f);
  node->AddPoint(0, 0, 0, kRed, 0.0f);  // other lists still take theirs
  EXPECT_EQ(node->GetLines2D().size(), Annotations::kMaxRecords);
  EXPECT_EQ(node->GetLines2D().back().x1, 65535.0f);
  EXPECT_EQ(node->GetPoints().size(), 1u);
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(AnnotationsTest, ManyIconsAreDrawnInChunksOf1024) {
  Annotations* node = AddAnnotations(RT_OSD);
  for (int i = 0; i < 1500; ++i) node->AddIcon(float(i % 400), float(i / 400), 0.0f, i % ICON_COUNT, kRed, 0.0f);
  ASSERT_TRUE(device->BeginScene());
  const size_t from = Mark();
  RenderScreenList(node);
  device->EndScene();
  std::vector<std::string> draws = LogSince(from, {"DrawIndexedPrimitive(TriangleList"});
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_NE(draws[0].find(", 2048)"), std::string::npos) << draws[0];
  EXPECT_NE(draws[1].find(", 952)"), std::string::npos) << draws[1];
  EXPECT_TRUE(node->GetIcons().empty());
  // The last chunk's vertices: icon 1499 is cell 4 (column 0, row 1).
  DeviceVertexBuffer* vertices = node->GetIconMesh()->GetVertexBuffer(0);
  ASSERT_EQ(vertices->GetCount(), 476 * 4);
  const int last = 475 * 4;
  EXPECT_EQ(vertices->GetUV(last, 0), float2(0.0f, 0.25f));
  EXPECT_EQ(vertices->GetUV(last + 2, 0), float2(0.25f, 0.5f));
  EXPECT_EQ(vertices->GetColor(last, 0), kRed);
}

// Circles and boxes added outside the pass wait in the own batch, which grows
// past its first 1024 indices, and are drawn in the next 3D pass.
TEST_F(AnnotationsTest, CirclesAndBoxesAreDrawnInTheNext3DPass) {
  Annotations* node = AddAnnotations();
  const int circles = 100;
  for (int i = 0; i < circles; ++i) node->DrawCircle(float(i), 0, 0, 1.0f, kRed);
  node->DrawWireBox(float3(0, 0, 0), float3(1, 2, 3), quaternion(0, 0, 0, 1), kRed);
  EXPECT_EQ(node->GetBatch().GetVertexCount(), circles * 48 + 8);
  EXPECT_EQ(node->GetBatch().GetIndexCount(), circles * 96 + 24);
  ASSERT_TRUE(device->BeginScene());
  const size_t from = Mark();
  CurrentRenderPass().currentList = RT_SOLID;
  EXPECT_EQ(node->Render(), Annotations::kScreenList);
  CurrentRenderPass().currentList = -1;
  device->EndScene();
  std::vector<std::string> draws = LogSince(from, {"DrawIndexedPrimitive("});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_NE(draws[0].find(", " + std::to_string(circles * 48 + 12) + ")"), std::string::npos) << draws[0];
  EXPECT_EQ(node->GetBatch().GetVertexCount(), 0);
}

}  // namespace
