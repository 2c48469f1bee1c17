// The OpenGL backend's draw path, seen through the GL calls it makes (GlCallCounter)
// and the pixels it draws: streaming vertex buffers written straight into GL's
// memory, the vertex arrays kept per buffer and input, short runs of counting-up
// indices drawn as arrays, and shader constants sent only where they changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GlDeviceFixture.h"
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxShader.h"
#include "platform/gfx/gl/GlCallCounter.h"
#include "platform/gfx/shader/GlslInterface.h"

using namespace platform;

namespace {

const uint32_t kClear = 0xFF000000;

// Pre-transformed vertices: pixel position, 1/w and a diffuse colour.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
};
constexpr uint32_t kScreenFvf = GfxFvfXyzRhw | GfxFvfDiffuse;

// Two triangles covering the 64 x 64 target, clockwise on screen.
void WriteCoveringQuad(ScreenVertex* v, uint32_t colour) {
  const float corners[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 0.5f, 1.0f, colour};
}

class GlDrawPathTest : public GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    device->SetRenderState(GfxRenderState::Lighting, false);
    device->SetRenderState(GfxRenderState::CullMode, GfxCull::None);
  }
  void TearDown() override {
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    for (GfxResource* object : objects)
      if (object) object->Release();
    GlDeviceTest::TearDown();
  }
  template <class T>
  T* Keep(T* object) {
    objects.push_back(object);
    return object;
  }
  GfxVertexBuffer* MakeVertices(uint32_t usage, GfxPool pool, uint32_t count = 4) {
    GfxVertexBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(count * sizeof(ScreenVertex), usage, kScreenFvf, pool, &buffer), GfxResult::Ok);
    return Keep(buffer);
  }
  GfxIndexBuffer* MakeQuadIndices() {
    GfxIndexBuffer* indices = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(12, 0, GfxFormat::Index16, GfxPool::Managed, &indices), GfxResult::Ok);
    void* data = nullptr;
    EXPECT_EQ(indices->Lock(0, 0, &data, 0), GfxResult::Ok);
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(data, quad, sizeof quad);
    indices->Unlock();
    return Keep(indices);
  }
  GfxShader* KeptShader(const std::string& text) { return Keep(MakeShader(text)); }
  // Clears, draws the quad of `buffer` (indexed) and gives the centre pixel.
  uint32_t DrawIndexedQuad(GfxVertexBuffer* buffer, GfxIndexBuffer* indices) {
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, kClear, 1.0f, 0);
    device->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
    device->SetIndices(indices);
    EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok);
    device->EndScene();
    return ReadBackBuffer()[32 * 64 + 32];
  }
  std::vector<GfxResource*> objects;
};

TEST_F(GlDrawPathTest, StreamingVertexBufferIsWrittenStraightIntoGlMemory) {
  GfxVertexBuffer* buffer = MakeVertices(GfxUsageDynamic | GfxUsageWriteOnly, GfxPool::Default);
  GfxIndexBuffer* indices = MakeQuadIndices();
  device->SetFVF(kScreenFvf);
  GlCallCounter counter(*device);
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, GfxLockDiscard), GfxResult::Ok);
  EXPECT_EQ(counter.Count("MapBufferRange"), 1u);
  // A lock nested inside the mapped range reaches the same memory; one beyond it is refused.
  void* inner = nullptr;
  ASSERT_EQ(buffer->Lock(sizeof(ScreenVertex), sizeof(ScreenVertex), &inner, 0), GfxResult::Ok);
  EXPECT_EQ(inner, static_cast<uint8_t*>(data) + sizeof(ScreenVertex));
  buffer->Unlock();
  WriteCoveringQuad(static_cast<ScreenVertex*>(data), 0xFF00FF00);
  EXPECT_EQ(buffer->Unlock(), GfxResult::Ok);
  EXPECT_EQ(counter.Count("UnmapBuffer"), 1u);
  EXPECT_EQ(counter.Count("BufferSubData"), 0u);
  // No second copy: the buffer keeps no bytes of its own.
  EXPECT_EQ(buffer->Bytes(), nullptr);
  EXPECT_TRUE(NearColor(DrawIndexedQuad(buffer, indices), 0xFF00FF00));

  // A no-overwrite lock of a part maps only that part, and the rest stays drawn.
  ASSERT_EQ(buffer->Lock(2 * sizeof(ScreenVertex), sizeof(ScreenVertex), &data, GfxLockNoOverwrite), GfxResult::Ok);
  void* outside = nullptr;
  EXPECT_EQ(buffer->Lock(0, sizeof(ScreenVertex), &outside, 0), GfxResult::InvalidCall);
  static_cast<ScreenVertex*>(data)->diffuse = 0xFF00FF00;
  buffer->Unlock();
  EXPECT_EQ(counter.Count("MapBufferRange"), 2u);
  EXPECT_TRUE(NearColor(DrawIndexedQuad(buffer, indices), 0xFF00FF00));

  // Discarded again, it is rewritten for its draws: it becomes a ring, mapped once
  // for good, and no later lock maps or unmaps.
  for (uint32_t colour : {0xFFFF0000u, 0xFF0000FFu, 0xFF00FFFFu}) {
    ASSERT_EQ(buffer->Lock(0, 0, &data, GfxLockDiscard), GfxResult::Ok);
    WriteCoveringQuad(static_cast<ScreenVertex*>(data), colour);
    buffer->Unlock();
    EXPECT_TRUE(NearColor(DrawIndexedQuad(buffer, indices), colour));
  }
  EXPECT_EQ(counter.Count("MapBufferRange"), 3u);
  EXPECT_EQ(counter.Count("UnmapBuffer"), 2u);
}

