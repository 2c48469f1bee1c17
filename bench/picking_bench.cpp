// A screen pick through 100,000 boxes, in a wide tree (every box a child of
// the root) and in a deep one (each box the child of the one before), against
// Irrlicht 1.8's bounding-box ray pick (ISceneCollisionManager::
// getSceneNodeFromRayBB) over the same boxes on its null device. Both sides
// test every box: ours through the rendering seam, whose bench implementation
// takes each drawable's box into world space through its world matrix and
// slab-tests the ray against it, as Irrlicht does with each node's absolute
// transformation. The boxes lie on a 317 x 317 grid in the x-z plane; the
// ray comes straight down onto one of them.
//
// Irrlicht walks its tree recursively (and so destroys it), so a chain of
// 100,000 needs a large stack: the program raises its stack limit and starts
// itself again before the benchmarks run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "IrrlichtBoxes.h"
#include "core/GlobalState.h"
#include "core/math/Matrix4.h"
#include "scene/Folder.h"
#include "scene/Pivot.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

namespace {

constexpr int kBoxes = 100000;
constexpr int kGridSide = 317;  // 317 * 317 > 100,000
constexpr float kSpacing = 2.0f;
constexpr float kHalfSize = 0.5f;
constexpr int kTargetBox = 54321;  // the box under the ray

float3 GridPosition(int i) { return {float(i % kGridSide) * kSpacing, 0.0f, float(i / kGridSide) * kSpacing}; }

// The rendering seam of the benchmark: every drawable is a box of kHalfSize
// around its pivot, taken into world space and slab-tested.
class BoxRenderServices : public RenderServices {
 public:
  bool LineIntersect(Node* node, const float3& start, const float3& direction, RayQuery& query) override {
    const Matrix4& m = *static_cast<Pivot*>(node)->GetWorldMatrix();
    float origin[3] = {start.x, start.y, start.z};
    float dir[3] = {direction.x, direction.y, direction.z};
    float nearest = 0.0f, farthest = FLT_MAX;
    for (int axis = 0; axis < 3; ++axis) {
      // Centre and half extent of the world box on this axis.
      float center = m(3, axis);
      float extent = kHalfSize * (std::fabs(m(0, axis)) + std::fabs(m(1, axis)) + std::fabs(m(2, axis)));
      float low = center - extent, high = center + extent;
      if (dir[axis] == 0.0f) {
        if (origin[axis] < low || origin[axis] > high) return false;
        continue;
      }
      float inverse = 1.0f / dir[axis];
      float t0 = (low - origin[axis]) * inverse, t1 = (high - origin[axis]) * inverse;
      if (t0 > t1) std::swap(t0, t1);
      nearest = std::max(nearest, t0);
      farthest = std::min(farthest, t1);
      if (nearest > farthest) return false;
    }
    query.candidate.distance = nearest;
    query.candidate.point = start + direction * nearest;
    return true;
  }
  uint32 GetRenderFlags(Node*) override { return RENDER_CLICKABLE; }
  float3 ScreenToWorld(float, float, float distance) override {
    return CurrentCamera->GetWorldPos() + float3{0, -1, 0} * distance;
  }
};

// Our scene: a folder holding the boxes, and a camera above the target box.
struct OurScene {
  explicit OurScene(bool deep) {
    root = static_cast<Folder*>(Folder::ClassRecord->CreateInstance());
    for (int i = 0; i < kBoxes; ++i) {
      auto* box = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
      box->SetFlag(NODE_IS_RENDEROBJECT, true);
      float3 position = GridPosition(i);
      if (deep && i > 0) position = position - GridPosition(i - 1);
      box->SetPos(position);
      boxes.push_back(box);
    }
    if (deep) {
      // From the leaf up, so that every attach finds its parent still detached.
      for (int i = kBoxes - 1; i > 0; --i) boxes[size_t(i)]->AttachTo(boxes[size_t(i - 1)]);
      boxes[0]->AttachTo(root);
    } else {
      for (Pivot* box : boxes) box->AttachAsLastChild(root);
    }
    camera = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
    camera->SetPos(GridPosition(kTargetBox) + float3{0.1f, 10.0f, 0.1f});
  }

  void MakeCurrent() {
    SetRenderServices(&services);
    SceneRoot = root;
    CurrentCamera = camera;
  }

  BoxRenderServices services;
  std::vector<Pivot*> boxes;
  Folder* root = nullptr;
  Pivot* camera = nullptr;
};

// Each attach of the deep chain tells every node below the attached box, so
// building it takes minutes, and the benchmark library calls a benchmark
// several times per repetition. Each scene is therefore built once per process
// and kept until the process ends.
OurScene& CurrentScene(bool deep) {
  static bool registered = [] {
    RegisterSceneSubsystem();
    ResetGlobalState();
    RegisterPivotClass();
    RegisterFolderClass();
    return true;
  }();
  (void)registered;
  static OurScene* scenes[2] = {};
  OurScene*& scene = scenes[deep ? 1 : 0];
  if (!scene) scene = new OurScene(deep);
  scene->MakeCurrent();
  return *scene;
}

void OursPick(benchmark::State& state, bool deep) {
  OurScene& scene = CurrentScene(deep);
  RayQuery query;
  if (!PickNode(query, 0, 0) || query.best.tested != scene.boxes[kTargetBox])
    state.SkipWithError("the pick did not find the box");
  for (auto _ : state) {
    PickNode(query, 0, 0);
    benchmark::DoNotOptimize(query.best.tested);
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}

void IrrlichtPick(benchmark::State& state, bool deep) {
  std::vector<std::array<float, 3>> positions(kBoxes);
  for (int i = 0; i < kBoxes; ++i) {
    float3 position = GridPosition(i);
    if (deep && i > 0) position = position - GridPosition(i - 1);
    positions[size_t(i)] = {position.x, position.y, position.z};
  }
  IrrlichtBoxes boxes(reinterpret_cast<const float(*)[3]>(positions.data()), kBoxes, deep, kHalfSize);
  float3 above = GridPosition(kTargetBox) + float3{0.1f, 10.0f, 0.1f};
  float start[3] = {above.x, above.y, above.z};
  float end[3] = {above.x, above.y - 1e6f, above.z};
  if (boxes.Pick(start, end) != kTargetBox) state.SkipWithError("Irrlicht's pick did not find the box");
  for (auto _ : state) benchmark::DoNotOptimize(boxes.Pick(start, end));
  state.SetItemsProcessed(state.iterations() * kBoxes);
}

BENCHMARK_CAPTURE(OursPick, wide, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IrrlichtPick, wide, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursPick, deep, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IrrlichtPick, deep, true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Room for Irrlicht's recursion over a chain of 100,000 nodes.
  constexpr rlim_t kStack = rlim_t(1) << 30;
  rlimit limit{};
  getrlimit(RLIMIT_STACK, &limit);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kStack && !std::getenv("KAVEL_BENCH_BIG_STACK")) {
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kStack : std::min(kStack, limit.rlim_max);
    if (setrlimit(RLIMIT_STACK, &limit) == 0) {
      setenv("KAVEL_BENCH_BIG_STACK", "1", 1);
      execv("/proc/self/exe", argv);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
