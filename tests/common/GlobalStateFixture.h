#pragma once
// Fixture for tests that touch process-wide tables (classes, constants, global
// functions, ids, ...): every test starts from, and leaves behind, the empty
// state of ResetGlobalState. The foundation is registered first; fixtures of
// higher subsystems register theirs before calling this SetUp.
#include <gtest/gtest.h>

#include "core/GlobalState.h"

class GlobalStateTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterCoreSubsystem();
    ResetGlobalState();
  }
  void TearDown() override { ResetGlobalState(); }
};
