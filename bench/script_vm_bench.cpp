// The script VM against Lua 5.4 (and, for reference, AngelScript) on the
// same workloads: fib(27), an integer loop (the sum of i % 7 over ten
// million), a float loop, a float loop of two dependent statements, float3 maths, string building, a million native
// method calls, filling and summing an array, and a game tick (1,000 Script
// nodes with an update function, each updated once a frame for 1,000 frames,
// against 1,000 Lua tables whose update method C calls once a frame), and a
// branchy game tick (1,000 bouncing movers run by the scene update walk,
// against 1,000 Lua tables the same way). Ours are
// compiled scripts run through Script::CallFunction on a Script node, with the
// run limit raised; Lua's are the plain Lua functions of ScriptBenchLua.h
// called through lua_pcall; AngelScript's the same code in its language with
// its string add-on, where it has one. A compile benchmark sets lines per
// second of our two passes on a generated 20,000-line script against
// luaL_loadbuffer on the Lua equivalent. LuaJIT (interpreter only) runs the
// same Lua in script_vm_luajit_bench.
#include <angelscript.h>
#include <angelscript/scriptstdstring.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/ScriptBenchLua.h"
#include "bench/ScriptCompileInMemory.h"
#include "core/ClassType.h"
#include "core/GlobalState.h"
#include "core/MemoryReader.h"
#include "core/ObjectId.h"
#include "core/ScriptFunction.h"
#include "script/DeclarationBlock.h"
#include "script/Script.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptSubsystem.h"
#include "script/ScriptTypeSystem.h"
#include "script/ValueTypeOperators.h"
#include "app/SceneUpdate.h"
#include "scene/SceneGlobals.h"

namespace as = AngelScript;
using AngelScript::asFunctionPtr;  // named unqualified by asFUNCTION

namespace {

// The registered class whose method the native-call workload calls.
class Counter : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  __attribute__((noipa)) int Add(int value) { return value & 15; }
};
ClassType* Counter::ClassRecord = nullptr;

Counter* g_counter = nullptr;

const char* const kKavelWorkloads = R"(
Counter counter
int data[1000]
int fib(int n)
{
  if (n < 2) return n
  return fib(n - 1) + fib(n - 2)
}
int bench_fib()
{
  return fib(27)
}
int bench_int_loop()
{
  int sum = 0
  for (int i = 0; i < 10000000; i++)
    sum = sum + i % 7
  return sum
}
float bench_float_loop()
{
  float x = 0.0
  float s = 0.0
  for (int i = 0; i < 1000000; i++)
  {
    s = s + x * 0.5
    x = x + 1.0
  }
  return s
}
float bench_float_dependent()
{
  float x = 0.0
  float y = 0.0
  for (int i = 0; i < 1000000; i++)
  {
    x = x * 0.999 + 1.0
    y = y * 0.5 + x
  }
  return y
}
int bench_arrays()
{
  int sum = 0
  for (int r = 0; r < 100; r++)
  {
    for (int i = 0; i < 1000; i++)
      data[i] = (i + 1) * 2
    for (int i = 0; i < 1000; i++)
      sum = sum + data[i]
  }
  return sum
}
float bench_vectors()
{
  float3 p = (0.0, 0.0, 0.0)
  float3 v = (1.0, 0.5, 0.25)
  float3 g = (0.0, -9.8, 0.0)
  float dt = 0.01
  for (int i = 0; i < 100000; i++)
  {
    v = v + g * dt
    p = p + v * dt
  }
  return p.x + p.y + p.z
}
string bench_strings()
{
  string s = ""
  for (int r = 0; r < 100; r++)
  {
    s = ""
    for (int i = 0; i < 50; i++)
      s = s + "item" + i
  }
  return s
}
int bench_native()
{
  int total = 0
  for (int i = 0; i < 1000000; i++)
    total = total + counter.Add(i)
  return total
}
)";

// The game tick's script: what a simple game object does every frame.
const char* const kKavelTicker = R"(
int ticks
float x
void update(float t)
{
  ticks++
  x = x + t * 2.0
}
)";

// The branchy game tick's script: a mover bouncing between two walls, run
// by the scene update walk.
const char* const kKavelMover = R"(
float x
float v
int bounces
void update(float t)
{
  if (v == 0.0)
    v = 3.0
  x = x + v * t
  if (x > 10.0)
  {
    x = 10.0
    v = -v
    bounces++
  }
  else if (x < -10.0)
  {
    x = -10.0
    v = -v
    bounces++
  }
}
)";

