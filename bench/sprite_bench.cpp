// Sprites on the OpenGL backend, headless on Mesa's software renderer, each
// against hand-written GL doing the same work with one program:
// - 5,000 textured 3D sprites in list 6: a RenderTarget walking the scene,
//   depth-sorting the list and drawing every sprite through its device mesh,
//   against the same quads drawn one call each in the same order (std::sort by
//   depth every frame);
// - 5,000 SCREEN sprites moved every frame, so each rebuilds its four
//   pre-transformed vertices, against rewriting the same four vertices of every
//   quad and drawing them one call each.
// Every frame ends in glFinish, so the driver's work is counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "GlBoxScene.h"
#include "render/Sprite.h"
#include "resources/ResourcesSubsystem.h"
#include "resources/Texture.h"

using namespace platform;
using namespace glbench;

namespace {

constexpr int kSprites = 5000;
const float3 kCameraPos(0.0f, 0.0f, -1.0f);
constexpr float kSide = 0.05f;     // 3D sprites
constexpr float kPixels = 6.0f;    // SCREEN sprites

float3 PositionOf(int i) {
  return float3(float(i % 100) * 0.04f - 2.0f, float(i / 100) * 0.08f - 2.0f, 2.0f + float(i % 7) * 0.1f);
}
// Screen sprite i's place in frame f (pixels of the 64 x 64 view).
float2 ScreenPositionOf(int i, int frame) {
  return float2(float((i * 7 + frame) % 64), float((i * 13 + frame / 2) % 64));
}

struct QuadVertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(QuadVertex) == 24);

// Sprites below a scene root drawn by one render target, all sharing one 4 x 4
// texture made without a file.
struct SpriteScene {
  Node* root = nullptr;
  RenderTarget* target = nullptr;
  Texture* texture = nullptr;
  std::vector<Sprite*> sprites;

  bool Make(bool screen) {
    RegisterResourcesSubsystem();
    RegisterSceneSubsystem();
    ResetGlobalState();
    RegisterRenderTargetClass();
    RegisterTextureClass();
    RegisterSpriteClass();
    texture = Texture::TextureBlank(4, 4, kTextureFormatLoaded, kTextureCreateMode, 0);
    if (!texture || !texture->GetDeviceTexture()) return false;
    root = new Node;
    SceneRoot = root;
    auto* camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
    camera->SetPos(kCameraPos);
    camera->AttachAsLastChild(root);
    target = static_cast<RenderTarget*>(RenderTarget::ClassRecord->CreateInstance());
    target->AttachAsLastChild(root);
    target->SetCurrentCamera(camera->GetId());
    target->SetRtFlags(RENDERTARGET_CULLING | RENDERTARGET_CLEAR_FRAMEBUFFER | RENDERTARGET_CLEAR_ZBUFFER);
    target->SetBackgroundColor(0xFF000000);
    for (int i = 0; i < kSprites; ++i) {
      auto* sprite = static_cast<Sprite*>(Sprite::ClassRecord->CreateInstance());
      sprite->SetTextureObj(texture);
      sprite->SetOpacity(0.5f);
      if (screen) {
        sprite->SetMatrixMode(MATRIX_SCREEN);
        sprite->SetRenderType(RT_2D);
        sprite->SetSize({kPixels, kPixels});
        const float2 p = ScreenPositionOf(i, 0);
        sprite->SetPos({p.x, p.y, 0});
      } else {
        sprite->SetSize({kSide, kSide});
        sprite->SetPos(PositionOf(i));
      }
      sprite->AttachAsLastChild(root);
      sprites.push_back(sprite);
    }
    return true;
  }
  bool Frame(RenderDevice& device, const GlFunctions& gl) {
    if (!device.BeginScene()) return false;
    target->RenderPass();
    device.EndScene();
    gl.Finish();
    return true;
  }
  ~SpriteScene() {
    if (root) root->Destroy();
    SceneRoot = nullptr;
    ReleaseResource(texture);
    ResetGlobalState();
  }
};

bool Start(benchmark::State& state, GlDeviceSetup& setup, SpriteScene& scene, bool screen) {
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return false;
  }
  if (!scene.Make(screen)) {
    state.SkipWithError("the scene did not build");
    return false;
  }
  for (int frame = 0; frame < 5; ++frame) {
    scene.Frame(*setup.device, setup.Gl());
    setup.device->Present();
  }
  if (setup.device->GetStatistics()->numModelsRendered != kSprites) {
    state.SkipWithError("the pass did not draw every sprite");
    return false;
  }
  // Unchanged meshes record their state block in a frame of their own, as in a
  // settled game.
  for (Sprite* sprite : scene.sprites) {
    DeviceMesh* mesh = sprite->GetDeviceMesh();
    if (!mesh || mesh->HasStateBlock()) continue;
    setup.device->BeginScene();
    mesh->Draw();
    setup.device->EndScene();
    setup.device->Present();
  }
  return true;
}

