// The built-in function library's registration: the pinned order of the 128
// functions, their flags and bindings, the "globals" declaration block built
// from them, and a call through the interpreter.
#include <gtest/gtest.h>

#include "core/ValueType.h"
#include "script/DeclarationBlock.h"
#include "script/LibraryFixture.h"

namespace {

// Registration order is data that compiled scripts and the global checksum
// depend on: this list may only ever grow at its end.
const char* const kPinnedNames[kScriptLibraryFunctionCount] = {
    "max", "min", "ensure02pi", "ensureminuspitopi", "cos", "sin", "tan", "atan", "atan2", "acos", "asin", "abs",
    "fabs", "sqrt", "rand", "frand", "noise", "perlin", "round", "fsign", "fclamp", "lerp", "pow", "ftoi", "itof",
    "atoi", "atof", "itoa", "ftoa", "ptoa", "vtoa", "atov", "v2tov3", "v3tov2", "log", "alert", "assert", "HardBreak",
    "strlen", "getchr", "str", "strstr", "substr", "GetRotationX", "GetRotationY", "GetRotationZ",
    "GetRandomVector3f", "IsMousePresent", "GetMousePos", "GetMouseDelta", "GetMouseWheelDelta",
    "IsMouseButtonPressed", "IsMouseButtonDown", "IsMouseButtonReleased", "CaptureMouse", "ReleaseMouseCapture",
    "IsMouseCaptured", "GetMouseCaptureName", "EnableMousePointer", "SetMousePos", "EulerToQuaternion",
    "AxisAngleToQuaternion", "MatrixToQuaternion", "LineVsLineIntersect", "CreateNode", "CreateCloneOfSubTree",
    "CreateCloneOfSubTreeReplaceBranches", "LoadSubTree", "SaveSubTree", "SendSignal", "SendSignalFrom",
    "SendSignalLine", "BroadcastSignal", "NotifySubscriber", "NotifySubscribersInSubTree", "InitSubTree",
    "DeleteNode", "SavePoint", "LoadPoint", "ForEveryObjectInSubtreeNotifyMe", "GetPointerFromObject",
    "GetObjectFromPointer", "GetObjectFromID", "DoesFileExist", "DeleteFile", "CopyFile", "CreateFolder",
    "GetDesktopFolder", "GetUserName", "FindFilesInFolder", "GetNumFilesInFolder", "GetFileInFolder", "PushPackage",
    "SetPackageInt", "SetPackageInt2", "SetPackageFloat", "SetPackageFloat2", "SetPackageFloat3",
    "SetPackageEntity", "SetPackageString", "PopPackage", "GetPackageSize", "GetPackageInt", "GetPackageInt2",
    "GetPackageFloat", "GetPackageFloat2", "GetPackageFloat3", "GetPackageEntity", "GetPackageString",
    "GetNumEntities", "GetEntity", "IsEntityValid", "FindScript", "GetCurrentCamera", "WorldToScreen",
    "ScreenToWorld", "GetFrameTime", "GetTotalFrameCount", "GetTotalMilliSeconds", "GetWindowSize", "PauseGame",
    "UnpauseGame", "StopGame", "IsPlaying", "SetShaderVector", "ReloadResource", "LineIntersectObject",
    "CheckMemory",
};

using ScriptFunctionListTest = LibraryTest;

TEST_F(ScriptFunctionListTest, RegistersTheFunctionsInThePinnedOrderWithDefaultFlagsAndCheckedNatives) {
  ASSERT_EQ(GetGlobalFunctionCount(), kScriptLibraryFunctionCount);
  for (int id = 0; id < kScriptLibraryFunctionCount; ++id) {
    ScriptFunction* function = GetGlobalFunction(id);
    SCOPED_TRACE(kPinnedNames[id]);
    EXPECT_STREQ(function->GetName(), kPinnedNames[id]);
    EXPECT_EQ(function->GetFlags(), 71u);
    EXPECT_EQ(function->GetOwner(), nullptr);
    // A typed body that failed its signature check would have lost its native.
    ASSERT_TRUE(function->HasNative());
    // Every body is typed but one, whose result class is registered later.
    EXPECT_EQ(function->NativeTakesBlock(), std::string(function->GetName()) == "GetCurrentCamera");
  }
  EXPECT_EQ(GetScriptLibrarySignature(kScriptLibraryFunctionCount), nullptr);
  EXPECT_EQ(GetScriptLibrarySignature(-1), nullptr);
}

TEST_F(ScriptFunctionListTest, SignaturesCarryTheirTypesIntoTheGlobalsBlock) {
  BuildDeclarationBlocks();
  const DeclarationBlock& globals = GetGlobalsBlock();
  ASSERT_EQ(globals.GetMethodCount(), kScriptLibraryFunctionCount);
  for (int id = 0; id < kScriptLibraryFunctionCount; ++id) {
    const Signature& declared = globals.GetMethod(id).signature;
    ScriptFunction* function = GetGlobalFunction(id);
    SCOPED_TRACE(kPinnedNames[id]);
    EXPECT_EQ(declared.name, kPinnedNames[id]);
    EXPECT_EQ(declared.resultType, function->GetResultType());
    ASSERT_EQ(declared.argumentCount, function->GetArgumentCount());
    for (int i = 0; i < declared.argumentCount; ++i) EXPECT_EQ(declared.argumentTypes[i], function->GetArgumentType(i));
  }
  struct Expected {
    const char* name;
    std::vector<int> arguments;
    int result;
    int argumentWords;
  };
  const int node = VT_ENTITY_OF_CLASS + Node::ClassRecord->GetClassIndex();
  const int entity = VT_ENTITY_OF_CLASS + Entity::ClassRecord->GetClassIndex();
  const int script = VT_ENTITY_OF_CLASS + Script::ClassRecord->GetClassIndex();
  const Expected cases[] = {
      {"atan2", {VT_FLOAT, VT_FLOAT}, VT_FLOAT, 2},
      {"assert", {VT_BOOL, VT_STRING}, VT_VOID, 2},
      {"LineVsLineIntersect", {VT_FLOAT2, VT_FLOAT2, VT_FLOAT2, VT_FLOAT2}, VT_FLOAT2, 8},
      {"MatrixToQuaternion", {VT_FLOAT3, VT_FLOAT3, VT_FLOAT3}, VT_QUATERNION, 9},
      {"SendSignalFrom", {node, entity, entity, VT_FLOAT}, VT_VOID, 4},
      {"SetPackageFloat3", {VT_INT, VT_INT, VT_FLOAT3}, VT_VOID, 5},
      {"GetEntity", {VT_CLASS, VT_INT}, VT_ENTITY, 2},
      {"FindScript", {VT_STRING}, script, 1},
      {"CreateNode", {VT_STRING}, node, 1},
      {"LineIntersectObject", {VT_FLOAT3, VT_FLOAT3, VT_INT}, VT_FLOAT, 7},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    const Signature& declared = globals.GetMethod(globals.FindMethod(c.name)).signature;
    EXPECT_EQ(declared.resultType, c.result);
    EXPECT_EQ(std::vector<int>(declared.argumentTypes, declared.argumentTypes + declared.argumentCount), c.arguments);
    EXPECT_EQ(declared.argumentWords, c.argumentWords);
  }
}

TEST_F(ScriptFunctionListTest, TheInterpreterCallsALibraryFunctionWithStackWords) {
  // strstr("abc", "c") and then rand(0): results replace the arguments on the stack.
  Script* script = MakeScript(Assembler()
                                  .String("abc")
                                  .String("c")
                                  .Op(CMD_GLOBAL_CALL, {IdOf("strstr")})
                                  .Op(CMD_PUSH_CONST_INT, {0})
                                  .Op(CMD_GLOBAL_CALL, {IdOf("rand")})
                                  .Op(CMD_EXIT)
                                  .words);
  ScriptTask& task = Start(script);
  EXPECT_EQ(RunTask(task), STEP_EXIT);
  EXPECT_EQ(Stack(task), (std::vector<Word>{IntToWord(2), IntToWord(0)}));
}

}  // namespace