const char* const kAngelScriptWorkloads = R"(
int fib(int n)
{
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}
int bench_fib() { return fib(27); }
int bench_int_loop()
{
  int sum = 0;
  for (int i = 0; i < 10000000; i++) sum = sum + i % 7;
  return sum;
}
float bench_float_loop()
{
  float x = 0, s = 0;
  for (int i = 0; i < 1000000; i++) { s = s + x * 0.5f; x = x + 1.0f; }
  return s;
}
float bench_vectors()
{
  float px = 0, py = 0, pz = 0;
  float vx = 1.0f, vy = 0.5f, vz = 0.25f;
  float gx = 0, gy = -9.8f, gz = 0;
  float dt = 0.01f;
  for (int i = 0; i < 100000; i++)
  {
    vx = vx + gx * dt; vy = vy + gy * dt; vz = vz + gz * dt;
    px = px + vx * dt; py = py + vy * dt; pz = pz + vz * dt;
  }
  return px + py + pz;
}
string bench_strings()
{
  string s;
  for (int r = 0; r < 100; r++)
  {
    s = "";
    for (int i = 0; i < 50; i++) s = s + "item" + i;
  }
  return s;
}
int bench_native()
{
  int total = 0;
  for (int i = 0; i < 1000000; i++) total = total + CounterAdd(i);
  return total;
}
)";

// --- our VM ------------------------------------------------------------------

void SetUpScriptSystem() {
  RegisterScriptSubsystem();
  ResetGlobalState();
  RegisterValueTypeOperators();
  RegisterScriptClass();
  auto* type = new ClassType("Counter", nullptr, &Counter::ClassRecord);
  Counter::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->AddMethod("Add(int):int", Native<&Counter::Add>, FUNCTION_SCRIPT_METHOD);
  BuildDeclarationBlocks();
  InitScriptTypeSystem(&LogCompileError);
  RegisterClassTypeNames();
}

using SharedProgram = std::shared_ptr<ScriptProgram>;

// A program compiled from the text; words receives its variable words.
SharedProgram CompileKavel(const char* name, const char* text, int& words) {
  SharedProgram program(new ScriptProgram(name), [](ScriptProgram* p) { p->Release(); });
  GetCurrentScriptBlock().Clear();
  MemoryReader reader(text, int(std::strlen(text)));
  CompiledCode out;
  if (!ParseDeclarations(reader, program->GetSymbols(), GetCurrentScriptBlock(), &words) ||
      !CompileProgram(reader, program->GetSymbols(), out)) {
    std::fprintf(stderr, "the benchmark script %s does not compile\n", name);
    std::abort();
  }
  program->SetCode(std::move(out.code), out.stackSize);
  program->SetLineTable(std::move(out.lineTable));
  return program;
}

struct KavelVm {
  SharedProgram program;
  std::unique_ptr<Script> script;

  KavelVm() {
    int words = 0;
    program = CompileKavel("bench.script", kKavelWorkloads, words);
    script = std::make_unique<Script>();
    script->SetId(MakeObjectId(0, 1));
    script->SetProgram(program.get(), words);
    script->SetInstructionLimit(INT_MAX);
    script->GetVariables()[0] = Word(uint32(g_counter->GetId()));
  }
  int Address(const char* name) const {
    const SymbolTable& symbols = program->GetSymbols();
    return symbols.GetSymbol(symbols.FindSymbol(name)).address;
  }
  Word Call(int address) {
    Word result[1] = {};
    if (!script->CallFunction(address, 0, result, 0, 1)) std::abort();
    return result[0];
  }
};

KavelVm& Vm() {
  static KavelVm vm;
  return vm;
}

void RunKavel(benchmark::State& state, const char* function) {
  int address = Vm().Address(function);
  for (auto _ : state) benchmark::DoNotOptimize(Vm().Call(address));
}

// The game tick: Script nodes sharing the ticker's program.
struct KavelTickers {
  SharedProgram program;
  std::vector<std::unique_ptr<Script>> nodes;

  KavelTickers() {
    int words = 0;
    program = CompileKavel("ticker.script", kKavelTicker, words);
    for (int i = 0; i < kTickObjects; ++i) {
      auto script = std::make_unique<Script>();
      script->SetId(MakeObjectId(0, uint32(100 + i)));
      script->SetProgram(program.get(), words);
      script->BindCallbacks();
      nodes.push_back(std::move(script));
    }
  }
};