void SpritesDepthSortedInList6(benchmark::State& state) {
  GlDeviceSetup setup;
  SpriteScene scene;
  if (!Start(state, setup, scene, false)) return;
  {
    // One counted frame before the timed ones: how many GL calls a frame makes.
    platform::GlCallCounter counter(setup.GlDeviceOf());
    scene.Frame(*setup.device, setup.Gl());
    state.counters["gl_calls"] = double(counter.Total());
  }
  for (auto _ : state)
    if (!scene.Frame(*setup.device, setup.Gl())) {
      state.SkipWithError("a frame failed");
      break;
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}

void ScreenSpritesMovedEveryFrame(benchmark::State& state) {
  GlDeviceSetup setup;
  SpriteScene scene;
  if (!Start(state, setup, scene, true)) return;
  int frame = 0;
  {
    // One counted frame (sprites moved) before the timed ones.
    platform::GlCallCounter counter(setup.GlDeviceOf());
    ++frame;
    for (int i = 0; i < kSprites; ++i) {
      const float2 p = ScreenPositionOf(i, frame);
      scene.sprites[size_t(i)]->SetPos({p.x, p.y, 0});
    }
    scene.Frame(*setup.device, setup.Gl());
    state.counters["gl_calls"] = double(counter.Total());
  }
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kSprites; ++i) {
      const float2 p = ScreenPositionOf(i, frame);
      scene.sprites[size_t(i)]->SetPos({p.x, p.y, 0});
    }
    if (!scene.Frame(*setup.device, setup.Gl())) {
      state.SkipWithError("a frame failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}

// --- hand-written GL ---------------------------------------------------------------

const char kQuadVertexSource[] = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
uniform mat4 world;
uniform mat4 viewProjection;
uniform int screen;
out vec4 vColour;
out vec2 vUv;
void main() {
  if (screen != 0)
    gl_Position = vec4(position.x / 32.0 - 1.0, 1.0 - position.y / 32.0, 0.0, 1.0);
  else
    gl_Position = vec4(position, 1.0) * world * viewProjection;
  vColour = colour;
  vUv = uv;
}
)";

// The quads' program, buffers and texture; program 0 when something did not build.
struct GlQuads {
  const GlFunctions& gl;
  GLuint vs = 0, fs = 0, program = 0;
  GLint worldAt = -1, viewProjectionAt = -1, screenAt = -1;
  GLuint vao = 0, buffers[2] = {}, texture = 0;

  GlQuads(const GlFunctions& functions, int quads) : gl(functions) {
    program = Link(gl, kQuadVertexSource, kFragmentSource, vs, fs);
    if (!program) return;
    worldAt = gl.GetUniformLocation(program, "world");
    viewProjectionAt = gl.GetUniformLocation(program, "viewProjection");
    screenAt = gl.GetUniformLocation(program, "screen");
    gl.GenVertexArrays(1, &vao);
    gl.GenBuffers(2, buffers);
    gl.BindVertexArray(vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(QuadVertex) * 4 * size_t(quads)), nullptr, GL_DYNAMIC_DRAW);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, x)));
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex),
                           reinterpret_cast<void*>(offsetof(QuadVertex, diffuse)));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, u)));
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    const uint32_t texels[16] = {};
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  GlQuads(const GlQuads&) = delete;
  GlQuads& operator=(const GlQuads&) = delete;
  ~GlQuads() {
    gl.BindVertexArray(0);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteBuffers(2, buffers);
    gl.DeleteTextures(1, &texture);
    gl.UseProgram(0);
    if (program) gl.DeleteProgram(program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
  }
  // The four vertices of a quad of half sides (hx, hy) centred on (x, y), in the sprite's order.
  static void Quad(QuadVertex out[4], float x, float y, float hx, float hy, float flipY) {
    const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k)
      out[k] = QuadVertex{x + corners[k][0], y + flipY * corners[k][1], 0.0f, 0x80FFFFFF, uvs[k][0], uvs[k][1]};
  }
  void Begin(bool screen) {
    gl.Viewport(0, 0, kSize, kSize);
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(1);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.UseProgram(program);
    gl.Uniform1i(screenAt, screen ? 1 : 0);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthMask(GL_FALSE);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(vao);
  }
  void Draw(int quad) {
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.DrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, 4 * quad);
  }
};

