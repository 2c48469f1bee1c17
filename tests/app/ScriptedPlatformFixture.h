#pragma once
// A Linux platform over the scripted window system: the test queues events,
// moves the clock by hand and reads back what the platform asked of the
// desktop.
#include <gtest/gtest.h>

#include "app/LinuxPlatform.h"
#include "platform/ScriptedWindowSystem.h"

class ScriptedPlatformTest : public testing::Test {
 protected:
  platform::ScriptedWindowSystem backend;
  LinuxPlatform platform{backend};

  // One frame's work: moves the clock by seconds, answers keepRunning.
  IdleCallback AdvancingFrame(double seconds, bool keepRunning) {
    return [this, seconds, keepRunning] {
      backend.AdvanceSeconds(seconds);
      return keepRunning;
    };
  }
};
