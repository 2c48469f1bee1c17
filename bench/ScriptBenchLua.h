#pragma once
// The Lua side of the script VM benchmarks, shared by the Lua 5.4 and the
// LuaJIT executables (which cannot share one process: both export the same C
// names). Each workload is written the fastest plain way: numbers for vector
// components, ".." for strings, a C function for the native call. The text is
// also valid Lua 5.1.
#include <string>

constexpr int kFibArgument = 25;
constexpr int kIntLoopCount = 1000000;
constexpr int kVectorSteps = 100000;
constexpr int kStringRounds = 100;
constexpr int kStringPieces = 50;
constexpr int kNativeCalls = 100000;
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
function bench_fib() return fib(25) end

function bench_int_loop()
  local sum = 0
  for i = 0, 999999 do
    sum = sum + (i % 7) * 3
  end
  return sum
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
  for i = 0, 99999 do
    total = total + add(i)
  end
  return total
end
)";
}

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
