// Script nodes against Lua 5.4 coroutines on the per-frame work of a game:
// 1,000 Script nodes that each stand in a state loop (count, then sleep until
// the next frame) are updated once a frame, against 1,000 Lua coroutines that
// each count and yield, resumed once a frame from C. One iteration is one
// frame of all 1,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/GlobalState.h"
#include "core/Log.h"
#include "core/MemoryReader.h"
#include "core/ObjectId.h"
#include "script/DeclarationBlock.h"
#include "script/Script.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptSubsystem.h"

namespace {

constexpr int kNodes = 1000;

const char* const kStateLoop = R"(
int ticks
state void Loop()
{
  while (true)
  {
    ticks++
    sleepframe
  }
}
)";

const char* const kLuaLoop = R"(
function loop()
  local ticks = 0
  while true do
    ticks = ticks + 1
    coroutine.yield()
  end
end
)";

struct ScriptNodes {
  std::shared_ptr<ScriptProgram> program;
  std::vector<std::unique_ptr<Script>> nodes;

  ScriptNodes() {
    RegisterScriptSubsystem();
    ResetGlobalState();
    RegisterScriptClass();
    program = std::shared_ptr<ScriptProgram>(new ScriptProgram("loop.script"), [](ScriptProgram* p) { p->Release(); });
    GetCurrentScriptBlock().Clear();
    MemoryReader reader(kStateLoop, int(std::strlen(kStateLoop)));
    int words = 0;
    CompiledCode out;
    if (!ParseDeclarations(reader, program->GetSymbols(), GetCurrentScriptBlock(), &words) ||
        !CompileProgram(reader, program->GetSymbols(), out)) {
      std::fprintf(stderr, "the state loop does not compile\n");
      std::abort();
    }
    program->SetCode(std::move(out.code), out.stackSize);
    program->SetLineTable(std::move(out.lineTable));
    for (int i = 0; i < kNodes; ++i) {
      auto script = std::make_unique<Script>();
      script->SetId(MakeObjectId(0, uint32(i + 1)));
      script->SetProgram(program.get(), words);
      script->BindCallbacks();
      script->GotoState("Loop");
      nodes.push_back(std::move(script));
    }
  }
  ~ScriptNodes() {
    nodes.clear();
    program.reset();
    ResetGlobalState();
  }
};

void BM_ScriptNodesFrame(benchmark::State& state) {
  ScriptNodes scene;
  for (auto _ : state)
    for (auto& node : scene.nodes) node->Update(0.016f, UPDATE_GAME);
  // Every node must have run once a frame.
  if (scene.nodes[0]->GetVariables()[0] == 0) state.SkipWithError("the state loop never ran");
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_ScriptNodesFrame);

void BM_LuaCoroutinesFrame(benchmark::State& state) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_dostring(lua, kLuaLoop) != LUA_OK) std::abort();
  std::vector<lua_State*> threads;
  for (int i = 0; i < kNodes; ++i) {
    lua_State* thread = lua_newthread(lua);
    // Kept alive by a registry reference.
    luaL_ref(lua, LUA_REGISTRYINDEX);
    lua_getglobal(thread, "loop");
    threads.push_back(thread);
  }
  int results = 0;
  for (auto _ : state)
    for (lua_State* thread : threads)
      if (lua_resume(thread, lua, 0, &results) != LUA_YIELD) std::abort();
  state.SetItemsProcessed(state.iterations() * kNodes);
  lua_close(lua);
}
BENCHMARK(BM_LuaCoroutinesFrame);

}  // namespace
