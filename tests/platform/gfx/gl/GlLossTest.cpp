// Transformed and indexed draws, copies, and the same pixels after a simulated loss.
#include <cstring>

#include "GlDeviceFixture.h"

using namespace platform;

namespace {

struct ColoredVertex {
  float x, y, z;
  uint32_t diffuse;
};

// Two quads in clip space: the top-left quarter in red, then the bottom-right one in
// green; with identity transforms clip space is what the positions say.
const ColoredVertex kQuads[8] = {
    {-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}, {-1, 0, 0.5f, 0xFFFF0000}, {0, 0, 0.5f, 0xFFFF0000},
    {0, 0, 0.5f, 0xFF00FF00},  {1, 0, 0.5f, 0xFF00FF00}, {0, -1, 0.5f, 0xFF00FF00}, {1, -1, 0.5f, 0xFF00FF00},
};
const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

}  // namespace

class GlDrawTest : public GlDeviceTest {
 protected:
  // A dynamic vertex buffer (default pool) filled with the quads, and a managed index
  // buffer; both bound.
  void MakeBuffers() {
    ASSERT_EQ(device->CreateVertexBuffer(sizeof kQuads, GfxUsageDynamic | GfxUsageWriteOnly,
                                         GfxFvfXyz | GfxFvfDiffuse, GfxPool::Default, &vertices),
              GfxResult::Ok);
    void* data = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &data, GfxLockDiscard), GfxResult::Ok);
    std::memcpy(data, kQuads, sizeof kQuads);
    vertices->Unlock();
    if (!indices) {
      ASSERT_EQ(device->CreateIndexBuffer(sizeof kQuadIndices, 0, GfxFormat::Index16, GfxPool::Managed, &indices),
                GfxResult::Ok);
      ASSERT_EQ(indices->Lock(0, 0, &data, 0), GfxResult::Ok);
      std::memcpy(data, kQuadIndices, sizeof kQuadIndices);
      indices->Unlock();
    }
  }
  std::vector<uint32_t> DrawBothQuads() {
    device->SetFVF(GfxFvfXyz | GfxFvfDiffuse);
    device->SetStreamSource(0, vertices, 0, sizeof(ColoredVertex));
    device->SetIndices(indices);
    device->SetRenderState(GfxRenderState::Lighting, false);
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
    EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok);
    EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 4, 0, 4, 0, 2), GfxResult::Ok);
    device->EndScene();
    return ReadBackBuffer();
  }
  void TearDown() override {
    if (vertices) vertices->Release();
    if (indices) indices->Release();
    GlDeviceTest::TearDown();
  }
  GfxVertexBuffer* vertices = nullptr;
  GfxIndexBuffer* indices = nullptr;
};

TEST_F(GlDrawTest, TransformedIndexedDrawsWithABaseVertex) {
  MakeBuffers();
  std::vector<uint32_t> pixels = DrawBothQuads();
  EXPECT_EQ(pixels[10 * 64 + 10], 0xFFFF0000u);
  EXPECT_EQ(pixels[40 * 64 + 40], 0xFF00FF00u);
  EXPECT_EQ(pixels[10 * 64 + 40], 0xFF000000u);
  EXPECT_EQ(pixels[40 * 64 + 10], 0xFF000000u);
  // The world transform moves the red quad right by half the screen.
  GfxMatrix world;
  world.m[3][0] = 1;
  device->SetTransform(GfxTransformState::World, world);
  pixels = DrawBothQuads();
  EXPECT_EQ(pixels[10 * 64 + 40], 0xFFFF0000u);
  EXPECT_EQ(pixels[10 * 64 + 10], 0xFF000000u);
}

// Each vertex input (format and stream placement) keeps a vertex array of its own:
// more inputs than a buffer keeps arrays for, an input coming back after its array
// was replaced, and a buffer freed while its array is bound and followed by another
// (which GL may give the same name) all draw what their streams hold.
TEST_F(GlDrawTest, EveryVertexInputDrawsFromItsOwnStreams) {
  MakeBuffers();
  const GfxVertexElement elements[2] = {{0, 0, GfxDeclType::Float3, GfxDeclUsage::Position, 0},
                                        {0, 12, GfxDeclType::Color, GfxDeclUsage::Color, 0}};
  std::vector<GfxVertexDeclaration*> declarations(10);
  for (GfxVertexDeclaration*& declaration : declarations)
    ASSERT_EQ(device->CreateVertexDeclaration(elements, 2, &declaration), GfxResult::Ok);
  device->SetIndices(indices);
  device->SetRenderState(GfxRenderState::Lighting, false);
  // Input `i` starts at the red quad when even, at the green one when odd.
  auto drawInput = [&](size_t i) {
    device->SetVertexDeclaration(declarations[i]);
    device->SetStreamSource(0, vertices, i % 2 ? 4 * sizeof(ColoredVertex) : 0, sizeof(ColoredVertex));
    device->BeginScene();
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
    EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok);
    device->EndScene();
    return ReadBackBuffer();
  };
  for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}) {
    std::vector<uint32_t> pixels = drawInput(i);
    EXPECT_EQ(pixels[10 * 64 + 10], i % 2 ? 0xFF000000u : 0xFFFF0000u) << "input " << i;
    EXPECT_EQ(pixels[40 * 64 + 40], i % 2 ? 0xFF00FF00u : 0xFF000000u) << "input " << i;
  }

  // The buffer goes while its array is bound; the next one holds the quads swapped.
  device->SetStreamSource(0, nullptr, 0, 0);
  vertices->Release();
  vertices = nullptr;
  ColoredVertex swapped[8];
  std::memcpy(swapped, kQuads + 4, 4 * sizeof(ColoredVertex));
  std::memcpy(swapped + 4, kQuads, 4 * sizeof(ColoredVertex));
  ASSERT_EQ(device->CreateVertexBuffer(sizeof swapped, GfxUsageWriteOnly, 0, GfxPool::Managed, &vertices),
            GfxResult::Ok);
  void* data = nullptr;
  ASSERT_EQ(vertices->Lock(0, 0, &data, 0), GfxResult::Ok);
  std::memcpy(data, swapped, sizeof swapped);
  vertices->Unlock();
  std::vector<uint32_t> pixels = drawInput(0);
  EXPECT_EQ(pixels[40 * 64 + 40], 0xFF00FF00u);
  EXPECT_EQ(pixels[10 * 64 + 10], 0xFF000000u);
  for (GfxVertexDeclaration* declaration : declarations) declaration->Release();
}

