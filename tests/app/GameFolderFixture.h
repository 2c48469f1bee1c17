#pragma once
// Fixture of the tests that start the whole program as the player does: a
// temporary game folder that is the working folder, start-up over the
// scripted window system (the test keeps it) and the recording 3D backend,
// and shutdown at the end. No dialog may be shown.
//
// Set openGl before Start for the OpenGL backend instead (Mesa's software
// renderer; the device draws into a hidden window of its own, since the
// scripted window system has no real one), and loopbackSound for a sound
// device on OpenAL Soft's loopback output, which mixes only when the test
// renders its frames.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/LinuxPlatform.h"
#include "common/TempFolder.h"
#include "platform/ScriptedWindowSystem.h"
#include "platform/gfx/recording/RecordingDevice.h"

class DirectSoundDevice;

class GameFolderTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // StartUp's answer; platform and gfx name what it made.
  bool Start(bool keepLogChannels = false);

  TempFolder temp;
  std::filesystem::path previousFolder;
  platform::ScriptedWindowSystem backend;
  LinuxPlatform* platform = nullptr;
  platform::RecordingSystem* gfx = nullptr;  // null on the OpenGL backend
  bool openGl = false;
  bool loopbackSound = false;
  // Set before Start for an editor run (the program's --editor), its
  // interface on the null backend.
  bool editor = false;

  // The sound device start-up made, on its loopback output; null without one.
  DirectSoundDevice* LoopbackSoundDevice() const;
};