// A streaming buffer rewritten for every draw puts each discarding lock behind what
// earlier draws read, and starts over in a second storage when its ring is full:
// every draw shows what its own lock wrote, whether it reads the buffer alone, beside
// a second stream (the round moves to the start), or through a read-back lock.
TEST_F(GlDrawPathTest, StreamingBufferRoundsDrawWhatTheirLockWrote) {
  // 80 KB a round: a ring of 1 MB starts over every 13 rounds.
  constexpr uint32_t kVertices = 4096;
  GfxVertexBuffer* buffer = MakeVertices(GfxUsageDynamic | GfxUsageWriteOnly, GfxPool::Default, kVertices);
  GfxIndexBuffer* indices = MakeQuadIndices();
  // Positions from stream 0, the colour from a managed buffer on stream 1.
  GfxVertexBuffer* colours = MakeVertices(GfxUsageWriteOnly, GfxPool::Managed);
  void* data = nullptr;
  ASSERT_EQ(colours->Lock(0, 0, &data, 0), GfxResult::Ok);
  WriteCoveringQuad(static_cast<ScreenVertex*>(data), 0xFFFFFF00);
  colours->Unlock();
  const GfxVertexElement elements[] = {{0, 0, GfxDeclType::Float4, GfxDeclUsage::PositionT, 0},
                                       {1, 16, GfxDeclType::Color, GfxDeclUsage::Color, 0}};
  GfxVertexDeclaration* twoStreams = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, 2, &twoStreams), GfxResult::Ok);
  Keep(twoStreams);

  GlCallCounter counter(*device);
  for (uint32_t round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const uint32_t colour = 0xFF000000u | (round * 0x0B0D07u & 0xFFFFFF) | 0x404040u;
    ASSERT_EQ(buffer->Lock(0, 0, &data, GfxLockDiscard), GfxResult::Ok);
    WriteCoveringQuad(static_cast<ScreenVertex*>(data), colour);
    buffer->Unlock();
    if (round % 10 == 9) {
      // Beside a second stream.
      device->SetVertexDeclaration(twoStreams);
      device->SetStreamSource(1, colours, 0, sizeof(ScreenVertex));
      EXPECT_TRUE(NearColor(DrawIndexedQuad(buffer, indices), 0xFFFFFF00));
      device->SetStreamSource(1, nullptr, 0, 0);
      continue;
    }
    device->SetFVF(kScreenFvf);
    EXPECT_TRUE(NearColor(DrawIndexedQuad(buffer, indices), colour));
    if (round % 10 == 4) {
      ASSERT_EQ(buffer->Lock(0, sizeof(ScreenVertex), &data, GfxLockReadOnly), GfxResult::Ok);
      EXPECT_EQ(static_cast<ScreenVertex*>(data)->diffuse, colour);
      buffer->Unlock();
    }
  }
  // The ring started over in its second storage and came back to the first; only
  // the first round, before the buffer was seen rewritten, mapped per lock.
  EXPECT_GE(counter.Count("FenceSync"), 2u);
  EXPECT_EQ(counter.Count("UnmapBuffer"), 1u);
}

