// Saving and loading a generated scene of 20,000 nodes as scene text, in
// nodes/s and MB/s. Two references: the floor any text format pays (writing
// and reading the same bytes as one plain file: fwrite and fsync, as saves
// sync before they replace the old file; fread), and tinyxml2 doing the same
// job on an XML document with the same nodes, names and values: parsing it,
// parsing it and walking it into plain typed records, and printing it to
// memory (plus one synced write, as a save).
//
// Branches: a scene of 200 Branch nodes showing one branch file of 100 nodes
// loads the same 20,000 inner nodes as one plain scene of 200 groups of those
// 100 nodes; the ratio of the two loads is what sharing a file costs (each
// instance reads the file, takes an id system and resolves its references).
#include <benchmark/benchmark.h>
#include <tinyxml2.h>
#include <cstdlib>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "core/IdRegistry.h"
#include "core/Property.h"
#include "core/Random.h"
#include "scene/Branch.h"
#include "scene/Node.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileTestClasses.h"
#include "scene/SceneLoader.h"
#include "scene/SceneSubsystem.h"
#include "SceneXml.h"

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
    RegisterBranchClass();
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

// --- the tinyxml2 anchor -------------------------------------------------------

// What a typed walk of the XML builds: a plain record per node.
struct PlainNode {
  int id = 0;
  std::string className;
  std::string name;
  int parent = 0;
  int prev = 0;
  unsigned flags = 0;
  int count = 0;
  float speed = 0;
  float offset[3] = {};
  std::string label;
  char tag[64] = "";
  int target = 0;
};

void ParseFloat3(const char* text, float out[3]) {
  char* end = nullptr;
  for (int i = 0; i < 3 && text; ++i) {
    out[i] = std::strtof(text, &end);
    text = *end == ',' ? end + 1 : nullptr;
  }
}

std::vector<PlainNode> WalkXml(const tinyxml2::XMLDocument& document) {
  std::vector<PlainNode> nodes;
  const tinyxml2::XMLElement* scene = document.FirstChildElement("scene");
  for (const tinyxml2::XMLElement* element = scene ? scene->FirstChildElement("obj") : nullptr; element;
       element = element->NextSiblingElement("obj")) {
    PlainNode& node = nodes.emplace_back();
    node.id = element->IntAttribute("id");
    node.className = element->Attribute("class");
    node.name = element->Attribute("name");
    node.parent = element->IntAttribute("parent");
    node.prev = element->IntAttribute("prev");
    node.flags = element->UnsignedAttribute("flags");
    node.count = element->IntAttribute("count");
    node.speed = element->FloatAttribute("speed");
    ParseFloat3(element->Attribute("offset"), node.offset);
    if (const char* label = element->Attribute("label")) node.label = label;
    if (const char* tag = element->Attribute("tag")) std::strncpy(node.tag, tag, sizeof node.tag - 1);
    node.target = element->IntAttribute("target");
  }
  return nodes;
}

std::string BuildXml() {
  World world;
  Node* root = BuildScene();
  std::string xml = SceneAsXml(root);
  root->Destroy();
  return xml;
}

void BM_TinyXml_Parse(benchmark::State& state) {
  std::string xml = BuildXml();
  for (auto _ : state) {
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document.RootElement());
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  state.SetBytesProcessed(state.iterations() * int64_t(xml.size()));
}
BENCHMARK(BM_TinyXml_Parse)->Unit(benchmark::kMillisecond);

void BM_TinyXml_ParseAndWalk(benchmark::State& state) {
  std::string xml = BuildXml();
  for (auto _ : state) {
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) state.SkipWithError("parse failed");
    std::vector<PlainNode> nodes = WalkXml(document);
    if (nodes.size() != size_t(kNodes)) state.SkipWithError("walk lost nodes");
    benchmark::DoNotOptimize(nodes.data());
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  state.SetBytesProcessed(state.iterations() * int64_t(xml.size()));
}
BENCHMARK(BM_TinyXml_ParseAndWalk)->Unit(benchmark::kMillisecond);

// Printing a parsed document to memory and writing it out once, synced as a
// save is.
void BM_TinyXml_PrintAndWrite(benchmark::State& state) {
  std::string xml = BuildXml();
  tinyxml2::XMLDocument document;
  document.Parse(xml.data(), xml.size());
  std::string path = (std::filesystem::temp_directory_path() / "kavel_scenefile_bench_xml.xml").string();
  for (auto _ : state) {
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(printer.CStr(), 1, size_t(printer.CStrSize() - 1), out);
    std::fflush(out);
    fsync(fileno(out));
    std::fclose(out);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kNodes);
  state.SetBytesProcessed(state.iterations() * int64_t(xml.size()));
}
BENCHMARK(BM_TinyXml_PrintAndWrite)->Unit(benchmark::kMillisecond);

