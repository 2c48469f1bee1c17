#include "GlDeviceFixture.h"

#include <cstdlib>
#include <cstring>

#include "platform/gfx/GfxShader.h"
#include "platform/gfx/shader/ShaderAssembly.h"

using namespace platform;

bool NearColor(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

void GlDeviceTest::SetUp() {
  system = std::make_unique<GlSystem>();
  ASSERT_TRUE(system->IsUsable());
  GfxPresentParameters parameters;
  parameters.backBufferWidth = 64;
  parameters.backBufferHeight = 64;
  parameters.backBufferFormat = GfxFormat::X8R8G8B8;
  parameters.enableAutoDepthStencil = true;
  parameters.autoDepthStencilFormat = GfxFormat::D24S8;
  GfxDevice* made = nullptr;
  ASSERT_EQ(system->CreateDevice(GfxDeviceType::Hardware, nullptr, 0, &parameters, &made), GfxResult::Ok);
  device.reset(static_cast<GlDevice*>(made));
  ASSERT_TRUE(device->IsHeadless());
}

void GlDeviceTest::TearDown() {
  device.reset();
  system.reset();
}

std::vector<uint32_t> GlDeviceTest::ReadPixels(GfxSurface* target) {
  std::vector<uint32_t> pixels;
  GfxSurface* copy = nullptr;
  EXPECT_EQ(device->CreateOffscreenPlainSurface(target->Width(), target->Height(), target->Format(),
                                                GfxPool::SystemMem, &copy),
            GfxResult::Ok);
  if (!copy) return pixels;
  EXPECT_EQ(device->GetRenderTargetData(target, copy), GfxResult::Ok);
  GfxLockedRect locked;
  EXPECT_EQ(copy->LockRect(&locked, nullptr, GfxLockReadOnly), GfxResult::Ok);
  pixels.resize(size_t(target->Width()) * target->Height());
  for (uint32_t y = 0; y < target->Height(); ++y)
    std::memcpy(&pixels[y * target->Width()], static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                target->Width() * 4);
  copy->UnlockRect();
  copy->Release();
  return pixels;
}

std::vector<uint32_t> GlDeviceTest::ReadBackBuffer() {
  GfxSurface* back = nullptr;
  device->GetBackBuffer(0, 0, &back);
  std::vector<uint32_t> pixels = ReadPixels(back);
  back->Release();
  return pixels;
}

void GlDeviceTest::DrawQuad(float x0, float y0, float x1, float y1, float z, uint32_t diffuse) {
  struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
  };
  // Strip order: top left, top right, bottom left, bottom right (clockwise on screen).
  const Vertex quad[4] = {{x0, y0, z, 1, diffuse, 0, 0},
                          {x1, y0, z, 1, diffuse, 1, 0},
                          {x0, y1, z, 1, diffuse, 0, 1},
                          {x1, y1, z, 1, diffuse, 1, 1}};
  device->SetFVF(GfxFvfXyzRhw | GfxFvfDiffuse | GfxFvfTex(1));
  EXPECT_EQ(device->DrawPrimitiveUP(GfxPrimitive::TriangleStrip, 2, quad, sizeof(Vertex)), GfxResult::Ok);
}

GfxShader* GlDeviceTest::MakeShader(const std::string& assembly) {
  std::vector<uint32_t> tokens;
  std::string error;
  EXPECT_TRUE(AssembleShader(assembly, tokens, error)) << error;
  if (tokens.empty()) return nullptr;
  GfxShader* shader = nullptr;
  uint32_t size = uint32_t(tokens.size() * 4);
  bool pixel = (tokens[0] & 0xFFFF0000u) == 0xFFFF0000u;
  EXPECT_EQ(pixel ? device->CreatePixelShader(tokens.data(), size, &shader)
                  : device->CreateVertexShader(tokens.data(), size, &shader),
            GfxResult::Ok);
  return shader;
}
