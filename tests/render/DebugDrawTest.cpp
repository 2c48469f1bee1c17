// Debug drawing on the recording backend: the writers' vertices and indices,
// the batch meshes as the device receives them, growth of a full batch,
// dropped primitives, segment counts out of range, a device reset, the
// immediate operations, debug text, the renderer's debug answers and the
// statistics text seam.
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>

#include "DebugDrawFixture.h"
#include "core/math/Matrix4.h"
#include "platform/gfx/GfxBuffer.h"
#include "render/DebugDraw.h"
#include "render/DefaultFont.h"
#include "render/RenderTargetSeams.h"
#include "render/RendererServices.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "scene/RenderServices.h"

using namespace platform;

namespace {

constexpr uint32 kDebugRed = 0xFFFF0000;

// The first n words the device received for the buffer (the buffer itself may
// have been emptied since).
std::vector<float> DeviceWords(DeviceVertexBuffer* buffer, size_t n) {
  std::vector<float> words(n);
  std::memcpy(words.data(), buffer->GetGfxBuffer()->Bytes(), n * 4);
  return words;
}

testing::AssertionResult DebugNear(const float3& actual, const float3& expected) {
  if ((actual - expected).Length() < 1e-5f) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                     << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

TEST_F(DebugDrawTest, FlushingAnEmptyBatchDrawsNothing) {
  ASSERT_TRUE(BeginScene());
  size_t mark = Mark();
  for (auto flush : {&FlushDebugTriangles, &FlushDebugLines, &FlushDebugTriangles2D, &FlushDebugLines2D})
    EXPECT_TRUE(flush());
  EXPECT_TRUE(DrawsSince(mark).empty());
  EndScene();
}

TEST_F(DebugDrawTest, WritersAppendTheirVerticesAndIndices) {
  const float3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0);
  struct Case {
    const char* name;
    DebugBatch* batch;
    std::function<void(DebugBatch&)> add;
    int vertices;
    int indices;
  };
  DebugBatch* lines = GetDebugLineBatch();
  DebugBatch* triangles = GetDebugTriangleBatch();
  DebugBatch* lines2D = GetDebugLineBatch2D();
  DebugBatch* triangles2D = GetDebugTriangleBatch2D();
  const Case cases[] = {
      {"AddLine", lines, [&](DebugBatch& s) { s.AddLine(a, b, kDebugRed); }, 2, 2},
      {"AddLine2D", lines2D, [](DebugBatch& s) { s.AddLine2D(0, 0, 5, 5, kDebugRed); }, 2, 2},
      {"AddTriangle", triangles, [&](DebugBatch& s) { s.AddTriangle(a, b, c, kDebugRed); }, 3, 3},
      {"AddTriangle2D", triangles2D, [](DebugBatch& s) { s.AddTriangle2D(0, 0, 5, 0, 0, 5, kDebugRed); }, 3, 3},
      {"AddQuadOutline", lines, [&](DebugBatch& s) { s.AddQuadOutline(a, b, d, c, kDebugRed); }, 8, 8},
      {"AddQuadOutline2D", lines2D, [](DebugBatch& s) { s.AddQuadOutline2D(0, 0, 5, 0, 5, 5, 0, 5, kDebugRed); }, 8, 8},
      {"AddRect2D", lines2D, [](DebugBatch& s) { s.AddRect2D(0, 0, 5, 5, kDebugRed); }, 8, 8},
      {"AddFilledRect2D", triangles2D, [](DebugBatch& s) { s.AddFilledRect2D(0, 0, 5, 5, kDebugRed); }, 6, 6},
      {"AddCross2D", lines2D, [](DebugBatch& s) { s.AddCross2D(float2(3, 3), 2, kDebugRed); }, 4, 4},
      {"AddWireBox", lines, [](DebugBatch& s) { s.AddWireBox(1, 2, 3, kDebugRed); }, 8, 24},
      {"AddSolidBox", triangles, [](DebugBatch& s) { s.AddSolidBox(1, 2, 3, kDebugRed); }, 8, 36},
      {"AddWireBoxAt", lines, [&](DebugBatch& s) { s.AddWireBoxAt(a, d, quaternion(0, 0, 0, 1), kDebugRed); }, 8, 24},
      {"AddDiamond", lines, [](DebugBatch& s) { s.AddDiamond(0, 0, 0, 1, kDebugRed); }, 6, 24},
      {"AddCircle n 8", lines, [](DebugBatch& s) { s.AddCircle(0, 0, 0, 1, kDebugRed, 8); }, 24, 48},
      {"AddDisc ring", lines, [](DebugBatch& s) { s.AddDisc(0, 0, 0, 1, false, kDebugRed); }, 16, 32},
      {"AddDisc filled", triangles, [](DebugBatch& s) { s.AddDisc(0, 0, 0, 1, true, kDebugRed); }, 16, 42},
      // Rings at -90, -45, 0, 45 and 90 degrees.
      {"AddSolidSphere n 8", triangles, [](DebugBatch& s) { s.AddSolidSphere(0, 0, 0, 1, kDebugRed, 8); }, 40, 192},
      {"AddWireCylinder", lines,
       [](DebugBatch& s) { s.AddWireCylinder(0, 0, 0, 1, 2, 0, kDebugFullTurn, 8, kDebugRed); }, 18, 50},
      {"AddWireCylinder pie", lines, [](DebugBatch& s) { s.AddWireCylinder(0, 0, 0, 1, 2, 0, 1.5f, 8, kDebugRed); }, 20,
       60},
      {"AddSolidCylinder", triangles,
       [](DebugBatch& s) { s.AddSolidCylinder(0, 0, 0, 1, 2, 0, kDebugFullTurn, 8, kDebugRed); }, 20, 96},
      {"AddSolidCylinder pie", triangles,
       [](DebugBatch& s) { s.AddSolidCylinder(0, 0, 0, 1, 2, 0, 1.5f, 8, kDebugRed); }, 20, 108},
      {"DrawWireCylinder", lines, [](DebugBatch& s) { DrawWireCylinder(&s, 0, 0, 0, 1, 2, 8, kDebugRed); }, 18, 50},
      {"DrawSolidCylinder", triangles, [](DebugBatch& s) { DrawSolidCylinder(&s, 0, 0, 0, 1, 2, 8, kDebugRed); }, 20, 96},
      {"AddWireCapsule", lines, [](DebugBatch& s) { s.AddWireCapsule(1, 2, kDebugRed, 8); }, 50, 80},
      // Seven rings from pole to pole and the equator again for the band.
      {"AddSolidCapsule", triangles, [](DebugBatch& s) { s.AddSolidCapsule(1, 2, kDebugRed, 8); }, 64, 336},
      {"AddText", GetDebugTexturedBatch2D(), [](DebugBatch& s) { s.AddText(0, 0, "abc", kDebugRed); }, 12, 18},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    test.batch->Clear();
    test.add(*test.batch);
    test.add(*test.batch);
    EXPECT_EQ(test.batch->GetVertexCount(), 2 * test.vertices);
    EXPECT_EQ(test.batch->GetIndexCount(), 2 * test.indices);
    // Every index of the second copy points into the second copy's vertices.
    for (int i = test.indices; i < 2 * test.indices; ++i) {
      EXPECT_GE(Index(*test.batch, i), uint32_t(test.vertices));
      EXPECT_LT(Index(*test.batch, i), uint32_t(2 * test.vertices));
    }
    test.batch->Clear();
  }
}

TEST_F(DebugDrawTest, RectangleRunsRoundItsCorners) {
  DebugBatch& batch = *GetDebugLineBatch2D();
  batch.AddRect2D(10, 10, 20, 30, kDebugRed);
  const float expected[8][2] = {{10, 10}, {20, 10}, {20, 10}, {20, 30}, {20, 30}, {10, 30}, {10, 30}, {10, 10}};
  ASSERT_EQ(batch.GetVertexCount(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(DebugNear(Position(batch, i), float3(expected[i][0], expected[i][1], 0))) << i;
    EXPECT_EQ(Index(batch, i), uint32_t(i));
  }
  // Screen vertices carry rhw 1 and the colour.
  const float* words = batch.GetVertexBuffer()->GetVertexPointer(0);
  EXPECT_EQ(words[3], 1.0f);
  EXPECT_EQ(batch.GetVertexBuffer()->GetColor(0, 0), kDebugRed);
}

TEST_F(DebugDrawTest, FilledRectangleFacesTheViewerWhicheverCornersComeFirst) {
  DebugBatch& batch = *GetDebugTriangleBatch2D();
  batch.AddFilledRect2D(10, 10, 20, 30, kDebugRed);
  batch.AddFilledRect2D(20, 30, 10, 10, kDebugRed);
  const float expected[6][2] = {{10, 10}, {20, 10}, {20, 30}, {10, 10}, {20, 30}, {10, 30}};
  // Counter-clockwise on screen: the device culls clockwise triangles.
  const uint32_t order[6] = {0, 2, 1, 3, 5, 4};
  for (int copy = 0; copy < 2; ++copy)
    for (int i = 0; i < 6; ++i) {
      EXPECT_TRUE(DebugNear(Position(batch, 6 * copy + i), float3(expected[i][0], expected[i][1], 0))) << i;
      EXPECT_EQ(Index(batch, 6 * copy + i), uint32_t(6 * copy) + order[i]);
    }
}

TEST_F(DebugDrawTest, CircleOfEightDrawsThreeClosedOctagons) {
  DebugBatch& batch = *GetDebugLineBatch();
  const float3 centre(1, 2, 3);
  const float r = 2.0f;
  batch.AddCircle(centre.x, centre.y, centre.z, r, kDebugRed, 8);
  ASSERT_EQ(batch.GetVertexCount(), 24);
  ASSERT_EQ(batch.GetIndexCount(), 48);
  const float3 starts[3] = {float3(r, 0, 0), float3(0, r, 0), float3(0, 0, r)};
  for (int circle = 0; circle < 3; ++circle) {
    SCOPED_TRACE(circle);
    EXPECT_TRUE(DebugNear(Position(batch, 8 * circle), centre + starts[circle]));
    for (int i = 0; i < 8; ++i) {
      EXPECT_NEAR((Position(batch, 8 * circle + i) - centre).Length(), r, 1e-5f);
      EXPECT_EQ(Index(batch, 16 * circle + 2 * i), uint32_t(8 * circle + i));
    }
    // The last segment comes back to the circle's first vertex.
    EXPECT_EQ(Index(batch, 16 * circle + 15), uint32_t(8 * circle));
  }
  // The XY circle's second point lies at 45 degrees.
  const float h = r * std::sqrt(0.5f);
  EXPECT_TRUE(DebugNear(Position(batch, 1), centre + float3(h, h, 0)));
}

TEST_F(DebugDrawTest, DiscIsAClosedRingOrAFanOfFourteen) {
  DebugBatch& lines = *GetDebugLineBatch();
  lines.AddDisc(0, 0, 0, 1, false, kDebugRed);
  ASSERT_EQ(lines.GetIndexCount(), 32);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(Index(lines, 2 * i), uint32_t(i));
    EXPECT_EQ(Index(lines, 2 * i + 1), uint32_t((i + 1) % 16));
  }
  EXPECT_TRUE(DebugNear(Position(lines, 4), float3(0, 1, 0)));  // i * pi / 8 = pi / 2
  DebugBatch& triangles = *GetDebugTriangleBatch();
  triangles.AddDisc(0, 0, 0, 1, true, kDebugRed);
  ASSERT_EQ(triangles.GetIndexCount(), 42);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(Index(triangles, 3 * i), 0u);
    EXPECT_EQ(Index(triangles, 3 * i + 1), uint32_t(i + 1));
    EXPECT_EQ(Index(triangles, 3 * i + 2), uint32_t(i + 2));
  }
}

