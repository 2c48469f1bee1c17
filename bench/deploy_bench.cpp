// Packing a game into "data.vrk": a 1,000-file game of mixed sizes (60 MB:
// many small scripts and scenes, fewer textures and sounds, a few large
// files; text-like data that deflates well beside noise that does not),
// packed by our zip writer, by the whole packed deployment, and by Debian's
// `zip -r` at the same deflate level (6) for comparison.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Deploy.h"
#include "app/DeployDialog.h"
#include "app/SceneCommands.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "core/ZipWriter.h"
#include "scene/Node.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr size_t kTotalBytes = 60u << 20;

struct Game {
  fs::path root;                   // holds src/ (the game) and out/
  std::vector<std::string> files;  // relative to src/
};

uint32_t g_state = 7;
uint32_t Next() {
  g_state = g_state * 1664525u + 1013904223u;
  return g_state >> 8;
}

// Words from a small vocabulary with numbers: compresses about as well as
// scene and script text.
std::string TextBytes(size_t size) {
  static const char* words[] = {"node", "pivot", "position", "0.000000", "signal", "name", "class", "{", "}",
                                "texture", "script", "float3", "update", "=", "\"", "\n", "if", "return"};
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size) {
    text += words[Next() % (sizeof words / sizeof words[0])];
    text += Next() % 5 == 0 ? std::to_string(Next() % 1000) : " ";
  }
  text.resize(size);
  return text;
}

std::string NoiseBytes(size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = char(Next());
  return bytes;
}

const Game& GetGame() {
  static Game game = [] {
    Game made;
    char pattern[] = "/tmp/kavel-deploy-bench-XXXXXX";
    made.root = mkdtemp(pattern);
    // Sizes: 700 small (1-16 KB), 250 medium (16-128 KB), 50 large sharing
    // the rest; a third of the files (the textures and sounds) are noise.
    std::vector<size_t> sizes;
    size_t used = 0;
    for (int i = 0; i < 700; ++i) sizes.push_back(1024 + Next() % (15 * 1024));
    for (int i = 0; i < 250; ++i) sizes.push_back(16 * 1024 + Next() % (112 * 1024));
    for (size_t size : sizes) used += size;
    for (int i = 0; i < 50; ++i) sizes.push_back((kTotalBytes - used) / 50);
    for (int i = 0; i < kFiles; ++i) {
      bool noise = i % 3 == 0;
      std::string folder = "game/" + std::string(noise ? "textures/" : "scenes/") + "set" + std::to_string(i % 20) + "/";
      std::string name = folder + "file" + std::to_string(i) + (noise ? ".dds" : ".scene");
      fs::create_directories(made.root / "src" / folder);
      std::string bytes = noise ? NoiseBytes(sizes[size_t(i)]) : TextBytes(sizes[size_t(i)]);
      FILE* file = std::fopen((made.root / "src" / name).c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
      made.files.push_back(name);
    }
    std::FILE* cfg = std::fopen((made.root / "src/game/game_cfg.txt").c_str(), "wb");
    std::fclose(cfg);
    std::FILE* scene = std::fopen((made.root / "src/game/level.scene").c_str(), "wb");
    std::fputs("version = 41\nidsystem = 0\nobj1 {\nclass = \"Node\"\nname = \"level\"\n}\n", scene);
    std::fclose(scene);
    made.files.push_back("game/game_cfg.txt");
    made.files.push_back("game/level.scene");
    fs::create_directories(made.root / "out");
    std::atexit([] { fs::remove_all(GetGame().root); });
    return made;
  }();
  return game;
}

void SetBytes(benchmark::State& state, const Game& game) {
  size_t bytes = 0;
  for (const std::string& file : game.files) bytes += fs::file_size(game.root / "src" / file);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["archive_MB"] = double(fs::file_size(game.root / "out/data.vrk")) / double(1 << 20);
}

void BM_ZipWriter(benchmark::State& state) {
  const Game& game = GetGame();
  FileSystem* fileSystem = FileSystem::Create();
  fileSystem->SetBasePath((game.root / "src/").c_str());
  std::string archivePath = (game.root / "out/data.vrk").string();
  for (auto _ : state) {
    ZipWriter* zip = CreateZip(archivePath.c_str());
    for (const std::string& file : game.files) ZipAdd(zip, file.c_str(), file.c_str());
    if (!CloseZip(zip)) state.SkipWithError("archive not written");
  }
  SetBytes(state, game);
  delete fileSystem;
}
BENCHMARK(BM_ZipWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole packed deployment: the counting walk, the archive, the player's
// configuration and a small stand-in for the program file.
void BM_DeployPacked(benchmark::State& state) {
  const Game& game = GetGame();
  ResetGlobalState();
  RegisterNodeClass();
  FileSystem* fileSystem = FileSystem::Create();
  fileSystem->SetBasePath((game.root / "src/").c_str());
  Settings config, editor;
  ConfigurationStore = &config;
  EditorSettingsStore = &editor;
  if (!LoadScene("game/level.scene", SCENE_LOAD_SET_CURRENT_PATH)) state.SkipWithError("no scene");
  std::string program = (game.root / "program").string();
  std::FILE* stub = std::fopen(program.c_str(), "wb");
  std::fclose(stub);
  SetDeployProgramFile(program);
  InitDeploySettings();
  DeploySettings& settings = GetDeploySettings();
  settings.targetFolder.Assign((game.root / "out/").c_str());
  settings.packAsZip = true;
  settings.cleanFirst = false;
  for (auto _ : state) {
    DeployCounts counts = RunDeploy(nullptr);
    if (counts.failed || counts.files != kFiles + 2) state.SkipWithError("deployment failed");
  }
  SetBytes(state, game);
  ResetSceneCommands();
  ResetDeploy();
  ResetGlobalState();
  delete fileSystem;
}
BENCHMARK(BM_DeployPacked)->Unit(benchmark::kMillisecond)->UseRealTime();

// Debian's zip: recursive, quiet, level 6, from the game's resource folder.
void BM_DebianZipR(benchmark::State& state) {
  const Game& game = GetGame();
  std::string archive = (game.root / "out/data.vrk").string();
  std::string source = (game.root / "src").string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(archive);  // zip would update an existing archive
    state.ResumeTiming();
    pid_t child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, source.c_str());
    char* argv[] = {const_cast<char*>("zip"), const_cast<char*>("-r"), const_cast<char*>("-q"),
                    const_cast<char*>("-6"), archive.data(), const_cast<char*>("game"), nullptr};
    int status = 0;
    if (posix_spawnp(&child, "zip", &actions, nullptr, argv, environ) != 0 || waitpid(child, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("zip failed (is Debian's zip installed?)");
    posix_spawn_file_actions_destroy(&actions);
  }
  SetBytes(state, game);
}
BENCHMARK(BM_DebianZipR)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
