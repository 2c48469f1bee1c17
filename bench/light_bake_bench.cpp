// Shadow rays of the light bake through 1,000 box models against Bullet
// 3.24's btCollisionWorld::rayTest (btDbvtBroadphase, ClosestRayResultCallback)
// on the same boxes. Boxes of side 1 at seeded random places in a cube of
// side 40; 1,000 rays of length 30 from random points in random directions.
// Our side gathers the casters once (as a bake does), then per ray picks the
// casters the ray passes and traces them nearest first; Bullet walks its
// tree. Both count their hits, which agree (rays starting inside a box,
// which a bake counts as blocked and Bullet ignores, are not drawn).
//
// Also recorded: the whole bake of a 10,000-vertex floor (default settings:
// sky, one omni light, shadows) under 100 of the boxes.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "MeshBenchSetup.h"
#include "render/BlockMeshes.h"
#include "core/GlobalState.h"
#include "editor/LightBake.h"
#include "editor/VertexColorFiles.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Mesh.h"
#include "render/Model.h"
#include "render/RenderSubsystem.h"
#include "render/RendererServices.h"
#include "render/device/DeviceObjectKinds.h"
#include "resources/ResourcesSubsystem.h"
#include "resources/Texture.h"
#include "scene/Node.h"
#include "scene/RayQuery.h"
#include "scene/SceneGlobals.h"

namespace {

constexpr int kBoxes = 1000;
constexpr int kRays = 1000;
constexpr float kSide = 40.0f;
constexpr float kRayLength = 30.0f;
constexpr int kFloorSide = 100;  // 100 x 100 = 10,000 vertices

struct Ray {
  float3 from;
  float3 to;
};

// Our scene and Bullet's world over the same boxes.
struct Scene {
  MeshBenchSetup setup;
  Node* root = nullptr;
  std::vector<float3> centres;
  std::vector<Ray> rays;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  bool Make(int boxes) {
    RegisterResourcesSubsystem();
    RegisterRenderSubsystem();
    ResetGlobalState();
    if (!setup.Make()) return false;
    InstallDeviceObjectKinds();
    RegisterCameraClass();
    InstallRendererServices();
    RegisterMeshClass();
    RegisterTextureClass();
    RegisterModelClass();
    RegisterOmniLightClass();
    root = new Node;
    SceneRoot = root;
    if (!SaveBlockMesh(setup.Path("box.mesh"), float3(0.5f, 0.5f, 0.5f)) ||
        !SaveFloorMesh(setup.Path("floor.mesh"), kFloorSide - 1, 0.4f * float(kFloorSide - 1)))
      return false;

    std::mt19937 random(103);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < boxes; ++i) {
      const float3 centre(unit(random) * kSide - kSide * 0.5f, unit(random) * kSide - kSide * 0.5f,
                          unit(random) * kSide * 0.5f + 1.0f);
      centres.push_back(centre);
      auto* model = static_cast<Model*>(Model::ClassRecord->CreateInstance());
      model->SetMesh("box.mesh");
      model->SetRenderFlags(model->GetRenderFlags() | RENDER_CASTSHADOWS);
      model->SetPos(centre);
      model->AttachAsLastChild(root);
      auto object = std::make_unique<btCollisionObject>();
      object->setCollisionShape(&boxShape);
      btTransform transform;
      transform.setIdentity();
      transform.setOrigin(btVector3(centre.x, centre.y, centre.z));
      object->setWorldTransform(transform);
      world.addCollisionObject(object.get());
      objects.push_back(std::move(object));
    }
    world.updateAabbs();
    while (rays.size() < size_t(kRays)) {
      const float3 from(unit(random) * kSide - kSide * 0.5f, unit(random) * kSide - kSide * 0.5f,
                        unit(random) * kSide * 0.5f);
      // A ray from inside a box is a hit at 0 for a bake and none for Bullet: both skip it.
      if (InsideABox(from)) continue;
      const float3 direction =
          float3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f).GetNormalized();
      rays.push_back({from, from + direction * kRayLength});
    }
    return true;
  }
  bool InsideABox(const float3& p) const {
    for (const float3& c : centres)
      if (std::fabs(p.x - c.x) <= 0.5f && std::fabs(p.y - c.y) <= 0.5f && std::fabs(p.z - c.z) <= 0.5f) return true;
    return false;
  }
  ~Scene() {
    for (auto& object : objects) world.removeCollisionObject(object.get());
    if (root) root->Destroy();
    SceneRoot = nullptr;
    ResetGlobalState();
  }
};

void BM_BakeShadowRays(benchmark::State& state) {
  Scene scene;
  if (!scene.Make(kBoxes)) {
    state.SkipWithError("the scene did not build");
    return;
  }
  LightBakeScene bakeScene;
  RayQuery info;
  info.Init(1e24f, COLINFO_GEOMETRY, 0, 0);
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Ray& ray : scene.rays) {
      const float3 direction = (ray.to - ray.from).GetNormalized();
      GatherLightingSources(ray.from, direction, nullptr);
      hits += TraceShadowRay(ray.from, ray.to, info);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}
BENCHMARK(BM_BakeShadowRays)->Unit(benchmark::kMicrosecond);

void BM_BulletRayTest(benchmark::State& state) {
  Scene scene;
  if (!scene.Make(kBoxes)) {
    state.SkipWithError("the scene did not build");
    return;
  }
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Ray& ray : scene.rays) {
      const btVector3 from(ray.from.x, ray.from.y, ray.from.z);
      const btVector3 to(ray.to.x, ray.to.y, ray.to.z);
      btCollisionWorld::ClosestRayResultCallback result(from, to);
      scene.world.rayTest(from, to, result);
      hits += result.hasHit();
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}
BENCHMARK(BM_BulletRayTest)->Unit(benchmark::kMicrosecond);

void BM_BakeTenThousandVertices(benchmark::State& state) {
  Scene scene;
  if (!scene.Make(100)) {
    state.SkipWithError("the scene did not build");
    return;
  }
  auto* floor = static_cast<Model*>(Model::ClassRecord->CreateInstance());
  floor->SetMesh("floor.mesh");
  floor->AttachAsLastChild(scene.root);
  auto* light = static_cast<Light*>(OmniLight::ClassRecord->CreateInstance());
  light->AttachAsLastChild(scene.root);
  light->SetPos(float3(3.0f, 2.0f, 30.0f));
  light->SetBrightness(400.0f);
  Mesh* mesh = floor->GetMesh();
  VertexColours colours;
  DeviceVertexBuffer* stream = nullptr;
  ResizeVertexColors(colours, stream, mesh->GetVertexCount());
  for (auto _ : state)
    BakeVertexLighting(floor, colours, stream, mesh->GetVertexBuffer(), mesh->GetIndexBuffer(), 1.0f);
  delete stream;
  state.counters["vertices"] = mesh->GetVertexCount();
}
BENCHMARK(BM_BakeTenThousandVertices)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