TEST_F(DebugDrawTest, ShapesSpanWhatTheyAreAskedFor) {
  DebugBatch& batch = *GetDebugTriangleBatch();
  // The sphere runs from pole to pole.
  batch.AddSolidSphere(0, 0, 0, 2, kDebugRed, 8);
  for (int j = 0; j < 8; ++j) {
    EXPECT_TRUE(DebugNear(Position(batch, j), float3(0, 0, -2)));
    EXPECT_TRUE(DebugNear(Position(batch, 32 + j), float3(0, 0, 2)));
  }
  batch.Clear();
  // The capsule: hemispheres beyond the ends of a band of the given length.
  batch.AddSolidCapsule(1, 4, kDebugRed, 8);
  float lowest = 0, highest = 0;
  for (int i = 0; i < batch.GetVertexCount(); ++i) {
    lowest = std::min(lowest, Position(batch, i).z);
    highest = std::max(highest, Position(batch, i).z);
  }
  EXPECT_NEAR(lowest, -3.0f, 1e-5f);
  EXPECT_NEAR(highest, 3.0f, 1e-5f);
  // Equator rings at both ends of the band.
  EXPECT_TRUE(DebugNear(Position(batch, 24), float3(1, 0, -2)));
  EXPECT_TRUE(DebugNear(Position(batch, 32), float3(1, 0, 2)));
  batch.Clear();
  // The turned box's far corner.
  DebugBatch& lines = *GetDebugLineBatch();
  quaternion turn;
  turn.FromAxisAngle(std::numbers::pi_v<float> / 2, float3(0, 0, 1));
  lines.AddWireBoxAt(float3(10, 0, 0), float3(2, 4, 6), turn, kDebugRed);
  EXPECT_TRUE(DebugNear(Position(lines, 6), float3(10, 0, 0) + turn.Rotate(float3(1, 2, 3))));
  lines.Clear();
  // A quarter pie: its sides meet the axis at both ends.
  lines.AddWireCylinder(0, 0, 5, 1, 2, 0, std::numbers::pi_v<float> / 2, 4, kDebugRed);
  EXPECT_TRUE(DebugNear(Position(lines, 0), float3(1, 0, 4)));
  EXPECT_TRUE(DebugNear(Position(lines, 4), float3(0, 1, 4)));
  EXPECT_TRUE(DebugNear(Position(lines, 10), float3(0, 0, 4)));
  EXPECT_TRUE(DebugNear(Position(lines, 11), float3(0, 0, 6)));
}

