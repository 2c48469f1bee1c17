// Translated programs drawn on llvmpipe: each case writes one pixel of a 1 x 1
// A16B16G16R16F target, read back against values worked out by hand from the
// token format's description of the instruction.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GlDeviceFixture.h"
#include "core/EmbeddedFiles.h"
#include "platform/gfx/GfxShader.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/shader/ShaderAssembly.h"

using namespace platform;

namespace {

float HalfToFloat(uint16_t h) {
  int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  float value = exponent == 0    ? std::ldexp(float(mantissa), -24)
                : exponent == 31 ? (mantissa ? NAN : INFINITY)
                                 : std::ldexp(float(mantissa | 0x400), exponent - 25);
  return (h & 0x8000) ? -value : value;
}

// Vertex constants every case sees: c0 and c1 go to texture coordinates 0 and 1,
// c2 to the diffuse colour; the pixel constant c0 is (0.5, -0.25, 4, 0).
const float kVertexConstants[12] = {0.25f, -0.5f, 2.0f, 0.0f, 0.0f, 0.5f, 1.0f, -1.0f, 0.2f, 0.4f, 0.6f, 0.8f};
const float kPixelConstants[4] = {0.5f, -0.25f, 4.0f, 0.0f};
const char kPassVertices[] = "vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oT0, c0\nmov oT1, c1\nmov oD0, c2\n";

}  // namespace

class GlShaderDrawTest : public GlDeviceTest {
 protected:
  GfxShader* Make(const std::vector<uint32_t>& tokens) {
    GfxShader* shader = nullptr;
    bool pixel = (tokens[0] & 0xFFFF0000u) == 0xFFFF0000u;
    uint32_t size = uint32_t(tokens.size() * 4);
    EXPECT_EQ(pixel ? device->CreatePixelShader(tokens.data(), size, &shader)
                    : device->CreateVertexShader(tokens.data(), size, &shader),
              GfxResult::Ok);
    return shader;
  }
  GfxShader* Make(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(AssembleShader(text, tokens, error)) << error;
    return tokens.empty() ? nullptr : Make(tokens);
  }

  // Draws a triangle covering the target with the programs and returns the pixel.
  std::array<float, 4> DrawPixel(GfxShader* vertex, GfxShader* pixel) {
    std::array<float, 4> result{-1, -1, -1, -1};
    GfxTexture* target = nullptr;
    EXPECT_EQ(device->CreateTexture(1, 1, 1, GfxUsageRenderTarget, GfxFormat::A16B16G16R16F, GfxPool::Default, &target),
              GfxResult::Ok);
    if (!target) return result;
    GfxSurface* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    GfxSurface* back = nullptr;
    device->GetRenderTarget(0, &back);
    device->SetRenderTarget(0, surface);
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0x00000000, 1.0f, 0);
    device->SetVertexShader(vertex);
    device->SetPixelShader(pixel);
    device->SetVertexShaderConstantF(0, kVertexConstants, 3);
    device->SetPixelShaderConstantF(0, kPixelConstants, 1);
    // Clockwise on screen, so the default culling keeps it.
    const float triangle[] = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
    device->SetFVF(GfxFvfXyz);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitiveUP(GfxPrimitive::TriangleList, 1, triangle, 12), GfxResult::Ok);
    device->EndScene();
    GfxSurface* copy = nullptr;
    device->CreateOffscreenPlainSurface(1, 1, GfxFormat::A16B16G16R16F, GfxPool::SystemMem, &copy);
    EXPECT_EQ(device->GetRenderTargetData(surface, copy), GfxResult::Ok);
    GfxLockedRect locked;
    if (copy && copy->LockRect(&locked, nullptr, GfxLockReadOnly) == GfxResult::Ok) {
      uint16_t halves[4];
      std::memcpy(halves, locked.bits, sizeof halves);  // red, green, blue, alpha
      for (int i = 0; i < 4; ++i) result[size_t(i)] = HalfToFloat(halves[i]);
      copy->UnlockRect();
    }
    if (copy) copy->Release();
    device->SetRenderTarget(0, back);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    back->Release();
    surface->Release();
    target->Release();
    return result;
  }
};

