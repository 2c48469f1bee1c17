// Cube maps sample their faces in the imitated device's order; volumes their slices.
#include <cstring>

#include "GlDeviceFixture.h"

using namespace platform;

namespace {

struct DirectedVertex {
  float x, y, z, rhw;
  float s, t, r;
};

// A pre-transformed quad over pixels (x, 0) to (x + 3, 3) whose three-component
// coordinates all point the same way.
void DrawDirectedQuad(GfxDevice& device, float x, float s, float t, float r) {
  const DirectedVertex quad[4] = {{x - 0.5f, -0.5f, 0.5f, 1, s, t, r},
                                  {x + 3.5f, -0.5f, 0.5f, 1, s, t, r},
                                  {x - 0.5f, 3.5f, 0.5f, 1, s, t, r},
                                  {x + 3.5f, 3.5f, 0.5f, 1, s, t, r}};
  device.DrawPrimitiveUP(GfxPrimitive::TriangleStrip, 2, quad, sizeof(DirectedVertex));
}

}  // namespace

TEST_F(GlDeviceTest, CubeFacesAndVolumeSlicesAreSampledWhereTheyWereWritten) {
  const GfxVertexElement elements[] = {{0, 0, GfxDeclType::Float4, GfxDeclUsage::PositionT, 0},
                                       {0, 16, GfxDeclType::Float3, GfxDeclUsage::TexCoord, 0}};
  GfxVertexDeclaration* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, 2, &declaration), GfxResult::Ok);
  const uint32_t faceColors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  GfxTexture* cube = nullptr;
  ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &cube), GfxResult::Ok);
  for (uint32_t face = 0; face < 6; ++face) {
    GfxLockedRect locked;
    ASSERT_EQ(cube->LockRect(static_cast<GfxCubeFace>(face), 0, &locked, nullptr, 0), GfxResult::Ok);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &faceColors[face], 4);
    cube->UnlockRect(static_cast<GfxCubeFace>(face), 0);
  }
  const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  device->SetVertexDeclaration(declaration);
  device->SetTexture(0, cube);
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
  for (int face = 0; face < 6; ++face)
    DrawDirectedQuad(*device, float(face * 8), directions[face][0], directions[face][1], directions[face][2]);
  device->EndScene();
  std::vector<uint32_t> pixels = ReadBackBuffer();
  for (int face = 0; face < 6; ++face)
    EXPECT_EQ(pixels[1 * 64 + face * 8 + 1], faceColors[face]) << "face " << face;

  GfxTexture* volume = nullptr;
  ASSERT_EQ(device->CreateVolumeTexture(2, 2, 2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &volume),
            GfxResult::Ok);
  GfxLockedBox box;
  ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), GfxResult::Ok);
  for (int slice = 0; slice < 2; ++slice)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        std::memcpy(static_cast<uint8_t*>(box.bits) + slice * box.slicePitch + y * box.rowPitch + x * 4,
                    &faceColors[slice], 4);
  volume->UnlockBox(0);
  device->SetTexture(0, volume);
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
  DrawDirectedQuad(*device, 0, 0.5f, 0.5f, 0.25f);
  DrawDirectedQuad(*device, 8, 0.5f, 0.5f, 0.75f);
  device->EndScene();
  pixels = ReadBackBuffer();
  EXPECT_EQ(pixels[1 * 64 + 1], faceColors[0]);
  EXPECT_EQ(pixels[1 * 64 + 9], faceColors[1]);
  device->SetTexture(0, nullptr);
  volume->Release();
  cube->Release();
  declaration->Release();
}