TEST_F(DebugDrawTest, SegmentCountsOutOfRangeAreClampedAndLoggedOnce) {
  DebugBatch& lines = *GetDebugLineBatch();
  lines.AddWireCylinder(0, 0, 0, 1, 1, 0, kDebugFullTurn, 3, kDebugRed);
  const int three = lines.GetVertexCount(), threeIndices = lines.GetIndexCount();
  lines.Clear();
  lines.AddWireCylinder(0, 0, 0, 1, 1, 0, kDebugFullTurn, 0, kDebugRed);
  EXPECT_EQ(lines.GetVertexCount(), three);
  EXPECT_EQ(lines.GetIndexCount(), threeIndices);
  for (int i = 0; i < lines.GetVertexCount(); ++i) EXPECT_TRUE(std::isfinite(Position(lines, i).x)) << i;
  lines.Clear();
  lines.AddCircle(0, 0, 0, 1, kDebugRed, -5);
  EXPECT_EQ(lines.GetVertexCount(), 9);
  lines.Clear();

  DebugBatch& triangles = *GetDebugTriangleBatch();
  triangles.AddSolidSphere(0, 0, 0, 1, kDebugRed, 3);
  const int sphere = triangles.GetVertexCount();
  triangles.Clear();
  triangles.AddSolidSphere(0, 0, 0, 1, kDebugRed, -5);
  EXPECT_EQ(triangles.GetVertexCount(), sphere);
  triangles.Clear();
  triangles.AddSolidCapsule(1, 1, kDebugRed, 100000);
  EXPECT_EQ(triangles.GetVertexCount(), 8 * DebugBatch::kMaxSegments);

  int logged = 0;
  for (const auto& line : log.Lines()) logged += line.text.find("segments asked for") != std::string::npos;
  EXPECT_EQ(logged, 2);  // once for each batch
}