TEST_F(GlShaderDrawTest, InstructionsGiveTheirHandWorkedValues) {
  struct Case {
    const char* what;
    const char* vertex;  // null: the pass-through program above
    const char* pixel;   // null: the pixel stage generated from the texture stages
    std::array<float, 4> expected;
  } cases[] = {
      {"pixel constants as set", nullptr, "ps_2_0\nmov oC0, c0\n", {0.5f, -0.25f, 4, 0}},
      {"rcp of 0 is FLT_MAX, held as the largest half", nullptr, "ps_2_0\nrcp r0, c0.w\nmov oC0, r0\n",
       {65504, 65504, 65504, 65504}},
      {"rsq takes the absolute value: 1 / sqrt(0.25)", nullptr, "ps_2_0\nrsq r0, c0.y\nmov oC0, r0\n", {2, 2, 2, 2}},
      {"log of a negative: log2 |-0.25|", nullptr, "ps_2_0\nlog r0, c0.y\nmov oC0, r0\n", {-2, -2, -2, -2}},
      {"log of 0 is -FLT_MAX", nullptr, "ps_2_0\nlog r0, c0.w\nmov oC0, r0\n", {-65504, -65504, -65504, -65504}},
      {"cmp: 0 counts as not negative", nullptr,
       "ps_2_0\ndef c1, 1, 1, 1, 1\ndef c2, -1, -1, -1, -1\ncmp r0, c0, c1, c2\nmov oC0, r0\n", {1, -1, 1, 1}},
      {"interpolated texture coordinates", nullptr, "ps_2_0\ndcl t1\nmov oC0, t1\n", {0, 0.5f, 1, -1}},
      {"texkill keeps a pixel with no negative component", nullptr,
       "ps_2_0\ndef c1, 1, 1, 1, 1\nmov r0, c1\ntexkill r0\nmov oC0, r0\n", {1, 1, 1, 1}},
      {"texkill drops a pixel with a negative component", nullptr,
       "ps_2_0\ndcl t1\ndef c1, 1, 1, 1, 1\ntexkill t1\nmov oC0, c1\n", {0, 0, 0, 0}},
      {"dynamic loop left by breakc", nullptr,
       "ps_2_x\ndefi i0, 3, 0, 0, 0\ndef c2, 1, 0, 0, 0\ndef c3, 2, 0, 0, 0\nmov r0, c1\nrep i0\n"
       "add r0, r0, c2\nbreakc_ge r0.x, c3.x\nendrep\nmov oC0, r0\n",
       {2, 0, 0, 0}},
      {"pixel 1.x: _bias then _x2, the colour output saturated", nullptr, "ps_1_1\nmov_x2 r0, v0_bias\n",
       {0, 0, 0.2f, 0.6f}},
      {"pixel 1.x co-issue reads r0.x before the colour half writes it", nullptr,
       "ps_1_1\nmov r0, v0\nmul r0.xyz, v0, v0\n+mov r0.w, r0.x\n", {0.04f, 0.16f, 0.36f, 0.2f}},
      // 1 - 0.5 with c0.z clamped; unclamped, 4 - 0.5 would saturate to 1.
      {"pixel 1.x constants read clamped to [-1, 1]", nullptr, "ps_1_1\nadd r0, c0.z, -c0.x\n",
       {0.5f, 0.5f, 0.5f, 0.5f}},
      {"pixel 1.4 cnd compares each component with 0.5", nullptr,
       "ps_1_4\ndef c1, 0.6, 0.5, 0.4, 1\ndef c2, 1, 1, 1, 1\ndef c3, 0, 0, 0, 0\ncnd r0, c1, c2, c3\n", {1, 0, 0, 1}},
      {"lit", "vs_1_1\ndcl_position v0\ndef c10, 0.5, 0.5, 0, 2\nlit oT0, c10\nmov oPos, v0\n",
       "ps_2_0\ndcl t0\nmov oC0, t0\n", {1, 0.5f, 0.25f, 1}},
      {"lit clamps the power to 127.9961: 1.01^127.9961", "vs_2_0\ndcl_position v0\ndef c10, 1, 1.01, 0, 200\n"
       "lit oT0, c10\nmov oPos, v0\n", "ps_2_0\ndcl t0\nmov oC0, t0\n", {1, 1, 3.5737f, 1}},
      {"mova rounds 1.6 to 2", "vs_2_0\ndcl_position v0\ndef c10, 1.6, 0, 0, 0\nmova a0.x, c10.x\n"
       "mov oT0, c[a0.x]\nmov oPos, v0\n", "ps_2_0\ndcl t0\nmov oC0, t0\n", {0.2f, 0.4f, 0.6f, 0.8f}},
      {"vertex 1.1 mov a0 floors 1.6 to 1", "vs_1_1\ndcl_position v0\ndef c10, 1.6, 0, 0, 0\nmov a0.x, c10.x\n"
       "mov oT0, c[a0.x]\nmov oPos, v0\n", "ps_2_0\ndcl t0\nmov oC0, t0\n", {0, 0.5f, 1, -1}},
      {"a relative address past the register file reads zero", "vs_1_1\ndcl_position v0\ndef c10, 300, 0, 0, 0\n"
       "mov a0.x, c10.x\nmov oT0, c[a0.x + 1]\nmov oPos, v0\n", "ps_2_0\ndcl t0\nmov oC0, t0\n", {0, 0, 0, 0}},
      {"a negative relative address reads zero", "vs_1_1\ndcl_position v0\ndef c10, -2, 0, 0, 0\n"
       "mov a0.x, c10.x\nmov oT0, c[a0.x + 1]\nmov oPos, v0\n", "ps_2_0\ndcl t0\nmov oC0, t0\n", {0, 0, 0, 0}},
      // The default stages: colour = texture x diffuse, alpha = texture, and a stage
      // without a texture reads opaque white.
      {"a vertex program alone: its diffuse output through the generated stages", nullptr, nullptr,
       {0.2f, 0.4f, 0.6f, 1.0f}},
  };
  for (const Case& c : cases) {
    GfxShader* vertex = Make(std::string(c.vertex ? c.vertex : kPassVertices));
    GfxShader* pixel = c.pixel ? Make(std::string(c.pixel)) : nullptr;
    std::array<float, 4> got = DrawPixel(vertex, pixel);
    for (int i = 0; i < 4; ++i) {
      float tolerance = std::fabs(c.expected[size_t(i)]) * 0.002f + 0.002f;  // half-float precision
      EXPECT_NEAR(got[size_t(i)], c.expected[size_t(i)], tolerance) << c.what << " component " << i;
    }
    if (vertex) vertex->Release();
    if (pixel) pixel->Release();
  }
}

