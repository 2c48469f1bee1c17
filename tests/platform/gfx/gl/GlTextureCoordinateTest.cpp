// Texture coordinates of the generated vertex stage: the camera-space reflection
// vector into a cube map, COUNT3 texture transforms, and the refusal of a state the
// generator does not know.
#include <cstring>

#include "GlDeviceFixture.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlPrograms.h"
#include "platform/gfx/RecordingDeviceFixture.h"

using namespace platform;

namespace {

struct FacingVertex {
  float x, y, z, nx, ny, nz;
  float u, v;
};

// A quad filling the target at camera depth 0.5, facing the camera, with identity
// transforms and coordinates 0 to 1 across it.
void DrawFacingQuad(GfxDevice& device) {
  const FacingVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0},
                                {1, 1, 0.5f, 0, 0, -1, 1, 0},
                                {-1, -1, 0.5f, 0, 0, -1, 0, 1},
                                {1, -1, 0.5f, 0, 0, -1, 1, 1}};
  device.SetFVF(GfxFvfXyz | GfxFvfNormal | GfxFvfTex(1));
  device.BeginScene();
  device.Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000u, 1.0f, 0);
  EXPECT_EQ(device.DrawPrimitiveUP(GfxPrimitive::TriangleStrip, 2, quad, sizeof(FacingVertex)), GfxResult::Ok);
  device.EndScene();
}

}  // namespace

TEST_F(GlDeviceTest, ReflectionVectorHitsEveryCubeFaceTheRightWayUp) {
  // Each face: its top row one colour, its bottom row another.
  const uint32_t top[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  const uint32_t bottom[6] = {0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000, 0xFF008080, 0xFF800080};
  GfxTexture* cube = nullptr;
  ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &cube), GfxResult::Ok);
  for (uint32_t face = 0; face < 6; ++face) {
    GfxLockedRect locked;
    ASSERT_EQ(cube->LockRect(static_cast<GfxCubeFace>(face), 0, &locked, nullptr, 0), GfxResult::Ok);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, y ? &bottom[face] : &top[face], 4);
    cube->UnlockRect(static_cast<GfxCubeFace>(face), 0);
  }
  device->SetRenderState(GfxRenderState::Lighting, 0);
  device->SetTexture(0, cube);
  device->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg1));
  device->SetTextureStageState(0, GfxStageState::TexCoordIndex, GfxTexCoordCameraSpaceReflection);
  // The eye looks down +z into the quad; a corner's ray (+-1, +-1, 0.5) / 1.5 mirrors to
  // (+-2/3, +-2/3, -1/3), so the middle shows -Z, the sides +-X and the edges +-Y.
  DrawFacingQuad(*device);
  std::vector<uint32_t> pixels = ReadBackBuffer();
  auto at = [&](int x, int y) { return pixels[y * 64 + x]; };
  using F = GfxCubeFace;
  struct Probe {
    int x, y;
    uint32_t expected;
  };
  const Probe probes[] = {
      {32, 24, top[int(F::NegativeZ)]}, {32, 40, bottom[int(F::NegativeZ)]}, {2, 28, top[int(F::NegativeX)]},
      {2, 36, bottom[int(F::NegativeX)]}, {61, 28, top[int(F::PositiveX)]}, {61, 36, bottom[int(F::PositiveX)]},
      {32, 2, top[int(F::PositiveY)]},  {32, 61, bottom[int(F::NegativeY)]},
  };
  for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.expected) << p.x << "," << p.y << std::hex << " " << at(p.x, p.y);
  // Turned half round about y by the stage's texture transform, the middle shows +Z.
  GfxMatrix turn;
  turn.m[0][0] = -1;
  turn.m[2][2] = -1;
  device->SetTransform(GfxTransformState::Texture0, turn);
  device->SetTextureStageState(0, GfxStageState::TextureTransformFlags, uint32_t(GfxTextureTransform::Count3));
  DrawFacingQuad(*device);
  pixels = ReadBackBuffer();
  EXPECT_EQ(at(32, 24), top[int(F::PositiveZ)]) << std::hex << at(32, 24);
  EXPECT_EQ(at(32, 40), bottom[int(F::PositiveZ)]) << std::hex << at(32, 40);
  device->SetTexture(0, nullptr);
  cube->Release();
}

TEST_F(GlDeviceTest, TwoComponentCoordinatesTakeTheThirdRowAsTranslation) {
  // Left column red, right column green; the transform shifts u by one half.
  GfxTexture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture), GfxResult::Ok);
  GfxLockedRect locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), GfxResult::Ok);
  const uint32_t row[2] = {0xFFFF0000u, 0xFF00FF00u};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, row, 8);
  texture->UnlockRect(0);
  device->SetRenderState(GfxRenderState::Lighting, 0);
  device->SetTexture(0, texture);
  device->SetTextureStageState(0, GfxStageState::ColorOp, uint32_t(GfxTextureOp::SelectArg1));
  GfxMatrix shift;
  shift.m[2][0] = 0.5f;
  device->SetTransform(GfxTransformState::Texture0, shift);
  device->SetTextureStageState(0, GfxStageState::TextureTransformFlags, uint32_t(GfxTextureTransform::Count3));
  DrawFacingQuad(*device);
  std::vector<uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(pixels[32 * 64 + 8], 0xFF00FF00u);   // u 0.13 -> 0.63
  EXPECT_EQ(pixels[32 * 64 + 56], 0xFFFF0000u);  // u 0.88 -> 1.38, wrapped to 0.38
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(GlDeviceTest, AnUnknownStageOperationIsRefusedAndTheLastGoodProgramStaysBound) {
  device->BeginScene();
  DrawQuad(0, 0, 8, 8, 0.5f, 0xFFFFFFFFu);  // binds a good program
  device->EndScene();
  const GlFunctions& gl = device->Gl();
  GLint bound = 0;
  gl.GetIntegerv(GL_CURRENT_PROGRAM, &bound);
  ASSERT_NE(bound, 0);
  GlPrograms programs(gl);
  GlProgramKey key;
  key.stages[0].colorOp = uint8_t(GfxTextureOp::Modulate);
  key.stages[0].colorArg1 = 40;
  GfxMessageCatcher messages;
  EXPECT_EQ(programs.Get(key), nullptr);
  EXPECT_TRUE(messages.Caught("unknown argument 40"));
  GLint still = 0;
  gl.GetIntegerv(GL_CURRENT_PROGRAM, &still);
  EXPECT_EQ(still, bound);
  EXPECT_EQ(programs.Count(), 0u);
}