TEST_F(GlDrawTest, ManagedTextureAndDynamicBufferGiveTheSamePixelsAfterALossAndReset) {
  MakeBuffers();
  GfxTexture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture), GfxResult::Ok);
  GfxLockedRect locked;
  texture->LockRect(0, &locked, nullptr, 0);
  const uint32_t texels[4] = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, texels, 8);
  texture->UnlockRect(0);
  auto draw = [&] {
    device->SetTexture(0, texture);
    return DrawBothQuads();
  };
  std::vector<uint32_t> before = draw();
  EXPECT_TRUE(NearColor(before[10 * 64 + 10], 0xFF800000u)) << std::hex << before[10 * 64 + 10];

  device->SimulateDeviceLoss();
  EXPECT_EQ(device->Present(nullptr, nullptr), GfxResult::DeviceLost);
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceLost);
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceNotReset);
  // The dynamic buffer lives in the default pool: released before the reset, made
  // and filled again after it, as the engine does.
  vertices->Release();
  vertices = nullptr;
  GfxPresentParameters parameters = device->PresentParameters();
  ASSERT_EQ(device->Reset(&parameters), GfxResult::Ok);
  MakeBuffers();
  std::vector<uint32_t> after = draw();
  EXPECT_EQ(before, after);
  texture->Release();
}

TEST_F(GlDeviceTest, StretchRectCopiesTheBackBufferIntoATargetTexture) {
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget, 0xFF204060u, 1.0f, 0);
  device->EndScene();
  GfxTexture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, GfxUsageRenderTarget, GfxFormat::X8R8G8B8, GfxPool::Default, &texture),
            GfxResult::Ok);
  GfxSurface* level = nullptr;
  GfxSurface* back = nullptr;
  texture->GetSurfaceLevel(0, &level);
  device->GetBackBuffer(0, 0, &back);
  GfxRect from{0, 0, 16, 16};
  ASSERT_EQ(device->StretchRect(back, &from, level, nullptr, GfxTextureFilter::Point), GfxResult::Ok);
  std::vector<uint32_t> pixels = ReadPixels(level);
  EXPECT_EQ(pixels[7 * 8 + 7], 0xFF204060u);
  back->Release();
  level->Release();
  texture->Release();
}

TEST_F(GlDrawTest, NoOverwriteWritesReachTheDrawThatFollows) {
  MakeBuffers();
  std::vector<uint32_t> whole = DrawBothQuads();
  // Rewrite the green quad's colour through a no-overwrite lock of its range only.
  void* data = nullptr;
  ASSERT_EQ(vertices->Lock(4 * sizeof(ColoredVertex), 4 * sizeof(ColoredVertex), &data, GfxLockNoOverwrite),
            GfxResult::Ok);
  ColoredVertex blue[4];
  std::memcpy(blue, kQuads + 4, sizeof blue);
  for (ColoredVertex& v : blue) v.diffuse = 0xFF0000FF;
  std::memcpy(data, blue, sizeof blue);
  vertices->Unlock();
  std::vector<uint32_t> pixels = DrawBothQuads();
  EXPECT_EQ(pixels[40 * 64 + 40], 0xFF0000FFu);
  EXPECT_EQ(pixels[10 * 64 + 10], whole[10 * 64 + 10]);
}

TEST_F(GlDeviceTest, AViewportBeyondTheBackBufferDrawsAndClearsOnlyInsideIt) {
  // A window grown since the reset asks for a viewport larger than the back buffer.
  device->SetViewport(GfxViewport{0, 0, 128, 128, 0.0f, 1.0f});
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF336699u, 1.0f, 0);
  DrawQuad(59.5f, 59.5f, 99.5f, 99.5f, 0.5f, 0xFFFFFFFFu);
  device->EndScene();
  std::vector<uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(pixels[0], 0xFF336699u);
  EXPECT_EQ(pixels[63 * 64 + 63], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[59 * 64 + 59], 0xFF336699u);
  GfxRect source{0, 0, 128, 128};
  EXPECT_EQ(device->Present(&source, &source), GfxResult::Ok);
}

TEST_F(GlDeviceTest, ALockableBackBufferReadsWhatWasDrawn) {
  GfxPresentParameters parameters = device->PresentParameters();
  parameters.flags = GfxPresentFlagLockableBackBuffer;
  ASSERT_EQ(device->Reset(&parameters), GfxResult::Ok);
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget, 0xFF0A141Eu, 1.0f, 0);
  device->EndScene();
  GfxSurface* back = nullptr;
  device->GetBackBuffer(0, 0, &back);
  GfxLockedRect locked;
  GfxRect row{0, 5, 64, 6};
  ASSERT_EQ(back->LockRect(&locked, &row, GfxLockReadOnly), GfxResult::Ok);
  uint32_t pixel = 0;
  std::memcpy(&pixel, static_cast<uint8_t*>(locked.bits) + 63 * 4, 4);
  EXPECT_EQ(pixel, 0xFF0A141Eu);
  back->UnlockRect();
  back->Release();
}
