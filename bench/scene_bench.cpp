// The named-event bus and node destruction, each next to a baseline that does
// the same work without the engine's machinery:
//   - SendEvent to 1,000 subscribed nodes (object subscriptions, and one class
//     subscription walking 1,000 instances) against calling the same 1,000
//     handlers through ScriptFunction::Call in a plain loop;
//   - destroying a 50,000-node tree (every node sends the forced "nodedeletion",
//     heard by one subscriber) against the same tree with nobody subscribed and
//     against deleting a tree of plain structs of the same shape.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/ClassType.h"
#include "core/GlobalState.h"
#include "core/IdRegistry.h"
#include "core/ScriptFunction.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/SceneSubsystem.h"

namespace {

constexpr int kReceivers = 1000;
constexpr int kTreeNodes = 50000;
constexpr int kFanOut = 8;

struct Ticker : Node {
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  int ticks = 0;
  void Tick(Word* block) { ticks += int(block[1]) + 1; }
};
ClassType* Ticker::ClassRecord = nullptr;

void RegisterTicker() {
  RegisterSceneSubsystem();
  ResetGlobalState();
  RegisterNodeClass();
  Ticker::ClassRecord = new ClassType("Ticker", [] { return static_cast<Entity*>(new Ticker); }, &Ticker::ClassRecord);
  Ticker::ClassRecord->SetParent(Node::ClassRecord);
  Ticker::ClassRecord->AddMethod("tick(entity)", Native<&Ticker::Tick>, FUNCTION_HANDLER);
  Ticker::ClassRecord->AddMethod("nodedeletion(entity)", Native<&Ticker::Tick>, FUNCTION_HANDLER);
}

// kReceivers tickers below one root, made through their class (so they are its
// instances).
Node* MakeTickers() {
  RegisterTicker();
  auto* root = new Node;
  for (int i = 0; i < kReceivers; ++i)
    static_cast<Node*>(Ticker::ClassRecord->CreateInstance())->AttachAsLastChild(root);
  return root;
}

void BM_SendEvent_ObjectSubscribers(benchmark::State& state) {
  Node* root = MakeTickers();
  for (Node* node = root->GetFirstChild(); node; node = node->GetNextSibling()) SubscribeToEvent("tick", node);
  for (auto _ : state) benchmark::DoNotOptimize(SendEvent("tick", nullptr, false));
  state.SetItemsProcessed(state.iterations() * kReceivers);
  root->Destroy();
}
BENCHMARK(BM_SendEvent_ObjectSubscribers);

void BM_SendEvent_ClassSubscription(benchmark::State& state) {
  Node* root = MakeTickers();
  SubscribeClassToEvent("tick", Ticker::ClassRecord);
  for (auto _ : state) benchmark::DoNotOptimize(SendEvent("tick", nullptr, false));
  state.SetItemsProcessed(state.iterations() * kReceivers);
  root->Destroy();
}
BENCHMARK(BM_SendEvent_ClassSubscription);

void BM_DirectCalls_SameHandlers(benchmark::State& state) {
  Node* root = MakeTickers();
  ScriptFunction* tick = Ticker::ClassRecord->FindMethod("tick", false);
  std::vector<Node*> receivers;
  for (Node* node = root->GetFirstChild(); node; node = node->GetNextSibling()) receivers.push_back(node);
  for (auto _ : state) {
    for (Node* node : receivers) {
      Word block[kEventBlockWords] = {};
      tick->Call(node, block);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kReceivers);
  root->Destroy();
}
BENCHMARK(BM_DirectCalls_SameHandlers);

// A tree of kTreeNodes nodes, each with up to kFanOut children, breadth first.
// Made through the class factory, as a loaded scene is, so that the nodes are
// listed as instances of their class and leave that list as they die.
Node* BuildTree() {
  IdRegistry::Reset();  // numbers of destroyed nodes are not handed out again
  auto make = [] { return static_cast<Node*>(Node::ClassRecord->CreateInstance()); };
  std::vector<Node*> nodes;
  nodes.reserve(kTreeNodes);
  nodes.push_back(make());
  for (int i = 1; i < kTreeNodes; ++i) {
    nodes.push_back(make());
    nodes.back()->AttachAsLastChild(nodes[(i - 1) / kFanOut]);
  }
  return nodes[0];
}

void DestroyTrees(benchmark::State& state, bool subscribed) {
  RegisterTicker();
  auto* listener = static_cast<Ticker*>(Ticker::ClassRecord->CreateInstance());
  if (subscribed) SubscribeToEvent("nodedeletion", listener);
  for (auto _ : state) {
    state.PauseTiming();
    Node* root = BuildTree();
    state.ResumeTiming();
    root->Destroy();
  }
  if (subscribed && listener->ticks == 0) state.SkipWithError("no deletion was heard");
  state.SetItemsProcessed(state.iterations() * kTreeNodes);
  listener->Destroy();
}

void BM_DestroyTree_Subscribed(benchmark::State& state) { DestroyTrees(state, true); }
BENCHMARK(BM_DestroyTree_Subscribed)->Unit(benchmark::kMillisecond);

void BM_DestroyTree_NoSubscriber(benchmark::State& state) { DestroyTrees(state, false); }
BENCHMARK(BM_DestroyTree_NoSubscriber)->Unit(benchmark::kMillisecond);

struct PlainNode {
  std::vector<std::unique_ptr<PlainNode>> children;
};

void BM_DeleteTree_PlainStructs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<PlainNode*> nodes;
    nodes.reserve(kTreeNodes);
    auto* root = new PlainNode;
    nodes.push_back(root);
    for (int i = 1; i < kTreeNodes; ++i) {
      nodes.push_back(new PlainNode);
      nodes[(i - 1) / kFanOut]->children.emplace_back(nodes.back());
    }
    state.ResumeTiming();
    delete root;
  }
  state.SetItemsProcessed(state.iterations() * kTreeNodes);
}
BENCHMARK(BM_DeleteTree_PlainStructs)->Unit(benchmark::kMillisecond);

}  // namespace
