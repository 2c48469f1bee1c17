// Rebuilding the shadow volume of a closed mesh of 10,000 triangles (a torus
// of 50 x 100 cells, corners shared) with the light turning every frame:
// ShadowVolume::BuildVolume (silhouette edges and caps into the index buffer
// of a recording device) against Irrlicht 1.8's shadow volume node
// (IShadowVolumeSceneNode::updateShadowVolumes with one directional light on
// its null driver). The "triangles" counter is our volume's size; Irrlicht's
// node tells no count, its "irrlicht_box_x" counter (its bounding box extent)
// shows that it built a volume.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "IrrlichtShadows.h"
#include "MeshBenchSetup.h"
#include "core/GlobalState.h"
#include "render/EffectShader.h"
#include "render/Mesh.h"
#include "render/ShadowVolume.h"
#include "render/device/DeviceObjectKinds.h"
#include "resources/ResourcesSubsystem.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

namespace {

constexpr int kRings = 50;
constexpr int kSegments = 100;  // 2 x 50 x 100 = 10,000 triangles

struct Torus {
  std::vector<float> points;
  std::vector<unsigned> indices;
};

Torus MakeTorus() {
  Torus torus;
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      const float a = 6.2831853f * float(s) / kSegments, b = 6.2831853f * float(r) / kRings;
      const float radius = 2.0f + 0.7f * std::cos(b);
      torus.points.insert(torus.points.end(), {radius * std::cos(a), 0.7f * std::sin(b), radius * std::sin(a)});
    }
  auto at = [](int r, int s) { return unsigned((r % kRings) * kSegments + (s % kSegments)); };
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s)
      torus.indices.insert(torus.indices.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s), at(r + 1, s + 1),
                                                 at(r, s + 1)});
  return torus;
}

// The light's direction in frame i: slanted, turning about the vertical.
float3 LightAt(int i) {
  const float angle = 0.01f * float(i);
  return float3(0.6f * std::cos(angle), -0.8f, 0.6f * std::sin(angle));
}

void BM_ShadowVolumeRebuild(benchmark::State& state) {
  MeshBenchSetup setup;
  if (!setup.Make()) {
    state.SkipWithError("no recording device");
    return;
  }
  RegisterResourcesSubsystem();
  RegisterSceneSubsystem();
  ResetGlobalState();
  InstallDeviceObjectKinds();
  ResourceRef::SetFileSystem(setup.fileSystem);
  RegisterMeshClass();
  RegisterEffectShaderClass();
  RegisterShadowVolumeClass();
  const Torus torus = MakeTorus();
  {
    Mesh mesh("", "");
    mesh.Init(int(torus.points.size() / 3), int(torus.indices.size() / 3), VERTEX_POS | VERTEX_NORMAL);
    for (size_t i = 0; i < torus.points.size() / 3; ++i)
      mesh.SetVertexPoint(int(i), float3(torus.points[3 * i], torus.points[3 * i + 1], torus.points[3 * i + 2]));
    for (size_t t = 0; t < torus.indices.size() / 3; ++t)
      mesh.SetTriangle(int(t), int(torus.indices[3 * t]), int(torus.indices[3 * t + 1]), int(torus.indices[3 * t + 2]));
    mesh.Update();
    mesh.SaveAs(setup.Path("torus.mesh").c_str());
  }
  auto* root = new Node;
  SceneRoot = root;
  auto* node = static_cast<ShadowVolume*>(ShadowVolume::ClassRecord->CreateInstance());
  node->AttachAsLastChild(root);
  node->SetMesh("torus.mesh");
  if (node->GetVertexCount() == 0) {
    state.SkipWithError("the mesh did not load");
    return;
  }
  int frame = 0, triangles = node->BuildVolume();  // the first build outside the timing, as for Irrlicht
  for (auto _ : state) {
    node->SetLightDir(LightAt(frame++));
    triangles = node->BuildVolume();
    benchmark::DoNotOptimize(triangles);
  }
  state.counters["triangles"] = triangles;
  state.counters["mesh_triangles"] = double(torus.indices.size() / 3);
  root->Destroy();
  SceneRoot = nullptr;
  ResetGlobalState();
  ResourceRef::SetFileSystem(nullptr);
}
BENCHMARK(BM_ShadowVolumeRebuild);

void BM_IrrlichtShadowVolumeRebuild(benchmark::State& state) {
  const Torus torus = MakeTorus();
  IrrlichtShadows irrlicht(torus.points, torus.indices);
  int frame = 0;
  // Its first update also finds the mesh's adjacency: outside the timing.
  float extent = irrlicht.Update(LightAt(-1).x, LightAt(-1).y, LightAt(-1).z);
  for (auto _ : state) {
    const float3 light = LightAt(frame++);
    extent = irrlicht.Update(light.x, light.y, light.z);
    benchmark::DoNotOptimize(extent);
  }
  state.counters["irrlicht_box_x"] = extent;
  state.counters["mesh_triangles"] = double(torus.indices.size() / 3);
}
BENCHMARK(BM_IrrlichtShadowVolumeRebuild);

}  // namespace