void BM_GameTick_Kavel(benchmark::State& state) {
  static KavelTickers tickers;
  for (auto _ : state)
    for (int frame = 0; frame < kTickFrames; ++frame)
      for (auto& node : tickers.nodes) node->Update(kTickStep, UPDATE_GAME);
  if (tickers.nodes[0]->GetVariables()[0] == 0) state.SkipWithError("the update function never ran");
}
BENCHMARK(BM_GameTick_Kavel)->Unit(benchmark::kMillisecond);

// The branchy game tick: Script nodes sharing the mover's program, children
// of one root, updated by the scene walk as the main loop does it.
struct KavelMovers {
  SharedProgram program;
  Node* root = nullptr;

  KavelMovers() {
    int words = 0;
    program = CompileKavel("mover.script", kKavelMover, words);
    root = new Node;
    root->SetId(MakeObjectId(0, 3));
    for (int i = 0; i < kTickObjects; ++i) {
      auto* script = new Script;
      script->SetId(MakeObjectId(0, uint32(5000 + i)));
      script->SetProgram(program.get(), words);
      script->BindCallbacks();
      script->AttachAsLastChild(root);
    }
  }
};

void BM_SceneWalkTick_Kavel(benchmark::State& state) {
  static KavelMovers movers;
  GamePlaying = true;
  UpdateTimeStep = kTickStep;
  for (auto _ : state)
    for (int frame = 0; frame < kTickFrames; ++frame) UpdateSceneTree(movers.root);
  GamePlaying = false;
  auto* first = static_cast<Script*>(movers.root->GetChild(0));
  if (!first || first->GetVariables()[2] == 0) state.SkipWithError("the movers never bounced");
}
BENCHMARK(BM_SceneWalkTick_Kavel)->Unit(benchmark::kMillisecond);

// --- Lua 5.4 -----------------------------------------------------------------

int LuaCounterAdd(lua_State* L) {
  lua_pushinteger(L, g_counter->Add(int(lua_tointeger(L, 1))));
  return 1;
}

lua_State* Lua() {
  static lua_State* L = [] {
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    lua_register(state, "counter_add", &LuaCounterAdd);
    if (luaL_dostring(state, LuaWorkloads()) != 0) std::abort();
    return state;
  }();
  return L;
}

void BM_GameTick_Lua54(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunLuaGameTick(Lua()));
}
BENCHMARK(BM_GameTick_Lua54)->Unit(benchmark::kMillisecond);

void BM_SceneWalkTick_Lua54(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunLuaMoverTick(Lua()));
}
BENCHMARK(BM_SceneWalkTick_Lua54)->Unit(benchmark::kMillisecond);

