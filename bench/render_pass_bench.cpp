// One render pass over 10,000 render objects (small textured boxes of ten shared
// geometries, 2,000 of them transparent in list 6) on the OpenGL backend,
// headless on Mesa's software renderer: a RenderTarget walking the scene into its
// lists, depth-sorting list 6 and drawing every node through its device mesh
// (each replaying its recorded state block), against hand-written GL drawing the
// same boxes in the same order (the solid ones in scene order, then the
// transparent ones sorted back to front with std::sort every frame) with one
// program, a vertex array per geometry and the shared states set once per group.
// Between them, the same device meshes drawn in the same order without a render
// target, which parts the pass's own cost from the device layer's. Every frame
// ends in glFinish, so the driver's work is counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "GlBoxScene.h"
#include "core/GlobalState.h"
#include "render/Camera.h"
#include "render/RenderObject.h"
#include "render/RenderTarget.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

using namespace platform;
using namespace glbench;

namespace {

constexpr int kObjects = 10000;
constexpr int kTransparentEvery = 5;  // every fifth box: 2,000 in list 6
constexpr uint32 kSolidFlags = RENDER_GEOMETRY | RENDER_ZWRITE | RENDER_BILINEAR | RENDER_ZTEST;
constexpr uint32 kTransparentFlags = RENDER_GEOMETRY | RENDER_BILINEAR | RENDER_ZTEST;
const float3 kCameraPos(0.0f, 0.0f, -1.0f);

bool IsTransparent(int i) { return i % kTransparentEvery == 0; }

// Box i's place: a grid in front of the camera, seven depths.
float3 PositionOf(int i) {
  return float3(float(i % 100) * 0.04f - 2.0f, float(i / 100) * 0.04f - 2.0f, 2.0f + float(i % 7) * 0.1f);
}

struct SceneOfBoxes : BoxScene {
  bool Make(RenderDevice& device) {
    // No static batching: every mesh is drawn by itself.
    if (!BoxScene::Make(device, kCameraPos, RENDERTARGET_CULLING)) return false;
    for (int i = 0; i < kObjects; ++i) {
      BoxObject* box = AddBox(device, i, PositionOf(i));
      if (IsTransparent(i)) {
        box->SetRenderType(RT_NONSOLID);
        box->SetRenderFlags(kTransparentFlags);
        box->SetOpacity(0.5f);
      } else {
        box->SetRenderFlags(kSolidFlags);
      }
    }
    return true;
  }
};

// Builds the device and the scene and settles every mesh: five unchanged
// passes make each ready to record a state block, then each records in a
// frame of its own. False (the benchmark skipped) when something failed.
bool SettleScene(benchmark::State& state, GlDeviceSetup& setup, SceneOfBoxes& scene) {
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return false;
  }
  RenderDevice& device = *setup.device;
  if (!scene.Make(device)) {
    state.SkipWithError("the scene did not build");
    return false;
  }
  for (int frame = 0; frame < 5; ++frame) {
    scene.Frame(device, setup.Gl());
    device.Present();
  }
  if (device.GetStatistics()->numModelsRendered != kObjects) {
    state.SkipWithError("the pass did not draw every object");
    return false;
  }
  scene.RecordEveryStateBlock(device, setup.Gl());
  return true;
}