TEST_F(GlShaderDrawTest, MissingShaderDrawsMagenta) {
  const EmbeddedFile* missing = FindEmbeddedFile(178);
  ASSERT_NE(missing, nullptr);
  std::vector<uint32_t> tokens(size_t(missing->size) / 4);
  std::memcpy(tokens.data(), missing->data, tokens.size() * 4);
  GfxShader* vertex = Make(std::string(kPassVertices));
  GfxShader* pixel = Make(tokens);
  std::array<float, 4> got = DrawPixel(vertex, pixel);
  EXPECT_EQ(got, (std::array<float, 4>{1, 0, 1, 1}));
  vertex->Release();
  pixel->Release();
}

// The built-in shadow shader pushes the w = 0 copy of a vertex along the light
// direction by the extrusion and leaves the w = 1 copy in place. An 8 x 1 target:
// a thin quad over pixel 1 lands on pixel 3 when pushed by 0.5 along x.
TEST_F(GlShaderDrawTest, ShadowShaderMovesOnlyTheExtrudedCopy) {
  const EmbeddedFile* file = FindEmbeddedFile(200);
  ASSERT_NE(file, nullptr);
  std::vector<uint32_t> tokens(size_t(file->size) / 4);
  std::memcpy(tokens.data(), file->data, tokens.size() * 4);
  GfxShader* shadow = Make(tokens);
  ASSERT_NE(shadow, nullptr);
  const GfxVertexElement elements[] = {{0, 0, GfxDeclType::Float3, GfxDeclUsage::Position, 0},
                                       {0, 12, GfxDeclType::Float1, GfxDeclUsage::Color, 0}};
  GfxVertexDeclaration* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, 2, &declaration), GfxResult::Ok);
  // Registers as the shadow volume sets them: model and view x projection (identity
  // here), (1, extrusion, 0, 0) and the light direction.
  const float registers[40] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                               1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                               1, 0.5f, 0, 0, 1, 0, 0, 0};
  GfxTexture* target = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 1, 1, GfxUsageRenderTarget, GfxFormat::A8R8G8B8, GfxPool::Default, &target),
            GfxResult::Ok);
  GfxSurface* surface = nullptr;
  target->GetSurfaceLevel(0, &surface);
  device->SetRenderTarget(0, surface);
  device->SetVertexShader(shadow);
  device->SetVertexShaderConstantF(0, registers, 10);
  device->SetVertexDeclaration(declaration);
  for (float w : {1.0f, 0.0f}) {
    device->Clear(0, nullptr, GfxClearTarget | GfxClearZBuffer, 0xFF000000, 1.0f, 0);
    // Screen x from 0.7 to 1.3 covers the centre of pixel 1 only.
    struct Vertex {
      float x, y, z, w;
    } quad[4] = {{-0.825f, 2, 0.5f, w}, {-0.675f, 2, 0.5f, w}, {-0.825f, -2, 0.5f, w}, {-0.675f, -2, 0.5f, w}};
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitiveUP(GfxPrimitive::TriangleStrip, 2, quad, sizeof(Vertex)), GfxResult::Ok);
    device->EndScene();
    std::vector<uint32_t> pixels = ReadPixels(surface);
    ASSERT_EQ(pixels.size(), 8u);
    // The shader writes opaque white (c8.x) so the alpha test keeps its
    // fragments: covered pixels turn white on the black target.
    int covered = w == 1.0f ? 1 : 3;
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(pixels[size_t(x)] & 0xFFFFFF, x == covered ? 0xFFFFFFu : 0u) << "w " << w << " pixel " << x;
  }
  device->SetVertexShader(nullptr);
  device->SetVertexDeclaration(nullptr);
  declaration->Release();
  shadow->Release();
  surface->Release();
  target->Release();
}

