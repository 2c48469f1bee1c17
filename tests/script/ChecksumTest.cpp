// The global declaration checksum that stamps compiled-code caches: a golden
// value for a small fixed registration, and the changes that must alter it.
#include <gtest/gtest.h>

#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "script/DeclarationBlock.h"
#include "script/ScriptType.h"
#include "script/ScriptFixture.h"

namespace {

struct Registration {
  const char* toggleSignature = "Toggle(int):bool";
  const char* propertyName = "brightness";
  int lampOn = 1;
};

uint32 ChecksumOf(const Registration& r) {
  ResetGlobalState();
  auto* thing = new ClassType("Thing", nullptr, nullptr);
  thing->AddPropertyOfType("name", PT_STRING);
  auto* hidden = new ClassType("Hidden", nullptr, nullptr);
  hidden->SetFlags(0);
  auto* lamp = new ClassType("Lamp", nullptr, nullptr);
  lamp->SetParent(thing);
  lamp->AddPropertyOfType(r.propertyName, PT_FLOAT);
  lamp->AddMethod(r.toggleSignature, {}, FUNCTION_SCRIPT_METHOD);
  RegisterGlobalFunction(new ScriptFunction("Blink(float3):int", nullptr, {}));
  AddScriptConstant("LAMP_ON", r.lampOn);
  AddScriptConstant("LAMP_OFF", 0);
  AddScriptConstant("Lamp_Any", -1);
  RegisterValueTypeOperators();
  BuildDeclarationBlocks();
  InitScriptTypeSystem(nullptr);
  EXPECT_EQ(GetGlobalDeclarationChecksum(), ComputeGlobalDeclarationChecksum());
  return GetGlobalDeclarationChecksum();
}

using GlobalChecksumTest = ScriptTablesTest;

TEST_F(GlobalChecksumTest, GoldenValueOfASmallRegistration) {
  EXPECT_EQ(ChecksumOf({}), 0xA7A56595u);
  EXPECT_EQ(ChecksumOf({}), ChecksumOf({}));
}

TEST_F(GlobalChecksumTest, ChangesWithAConstantsValueAMethodsArgumentsAndAPropertysName) {
  uint32 golden = ChecksumOf({});
  Registration constant;
  constant.lampOn = 2;
  Registration method;
  method.toggleSignature = "Toggle(int,int):bool";
  Registration property;
  property.propertyName = "brightnes";
  EXPECT_NE(ChecksumOf(constant), golden);
  EXPECT_NE(ChecksumOf(method), golden);
  EXPECT_NE(ChecksumOf(property), golden);
}

TEST_F(GlobalChecksumTest, IsZeroBeforeInitAndAfterTheReset) {
  EXPECT_EQ(GetGlobalDeclarationChecksum(), 0u);
  ChecksumOf({});
  ResetGlobalState();
  EXPECT_EQ(GetGlobalDeclarationChecksum(), 0u);
  EXPECT_EQ(GetScriptTypeCount(), 0);
  EXPECT_EQ(GetNumClassDeclarations(), 0);
}

}  // namespace