TEST_F(DebugDrawTest, BatchMeshesAreSetUpAsTheDeviceExpects) {
  struct Expected {
    DebugBatch* batch;
    uint32_t format;
    uint32_t usage;
    uint32_t kind;
    uint32_t flags;
  };
  const Expected expected[] = {
      {GetDebugTriangleBatch(), VERTEX_POS | VERTEX_DIFFUSE, 0xC0000, INDEX_TRIANGLE_LIST, 0x809},
      {GetDebugLineBatch(), VERTEX_POS | VERTEX_DIFFUSE, 0xD0000, INDEX_LINE_LIST, 0x809},
      {GetDebugTriangleBatch2D(), VERTEX_POSRHW | VERTEX_DIFFUSE, 0xC0000, INDEX_TRIANGLE_LIST, 0x809},
      {GetDebugLineBatch2D(), VERTEX_POSRHW | VERTEX_DIFFUSE, 0xD0000, INDEX_LINE_LIST, 0x809},
      {GetDebugTexturedBatch2D(), VERTEX_POSRHW | VERTEX_DIFFUSE | VERTEX_UV1, 0xC0000, INDEX_TRIANGLE_LIST, 0x201},
  };
  for (const Expected& e : expected) {
    DeviceMesh* mesh = e.batch->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(e.batch->GetVertexBuffer()->GetFormat(), e.format);
    EXPECT_EQ(e.batch->GetVertexBuffer()->TestUsage(0xFF0000), e.usage);
    EXPECT_EQ(e.batch->GetIndexBuffer()->GetFlags() & (INDEX_FLAG_KIND_MASK | INDEX_FLAG_DYNAMIC_EMPTY),
              e.kind | INDEX_FLAG_DYNAMIC_EMPTY);
    EXPECT_EQ(e.batch->GetVertexCount(), 0);
    EXPECT_EQ(mesh->GetRenderFlags(), e.flags);
    EXPECT_EQ(mesh->TestStateBits(0xFF), 0x41u);
    EXPECT_EQ(mesh->GetLayerCount(), 1);
    EXPECT_EQ(mesh->GetLayerTexture(0), nullptr);
    EXPECT_EQ(mesh->GetLayerBlendOp(0), 0);
  }
  EXPECT_EQ(GetDebugLineBatch()->GetVertexCapacity(), 16384);
  EXPECT_EQ(GetDebugTriangleBatch2D()->GetIndexCapacity(), 8192);
  // The textured batch's quad indices are written in advance.
  DebugBatch& textured = *GetDebugTexturedBatch2D();
  const uint32_t quad[6] = {0, 2, 1, 0, 3, 2};
  for (int q : {0, 1, 511})
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Index(textured, 6 * q + k), 4 * uint32_t(q) + quad[k]);
}

