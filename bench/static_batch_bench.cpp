// Static batching on the OpenGL backend, headless on Mesa's software renderer:
// 2,000 static render objects (the small textured boxes of GlBoxScene.h, ten
// geometries) in ten render states (ten colours), drawn by a render target's
// pass
//   - with batching: after settling, ten merged static meshes, ten draw calls;
//   - without batching: 2,000 device meshes, each replaying its state block;
//   - with batching while one box moves every frame (it lives in a dynamic
//     merged mesh rebuilt each frame);
// against hand-written GL drawing the same boxes one by one in the scene's
// order (a world uniform per box, one program, the colour uniform set wherever
// the next box's colour differs, 200 times a frame, as the pass changes it),
// and hand-written GL drawing ten buffers merged once before timing, a colour
// uniform before each (the least any batching can cost). The hand-written
// program tints the texture by the vertex colour and the object's colour, the
// picture the engine draws. Between them, the settled merged meshes drawn by the device layer
// alone, which parts batching's own cost from the device layer's (its
// generated fixed-function program does more per vertex than the hand-written
// one). Every frame ends in glFinish, so the driver's work is counted. The
// draw calls of a frame are reported as the counter "draws", the pixels the
// last frame covered as "covered" (equal on both sides: the same picture).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "GlBoxScene.h"
#include "core/Color.h"
#include "core/GlobalState.h"
#include "render/Camera.h"
#include "render/RenderBatch.h"
#include "render/RenderObject.h"
#include "render/RenderTarget.h"
#include "render/RenderTargetSeams.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderStatistics.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

using namespace platform;
using namespace glbench;

namespace {

constexpr int kObjects = 2000;
constexpr int kStates = 10;
constexpr uint32 kSolidFlags = RENDER_GEOMETRY | RENDER_ZWRITE | RENDER_BILINEAR | RENDER_ZTEST;
// Enough passes for every member to become static (more than 100 unchanged).
constexpr int kSettlePasses = 110;
const float3 kCameraPos(0.0f, 0.0f, -1.0f);

int StateOf(int i) { return (i / kGeometries) % kStates; }
uint32 ColourOf(int state) { return 0xFF000000u | (0x1F3F5Fu * uint32(state + 1)); }

float3 PositionOf(int i) {
  return float3(float(i % 50) * 0.08f - 2.0f, float(i / 50) * 0.1f - 2.0f, 2.0f + float(i % 7) * 0.1f);
}

struct SceneOfBoxes : BoxScene {
  std::vector<BoxObject*> objects;

  bool Make(RenderDevice& device, bool batching) {
    InstallStaticBatching();
    if (!BoxScene::Make(device, kCameraPos, RENDERTARGET_CULLING | (batching ? RENDERTARGET_BATCHING : 0u)))
      return false;
    for (int i = 0; i < kObjects; ++i) {
      BoxObject* box = AddBox(device, i, PositionOf(i));
      box->SetRenderFlags(kSolidFlags);
      box->SetColor(ColourOf(StateOf(i)));
      objects.push_back(box);
    }
    return true;
  }

  ~SceneOfBoxes() {
    // The batches go before the boxes' meshes; the seams are emptied last.
    ReleaseAllRenderBatches();
    SetStaticBatchSubmitter(nullptr);
    SetStaticBatchHooks({});
  }
};

bool Settle(benchmark::State& state, GlDeviceSetup& setup, SceneOfBoxes& scene, bool batching) {
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return false;
  }
  RenderDevice& device = *setup.device;
  if (!scene.Make(device, batching)) {
    state.SkipWithError("the scene did not build");
    return false;
  }
  for (int frame = 0; frame < kSettlePasses; ++frame) {
    scene.Frame(device, setup.Gl());
    device.Present();
  }
  // Unbatched, each mesh replays its block, as it would after a few thousand
  // frames (one mesh records a frame); batched, the members are not drawn alone.
  if (!batching) scene.RecordEveryStateBlock(device, setup.Gl());
  return true;
}