// Sampling: a 2 x 1 texture, red on the left and blue on the right, point-sampled
// at u = 0.75 (the right texel) by each form of texture read.
TEST_F(GlShaderDrawTest, TextureReadsSampleTheBoundStage) {
  GfxTexture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture), GfxResult::Ok);
  GfxLockedRect locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), GfxResult::Ok);
  const uint32_t texels[2] = {0xFFFF0000, 0xFF0000FF};
  std::memcpy(locked.bits, texels, sizeof texels);
  texture->UnlockRect(0);
  struct Case {
    const char* what;
    const char* pixel;
    int stage;
  } cases[] = {
      {"texld", "ps_2_0\ndcl t0\ndcl_2d s2\ntexld r0, t0, s2\nmov oC0, r0\n", 2},
      {"texldp divides by w", "ps_2_0\ndcl t1\ndcl_2d s0\ntexldp r0, t1, s0\nmov oC0, r0\n", 0},
      {"texldb", "ps_2_0\ndcl t0\ndcl_2d s0\ntexldb r0, t0, s0\nmov oC0, r0\n", 0},
      {"pixel 1.1 tex: stage n at coordinates n", "ps_1_1\ntex t0\nmov r0, t0\n", 0},
      {"pixel 1.4 texld: stage of the destination", "ps_1_4\ntexld r1, t0\nmov r0, r1\n", 1},
  };
  // t0 = (0.75, 0.5, 0, 1); t1 = t0 times 2, with w = 2.
  GfxShader* vertex = Make(std::string("vs_2_0\ndcl_position v0\ndef c10, 0.75, 0.5, 0, 1\ndef c11, 1.5, 1, 0, 2\n"
                                       "mov oPos, v0\nmov oT0, c10\nmov oT1, c11\n"));
  for (const Case& c : cases) {
    device->SetTexture(uint32_t(c.stage), texture);
    GfxShader* pixel = Make(std::string(c.pixel));
    std::array<float, 4> got = DrawPixel(vertex, pixel);
    EXPECT_EQ(got, (std::array<float, 4>{0, 0, 1, 1})) << c.what;
    device->SetTexture(uint32_t(c.stage), nullptr);
    pixel->Release();
  }
  vertex->Release();
  texture->Release();
}