// The device and the quads; none (the benchmark skipped) when either failed.
std::unique_ptr<GlQuads> MakeGlQuads(benchmark::State& state, GlDeviceSetup& setup) {
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return nullptr;
  }
  // The device draws into a back buffer of its own, which its first clear binds;
  // until then the context draws into its hidden 16 x 16 window, where the quads
  // would cover a sixteenth of the pixels the sprites cover.
  if (!setup.device->BeginScene() || !setup.device->Clear(CLEAR_TARGET | CLEAR_DEPTH, 0xFF000000)) {
    state.SkipWithError("the device's back buffer did not clear");
    return nullptr;
  }
  setup.device->EndScene();
  auto quads = std::make_unique<GlQuads>(setup.Gl(), kSprites);
  if (!quads->program) {
    state.SkipWithError("the program did not build");
    return nullptr;
  }
  return quads;
}

void HandWrittenGlDepthSorted(benchmark::State& state) {
  GlDeviceSetup setup;
  std::unique_ptr<GlQuads> built = MakeGlQuads(state, setup);
  if (!built) return;
  GlQuads& quads = *built;
  const GlFunctions& gl = setup.Gl();
  // Every quad's local vertices once; the world matrix moves it.
  std::vector<QuadVertex> vertices(size_t(4 * kSprites));
  for (int i = 0; i < kSprites; ++i) GlQuads::Quad(&vertices[size_t(4 * i)], 0, 0, kSide / 2, kSide / 2, 1.0f);
  gl.BindBuffer(GL_ARRAY_BUFFER, quads.buffers[0]);
  gl.BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(QuadVertex)), vertices.data());
  Matrix4 camera;
  camera.SetTranslation(kCameraPos.x, kCameraPos.y, kCameraPos.z);
  setup.device->SetCameraMatrix(camera);
  setup.device->SetPerspective(90.0f, 1.0f, 0.1f, 1000.0f);
  const Matrix4 viewProjection = setup.device->GetViewProjection();
  std::vector<Matrix4> worlds(kSprites);
  for (int i = 0; i < kSprites; ++i) {
    const float3 p = PositionOf(i);
    worlds[size_t(i)].SetTranslation(p.x, p.y, p.z);
  }
  const float3 forward(0.0f, 0.0f, 1.0f);
  std::vector<std::pair<float, int>> sorted;
  sorted.reserve(kSprites);
  for (auto _ : state) {
    quads.Begin(false);
    gl.UniformMatrix4fv(quads.viewProjectionAt, 1, GL_FALSE, viewProjection.m);
    const float cameraDepth = forward.Dot(kCameraPos);
    sorted.clear();
    for (int i = 0; i < kSprites; ++i) sorted.emplace_back(forward.Dot(PositionOf(i)) - cameraDepth, i);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.first > b.first || (a.first == b.first && a.second > b.second);
    });
    for (const auto& entry : sorted) {
      gl.UniformMatrix4fv(quads.worldAt, 1, GL_FALSE, worlds[size_t(entry.second)].m);
      quads.Draw(entry.second);
    }
    gl.Finish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}

void HandWrittenGlScreenQuadsRewritten(benchmark::State& state) {
  GlDeviceSetup setup;
  std::unique_ptr<GlQuads> built = MakeGlQuads(state, setup);
  if (!built) return;
  GlQuads& quads = *built;
  const GlFunctions& gl = setup.Gl();
  gl.BindBuffer(GL_ARRAY_BUFFER, quads.buffers[0]);
  int frame = 0;
  QuadVertex quad[4];
  for (auto _ : state) {
    ++frame;
    quads.Begin(true);
    for (int i = 0; i < kSprites; ++i) {
      const float2 p = ScreenPositionOf(i, frame);
      GlQuads::Quad(quad, p.x, p.y, kPixels / 2, kPixels / 2, -1.0f);
      gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(sizeof(quad) * size_t(i)), sizeof(quad), quad);
      quads.Draw(i);
    }
    gl.Finish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}

}  // namespace

BENCHMARK(SpritesDepthSortedInList6)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenGlDepthSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenSpritesMovedEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenGlScreenQuadsRewritten)->Unit(benchmark::kMillisecond);
