// The Lua workloads of script_vm_bench on LuaJIT with its JIT compiler off,
// for reference beside Lua 5.4: LuaJIT exports the same C names as Lua 5.4,
// so it runs in an executable of its own. Same Lua text, same C function for
// the native call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
#include <lualib.h>
}

#include "bench/ScriptBenchLua.h"

namespace {

__attribute__((noipa)) int CounterAdd(int value) { return value & 15; }

int LuaCounterAdd(lua_State* L) {
  lua_pushinteger(L, CounterAdd(int(lua_tointeger(L, 1))));
  return 1;
}

lua_State* LuaJit() {
  static lua_State* L = [] {
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    // The interpreter alone: the comparison is between interpreters.
    luaJIT_setmode(state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_register(state, "counter_add", &LuaCounterAdd);
    if (luaL_dostring(state, LuaWorkloads()) != 0) std::abort();
    return state;
  }();
  return L;
}

void RunLuaJit(benchmark::State& state, const char* function) {
  lua_State* L = LuaJit();
  for (auto _ : state) {
    lua_getglobal(L, function);
    if (lua_pcall(L, 0, 1, 0) != 0) std::abort();
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
}

#define WORKLOAD(Name, function)                                                              \
  void BM_##Name##_LuaJitInterpreter(benchmark::State& state) { RunLuaJit(state, function); } \
  BENCHMARK(BM_##Name##_LuaJitInterpreter)->Unit(benchmark::kMillisecond);

WORKLOAD(Fib27, "bench_fib")
WORKLOAD(IntLoop, "bench_int_loop")
WORKLOAD(FloatLoop, "bench_float_loop")
WORKLOAD(Float3Maths, "bench_vectors")
WORKLOAD(StringBuilding, "bench_strings")
WORKLOAD(NativeMethodCalls, "bench_native")
WORKLOAD(ArrayFillAndSum, "bench_arrays")
WORKLOAD(FloatDependent, "bench_float_dependent")

void BM_GameTick_LuaJitInterpreter(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunLuaGameTick(LuaJit()));
}
BENCHMARK(BM_GameTick_LuaJitInterpreter)->Unit(benchmark::kMillisecond);

void BM_SceneWalkTick_LuaJitInterpreter(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunLuaMoverTick(LuaJit()));
}
BENCHMARK(BM_SceneWalkTick_LuaJitInterpreter)->Unit(benchmark::kMillisecond);

void BM_Compile20kLines_LuaJit(benchmark::State& state) {
  std::string source = GeneratedLuaSource(kCompileFunctions);
  int lines = int(std::count(source.begin(), source.end(), '\n'));
  lua_State* L = LuaJit();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, source.data(), source.size(), "generated") != 0) std::abort();
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["lines"] = lines;
}
BENCHMARK(BM_Compile20kLines_LuaJit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
