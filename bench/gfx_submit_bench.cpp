// Submitting 10,000 small draws a frame with mixed state changes, on the OpenGL
// backend headless (Mesa's software renderer where there is no GPU), in frames/s:
// through GlDevice (the device-shaped calls, fixed-function state turned into a
// generated program and uniforms), against the same frame written directly in GL
// calls that set only what changes. Each frame: a new world matrix for every draw,
// a new texture factor every 4th draw, blending toggled every 8th, the texture
// switched every 16th; each draw is a 4 x 4 pixel quad. The device frame also
// reports the GL calls it makes per draw (counted by wrapping the entry points), and
// both report a hash of the picture one frame draws, which must be equal.
//
// The hand-written frame needs OpenGL itself, so it borrows the backend's entry-point
// table; nothing else outside the platform layer does.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlSystem.h"

using namespace platform;

namespace {

constexpr int kDraws = 10000;
constexpr int kSide = 64;

// Counting wrappers around every entry point of a table.
uint64_t gGlCalls = 0;

template <size_t Slot, typename F>
struct Counting;
template <size_t Slot, typename R, typename... A>
struct Counting<Slot, R (*)(A...)> {
  static inline R (*original)(A...) = nullptr;
  static R Call(A... a) {
    ++gGlCalls;
    return original(a...);
  }
};

void CountCalls(GlFunctions& gl) {
#define KAVEL_GL_COUNT(name, type)                                             \
  Counting<offsetof(GlFunctions, name), type>::original = gl.name;             \
  gl.name = &Counting<offsetof(GlFunctions, name), type>::Call;
  KAVEL_GL_FUNCTIONS(KAVEL_GL_COUNT)
#undef KAVEL_GL_COUNT
}

struct Vertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};

struct Setup {
  std::unique_ptr<GlSystem> system;
  std::unique_ptr<GlDevice> device;
  GfxVertexBuffer* quad = nullptr;
  GfxIndexBuffer* indices = nullptr;
  GfxTexture* textures[2] = {};