TEST_F(DebugDrawTest, FlushesDrawWithTheirFlagsInTheDevicesWorld) {
  Matrix4 world;
  world.SetTranslation(5, 6, 7);
  ASSERT_TRUE(BeginScene());
  SetWorldTransform(world);
  EXPECT_TRUE(MatricesNear(DeviceTransform(GfxTransformState::World), world));

  size_t mark = Mark();
  DrawDebugLine(float3(0, 0, 0), float3(1, 1, 1), kDebugRed);
  EXPECT_EQ(DrawsSince(mark), std::vector<std::string>{"DrawIndexedPrimitive(LineList, 0, 0, 2, 0, 1)"});
  EXPECT_EQ(GetDebugLineBatch()->GetVertexCount(), 0);  // empty after the flush
  EXPECT_EQ(GetDebugLineBatch()->GetIndexCount(), 0);
  // The line batch keeps the device's world matrix; its own stays the identity.
  EXPECT_TRUE(MatricesNear(DeviceTransform(GfxTransformState::World), world));
  EXPECT_TRUE(MatricesNear(GetDebugLineBatch()->GetMesh()->GetWorldMatrix(), Matrix4()));

  struct Flush {
    std::function<void()> draw;
    DebugBatch* batch;
    uint32_t flags;
    const char* drawn;
  };
  const Flush flushes[] = {
      {[] { DrawDebugFilledRect2D(0, 0, 4, 4, kDebugRed); }, GetDebugTriangleBatch2D(), 0x1,
       "DrawIndexedPrimitive(TriangleList, 0, 0, 6, 0, 2)"},
      {[] { DrawDebugRect2D(0, 0, 4, 4, kDebugRed); }, GetDebugLineBatch2D(), 0x809,
       "DrawIndexedPrimitive(LineList, 0, 0, 8, 0, 4)"},
      {[] { DrawDebugLine2D(0, 0, 4, 4, kDebugRed); }, GetDebugLineBatch2D(), 0x809,
       "DrawIndexedPrimitive(LineList, 0, 0, 2, 0, 1)"},
      {[] { DrawDebugDiamond(0, 0, 0, 1, kDebugRed); }, GetDebugLineBatch(), 0x809,
       "DrawIndexedPrimitive(LineList, 0, 0, 6, 0, 12)"},
      {[] {
         GetDebugTriangleBatch()->AddSolidBox(1, 1, 1, kDebugRed);
         FlushDebugTrianglesWith(0x819);
       },
       GetDebugTriangleBatch(), 0x819, "DrawIndexedPrimitive(TriangleList, 0, 0, 8, 0, 12)"},
      {[] {
         GetDebugLineBatch()->AddLine(float3(0, 0, 0), float3(1, 0, 0), kDebugRed);
         FlushDebugLinesWith(0x1);
       },
       GetDebugLineBatch(), 0x1, "DrawIndexedPrimitive(LineList, 0, 0, 2, 0, 1)"},
  };
  for (const Flush& flush : flushes) {
    SCOPED_TRACE(flush.drawn);
    mark = Mark();
    flush.draw();
    EXPECT_EQ(DrawsSince(mark), std::vector<std::string>{flush.drawn});
    EXPECT_EQ(flush.batch->GetMesh()->GetRenderFlags(), flush.flags);
    EXPECT_EQ(flush.batch->GetVertexCount(), 0);
  }
  EXPECT_TRUE(MatricesNear(DeviceTransform(GfxTransformState::World), world));
  EndScene();
}