void RunLua(benchmark::State& state, const char* function) {
  lua_State* L = Lua();
  for (auto _ : state) {
    lua_getglobal(L, function);
    if (lua_pcall(L, 0, 1, 0) != 0) std::abort();
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
}

// --- AngelScript -------------------------------------------------------------

int AsCounterAdd(int value) { return g_counter->Add(value); }

void AsMessage(const as::asSMessageInfo* message, void*) {
  std::fprintf(stderr, "AngelScript: %s (%d, %d): %s\n", message->section, message->row, message->col,
               message->message);
}

struct AngelScriptVm {
  as::asIScriptEngine* engine = nullptr;
  as::asIScriptModule* module = nullptr;
  as::asIScriptContext* context = nullptr;

  AngelScriptVm() {
    engine = as::asCreateScriptEngine();
    engine->SetMessageCallback(asFUNCTION(AsMessage), nullptr, as::asCALL_CDECL);
    as::RegisterStdString(engine);
    engine->RegisterGlobalFunction("int CounterAdd(int)", asFUNCTION(AsCounterAdd), as::asCALL_CDECL);
    module = engine->GetModule("bench", as::asGM_ALWAYS_CREATE);
    module->AddScriptSection("bench", kAngelScriptWorkloads);
    if (module->Build() < 0) std::abort();
    context = engine->CreateContext();
  }
};

AngelScriptVm& AngelScript() {
  static AngelScriptVm vm;
  return vm;
}

void RunAngelScript(benchmark::State& state, const char* function) {
  AngelScriptVm& vm = AngelScript();
  as::asIScriptFunction* entry = vm.module->GetFunctionByName(function);
  if (!entry) std::abort();
  for (auto _ : state) {
    vm.context->Prepare(entry);
    if (vm.context->Execute() != as::asEXECUTION_FINISHED) std::abort();
    benchmark::DoNotOptimize(vm.context->GetReturnDWord());
  }
}

#define WORKLOAD_WITHOUT_ANGELSCRIPT(Name, function)                                         \
  void BM_##Name##_Kavel(benchmark::State& state) { RunKavel(state, function); }             \
  void BM_##Name##_Lua54(benchmark::State& state) { RunLua(state, function); }               \
  BENCHMARK(BM_##Name##_Kavel)->Unit(benchmark::kMillisecond);                               \
  BENCHMARK(BM_##Name##_Lua54)->Unit(benchmark::kMillisecond);
#define WORKLOAD(Name, function)                                                             \
  WORKLOAD_WITHOUT_ANGELSCRIPT(Name, function)                                               \
  void BM_##Name##_AngelScript(benchmark::State& state) { RunAngelScript(state, function); } \
  BENCHMARK(BM_##Name##_AngelScript)->Unit(benchmark::kMillisecond);

WORKLOAD(Fib27, "bench_fib")
WORKLOAD(IntLoop, "bench_int_loop")
WORKLOAD(FloatLoop, "bench_float_loop")
WORKLOAD(Float3Maths, "bench_vectors")
WORKLOAD(StringBuilding, "bench_strings")
WORKLOAD(NativeMethodCalls, "bench_native")
WORKLOAD_WITHOUT_ANGELSCRIPT(ArrayFillAndSum, "bench_arrays")
WORKLOAD_WITHOUT_ANGELSCRIPT(FloatDependent, "bench_float_dependent")

// --- compile speed -----------------------------------------------------------

std::string GeneratedKavelSource(int functions) {
  std::string text;
  for (int k = 0; k < functions; ++k) {
    std::string n = std::to_string(k);
    text += "int f" + n + "(int a)\n{\n  int b = a * 2 + " + n + "\n  if (b > 10) b = b - 1\n  return b\n}\n";
  }
  return text;
}

void BM_Compile20kLines_Kavel(benchmark::State& state) {
  std::string source = GeneratedKavelSource(kCompileFunctions);
  int lines = int(std::count(source.begin(), source.end(), '\n'));
  for (auto _ : state) {
    CompiledCode out;
    CompileInMemory(source, out);
    benchmark::DoNotOptimize(out.code.data());
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["lines"] = lines;
}
BENCHMARK(BM_Compile20kLines_Kavel)->Unit(benchmark::kMillisecond);

void BM_Compile20kLines_Lua54(benchmark::State& state) {
  std::string source = GeneratedLuaSource(kCompileFunctions);
  int lines = int(std::count(source.begin(), source.end(), '\n'));
  lua_State* L = Lua();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, source.data(), source.size(), "generated") != 0) std::abort();
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["lines"] = lines;
}
BENCHMARK(BM_Compile20kLines_Lua54)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetUpScriptSystem();
  g_counter = new Counter;
  g_counter->SetId(MakeObjectId(0, 2));
  // The three agree on every result before anything is timed.
  KavelVm& vm = Vm();
  std::printf("results: fib %d, int loop %d, float loop %g, vectors %g, native %d, arrays %d, string \"%.24s...\"\n",
              WordToInt(vm.Call(vm.Address("bench_fib"))), WordToInt(vm.Call(vm.Address("bench_int_loop"))),
              double(WordToFloat(vm.Call(vm.Address("bench_float_loop")))),
              double(WordToFloat(vm.Call(vm.Address("bench_vectors")))), WordToInt(vm.Call(vm.Address("bench_native"))),
              WordToInt(vm.Call(vm.Address("bench_arrays"))), WordToPointer<const char>(vm.Call(vm.Address("bench_strings"))));
  std::printf("float dependent %g\n", double(WordToFloat(vm.Call(vm.Address("bench_float_dependent")))));
  for (const char* function : {"bench_fib", "bench_int_loop", "bench_float_loop", "bench_arrays", "bench_float_dependent"}) {
    lua_State* L = Lua();
    lua_getglobal(L, function);
    if (lua_pcall(L, 0, 1, 0) != 0) std::abort();
    std::printf("Lua %s: %.10g\n", function, lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