// Indices that count up one by one read the same vertices as an array draw from the
// first of them: such draws go to GL without their indices, from the vertex the start
// index, the base vertex and the streaming buffer's round name; other index runs, and
// long ones, stay indexed.
TEST_F(GlDrawPathTest, IndicesCountingUpDrawAsAnArrayFromTheirFirstVertex) {
  // Strips of four vertices covering the target, one colour each.
  constexpr uint32_t kStrips = 3;
  const uint32_t colours[kStrips] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  const float corners[4][2] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
  GfxVertexBuffer* buffer = MakeVertices(GfxUsageDynamic | GfxUsageWriteOnly, GfxPool::Default, 4 * kStrips);
  // 0-3, 4-7: each strip's own vertices; then strip 0 as a list of two triangles,
  // and strip 2 as a strip of 22 indices (the last 18 repeat its last vertex).
  std::vector<uint32_t> values = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 1, 3, 2, 8, 9, 10, 11};
  values.resize(36, 11);
  // The same indices in both widths: the run is read in the buffer's own.
  GfxIndexBuffer* narrow = nullptr;
  GfxIndexBuffer* wide = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(uint32_t(values.size()) * 2, 0, GfxFormat::Index16, GfxPool::Managed, &narrow),
            GfxResult::Ok);
  ASSERT_EQ(device->CreateIndexBuffer(uint32_t(values.size()) * 4, 0, GfxFormat::Index32, GfxPool::Managed, &wide),
            GfxResult::Ok);
  Keep(narrow);
  Keep(wide);
  void* data = nullptr;
  ASSERT_EQ(narrow->Lock(0, 0, &data, 0), GfxResult::Ok);
  for (size_t i = 0; i < values.size(); ++i) static_cast<uint16_t*>(data)[i] = uint16_t(values[i]);
  narrow->Unlock();
  ASSERT_EQ(wide->Lock(0, 0, &data, 0), GfxResult::Ok);
  std::memcpy(data, values.data(), values.size() * 4);
  wide->Unlock();
  device->SetFVF(kScreenFvf);

  struct Case {
    GfxPrimitive type;
    int32_t baseVertex;
    uint32_t startIndex, primitives, strip;
    bool asArray;
  };
  const Case cases[] = {
      {GfxPrimitive::TriangleStrip, 0, 0, 2, 0, true},
      {GfxPrimitive::TriangleStrip, 0, 4, 2, 1, true},   // from its start index
      {GfxPrimitive::TriangleStrip, 8, 0, 2, 2, true},   // from its base vertex
      {GfxPrimitive::TriangleStrip, 4, 4, 2, 2, true},   // both
      {GfxPrimitive::TriangleList, 4, 8, 2, 1, false},   // not counting up
      {GfxPrimitive::TriangleStrip, 0, 14, 20, 2, false},  // too long to look at
  };
  GlCallCounter counter(*device);
  // Every round rewrites the buffer with a discarding lock: its rounds move through
  // the streaming ring, so the draws also reach the round's first vertex.
  for (uint32_t round = 0; round < 6; ++round) {
    GfxIndexBuffer* indices = round % 2 ? wide : narrow;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", start " << c.startIndex << ", base " << c.baseVertex);
      ASSERT_EQ(buffer->Lock(0, 0, &data, GfxLockDiscard), GfxResult::Ok);
      auto* v = static_cast<ScreenVertex*>(data);
      for (uint32_t i = 0; i < 4 * kStrips; ++i)
        v[i] = {corners[i % 4][0], corners[i % 4][1], 0.5f, 1.0f, colours[(i / 4 + round) % kStrips]};
      buffer->Unlock();
      const uint64_t arrays = counter.Count("DrawArrays"), elements = counter.Count("DrawElementsBaseVertex");
      device->BeginScene();
      device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, kClear, 1.0f, 0);
      device->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
      device->SetIndices(indices);
      EXPECT_EQ(device->DrawIndexedPrimitive(c.type, c.baseVertex, 0, 4 * kStrips - c.baseVertex, c.startIndex,
                                             c.primitives),
                GfxResult::Ok);
      device->EndScene();
      const std::vector<uint32_t> pixels = ReadBackBuffer();
      const uint32_t expected = colours[(c.strip + round) % kStrips];
      EXPECT_TRUE(NearColor(pixels[5 * 64 + 5], expected) && NearColor(pixels[60 * 64 + 58], expected));
      EXPECT_EQ(counter.Count("DrawArrays") - arrays, c.asArray ? 1u : 0u);
      EXPECT_EQ(counter.Count("DrawElementsBaseVertex") - elements, c.asArray ? 0u : 1u);
    }
  }
}

