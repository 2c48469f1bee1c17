// Loading a 2,000-line script program from its two caches against compiling
// its source (both passes, the per-script class, the link, and the caches and
// listing written), with Lua 5.4 doing the same pair on the equivalent Lua
// source: loading a precompiled chunk (lua_dump) against compiling the text.
// Our program reads its caches and source from disk, so the judged Lua side
// reads its files too (luaL_loadfilex, as a game embedding Lua loads its
// scripts at start-up); Lua from a buffer already in memory is timed beside.
// Compiling writes three files (code cache, symbol cache, listing), each
// over its old bytes unless they are unchanged, which Lua's side does not
// do: the judged compile is one after an edit, which writes; an unchanged
// recompile and the two compiler passes alone over the same source are
// timed beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/ScriptCompileInMemory.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "core/Log.h"
#include "script/DeclarationBlock.h"
#include "script/Script.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptProgram.h"
#include "script/ScriptSubsystem.h"
#include "script/ScriptTypeSystem.h"
#include "script/ValueTypeOperators.h"

namespace {

constexpr int kFunctions = 182;  // eleven lines each: 2,002 lines

std::string g_scriptPath;
std::string g_luaSource;
std::string g_luaSourcePath;
std::string g_luaChunkPath;
std::string g_luaChunk;  // the source precompiled with lua_dump

std::string GeneratedKavelSource() {
  std::string text;
  for (int k = 0; k < kFunctions; ++k) {
    std::string n = std::to_string(k);
    text += "persist int total" + n + "\nint f" + n + "(int a)\n{\n  int b = a * 2 + " + n +
            "\n  while (b > 100)\n  {\n    b = b / 2\n  }\n  total" + n + " = b\n  return b\n}\n";
  }
  return text;
}

std::string GeneratedLuaSource() {
  std::string text;
  for (int k = 0; k < kFunctions; ++k) {
    std::string n = std::to_string(k);
    text += "total" + n + " = 0\nfunction f" + n + "(a)\n  local b = a * 2 + " + n +
            "\n  while b > 100 do\n    b = b // 2\n  end\n  total" + n + " = b\n  return b\nend\n\n";
  }
  return text;
}

void DiscardLog(const char*, const char*) {}

void BM_LoadFromCaches_Kavel(benchmark::State& state) {
  for (auto _ : state) {
    ScriptProgram program(g_scriptPath.c_str());
    if (program.GetStatus() != PROGRAM_LINKED) std::abort();
    benchmark::DoNotOptimize(program.GetCode());
  }
  state.counters["lines"] = 2002;
}
BENCHMARK(BM_LoadFromCaches_Kavel)->Unit(benchmark::kMillisecond);

// An unchanged recompile: the caches and listing come out with the bytes they
// hold, so no file is written.
void BM_CompileFromSource_Kavel(benchmark::State& state) {
  ScriptProgram program(g_scriptPath.c_str());
  for (auto _ : state) {
    if (!program.CompileFromSource(true)) std::abort();
    benchmark::DoNotOptimize(program.GetCode());
  }
  state.counters["lines"] = 2002;
}
BENCHMARK(BM_CompileFromSource_Kavel)->Unit(benchmark::kMillisecond);

// A recompile after an edit, as in the editor: the source alternates between
// two texts that differ in one constant (rewritten outside the timing), so
// every compile writes its code cache and listing.
void BM_CompileAfterEdit_Kavel(benchmark::State& state) {
  std::string texts[2] = {GeneratedKavelSource(), GeneratedKavelSource()};
  texts[1].replace(texts[1].find("> 100"), 5, "> 101");
  ScriptProgram program(g_scriptPath.c_str());
  int which = 0;
  for (auto _ : state) {
    state.PauseTiming();
    which ^= 1;
    std::ofstream(g_scriptPath, std::ios::binary | std::ios::trunc) << texts[which];
    state.ResumeTiming();
    if (!program.CompileFromSource(true)) std::abort();
    benchmark::DoNotOptimize(program.GetCode());
  }
  std::ofstream(g_scriptPath, std::ios::binary | std::ios::trunc) << texts[0];
  if (!program.CompileFromSource(true)) std::abort();
  state.counters["lines"] = 2002;
}
BENCHMARK(BM_CompileAfterEdit_Kavel)->Unit(benchmark::kMillisecond);

// The declaration and code passes alone, from memory: no class, link, listing
// or cache files.
void BM_CompileAlone_Kavel(benchmark::State& state) {
  std::string source = GeneratedKavelSource();
  for (auto _ : state) {
    CompiledCode out;
    CompileInMemory(source, out);
    benchmark::DoNotOptimize(out.code.data());
  }
  state.counters["lines"] = 2002;
}
BENCHMARK(BM_CompileAlone_Kavel)->Unit(benchmark::kMillisecond);

int AppendChunk(lua_State*, const void* bytes, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
  return 0;
}

void BM_LoadFromBytecode_Lua54(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadbufferx(L, g_luaChunk.data(), g_luaChunk.size(), "generated", "b") != 0) std::abort();
    lua_pop(L, 1);
  }
  lua_close(L);
}
BENCHMARK(BM_LoadFromBytecode_Lua54)->Unit(benchmark::kMillisecond);