TEST_F(DebugDrawTest, ABatchFilledFarPastItsSizeDrawsAllInOneFlush) {
  DebugBatch& batch = *GetDebugLineBatch();
  ASSERT_TRUE(BeginScene());
  size_t mark = Mark();
  const int lines = 20000;  // 40,000 vertices in a batch made for 16,384
  for (int i = 0; i < lines; ++i) batch.AddLine(float3(float(i), 0, 0), float3(float(i), 1, 0), kDebugRed);
  EXPECT_TRUE(DrawsSince(mark).empty());  // growing never draws
  EXPECT_EQ(batch.GetVertexCount(), 2 * lines);
  EXPECT_EQ(batch.GetIndexCount(), 2 * lines);
  EXPECT_GE(batch.GetVertexCapacity(), 2 * lines);
  // What was written before each growth is kept.
  for (int i : {0, 8191, 8192, 16383, 19999}) {
    EXPECT_TRUE(DebugNear(Position(batch, 2 * i), float3(float(i), 0, 0))) << i;
    EXPECT_TRUE(DebugNear(Position(batch, 2 * i + 1), float3(float(i), 1, 0))) << i;
    EXPECT_EQ(Index(batch, 2 * i + 1), uint32_t(2 * i + 1));
  }
  EXPECT_EQ(batch.GetVertexBuffer()->GetColor(2 * lines - 1, 0), kDebugRed);
  EXPECT_TRUE(FlushDebugLines());
  EXPECT_EQ(DrawsSince(mark), std::vector<std::string>{"DrawIndexedPrimitive(LineList, 0, 0, 40000, 0, 20000)"});
  EXPECT_EQ(batch.GetVertexCount(), 0);
  EndScene();
}

TEST_F(DebugDrawTest, TextGrowsTheTexturedBatchAndItsQuadIndices) {
  DebugBatch& batch = *GetDebugTexturedBatch2D();
  const std::string text(600, 'x');  // 2,400 vertices in a batch made for 1,024
  batch.AddText(0, 0, text.c_str(), kDebugRed);
  EXPECT_EQ(batch.GetVertexCount(), 2400);
  EXPECT_EQ(batch.GetIndexCount(), 3600);
  EXPECT_EQ(batch.GetMesh()->GetLayerTexture(0), GetDefaultFont()->GetPage());
  const uint32_t quad[6] = {0, 2, 1, 0, 3, 2};
  for (int q : {0, 255, 256, 599})
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Index(batch, 6 * q + k), 4 * uint32_t(q) + quad[k]) << q;
  ASSERT_TRUE(BeginScene());
  size_t mark = Mark();
  EXPECT_TRUE(batch.Flush(0x201));
  EXPECT_EQ(DrawsSince(mark), std::vector<std::string>{"DrawIndexedPrimitive(TriangleList, 0, 0, 2400, 0, 1200)"});
  EndScene();
}

TEST_F(DebugDrawTest, PastTheLargestBatchAPrimitiveIsDroppedWholeAndLoggedOnce) {
  DebugBatch& batch = *GetDebugLineBatch();
  const int lines = DebugBatch::kMaxVertices / 2;
  for (int i = 0; i < lines; ++i) batch.AddLine(float3(1, 2, 3), float3(4, 5, 6), kDebugRed);
  ASSERT_EQ(batch.GetVertexCount(), DebugBatch::kMaxVertices);
  EXPECT_FALSE(log.Contains("DebugBatch"));
  batch.AddLine(float3(7, 7, 7), float3(8, 8, 8), kDebugRed);
  batch.AddWireBox(1, 1, 1, kDebugRed);
  EXPECT_EQ(batch.GetVertexCount(), DebugBatch::kMaxVertices);
  EXPECT_EQ(batch.GetIndexCount(), DebugBatch::kMaxVertices);
  // Nothing written over the vertices already there.
  EXPECT_TRUE(DebugNear(Position(batch, 0), float3(1, 2, 3)));
  EXPECT_TRUE(DebugNear(Position(batch, DebugBatch::kMaxVertices - 1), float3(4, 5, 6)));
  int logged = 0;
  for (const auto& line : log.Lines()) logged += line.text.find("DebugBatch") != std::string::npos;
  EXPECT_EQ(logged, 1);
  batch.Clear();
  batch.AddLine(float3(0, 0, 0), float3(1, 1, 1), kDebugRed);
  EXPECT_EQ(batch.GetVertexCount(), 2);
}