TEST_F(GlDrawPathTest, BuffersThatKeepTheirBytesStillUploadAtUnlock) {
  struct Case {
    const char* what;
    uint32_t usage;
    GfxPool pool;
    uint32_t lockFlags;
  };
  const Case cases[] = {
      {"a managed buffer", GfxUsageWriteOnly, GfxPool::Managed, 0},
      {"a dynamic buffer that may be read", GfxUsageDynamic, GfxPool::Default, GfxLockDiscard},
      {"a streaming buffer locked without a promise", GfxUsageDynamic | GfxUsageWriteOnly, GfxPool::Default, 0},
  };
  GfxIndexBuffer* indices = MakeQuadIndices();
  device->SetFVF(kScreenFvf);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GfxVertexBuffer* buffer = MakeVertices(c.usage, c.pool);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, c.lockFlags), GfxResult::Ok);
    WriteCoveringQuad(static_cast<ScreenVertex*>(data), 0xFFFF0000);
    buffer->Unlock();
    ASSERT_NE(buffer->Bytes(), nullptr);
    ScreenVertex kept;
    std::memcpy(&kept, buffer->Bytes(), sizeof kept);
    EXPECT_EQ(kept.diffuse, 0xFFFF0000u);
    EXPECT_TRUE(NearColor(DrawIndexedQuad(buffer, indices), 0xFFFF0000));
  }
}

TEST_F(GlDrawPathTest, VertexArraysAreMadeOncePerInputAndGoWithTheirBuffer) {
  GfxIndexBuffer* indices = MakeQuadIndices();
  GfxVertexBuffer* first = MakeVertices(GfxUsageWriteOnly, GfxPool::Managed);
  GfxVertexBuffer* second = MakeVertices(GfxUsageWriteOnly, GfxPool::Managed);
  for (GfxVertexBuffer* buffer : {first, second}) {
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), GfxResult::Ok);
    WriteCoveringQuad(static_cast<ScreenVertex*>(data), 0xFF0000FF);
    buffer->Unlock();
  }
  const GfxVertexElement elements[] = {{0, 0, GfxDeclType::Float4, GfxDeclUsage::PositionT, 0},
                                       {0, 16, GfxDeclType::Color, GfxDeclUsage::Color, 0}};
  GfxVertexDeclaration* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, 2, &declaration), GfxResult::Ok);
  Keep(declaration);

  GlCallCounter counter(*device);
  struct Step {
    const char* what;
    GfxVertexBuffer* buffer;
    bool declared;
    uint64_t made;  // vertex arrays made by the step
  };
  const Step steps[] = {
      {"the first draw of an input makes its array", first, false, 1},
      {"the same input draws with it again", first, false, 0},
      {"another declaration of the same bytes is another input", first, true, 1},
      {"going back finds the first array", first, false, 0},
      {"another buffer is another input", second, false, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.declared) device->SetVertexDeclaration(declaration);
    else device->SetFVF(kScreenFvf);
    uint64_t before = counter.Count("GenVertexArrays");
    EXPECT_TRUE(NearColor(DrawIndexedQuad(step.buffer, indices), 0xFF0000FF));
    EXPECT_EQ(counter.Count("GenVertexArrays") - before, step.made);
  }
  // Freeing the first buffer deletes the two arrays made for it.
  device->SetStreamSource(0, second, 0, sizeof(ScreenVertex));
  uint64_t deleted = counter.Count("DeleteVertexArrays");
  objects.erase(std::find(objects.begin(), objects.end(), first));
  first->Release();
  EXPECT_EQ(counter.Count("DeleteVertexArrays") - deleted, 2u);
  // The second still draws with the array it has.
  uint64_t made = counter.Count("GenVertexArrays");
  EXPECT_TRUE(NearColor(DrawIndexedQuad(second, indices), 0xFF0000FF));
  EXPECT_EQ(counter.Count("GenVertexArrays"), made);
}