// luaL_loadfilex as a game embedding Lua loads a script: "b" a precompiled
// chunk, "t" source text.
void BM_LoadFile_Lua54(benchmark::State& state, const std::string* path, const char* mode) {
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadfilex(L, path->c_str(), mode) != 0) std::abort();
    lua_pop(L, 1);
  }
  lua_close(L);
}
BENCHMARK_CAPTURE(BM_LoadFile_Lua54, bytecode, &g_luaChunkPath, "b")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFile_Lua54, source, &g_luaSourcePath, "t")->Unit(benchmark::kMillisecond);

void BM_CompileFromSource_Lua54(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadbufferx(L, g_luaSource.data(), g_luaSource.size(), "generated", "t") != 0) std::abort();
    lua_pop(L, 1);
  }
  lua_close(L);
}
BENCHMARK(BM_CompileFromSource_Lua54)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterScriptSubsystem();
  ResetGlobalState();
  RegisterValueTypeOperators();
  RegisterScriptClass();
  BuildDeclarationBlocks();
  InitScriptTypeSystem(&LogCompileError);
  RegisterClassTypeNames();
  SetLogSink(&DiscardLog);

  std::string folder = (std::filesystem::temp_directory_path() / "kavel-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  FileSystem* fileSystem = FileSystem::Create();
  fileSystem->SetBasePath(folder.c_str());
  g_scriptPath = folder + "/big.script";
  std::string source = GeneratedKavelSource();
  std::ofstream(g_scriptPath, std::ios::binary) << source;
  g_luaSource = GeneratedLuaSource();
  g_luaSourcePath = folder + "/big.lua";
  g_luaChunkPath = folder + "/big.luac";
  std::ofstream(g_luaSourcePath, std::ios::binary) << g_luaSource;
  {
    lua_State* L = luaL_newstate();
    if (luaL_loadbuffer(L, g_luaSource.data(), g_luaSource.size(), "generated") != 0) return 1;
    lua_dump(L, &AppendChunk, &g_luaChunk, 0);
    lua_close(L);
    std::ofstream(g_luaChunkPath, std::ios::binary) << g_luaChunk;
  }
  {
    // The first load compiles and writes the caches the load benchmark reads.
    ScriptProgram first(g_scriptPath.c_str());
    std::printf("script: %d lines, %d code words, status %d\n", int(std::count(source.begin(), source.end(), '\n')),
                first.GetCodeSize(), int(first.GetStatus()));
    // Else every load below would compile the source instead.
    if (!first.IsCodeCacheUpToDate()) {
      std::fprintf(stderr, "the caches just written are not taken as current\n");
      return 1;
    }
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete fileSystem;
  std::filesystem::remove_all(folder);
  return 0;
}
