// World matrices of 100,000 pivots after their roots moved: a deep forest (100
// chains of 1,000 pivots) and a wide one (100 roots with 999 children each).
// Each iteration moves every root, which marks its subtree stale, then asks
// every pivot for its world matrix in pre-order, as the rendering walk does.
// Next to it, glm composes the same local transforms over a flat parent array
// (no tree, no caching, no change detection): the floor for the same products.
// And Irrlicht 1.8's scene nodes with the same transforms, updating their
// absolute transformations parents first: the peer an engine user compares with.
// The "per_pivot" counter is the time per pivot in seconds (n = nanoseconds).
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <vector>

#include "IrrlichtPivots.h"
#include "core/GlobalState.h"
#include "core/math/Quaternion.h"
#include "scene/Folder.h"
#include "scene/Pivot.h"
#include "scene/SceneSubsystem.h"

namespace {

constexpr int kRoots = 100;
constexpr int kPerRoot = 1000;
constexpr int kPivots = kRoots * kPerRoot;

struct LocalTransform {
  float3 pos;
  quaternion orient;
  int parent;  // index into the same list, -1 for a root
};

// The same shapes for both contenders: pre-order, parents before children.
std::vector<LocalTransform> MakeForest(bool deep) {
  std::vector<LocalTransform> list;
  list.reserve(kPivots);
  for (int root = 0; root < kRoots; ++root) {
    int rootIndex = int(list.size());
    for (int i = 0; i < kPerRoot; ++i) {
      quaternion q;
      q.FromAxisAngle(0.001f * float(i % 97), float3(0.0f, 0.6f, 0.8f));
      int parent = i == 0 ? -1 : deep ? int(list.size()) - 1 : rootIndex;
      list.push_back({{0.01f * float(i % 13), 1.0f, 0.02f * float(root)}, q, parent});
    }
  }
  return list;
}

void SetCounter(benchmark::State& state) {
  state.counters["per_pivot"] = benchmark::Counter(double(state.iterations()) * kPivots,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void PivotWorldMatrices(benchmark::State& state, bool deep) {
  RegisterSceneSubsystem();
  ResetGlobalState();
  RegisterPivotClass();
  RegisterFolderClass();
  auto* scene = new Folder;
  std::vector<Pivot*> pivots;
  std::vector<Pivot*> roots;
  for (const LocalTransform& local : MakeForest(deep)) {
    auto* pivot = new Pivot;
    pivot->SetPos(local.pos);
    pivot->SetOrient(local.orient);
    pivot->AttachAsLastChild(local.parent < 0 ? static_cast<Node*>(scene) : pivots[local.parent]);
    pivots.push_back(pivot);
    if (local.parent < 0) roots.push_back(pivot);
  }
  float step = 0.0f;
  for (auto _ : state) {
    step += 1.0f;
    for (Pivot* root : roots) root->SetPos({step, 0.0f, 0.0f});
    float sum = 0.0f;
    for (Node* node = scene->GetFirstChild(); node; node = node->GetNext(true))
      sum += static_cast<Pivot*>(node)->GetWorldMatrix()->m[12];
    benchmark::DoNotOptimize(sum);
  }
  SetCounter(state);
  scene->Destroy();
  ResetGlobalState();
}

void GlmWorldMatrices(benchmark::State& state, bool deep) {
  std::vector<LocalTransform> forest = MakeForest(deep);
  std::vector<glm::mat4> world(forest.size());
  float step = 0.0f;
  for (auto _ : state) {
    step += 1.0f;
    float sum = 0.0f;
    for (size_t i = 0; i < forest.size(); ++i) {
      const LocalTransform& local = forest[i];
      // Our quaternions turn vectors the other way round from glm's.
      glm::quat q(local.orient.w, -local.orient.x, -local.orient.y, -local.orient.z);
      glm::mat4 m = glm::mat4_cast(q);
      m[3] = glm::vec4(local.parent < 0 ? step : local.pos.x, local.parent < 0 ? 0.0f : local.pos.y,
                       local.parent < 0 ? 0.0f : local.pos.z, 1.0f);
      world[i] = local.parent < 0 ? m : world[local.parent] * m;
      sum += world[i][3][0];
    }
    benchmark::DoNotOptimize(sum);
  }
  SetCounter(state);
}

void IrrlichtWorldMatrices(benchmark::State& state, bool deep) {
  std::vector<LocalTransform> forest = MakeForest(deep);
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 4>> orients;
  std::vector<int> parents;
  for (const LocalTransform& local : forest) {
    positions.push_back({local.pos.x, local.pos.y, local.pos.z});
    orients.push_back({local.orient.x, local.orient.y, local.orient.z, local.orient.w});
    parents.push_back(local.parent);
  }
  IrrlichtPivots irrlicht(reinterpret_cast<const float(*)[3]>(positions.data()),
                          reinterpret_cast<const float(*)[4]>(orients.data()), parents.data(), int(forest.size()));
  float step = 0.0f;
  for (auto _ : state) {
    step += 1.0f;
    irrlicht.MoveRoots(step);
    benchmark::DoNotOptimize(irrlicht.UpdateAbsoluteTransforms());
  }
  SetCounter(state);
}

void BM_PivotDeep(benchmark::State& state) { PivotWorldMatrices(state, true); }
void BM_GlmDeep(benchmark::State& state) { GlmWorldMatrices(state, true); }
void BM_IrrlichtDeep(benchmark::State& state) { IrrlichtWorldMatrices(state, true); }
void BM_PivotWide(benchmark::State& state) { PivotWorldMatrices(state, false); }
void BM_IrrlichtWide(benchmark::State& state) { IrrlichtWorldMatrices(state, false); }
void BM_GlmWide(benchmark::State& state) { GlmWorldMatrices(state, false); }

BENCHMARK(BM_PivotDeep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmDeep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrrlichtDeep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PivotWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrrlichtWide)->Unit(benchmark::kMillisecond);

}  // namespace