// Meshes' buffers each bring a declaration of their own: one of the elements of the
// last draw's takes that draw's arrays and sends no attribute pointers, while one of
// another layout on the same buffer is set up for its own elements (here without
// the colour, which then reads as white).
TEST_F(GlDrawPathTest, DeclarationsOfTheSameElementsShareTheirVertexInput) {
  GfxIndexBuffer* indices = MakeQuadIndices();
  GfxVertexBuffer* buffer = MakeVertices(GfxUsageWriteOnly, GfxPool::Managed);
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), GfxResult::Ok);
  WriteCoveringQuad(static_cast<ScreenVertex*>(data), 0xFF0000FF);
  buffer->Unlock();
  const GfxVertexElement coloured[] = {{0, 0, GfxDeclType::Float4, GfxDeclUsage::PositionT, 0},
                                       {0, 16, GfxDeclType::Color, GfxDeclUsage::Color, 0}};
  auto declare = [&](uint32_t count) {
    GfxVertexDeclaration* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(coloured, count, &declaration), GfxResult::Ok);
    return Keep(declaration);
  };
  GfxVertexDeclaration* first = declare(2);
  GfxVertexDeclaration* same = declare(2);
  GfxVertexDeclaration* positionsOnly = declare(1);
  EXPECT_EQ(first->LayoutId(), same->LayoutId());
  EXPECT_NE(first->LayoutId(), positionsOnly->LayoutId());

  GlCallCounter counter(*device);
  struct Step {
    const char* what;
    GfxVertexDeclaration* declaration;
    uint32_t colour;
    uint64_t made, pointers;  // vertex arrays made and attribute pointers set
  };
  const Step steps[] = {
      {"the first draw sets its array up", first, 0xFF0000FF, 1, 2},
      {"a declaration of the same elements takes it", same, 0xFF0000FF, 0, 0},
      {"another layout on the same buffer has its own", positionsOnly, 0xFFFFFFFF, 1, 1},
      {"and back to the first layout", same, 0xFF0000FF, 0, 0},
      {"and to the other again", positionsOnly, 0xFFFFFFFF, 0, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    device->SetVertexDeclaration(step.declaration);
    uint64_t made = counter.Count("GenVertexArrays");
    uint64_t pointers = counter.Count("VertexAttribPointer");
    EXPECT_TRUE(NearColor(DrawIndexedQuad(buffer, indices), step.colour));
    EXPECT_EQ(counter.Count("GenVertexArrays") - made, step.made);
    EXPECT_EQ(counter.Count("VertexAttribPointer") - pointers, step.pointers);
  }
}

TEST_F(GlDrawPathTest, ShaderConstantsSendOnlyTheRegistersThatChanged) {
  device->SetVertexShader(KeptShader("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c7\n"));
  device->SetPixelShader(KeptShader("ps_2_0\ndcl v0\nmov oC0, v0\n"));
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  device->SetVertexShaderConstantF(7, red, 1);
  GlCallCounter counter(*device);
  auto frame = [&] {
    counter.Clear();
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, kClear, 1.0f, 0);
    const float triangle[] = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
    device->SetFVF(GfxFvfXyz);
    EXPECT_EQ(device->DrawPrimitiveUP(GfxPrimitive::TriangleList, 1, triangle, 12), GfxResult::Ok);
    device->EndScene();
    return ReadBackBuffer()[32 * 64 + 32];
  };
  // The array uploads of the constants: (first register, count) by the location of register 0.
  auto constantUploads = [&](int base) {
    std::vector<std::pair<int, int>> uploads;
    for (const auto& upload : counter.Uniforms())
      if (upload.entry == "Uniform4fv" && upload.location >= base && upload.location < base + kGlslVertexConstCount)
        uploads.emplace_back(upload.location - base, upload.count);
    return uploads;
  };

  // The program's first draw sends every register: that upload gives register 0's location.
  EXPECT_TRUE(NearColor(frame(), 0xFFFF0000));
  int base = -1;
  for (const auto& upload : counter.Uniforms())
    if (upload.entry == "Uniform4fv" && upload.count == kGlslVertexConstCount) base = upload.location;
  ASSERT_GE(base, 0);

  // Nothing changed: nothing sent.
  EXPECT_TRUE(NearColor(frame(), 0xFFFF0000));
  EXPECT_TRUE(constantUploads(base).empty());

  // Register 7 changes, and 9 is set to what it holds: only register 7 goes.
  device->SetVertexShaderConstantF(7, green, 1);
  const float zero[4] = {0, 0, 0, 0};
  device->SetVertexShaderConstantF(9, zero, 1);
  EXPECT_TRUE(NearColor(frame(), 0xFF00FF00));
  EXPECT_EQ(constantUploads(base), (std::vector<std::pair<int, int>>{{7, 1}}));

  // Registers 3 and 12 change: one range from the first to the last.
  const float two[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f};
  device->SetVertexShaderConstantF(3, two, 1);
  device->SetVertexShaderConstantF(12, two + 4, 1);
  EXPECT_TRUE(NearColor(frame(), 0xFF00FF00));
  EXPECT_EQ(constantUploads(base), (std::vector<std::pair<int, int>>{{3, 10}}));
}

}  // namespace
