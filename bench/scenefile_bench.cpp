// Saving and loading a generated scene of 20,000 nodes as scene text, in
// nodes/s and MB/s. The reference is the floor any text format pays: writing
// and reading the same bytes as one plain file (fwrite and fsync, as saves
// sync before they replace the old file; fread), so the ratio shows what
// formatting, parsing and building the tree cost on top.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "core/IdRegistry.h"
#include "core/Random.h"
#include "scene/Node.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileTestClasses.h"
#include "scene/SceneLoader.h"
#include "scene/SceneSubsystem.h"

namespace {

using namespace scenefile_test;

constexpr int kNodes = 20000;

// A tree of kNodes nodes, each below a random earlier one, most with a few
// values set and a reference to another node.
Node* BuildScene() {
  SeedRandom(7);
  std::vector<Thing*> nodes;
  nodes.reserve(kNodes);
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
    node->offset = {float(NextRandom() % 1000) * 0.25f, float(NextRandom() % 1000) * 0.5f, 1.0f};
    if (i % 3 == 0) node->SetLabel("a label of some length");
    node->SetTarget(nodes[size_t(NextRandom() % int(nodes.size()))]->GetId());
    nodes.push_back(node);
  }
  return root;
}

struct World {
  World() {
    RegisterSceneSubsystem();
    ResetGlobalState();
    RegisterSceneFileTestClasses();
    fileSystem = FileSystem::Create();
    // A folder of its own per run, so that runs side by side don't share files.
    std::string pattern = (std::filesystem::temp_directory_path() / "kavel_scenefile_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("scenefile_bench: mkdtemp");
      std::abort();
    }
    folder = pattern;
    fileSystem->SetBasePath((folder.string() + "/").c_str());
  }
  ~World() {
    delete fileSystem;
    std::filesystem::remove_all(folder);
    ResetGlobalState();
  }
  std::string Path(const char* name) const { return (folder / name).string(); }

  FileSystem* fileSystem;
  std::filesystem::path folder;
};

int64_t FileSize(const std::string& path) { return int64_t(std::filesystem::file_size(path)); }

void BM_SaveScene(benchmark::State& state) {
  World world;
  Node* root = BuildScene();
  for (auto _ : state) {
    if (!SaveSceneFile("bench.scene", root, 0, 0x803)) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  state.SetBytesProcessed(state.iterations() * FileSize(world.Path("bench.scene")));
  root->Destroy();
}
BENCHMARK(BM_SaveScene)->Unit(benchmark::kMillisecond);

void BM_LoadScene(benchmark::State& state) {
  World world;
  Node* root = BuildScene();
  SaveSceneFile("bench.scene", root, 0, 0x803);
  root->Destroy();
  for (auto _ : state) {
    state.PauseTiming();
    IdRegistry::Reset();
    state.ResumeTiming();
    Node* loaded = LoadSceneFile("bench.scene", 0, SCENE_KEEP_UNMAPPED_IDS, nullptr, nullptr, nullptr);
    if (!loaded) state.SkipWithError("load failed");
    state.PauseTiming();
    if (loaded) loaded->Destroy();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  state.SetBytesProcessed(state.iterations() * FileSize(world.Path("bench.scene")));
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

// The reference: the same bytes written and read back as one plain copy.
void BM_PlainWriteSameBytes(benchmark::State& state) {
  World world;
  Node* root = BuildScene();
  SaveSceneFile("bench.scene", root, 0, 0x803);
  root->Destroy();
  std::string bytes(size_t(FileSize(world.Path("bench.scene"))), '\0');
  std::FILE* in = std::fopen(world.Path("bench.scene").c_str(), "rb");
  size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
  std::fclose(in);
  for (auto _ : state) {
    std::FILE* out = std::fopen(world.Path("copy.scene").c_str(), "wb");
    std::fwrite(bytes.data(), 1, got, out);
    // Saves are synced to disk before they replace the old file; so is this.
    std::fflush(out);
    fsync(fileno(out));
    std::fclose(out);
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  state.SetBytesProcessed(state.iterations() * int64_t(got));
}
BENCHMARK(BM_PlainWriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_PlainReadSameBytes(benchmark::State& state) {
  World world;
  Node* root = BuildScene();
  SaveSceneFile("bench.scene", root, 0, 0x803);
  root->Destroy();
  std::string path = world.Path("bench.scene");
  std::string bytes(size_t(FileSize(path)), '\0');
  for (auto _ : state) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    std::fclose(in);
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_PlainReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
