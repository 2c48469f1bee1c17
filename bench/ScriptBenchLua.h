#pragma once
// The Lua side of the script VM benchmarks, shared by the Lua 5.4 and the
// LuaJIT executables (which cannot share one process: both export the same C
// names). Each workload is written the fastest plain way: numbers for vector
// components, ".." for strings, a C function for the native call, a table for
// the array. The text is also valid Lua 5.1.
#include <cstdlib>
#include <string>

extern "C" {
#include <lua.h>
}

constexpr int kFibArgument = 27;
constexpr int kIntLoopCount = 10000000;
constexpr int kFloatLoopCount = 1000000;
constexpr int kVectorSteps = 100000;
constexpr int kStringRounds = 100;
constexpr int kStringPieces = 50;
constexpr int kNativeCalls = 1000000;
constexpr int kArrayRounds = 100;
constexpr int kArrayLength = 1000;
// The game tick: objects with an update method, each updated once a frame.
constexpr int kTickObjects = 1000;
constexpr int kTickFrames = 1000;
constexpr float kTickStep = 0.016f;
// The compile benchmark: a generated script of 20,000 lines, functions of
// six lines each; the Lua source defines the same functions.
constexpr int kCompileLines = 20000;
constexpr int kCompileFunctions = (kCompileLines + 5) / 6;

inline const char* LuaWorkloads() {
  return R"(
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
function bench_fib() return fib(27) end

function bench_int_loop()
  local sum = 0
  for i = 0, 9999999 do
    sum = sum + i % 7
  end
  return sum
end

function bench_float_loop()
  local x, s = 0.0, 0.0
  for i = 0, 999999 do
    s = s + x * 0.5
    x = x + 1.0
  end
  return s
end

function bench_vectors()
  local px, py, pz = 0.0, 0.0, 0.0
  local vx, vy, vz = 1.0, 0.5, 0.25
  local gx, gy, gz = 0.0, -9.8, 0.0
  local dt = 0.01
  for i = 0, 99999 do
    vx = vx + gx * dt
    vy = vy + gy * dt
    vz = vz + gz * dt
    px = px + vx * dt
    py = py + vy * dt
    pz = pz + vz * dt
  end
  return px + py + pz
end

function bench_strings()
  local s
  for r = 0, 99 do
    s = ""
    for i = 0, 49 do
      s = s .. "item" .. i
    end
  end
  return s
end

function bench_native()
  local add = counter_add
  local total = 0
  for i = 0, 999999 do
    total = total + add(i)
  end
  return total
end

local data = {}
function bench_arrays()
  local sum = 0
  for r = 0, 99 do
    for i = 1, 1000 do
      data[i] = i * 2
    end
    for i = 1, 1000 do
      sum = sum + data[i]
    end
  end
  return sum
end

function bench_float_dependent()
  local x, y = 0.0, 0.0
  for i = 0, 999999 do
    x = x * 0.999 + 1.0
    y = y * 0.5 + x
  end
  return y
end

-- The game tick's objects: a table each, with an update method.
local Ticker = {}
Ticker.__index = Ticker
function Ticker:update(dt)
  self.ticks = self.ticks + 1
  self.x = self.x + dt * 2.0
end
tick_objects = {}
for i = 1, 1000 do
  tick_objects[i] = setmetatable({ticks = 0, x = 0.0}, Ticker)
end

-- The branchy game tick's objects: movers that bounce between two walls.
local Mover = {}
Mover.__index = Mover
function Mover:update(dt)
  if self.v == 0.0 then self.v = 3.0 end
  self.x = self.x + self.v * dt
  if self.x > 10.0 then
    self.x = 10.0
    self.v = -self.v
    self.bounces = self.bounces + 1
  elseif self.x < -10.0 then
    self.x = -10.0
    self.v = -self.v
    self.bounces = self.bounces + 1
  end
end
mover_objects = {}
for i = 1, 1000 do
  mover_objects[i] = setmetatable({x = 0.0, v = 0.0, bounces = 0}, Mover)
end
)";
}

// One benchmark iteration of a game tick on a state that ran LuaWorkloads:
// the update method of every object of the named list called from C once a
// frame, as an engine calls each scripted object (and the scene walk each
// Script node). Returns the first object's named count.
inline double RunLuaUpdates(lua_State* L, const char* objectsName, const char* countName) {
  lua_getglobal(L, objectsName);
  int objects = lua_gettop(L);
  for (int frame = 0; frame < kTickFrames; ++frame) {
    for (int i = 1; i <= kTickObjects; ++i) {
      lua_rawgeti(L, objects, i);
      lua_getfield(L, -1, "update");
      lua_pushvalue(L, -2);
      lua_pushnumber(L, kTickStep);
      if (lua_pcall(L, 2, 0, 0) != 0) std::abort();
      lua_pop(L, 1);
    }
  }
  lua_rawgeti(L, objects, 1);
  lua_getfield(L, -1, countName);
  double count = lua_tonumber(L, -1);
  lua_pop(L, 3);
  return count;
}

// The game tick: the tickers' tick count.
inline double RunLuaGameTick(lua_State* L) { return RunLuaUpdates(L, "tick_objects", "ticks"); }
// The branchy game tick: the movers' bounce count.
inline double RunLuaMoverTick(lua_State* L) { return RunLuaUpdates(L, "mover_objects", "bounces"); }

// The Lua equivalent of the generated script of the compile benchmark: the
// same functions, five lines each.
inline std::string GeneratedLuaSource(int functions) {
  std::string text;
  for (int k = 0; k < functions; ++k) {
    std::string n = std::to_string(k);
    text += "function f" + n + "(a)\n  local b = a * 2 + " + n + "\n  if b > 10 then b = b - 1 end\n  return b\nend\n";
  }
  return text;
}