void RenderPassOverTenThousandObjects(benchmark::State& state) {
  GlDeviceSetup setup;
  SceneOfBoxes scene;
  if (!SettleScene(state, setup, scene)) return;
  RenderDevice& device = *setup.device;
  const GlFunctions& gl = setup.Gl();
  for (auto _ : state) {
    if (!scene.Frame(device, gl)) {
      state.SkipWithError("a frame failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

// The same device meshes drawn in the same order without a render target:
// what the pass costs on top of the device layer.
void DeviceMeshesInTheSameOrder(benchmark::State& state) {
  GlDeviceSetup setup;
  SceneOfBoxes scene;
  // The pass prepares every mesh; then each records its state block.
  if (!SettleScene(state, setup, scene)) return;
  RenderDevice& device = *setup.device;
  const GlFunctions& gl = setup.Gl();
  std::vector<int> solid;
  std::vector<int> transparent;
  for (int i = 0; i < kObjects; ++i) (IsTransparent(i) ? transparent : solid).push_back(i);
  const float3 forward(0.0f, 0.0f, 1.0f);
  std::vector<std::pair<float, int>> sorted;
  for (auto _ : state) {
    device.BeginScene();
    device.Clear(CLEAR_TARGET | CLEAR_DEPTH, 0xFF000000);
    for (int i : solid) scene.meshes[size_t(i)]->Draw();
    float cameraDepth = forward.Dot(kCameraPos);
    sorted.clear();
    for (int i : transparent) sorted.emplace_back(forward.Dot(PositionOf(i)) - cameraDepth, i);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.first > b.first || (a.first == b.first && a.second > b.second);
    });
    for (const auto& entry : sorted) scene.meshes[size_t(entry.second)]->Draw();
    device.EndScene();
    gl.Finish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

void HandWrittenGlInTheSameOrder(benchmark::State& state) {
  GlDeviceSetup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const GlFunctions& gl = setup.Gl();
  GlBoxes boxes(gl);
  if (!boxes.program) {
    state.SkipWithError("the program did not build");
    return;
  }
  // Drawn into a target like the device's, not the smaller depth-less window.
  GlTarget target(gl);
  if (!target.Complete()) {
    state.SkipWithError("the target framebuffer is incomplete");
    return;
  }
  Matrix4 camera;
  camera.SetTranslation(kCameraPos.x, kCameraPos.y, kCameraPos.z);
  setup.device->SetCameraMatrix(camera);
  setup.device->SetPerspective(90.0f, 1.0f, 0.1f, 1000.0f);
  Matrix4 viewProjection = setup.device->GetViewProjection();
  std::vector<Matrix4> worlds;
  std::vector<int> solid;
  std::vector<int> transparent;
  for (int i = 0; i < kObjects; ++i) {
    Matrix4 world;
    float3 p = PositionOf(i);
    world.SetTranslation(p.x, p.y, p.z);
    worlds.push_back(world);
    (IsTransparent(i) ? transparent : solid).push_back(i);
  }
  const float3 forward(0.0f, 0.0f, 1.0f);
  std::vector<std::pair<float, int>> sorted;
  sorted.reserve(transparent.size());
  auto drawBox = [&](int i) {
    gl.BindVertexArray(boxes.vaos[i % kGeometries]);
    gl.BindTexture(GL_TEXTURE_2D, boxes.texture);
    gl.UniformMatrix4fv(boxes.worldAt, 1, GL_FALSE, worlds[size_t(i)].m);
    gl.DrawElementsBaseVertex(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, 0);
  };

  for (auto _ : state) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    gl.Viewport(0, 0, kSize, kSize);
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(1);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.UseProgram(boxes.program);
    // The row-vector matrices go in as they are; the shader multiplies from the left.
    gl.UniformMatrix4fv(boxes.viewProjectionAt, 1, GL_FALSE, viewProjection.m);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Enable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.ActiveTexture(GL_TEXTURE0);
    for (int i : solid) drawBox(i);

    // Back to front by distance along the view axis, equal depths by
    // descending index (the scene's creation order).
    float cameraDepth = forward.Dot(kCameraPos);
    sorted.clear();
    for (int i : transparent) sorted.emplace_back(forward.Dot(PositionOf(i)) - cameraDepth, i);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.first > b.first || (a.first == b.first && a.second > b.second);
    });
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthMask(GL_FALSE);
    for (const auto& entry : sorted) drawBox(entry.second);
    gl.Finish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}

}  // namespace

BENCHMARK(RenderPassOverTenThousandObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceMeshesInTheSameOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenGlInTheSameOrder)->Unit(benchmark::kMillisecond);