void BM_TinyXml_Print(benchmark::State& state) {
  std::string xml = BuildXml();
  tinyxml2::XMLDocument document;
  document.Parse(xml.data(), xml.size());
  for (auto _ : state) {
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    benchmark::DoNotOptimize(printer.CStr());
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
  state.SetBytesProcessed(state.iterations() * int64_t(xml.size()));
}
BENCHMARK(BM_TinyXml_Print)->Unit(benchmark::kMillisecond);
constexpr int kBranchInstances = 200;
constexpr int kBranchNodes = 100;

// kBranchNodes Things below parent, each below a random earlier one (or the
// parent), referring to one another.
void BuildGroup(Node* parent) {
  std::vector<Thing*> nodes;
  for (int i = 0; i < kBranchNodes; ++i) {
    auto* node = static_cast<Thing*>(Thing::ClassRecord->CreateInstance());
    char name[32];
    std::snprintf(name, sizeof name, "part%d", i);
    node->SetName(name);
    int above = NextRandom() % (int(nodes.size()) + 1);
    node->AttachAsLastChild(above == 0 ? parent : nodes[size_t(above - 1)]);
    node->count = NextRandom() % 100;
    node->offset = {float(NextRandom() % 1000) * 0.25f, float(NextRandom() % 1000) * 0.5f, 1.0f};
    if (!nodes.empty()) node->SetTarget(nodes[size_t(NextRandom() % int(nodes.size()))]->GetId());
    nodes.push_back(node);
  }
}

Thing* NewRoot() {
  auto* root = static_cast<Thing*>(Thing::ClassRecord->CreateInstance());
  root->MoveToIdSystem(0);
  return root;
}

// "unit.branch" (one group), "branches.scene" (kBranchInstances Branch nodes
// showing it) and "plain.scene" (kBranchInstances groups written out).
void WriteBranchScenes() {
  SeedRandom(11);
  Thing* unit = NewRoot();
  BuildGroup(unit);
  SaveBranchFile("unit.branch", unit, GlobalId(), 0, nullptr, SCENE_KEEP_UNMAPPED_IDS);
  Thing* plain = NewRoot();
  for (int i = 0; i < kBranchInstances; ++i) {
    SeedRandom(11);
    auto* group = static_cast<Thing*>(Thing::ClassRecord->CreateInstance());
    group->AttachAsLastChild(plain);
    BuildGroup(group);
  }
  SaveSceneFile("plain.scene", plain, 0, 0x803);
  Thing* branches = NewRoot();
  for (int i = 0; i < kBranchInstances; ++i) {
    auto* branch = static_cast<Branch*>(Branch::ClassRecord->CreateInstance());
    branch->AttachAsLastChild(branches);
    branch->SetBranchFlags(BRANCH_LOADED | BRANCH_CLOSED);
    branch->SetBranchFile("unit.branch");
  }
  SaveSceneFile("branches.scene", branches, 0, 0x803);
  unit->Destroy();
  plain->Destroy();
  branches->Destroy();
}

void LoadRepeatedly(benchmark::State& state, const char* file, int expectedNodes) {
  for (auto _ : state) {
    state.PauseTiming();
    IdRegistry::Reset();
    state.ResumeTiming();
    Node* loaded = LoadSceneFile(file, 0, SCENE_KEEP_UNMAPPED_IDS, nullptr, nullptr, nullptr);
    state.PauseTiming();
    int count = 0;
    for (Node* node = loaded; node; node = node->GetNextInSubtree(loaded, true)) ++count;
    if (count < expectedNodes) state.SkipWithError("the scene loaded incomplete");
    if (loaded) loaded->Destroy();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBranchInstances * kBranchNodes);
}

void BM_LoadPlainGroups(benchmark::State& state) {
  World world;
  WriteBranchScenes();
  LoadRepeatedly(state, "plain.scene", kBranchInstances * (kBranchNodes + 1));
}
BENCHMARK(BM_LoadPlainGroups)->Unit(benchmark::kMillisecond);

void BM_LoadBranchInstances(benchmark::State& state) {
  World world;
  WriteBranchScenes();
  LoadRepeatedly(state, "branches.scene", kBranchInstances * (kBranchNodes + 1));
}
BENCHMARK(BM_LoadBranchInstances)->Unit(benchmark::kMillisecond);

}  // namespace