  bool Make() {
    system = std::make_unique<GlSystem>();
    if (!system->IsUsable()) return false;
    GfxPresentParameters parameters;
    parameters.backBufferWidth = kSide;
    parameters.backBufferHeight = kSide;
    parameters.backBufferFormat = GfxFormat::X8R8G8B8;
    parameters.enableAutoDepthStencil = true;
    parameters.autoDepthStencilFormat = GfxFormat::D24S8;
    GfxDevice* made = nullptr;
    if (system->CreateDevice(GfxDeviceType::Hardware, nullptr, 0, &parameters, &made) != GfxResult::Ok) return false;
    device.reset(static_cast<GlDevice*>(made));
    // A quad of 4 x 4 pixels at the origin, in clip space.
    const float s = 8.0f / kSide;
    const Vertex vertices[4] = {{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                                {-1 + s, 1, 0.5f, 0xFFFFFFFFu, 1, 0},
                                {-1, 1 - s, 0.5f, 0xFFFFFFFFu, 0, 1},
                                {-1 + s, 1 - s, 0.5f, 0xFFFFFFFFu, 1, 1}};
    uint32_t fvf = GfxFvfXyz | GfxFvfDiffuse | GfxFvfTex(1);
    if (device->CreateVertexBuffer(sizeof vertices, GfxUsageWriteOnly, fvf, GfxPool::Managed, &quad) != GfxResult::Ok)
      return false;
    void* bytes = nullptr;
    quad->Lock(0, 0, &bytes, 0);
    std::memcpy(bytes, vertices, sizeof vertices);
    quad->Unlock();
    if (device->CreateIndexBuffer(8, GfxUsageWriteOnly, GfxFormat::Index16, GfxPool::Managed, &indices) != GfxResult::Ok)
      return false;
    const uint16_t strip[4] = {0, 1, 2, 3};
    indices->Lock(0, 0, &bytes, 0);
    std::memcpy(bytes, strip, sizeof strip);
    indices->Unlock();
    for (int i = 0; i < 2; ++i) {
      if (device->CreateTexture(4, 4, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &textures[i]) != GfxResult::Ok)
        return false;
      GfxLockedRect locked;
      textures[i]->LockRect(0, &locked, nullptr, 0);
      for (int y = 0; y < 4; ++y) std::memset(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, 0x40 + 0x80 * i, 16);
      textures[i]->UnlockRect(0);
    }
    return true;
  }
  ~Setup() {
    for (GfxTexture* texture : textures)
      if (texture) texture->Release();
    if (quad) quad->Release();
    if (indices) indices->Release();
    device.reset();
    system.reset();
  }
};

// The offset of draw i across the target, in clip space.
void OffsetOf(int i, float* x, float* y) {
  *x = float(i % 28) * 4.0f / kSide;
  *y = -float((i / 28) % 28) * 4.0f / kSide;
}

// A hash of the target's pixels after one frame drawn over black, reported by both
// sides: equal values say they drew the same picture.
double PictureHash(const GlFunctions& gl) {
  static uint8_t pixels[kSide * kSide * 4];
  gl.ReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  uint32_t hash = 2166136261u;
  for (uint8_t byte : pixels) hash = (hash ^ byte) * 16777619u;
  return double(hash);
}

void DeviceFrame(benchmark::State& state) {
  Setup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  GlDevice& device = *setup.device;
  CountCalls(const_cast<GlFunctions&>(device.Gl()));
  device.SetRenderState(GfxRenderState::Lighting, 0);
  device.SetRenderState(GfxRenderState::ZEnable, 0);
  device.SetRenderState(GfxRenderState::SrcBlend, uint32_t(GfxBlend::SrcAlpha));
  device.SetRenderState(GfxRenderState::DestBlend, uint32_t(GfxBlend::InvSrcAlpha));
  device.SetTextureStageState(0, GfxStageState::ColorArg2, uint32_t(GfxTextureArg::TFactor));
  device.SetFVF(GfxFvfXyz | GfxFvfDiffuse | GfxFvfTex(1));
  device.SetStreamSource(0, setup.quad, 0, sizeof(Vertex));
  device.SetIndices(setup.indices);
  auto frame = [&] {
    for (int i = 0; i < kDraws; ++i) {
      GfxMatrix world;
      OffsetOf(i, &world.m[3][0], &world.m[3][1]);
      device.SetTransform(GfxTransformState::World, world);
      if (i % 4 == 0) device.SetRenderState(GfxRenderState::TextureFactor, 0xFF000000u | uint32_t(i * 2654435761u) >> 8);
      if (i % 8 == 0) device.SetRenderState(GfxRenderState::AlphaBlendEnable, (i / 8) & 1);
      if (i % 16 == 0) device.SetTexture(0, setup.textures[(i / 16) & 1]);
      device.DrawIndexedPrimitive(GfxPrimitive::TriangleStrip, 0, 0, 4, 0, 2);
    }
  };
  device.BeginScene();
  device.Clear(0, nullptr, GfxClearTarget, 0xFF000000u, 1.0f, 0);
  frame();
  device.EndScene();
  state.counters["picture"] = PictureHash(device.Gl());
  uint64_t frames = 0, calls = 0;
  for (auto _ : state) {
    uint64_t before = gGlCalls;
    device.BeginScene();
    frame();
    device.EndScene();
    device.Gl().Finish();
    calls += gGlCalls - before;
    ++frames;
  }
  state.counters["gl_calls_per_draw"] = double(calls) / double(frames * kDraws);
  state.SetItemsProcessed(int64_t(frames));
}

const char kVertexSource[] = R"(#version 450
layout(location = 0) in vec4 position;
layout(location = 2) in vec4 color;
layout(location = 4) in vec4 coord;
uniform vec2 offset;
out vec4 vColor;
out vec2 vCoord;
void main() {
  gl_Position = vec4(position.xy + offset, position.z, 1.0);
  vColor = color;
  vCoord = coord.xy;
}
)";
const char kPixelSource[] = R"(#version 450
in vec4 vColor;
in vec2 vCoord;
uniform sampler2D picture;
uniform vec4 factor;
layout(location = 0) out vec4 target;
void main() {
  vec4 texel = texture(picture, vCoord);
  target = vec4(texel.rgb * factor.rgb, texel.a);
}
)";

GLuint Stage(const GlFunctions& gl, GLenum kind, const char* source) {
  GLuint shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  return shader;
}

