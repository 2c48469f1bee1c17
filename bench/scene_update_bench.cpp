// The main loop's scene update against the plainest walk that does the same
// updates: UpdateSceneTree (enabled test, class flags, game state, the
// destruction-safe cursor) against a pre-order loop over Node::GetNext that
// calls the same virtual Update on every node. Two shapes: 100,000 children of
// one root (wide), and a chain 10,000 nodes deep.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/SceneUpdate.h"
#include "core/ClassType.h"
#include "core/GlobalState.h"
#include "scene/Node.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

namespace {

constexpr int kWideNodes = 100000;
constexpr int kChainDepth = 10000;

struct Counter : Node {
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  void Update(float timeStep, int) override { total += timeStep; }
  float total = 0;
};
ClassType* Counter::ClassRecord = nullptr;

void Prepare() {
  RegisterSceneSubsystem();
  ResetGlobalState();
  RegisterNodeClass();
  Counter::ClassRecord = new ClassType("Counter", [] { return static_cast<Entity*>(new Counter); }, &Counter::ClassRecord);
  Counter::ClassRecord->SetParent(Node::ClassRecord);
  Counter::ClassRecord->SetFlags(Counter::ClassRecord->GetFlags() | CLASS_UPDATE_IN_GAME);
  GamePlaying = true;
  UpdateTimeStep = 0.001f;
}

Node* MakeWide() {
  Prepare();
  auto* root = new Counter;
  for (int i = 1; i < kWideNodes; ++i) (new Counter)->AttachAsLastChild(root);
  return root;
}

Node* MakeChain() {
  Prepare();
  auto* root = new Counter;
  Node* end = root;
  for (int i = 1; i < kChainDepth; ++i) {
    auto* node = new Counter;
    node->AttachTo(end);
    end = node;
  }
  return root;
}

void RunUpdateSceneTree(benchmark::State& state, Node* root, int nodes) {
  for (auto _ : state) {
    UpdateSceneTree(root);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * nodes);
  root->Destroy();
}

void RunBareWalk(benchmark::State& state, Node* root, int nodes) {
  for (auto _ : state) {
    for (Node* node = root; node; node = node->GetNext(true)) node->Update(UpdateTimeStep, UPDATE_GAME);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * nodes);
  root->Destroy();
}

void BM_UpdateSceneTree_Wide(benchmark::State& state) { RunUpdateSceneTree(state, MakeWide(), kWideNodes); }
BENCHMARK(BM_UpdateSceneTree_Wide)->Unit(benchmark::kMicrosecond);

void BM_BareWalk_Wide(benchmark::State& state) { RunBareWalk(state, MakeWide(), kWideNodes); }
BENCHMARK(BM_BareWalk_Wide)->Unit(benchmark::kMicrosecond);

void BM_UpdateSceneTree_Chain(benchmark::State& state) { RunUpdateSceneTree(state, MakeChain(), kChainDepth); }
BENCHMARK(BM_UpdateSceneTree_Chain)->Unit(benchmark::kMicrosecond);

void BM_BareWalk_Chain(benchmark::State& state) { RunBareWalk(state, MakeChain(), kChainDepth); }
BENCHMARK(BM_BareWalk_Chain)->Unit(benchmark::kMicrosecond);

}  // namespace
