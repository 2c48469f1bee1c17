// 5,000 small textured boxes a frame (ten shared geometries, a world matrix each) on
// the OpenGL backend, headless on Mesa's software renderer: through DeviceMesh::Draw
// with every mesh replaying its recorded state block, the same meshes setting their
// states directly (their stream marked changed, so they never record), and the same
// draws in hand-written GL (one program, a vertex array per geometry, a world
// uniform, a texture bind and a draw call per box; the states shared by all boxes
// set once a frame, as a renderer written for this scene would) into a target like
// the device's own: kSize square, colour with a packed depth-stencil buffer. Every
// frame ends in glFinish, so the driver's work is counted. The boxes are opaque, so
// both sides test depth and write it alike; each reports the pixels it covered.
//
// The hand-written frame needs OpenGL itself, so it borrows the backend's entry-point
// table; nothing else outside the platform layer does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "GlBoxScene.h"
#include "InterleavedMain.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"

using namespace platform;
using namespace glbench;

namespace {

constexpr int kMeshes = 5000;

// Mesh i's world: a grid in front of the camera.
Matrix4 WorldOf(int i) {
  Matrix4 world;
  world.SetTranslation(float(i % 100) * 0.04f - 2.0f, float(i / 100) * 0.04f - 1.0f, 2.0f + float(i % 7) * 0.1f);
  return world;
}

struct MeshScene {
  DeviceBoxes boxes;
  std::vector<std::unique_ptr<DeviceMesh>> meshes;

  bool Make(RenderDevice& device) {
    if (!boxes.Make(device)) return false;
    for (int i = 0; i < kMeshes; ++i) {
      meshes.emplace_back(device.CreateMesh());
      DeviceMesh& mesh = *meshes.back();
      mesh.SetVertexBuffer(boxes.VerticesOf(i), 0);
      mesh.SetIndexBuffer(boxes.IndicesOf(i));
      mesh.SetLayerCount(1);
      mesh.SetLayer(0, boxes.texture.get(), 0);
      mesh.SetWorldMatrix(WorldOf(i));
    }
    return true;
  }

  bool DrawFrame(RenderDevice& device, const GlFunctions& gl, size_t first = 0, size_t count = kMeshes) {
    if (!device.BeginScene()) return false;
    device.Clear(CLEAR_TARGET | CLEAR_DEPTH, 0xFF000000);
    bool drawn = true;
    for (size_t i = first; i < first + count && i < meshes.size(); ++i) drawn = meshes[i]->Draw() && drawn;
    device.EndScene();
    gl.Finish();
    return drawn;
  }
};

void PrepareCamera(RenderDevice& device) {
  Matrix4 camera;
  camera.SetTranslation(0, 0, -1);
  device.SetCameraMatrix(camera);
}

void DeviceMeshFrame(benchmark::State& state, bool stateBlocks) {
  GlDeviceSetup setup;
  MeshScene scene;
  if (!setup.Make() || !scene.Make(*setup.device)) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  RenderDevice& device = *setup.device;
  const GlFunctions& gl = setup.Gl();
  PrepareCamera(device);
  if (stateBlocks) {
    // Five unchanged frames make every mesh ready to record; then one records a
    // frame, so the rest are drawn one a frame until all hold a block.
    for (int frame = 0; frame < 5; ++frame) {
      scene.DrawFrame(device, gl);
      device.Present();
    }
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
      if (scene.meshes[i]->HasStateBlock()) continue;
      scene.DrawFrame(device, gl, i, 1);
      device.Present();
    }
    for (const auto& mesh : scene.meshes)
      if (!mesh->HasStateBlock()) {
        state.SkipWithError("a mesh recorded no state block");
        return;
      }
  } else {
    // Changed for meshes, as a buffer written every frame is: no mesh records.
    for (const auto& vb : scene.boxes.vertexBuffers)
      vb->SetUsageBits(VERTEX_USAGE_CHANGED_FOR_MESHES, VERTEX_USAGE_CHANGED_FOR_MESHES);
  }
  {
    // One counted frame before the timed ones: how many GL calls a frame makes.
    platform::GlCallCounter counter(setup.GlDeviceOf());
    scene.DrawFrame(device, gl);
    state.counters["gl_calls"] = double(counter.Total());
  }
  state.counters["covered"] = double(CoveredPixels(gl));
  for (auto _ : state) {
    if (!scene.DrawFrame(device, gl)) {
      state.SkipWithError("a draw failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes);
}

void DeviceMeshesWithStateBlocks(benchmark::State& state) { DeviceMeshFrame(state, true); }
void DeviceMeshesWithoutStateBlocks(benchmark::State& state) { DeviceMeshFrame(state, false); }

void HandWrittenGl(benchmark::State& state) {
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
  // Not the headless context's window: that is smaller than the device's target and
  // has no depth buffer, so most of each frame would be clipped away unrasterised.
  GlTarget target(gl);
  if (!target.Complete()) {
    state.SkipWithError("the target framebuffer is incomplete");
    return;
  }

  PrepareCamera(*setup.device);
  Matrix4 viewProjection = setup.device->GetViewProjection();
  std::vector<Matrix4> worlds;
  for (int i = 0; i < kMeshes; ++i) worlds.push_back(WorldOf(i));

  auto frame = [&] {
    gl.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    gl.Viewport(0, 0, kSize, kSize);
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(1);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.UseProgram(boxes.program);
    // The row-vector matrices go in as they are; the shader multiplies them from the
    // right (see GlBoxScene.h).
    gl.UniformMatrix4fv(boxes.viewProjectionAt, 1, GL_FALSE, viewProjection.m);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Enable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.ActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < kMeshes; ++i) {
      gl.BindVertexArray(boxes.vaos[i % kGeometries]);
      gl.BindTexture(GL_TEXTURE_2D, boxes.texture);
      gl.UniformMatrix4fv(boxes.worldAt, 1, GL_FALSE, worlds[size_t(i)].m);
      gl.DrawElementsBaseVertex(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, 0);
    }
    gl.Finish();
  };
  {
    platform::GlCallCounter counter(setup.GlDeviceOf());
    frame();
    state.counters["gl_calls"] = double(counter.Total());
  }
  state.counters["covered"] = double(CoveredPixels(gl));
  for (auto _ : state) frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes);
}

}  // namespace

BENCHMARK(DeviceMeshesWithStateBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceMeshesWithoutStateBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenGl)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunInterleaved(argc, argv); }