TEST_F(DebugDrawTest, BatchesOutsideTheirLifeTakeNothing) {
  DebugBatch own;
  own.AddLine(float3(0, 0, 0), float3(1, 1, 1), kDebugRed);
  own.AddText(0, 0, "text", kDebugRed);
  EXPECT_EQ(own.GetVertexCount(), 0);
  EXPECT_TRUE(own.Flush(0x809));
  ASSERT_TRUE(own.Create(4, 4, kDebugFormatLines3D, kDebugIndexLines));
  own.AddLine(float3(0, 0, 0), float3(1, 1, 1), kDebugRed);
  EXPECT_EQ(own.GetVertexCount(), 2);
  own.Release();
  EXPECT_EQ(own.GetMesh(), nullptr);

  const size_t meshes = DeviceMesh::LiveCount();
  ReleaseDebugDraw();
  EXPECT_EQ(DeviceMesh::LiveCount(), meshes - 5);
  ASSERT_TRUE(BeginScene());
  size_t mark = Mark();
  DrawDebugLine(float3(0, 0, 0), float3(1, 1, 1), kDebugRed);
  DrawDebugFilledRect2D(0, 0, 1, 1, kDebugRed);
  EXPECT_TRUE(DrawsSince(mark).empty());
  EndScene();
}

TEST_F(DebugDrawTest, DebugTextStandsOnWholePixels) {
  ASSERT_TRUE(BeginScene());
  size_t mark = Mark();
  DrawDebugText(10.7f, 20.2f, "Hi", kDebugRed);
  EXPECT_EQ(DrawsSince(mark), std::vector<std::string>{"DrawIndexedPrimitive(TriangleList, 0, 0, 8, 0, 4)"});
  DeviceMesh* mesh = GetDebugTextMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetRenderFlags(), 0x201u);
  EXPECT_EQ(mesh->GetLayerTexture(0), GetDefaultFont()->GetPage());
  DeviceVertexBuffer* vertices = mesh->GetVertexBuffer(0);
  EXPECT_EQ(vertices->GetCount(), 0);  // cleared after drawing
  // The uploaded words match the glyphs written at (10, 20) in the same colour.
  std::vector<float> drawn = DeviceWords(vertices, 8 * 7);
  auto expected = TextBuffer(2, true);
  GetDefaultFont()->EmitTextQuads("Hi", 10.0f, 20.0f, 0.0f, kDebugRed, 0.0f, expected.get());
  std::vector<float> words = UploadedWords(expected.get());
  ASSERT_EQ(words.size(), size_t(8 * 7));
  for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(std::bit_cast<uint32_t>(drawn[i]), std::bit_cast<uint32_t>(words[i])) << i;
  EndScene();
}

TEST_F(DebugDrawTest, LongTextIsDrawnInPiecesAlongTheLine) {
  const std::string text(1500, 'a');
  ASSERT_TRUE(BeginScene());
  size_t mark = Mark();
  DrawDebugText(0, 0, text.c_str(), kDebugRed);
  EXPECT_EQ(DrawsSince(mark), (std::vector<std::string>{"DrawIndexedPrimitive(TriangleList, 0, 0, 4096, 0, 2048)",
                                                         "DrawIndexedPrimitive(TriangleList, 0, 0, 1904, 0, 952)"}));
  // The second piece goes on where the first ended.
  std::vector<float> second = DeviceWords(GetDebugTextMesh()->GetVertexBuffer(0), 1);
  const float advance = GetDebugTextWidth("a");
  EXPECT_GT(advance, 0.0f);
  EXPECT_FLOAT_EQ(second[0], 1024 * advance - 0.5f);
  EXPECT_FLOAT_EQ(GetDebugTextWidth(text.c_str()), 1500 * advance);
  EndScene();
}

TEST_F(DebugDrawTest, WithoutTheDefaultFontNoTextIsDrawn) {
  ReleaseDebugDrawResources();
  ASSERT_TRUE(BeginScene());
  size_t mark = Mark();
  DrawDebugText(0, 0, "text", kDebugRed);
  GetDebugTexturedBatch2D()->AddText(0, 0, "text", kDebugRed);
  EXPECT_TRUE(DrawsSince(mark).empty());
  EXPECT_EQ(GetDebugTexturedBatch2D()->GetVertexCount(), 0);
  EXPECT_EQ(GetDebugTextMesh(), nullptr);
  EXPECT_EQ(GetDebugTextWidth("text"), 0.0f);
  EndScene();
}

