// The undo manager's cost per step on a 2,000-node scene: recording an edit
// (one whole-scene capture and a line delta against the last one) and undoing
// one (the text rebuilt from its neighbour, the two-pass read back over the
// live tree and a capture), against tinyxml2 parsing and printing the same
// scene as XML once. 10,000 edits are recorded under the default 256 MB limit
// and all of them are undone; the stack's memory is reported.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/UndoManager.h"
#include "core/GlobalState.h"
#include "core/Property.h"
#include "core/Random.h"
#include "scene/Node.h"
#include "scene/SceneFileTestClasses.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"
#include "SceneXml.h"

namespace {

using namespace scenefile_test;

constexpr int kNodes = 2000;
constexpr int kEdits = 10000;

struct World {
  World() {
    RegisterSceneSubsystem();
    ResetGlobalState();
    RegisterSceneFileTestClasses();
    SeedRandom(11);
    auto* root = static_cast<Thing*>(Thing::ClassRecord->CreateInstance());
    root->MoveToIdSystem(0);
    nodes.push_back(root);
    for (int i = 1; i < kNodes; ++i) {
      auto* node = static_cast<Thing*>(Thing::ClassRecord->CreateInstance());
      char name[32];
      std::snprintf(name, sizeof name, "node%d", i);
      node->SetName(name);
      node->AttachAsLastChild(nodes[size_t(NextRandom() % int(nodes.size()))]);
      node->count = NextRandom() % 100;
      node->offset = {float(NextRandom() % 1000) * 0.25f, 1.0f, 2.0f};
      if (i % 3 == 0) node->SetLabel("a label of some length");
      node->SetTarget(nodes[size_t(NextRandom() % int(nodes.size()))]->GetId());
      nodes.push_back(node);
    }
    SceneRoot = root;
    manager.Reset();
  }
  ~World() {
    SceneRoot = nullptr;
    nodes[0]->Destroy();
    ResetGlobalState();
  }
  // One edit: a node's count, recorded as its own step.
  void Edit(int i) {
    Thing* node = nodes[size_t(i % kNodes)];
    node->count += 1;
    manager.AddStep(node, i % 2 ? "Count" : "Change");
    manager.AdvanceFrame();
    manager.AdvanceFrame();
  }

  std::vector<Thing*> nodes;
  UndoManager manager;
};

void BM_RecordEdit(benchmark::State& state) {
  World world;
  int i = 0;
  for (auto _ : state) world.Edit(i++);
  state.counters["steps_kept"] = world.manager.GetStepCount();
  state.counters["stack_MB"] = double(world.manager.GetMemoryUsage()) / (1 << 20);
  state.counters["snapshot_KB"] = double(world.manager.GetCurrent().size()) / 1024;
}
BENCHMARK(BM_RecordEdit)->Iterations(kEdits)->Unit(benchmark::kMicrosecond);

void BM_UndoStep(benchmark::State& state) {
  World world;
  for (int i = 0; i < kEdits; ++i) world.Edit(i);
  state.counters["stack_MB"] = double(world.manager.GetMemoryUsage()) / (1 << 20);
  for (auto _ : state) {
    if (world.manager.GetPosition() == 0) state.SkipWithError("the stack ran out");
    world.manager.Undo();
  }
  state.counters["steps_left"] = world.manager.GetPosition();
}
BENCHMARK(BM_UndoStep)->Iterations(kEdits)->Unit(benchmark::kMicrosecond);

void BM_TinyXml_ParseAndPrint(benchmark::State& state) {
  World world;
  std::string xml = SceneAsXml(world.nodes[0]);
  for (auto _ : state) {
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) state.SkipWithError("parse failed");
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    benchmark::DoNotOptimize(printer.CStrSize());
  }
  state.counters["xml_KB"] = double(xml.size()) / 1024;
}
BENCHMARK(BM_TinyXml_ParseAndPrint)->Unit(benchmark::kMicrosecond);

}  // namespace