void RunPasses(benchmark::State& state, bool batching, bool oneMoving) {
  GlDeviceSetup setup;
  SceneOfBoxes scene;
  if (!Settle(state, setup, scene, batching)) return;
  RenderDevice& device = *setup.device;
  const GlFunctions& gl = setup.Gl();
  BoxObject* mover = scene.objects[kObjects / 2];
  float step = 0.0f;
  for (auto _ : state) {
    if (oneMoving) {
      step = step > 0.5f ? 0.0f : step + 0.01f;
      mover->SetPos(PositionOf(kObjects / 2) + float3(step, 0.0f, 0.0f));
    }
    if (!scene.Frame(device, gl)) {
      state.SkipWithError("a frame failed");
      break;
    }
  }
  state.counters["draws"] = double(device.GetStatistics()->numModelsRendered);
  state.counters["covered"] = double(CoveredPixels(gl));
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

void BatchedPass(benchmark::State& state) { RunPasses(state, true, false); }

// The settled merged meshes drawn by the device layer without a pass: what the
// batches draw, without what collecting and updating them costs.
void MergedMeshesAlone(benchmark::State& state) {
  GlDeviceSetup setup;
  SceneOfBoxes scene;
  if (!Settle(state, setup, scene, true)) return;
  RenderDevice& device = *setup.device;
  std::vector<DeviceMesh*> merged;
  for (RenderBatch* batch : GetBatchesOfMap(RT_SOLID))
    if (DeviceMesh* mesh = batch->GetMergedMesh(BATCH_STATIC)) merged.push_back(mesh);
  for (auto _ : state) {
    device.BeginScene();
    device.Clear(CLEAR_TARGET | CLEAR_DEPTH, 0xFF000000);
    for (DeviceMesh* mesh : merged) mesh->Draw();
    device.EndScene();
    setup.Gl().Finish();
  }
  state.counters["draws"] = double(merged.size());
  state.counters["covered"] = double(CoveredPixels(setup.Gl()));
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
void UnbatchedPass(benchmark::State& state) { RunPasses(state, false, false); }
void BatchedPassOneBoxMoving(benchmark::State& state) { RunPasses(state, true, true); }

// The hand-written program of the shared boxes with the object's colour as a
// uniform of the vertex stage, multiplied into the vertex colour: the picture
// the engine draws (texture times vertex colour times object colour). Set per
// draw, a vertex uniform costs the software renderer less than a pixel one,
// which would make the anchor slower than it need be. The device puts pixel
// centres half a pixel from GL's; the
// boxes are about half a pixel wide, so without the same shift the anchor
// covers other pixels (750 where the engine covers 890) and draws another
// picture.
const char kTintedVertexSource[] = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
uniform mat4 world;
uniform mat4 viewProjection;
uniform vec4 tint;
uniform vec2 pixelOffset;
out vec4 vColour;
out vec2 vUv;
void main() {
  vec4 p = viewProjection * (world * vec4(position, 1.0));
  p.xy += pixelOffset * p.w;
  gl_Position = p;
  vColour = colour * tint;
  vUv = uv;
}
)";

// The GL side's frame set-up, shared by both hand-written variants.
struct HandWritten {
  GlDeviceSetup setup;
  std::unique_ptr<GlBoxes> boxes;
  std::unique_ptr<GlTarget> target;
  Matrix4 viewProjection;
  GLuint vs = 0, fs = 0, program = 0;
  GLint worldAt = -1, viewProjectionAt = -1, tintAt = -1;
  float4 colours[kStates];  // the vec4 uniform of each colour, as the engine reads it

  ~HandWritten() {
    if (!setup.device) return;
    const GlFunctions& gl = setup.Gl();
    gl.UseProgram(0);
    if (program) gl.DeleteProgram(program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
  }

  bool Make(benchmark::State& state) {
    if (!setup.Make()) {
      state.SkipWithError("no OpenGL device");
      return false;
    }
    const GlFunctions& gl = setup.Gl();
    boxes = std::make_unique<GlBoxes>(gl);
    program = Link(gl, kTintedVertexSource, kFragmentSource, vs, fs);
    if (!boxes->program || !program) {
      state.SkipWithError("the program did not build");
      return false;
    }
    worldAt = gl.GetUniformLocation(program, "world");
    viewProjectionAt = gl.GetUniformLocation(program, "viewProjection");
    tintAt = gl.GetUniformLocation(program, "tint");
    // One pixel in clip space is 2 / kSize: half a pixel right and down, as the device shifts.
    gl.UseProgram(program);
    gl.Uniform2f(gl.GetUniformLocation(program, "pixelOffset"), 1.0f / float(kSize), -1.0f / float(kSize));
    for (int c = 0; c < kStates; ++c) colours[c] = ARGBToColor(ColourOf(c));
    // Drawn into a target like the device's, not the smaller depth-less window.
    target = std::make_unique<GlTarget>(setup.Gl());
    if (!target->Complete()) {
      state.SkipWithError("the target framebuffer is incomplete");
      return false;
    }
    Matrix4 camera;
    camera.SetTranslation(kCameraPos.x, kCameraPos.y, kCameraPos.z);
    setup.device->SetCameraMatrix(camera);
    setup.device->SetPerspective(90.0f, 1.0f, 0.1f, 1000.0f);
    viewProjection = setup.device->GetViewProjection();
    return true;
  }
  void BeginFrame() {
    const GlFunctions& gl = setup.Gl();
    gl.BindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    gl.Viewport(0, 0, kSize, kSize);
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(1);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.UseProgram(program);
    gl.UniformMatrix4fv(viewProjectionAt, 1, GL_FALSE, viewProjection.m);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Enable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, boxes->texture);
  }
};

void HandWrittenGlOneByOne(benchmark::State& state) {
  HandWritten hand;
  if (!hand.Make(state)) return;
  const GlFunctions& gl = hand.setup.Gl();
  std::vector<Matrix4> worlds(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    float3 p = PositionOf(i);
    worlds[size_t(i)].SetTranslation(p.x, p.y, p.z);
  }
  // In the scene's order, as the pass meets them: the colour changes every
  // kGeometries boxes.
  for (auto _ : state) {
    hand.BeginFrame();
    int colour = -1;
    for (int i = 0; i < kObjects; ++i) {
      if (StateOf(i) != colour) {
        colour = StateOf(i);
        gl.Uniform4fv(hand.tintAt, 1, &hand.colours[colour].x);
      }
      gl.BindVertexArray(hand.boxes->vaos[i % kGeometries]);
      gl.UniformMatrix4fv(hand.worldAt, 1, GL_FALSE, worlds[size_t(i)].m);
      gl.DrawElementsBaseVertex(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, 0);
    }
    gl.Finish();
  }
  state.counters["draws"] = double(kObjects);
  state.counters["covered"] = double(CoveredPixels(gl));
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

void HandWrittenGlPreMerged(benchmark::State& state) {
  HandWritten hand;
  if (!hand.Make(state)) return;
  const GlFunctions& gl = hand.setup.Gl();
  // One buffer pair per colour, the boxes moved into world space once.
  GLuint vaos[kStates] = {};
  GLuint buffers[2 * kStates] = {};
  GLsizei counts[kStates] = {};
  gl.GenVertexArrays(kStates, vaos);
  gl.GenBuffers(2 * kStates, buffers);
  for (int s = 0; s < kStates; ++s) {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    for (int i = 0; i < kObjects; ++i) {
      if (StateOf(i) != s) continue;
      std::vector<Vertex> box;
      std::vector<uint16_t> boxIndices;
      MakeBox(i % kGeometries, box, boxIndices);
      float3 p = PositionOf(i);
      uint32_t base = uint32_t(vertices.size());
      for (Vertex v : box) {
        v.x += p.x, v.y += p.y, v.z += p.z;
        vertices.push_back(v);
      }
      for (uint16_t index : boxIndices) indices.push_back(base + index);
    }
    counts[s] = GLsizei(indices.size());
    gl.BindVertexArray(vaos[s]);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[2 * s]);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * s + 1]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    SetVertexLayout(gl);
  }
  gl.BindVertexArray(0);
  Matrix4 identity;
  for (auto _ : state) {
    hand.BeginFrame();
    gl.UniformMatrix4fv(hand.worldAt, 1, GL_FALSE, identity.m);
    for (int s = 0; s < kStates; ++s) {
      gl.Uniform4fv(hand.tintAt, 1, &hand.colours[s].x);
      gl.BindVertexArray(vaos[s]);
      gl.DrawElementsBaseVertex(GL_TRIANGLES, counts[s], GL_UNSIGNED_INT, nullptr, 0);
    }
    gl.Finish();
  }
  state.counters["covered"] = double(CoveredPixels(gl));
  gl.BindVertexArray(0);
  gl.DeleteVertexArrays(kStates, vaos);
  gl.DeleteBuffers(2 * kStates, buffers);
  state.counters["draws"] = double(kStates);
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

}  // namespace

BENCHMARK(BatchedPass)->Unit(benchmark::kMillisecond);
BENCHMARK(MergedMeshesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(UnbatchedPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BatchedPassOneBoxMoving)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenGlOneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenGlPreMerged)->Unit(benchmark::kMillisecond);
