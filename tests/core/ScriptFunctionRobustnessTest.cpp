// Damaged signatures: the parsed counts and sizes stay within the function's
// limits and agree with the listed types, and a native survives only a
// signature it fits, so calling it stays inside its block.
#include <gtest/gtest.h>

#include <string>

#include "common/GlobalStateFixture.h"
#include "common/LogRecorder.h"
#include "common/Mutations.h"
#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "core/ValueType.h"
#include "core/math/Vector.h"

namespace {

int AddInts(int a, int b) { return a + b; }
float3 Scaled(float3 v, float f) { return v * f; }

using ScriptFunctionRobustness = GlobalStateTest;

void CheckSignature(const std::string& input, NativeBinding native) {
  ScriptFunction function(input.c_str(), nullptr, native);
  ASSERT_GE(function.GetArgumentCount(), 0);
  ASSERT_LE(function.GetArgumentCount(), ScriptFunction::MaxArguments);
  int words = 0;
  for (int i = 0; i < function.GetArgumentCount(); ++i) words += ValueTypeSize(function.GetArgumentType(i));
  ASSERT_EQ(function.GetArgumentWords(), words);
  ASSERT_GE(function.GetResultCount(), 0);
  ASSERT_GE(function.GetResultWords(), 0);
  if (function.HasNative()) {
    // Room for any block a fitting signature can describe.
    Word block[1 + ScriptFunction::MaxArguments * 16 + 64] = {};
    ASSERT_LE(function.GetArgumentWords() + 1, int(std::size(block)));
    function.Call(nullptr, block);
  }
  function.Call(nullptr, nullptr);
}

TEST_F(ScriptFunctionRobustness, DamagedSignaturesParseWithinLimits) {
  new ClassType("Sprite", nullptr, nullptr);  // a class name as a type
  LogRecorder log;
  struct Valid {
    const char* signature;
    NativeBinding native;
  };
  const Valid valid[] = {
      {"AddInts(int,int):int", Native<&AddInts>},
      {"Scaled(float3 float):float3", Native<&Scaled>},
      {"Find(string, Sprite, quaternion):Sprite,int2", NativeBinding{}},
      {"Many(int,int,int,int,int,int,int,int,int,int,int,int,int,int,int,int,int,string64):string64", NativeBinding{}},
  };
  for (const Valid& v : valid) {
    mutation::ForEachMutation(v.signature, [&](const std::string& input) {
      CheckSignature(input, v.native);
      if (HasFatalFailure()) FAIL() << testing::PrintToString(input);
    });
  }
}

}  // namespace