TEST_F(DebugDrawTest, ReleasingTheDebugResourcesDeletesTheTextObjects) {
  ASSERT_TRUE(BeginScene());
  DrawDebugText(0, 0, "text", kDebugRed);
  EndScene();
  ASSERT_NE(GetDebugTextMesh(), nullptr);
  const size_t meshes = DeviceMesh::LiveCount();
  ReleaseDebugDrawResources();
  EXPECT_EQ(GetDebugTextMesh(), nullptr);
  EXPECT_EQ(DeviceMesh::LiveCount(), meshes - 1);
  EXPECT_EQ(GetDefaultFont(), nullptr);
}

TEST_F(DebugDrawTest, TheRenderersDebugAnswersDraw) {
  InstallRendererServices();
  RenderServices& services = GetRenderServices();
  Matrix4 world;
  world.SetTranslation(1, 0, 0);
  ASSERT_TRUE(BeginScene());
  size_t mark = Mark();
  services.SetWorldTransform(world);
  services.DrawDebugLine(float3(0, 0, 0), float3(0, 1, 0), kDebugRed);
  services.DrawDebugDiamond(float3(0, 0, 0), 0.5f, kDebugRed);
  services.DrawDebugFilledRect2D(0, 0, 10, 10, kDebugRed);
  services.DrawDebugText(0, 0, "ok", kDebugRed);
  EXPECT_EQ(DrawsSince(mark), (std::vector<std::string>{"DrawIndexedPrimitive(LineList, 0, 0, 2, 0, 1)",
                                                         "DrawIndexedPrimitive(LineList, 0, 0, 6, 0, 12)",
                                                         "DrawIndexedPrimitive(TriangleList, 0, 0, 6, 0, 2)",
                                                         "DrawIndexedPrimitive(TriangleList, 0, 0, 8, 0, 4)"}));
  EndScene();
  SetRenderServices(nullptr);
}

TEST_F(DebugDrawTest, StatisticsTextGoesThroughTheTexturedBatchEveryRowShown) {
  const DebugTextBatchHooks& hooks = GetDebugTextBatchHooks();
  ASSERT_NE(hooks.addText, nullptr);
  ASSERT_NE(hooks.flush, nullptr);
  // Ten rows of long names and large numbers: far more than 256 glyph quads.
  int characters = 0;
  for (int row = 0; row < 10; ++row) {
    hooks.addText(400, 10.0f + 20 * row, 0xFFFFFFFF, "1234567");
    hooks.addText(450, 10.0f + 20 * row, 0xFFFFFFFF, "iNumPrimitivesRendered");
    characters += 7 + 22;
  }
  EXPECT_EQ(GetDebugTexturedBatch2D()->GetVertexCount(), 4 * characters);
  ASSERT_TRUE(BeginScene());
  size_t mark = Mark();
  hooks.flush(0x201);
  EXPECT_EQ(DrawsSince(mark), std::vector<std::string>{"DrawIndexedPrimitive(TriangleList, 0, 0, " +
                                                       std::to_string(4 * characters) + ", 0, " +
                                                       std::to_string(2 * characters) + ")"});
  EndScene();
  ReleaseDebugDraw();
  EXPECT_EQ(GetDebugTextBatchHooks().addText, nullptr);
}

TEST_F(DebugDrawTest, BatchesDrawAgainAfterADeviceReset) {
  GetDebugLineBatch()->AddLine(float3(0, 0, 0), float3(1, 0, 0), kDebugRed);  // waiting over the reset
  Gfx()->SimulateDeviceLoss();
  device->Present();
  EXPECT_FALSE(device->ResetDevice());
  ASSERT_TRUE(device->ResetDevice());
  ASSERT_TRUE(BeginScene());
  size_t mark = Mark();
  DrawDebugLine(float3(0, 0, 0), float3(0, 1, 0), kDebugRed);
  const DebugTextBatchHooks& hooks = GetDebugTextBatchHooks();
  hooks.addText(0, 0, kDebugRed, "ab");
  hooks.flush(0x201);
  DrawDebugText(0, 20, "ab", kDebugRed);
  EXPECT_EQ(DrawsSince(mark), (std::vector<std::string>{"DrawIndexedPrimitive(LineList, 0, 0, 4, 0, 2)",
                                                         "DrawIndexedPrimitive(TriangleList, 0, 0, 8, 0, 4)",
                                                         "DrawIndexedPrimitive(TriangleList, 0, 0, 8, 0, 4)"}));
  // The quad indices written at start-up are still there.
  const uint32_t quad[6] = {0, 2, 1, 0, 3, 2};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Index(*GetDebugTexturedBatch2D(), 6 + k), 4 + quad[k]);
  EndScene();
}

}  // namespace
