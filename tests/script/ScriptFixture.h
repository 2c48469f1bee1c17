#pragma once
// Fixtures of the script tests: a clean global state with the script system's
// reset registered, optionally the value types registered, and a validity
// hook that records failed checks instead of showing a box.
#include <string>
#include <vector>

#include "common/GlobalStateFixture.h"
#include "core/ValidityCheck.h"
#include "script/ScriptSubsystem.h"
#include "script/ScriptTypeSystem.h"
#include "script/ValueTypeOperators.h"

class ScriptTablesTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    RegisterScriptSubsystem();
    GlobalStateTest::SetUp();
  }
};

class ValueTypesTest : public ScriptTablesTest {
 protected:
  void SetUp() override {
    ScriptTablesTest::SetUp();
    RegisterValueTypeOperators();
    Checks().clear();
    SetValidityCheckHook(&RecordCheck);
  }

  static std::vector<std::string>& Checks() {
    static std::vector<std::string> messages;
    return messages;
  }
  static bool RecordCheck(const char* message) {
    Checks().push_back(message);
    return true;
  }
};