void HandWrittenFrame(benchmark::State& state) {
  Setup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const GlFunctions& gl = setup.device->Gl();
  // One draw through the device leaves its framebuffer bound; the rest is ours.
  setup.device->BeginScene();
  setup.device->Clear(0, nullptr, GfxClearTarget, 0, 1.0f, 0);
  setup.device->EndScene();
  GLuint program = gl.CreateProgram();
  GLuint vertex = Stage(gl, GL_VERTEX_SHADER, kVertexSource), pixel = Stage(gl, GL_FRAGMENT_SHADER, kPixelSource);
  gl.AttachShader(program, vertex);
  gl.AttachShader(program, pixel);
  gl.LinkProgram(program);
  gl.UseProgram(program);
  GLint offset = gl.GetUniformLocation(program, "offset"), factor = gl.GetUniformLocation(program, "factor");
  gl.Uniform1i(gl.GetUniformLocation(program, "picture"), 0);
  GLuint array = 0, buffer = 0, elements = 0, textures[2] = {};
  gl.GenVertexArrays(1, &array);
  gl.BindVertexArray(array);
  gl.GenBuffers(1, &buffer);
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  const float s = 8.0f / kSide;
  const Vertex vertices[4] = {{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                              {-1 + s, 1, 0.5f, 0xFFFFFFFFu, 1, 0},
                              {-1, 1 - s, 0.5f, 0xFFFFFFFFu, 0, 1},
                              {-1 + s, 1 - s, 0.5f, 0xFFFFFFFFu, 1, 1}};
  gl.BufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
  const uint16_t strip[4] = {0, 1, 2, 3};
  gl.GenBuffers(1, &elements);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
  gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof strip, strip, GL_STATIC_DRAW);
  gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  gl.VertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
  gl.VertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
  for (GLuint location : {0u, 2u, 4u}) gl.EnableVertexAttribArray(location);
  // Unit 0, where the program's sampler reads; the device may have left another active.
  gl.ActiveTexture(GL_TEXTURE0);
  gl.GenTextures(2, textures);
  for (int i = 0; i < 2; ++i) {
    uint8_t texels[64];
    std::memset(texels, 0x40 + 0x80 * i, sizeof texels);
    gl.BindTexture(GL_TEXTURE_2D, textures[i]);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    // Point sampling of the one level, as the device's default sampler states: with
    // GL's default mipmapped filter the single-level texture is incomplete and
    // samples black.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  gl.BindSampler(0, 0);
  // The device's target, whole: the context's own viewport is that of its small
  // window, which would shrink every quad to a pixel.
  gl.Viewport(0, 0, kSide, kSide);
  gl.Disable(GL_DEPTH_TEST);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  auto frame = [&] {
    for (int i = 0; i < kDraws; ++i) {
      float x, y;
      OffsetOf(i, &x, &y);
      // The device's pixel-centre convention moves its quads half a pixel right
      // and down; the same shift here draws the same pixels.
      gl.Uniform2f(offset, x + 1.0f / kSide, y - 1.0f / kSide);
      if (i % 4 == 0) {
        uint32_t c = uint32_t(i * 2654435761u) >> 8;
        gl.Uniform4f(factor, float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                     float(c & 0xFF) / 255.0f, 1.0f);
      }
      if (i % 8 == 0) {
        if ((i / 8) & 1) gl.Enable(GL_BLEND);
        else gl.Disable(GL_BLEND);
      }
      if (i % 16 == 0) gl.BindTexture(GL_TEXTURE_2D, textures[(i / 16) & 1]);
      gl.DrawElementsBaseVertex(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, nullptr, 0);
    }
  };
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  frame();
  state.counters["picture"] = PictureHash(gl);
  uint64_t frames = 0;
  for (auto _ : state) {
    frame();
    gl.Finish();
    ++frames;
  }
  state.SetItemsProcessed(int64_t(frames));
  gl.DeleteTextures(2, textures);
  gl.DeleteBuffers(1, &buffer);
  gl.DeleteBuffers(1, &elements);
  gl.BindVertexArray(0);
  gl.DeleteVertexArrays(1, &array);
  gl.DeleteShader(vertex);
  gl.DeleteShader(pixel);
  gl.UseProgram(0);
  gl.DeleteProgram(program);
}

}  // namespace

BENCHMARK(DeviceFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenFrame)->Unit(benchmark::kMillisecond);
