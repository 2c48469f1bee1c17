#pragma once
// Shared fixture of the id tests: an empty id registry for each test, and a
// count of the lines that reached the log while it ran.
#include <gtest/gtest.h>

#include "core/IdRegistry.h"
#include "core/Log.h"

class IdRegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    IdRegistry::Reset();
    SetLogSink([](const char*, const char*) { ++s_logLines; });
    s_logLines = 0;
  }
  void TearDown() override {
    SetLogSink(nullptr);
    IdRegistry::Reset();
  }

  static inline int s_logLines = 0;
};
