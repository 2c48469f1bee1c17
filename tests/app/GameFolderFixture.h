#pragma once
// Start-up and shutdown of the player in a temporary game folder that is the
// working folder, over the scripted window system and a render device on the
// recording backend. Every test starts from, and leaves behind, the empty
// global state, and no dialog answer may be left over.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/AppSubsystem.h"
#include "app/LinuxPlatform.h"
#include "app/StartUp.h"
#include "common/DialogAnswerer.h"
#include "common/TempFolder.h"
#include "core/GlobalState.h"
#include "platform/ScriptedWindowSystem.h"
#include "platform/gfx/recording/RecordingDevice.h"
#include "render/device/DirectX9Device.h"

class GameFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterAppSubsystem();
    ResetGlobalState();
    previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path(""));
    DialogAnswerer::Instance().Reset();
  }
  void TearDown() override {
    Shutdown();
    std::filesystem::current_path(previousFolder);
    ResetGlobalState();
    EXPECT_EQ(DialogAnswerer::Instance().Pending(), 0u);
    DialogAnswerer::Instance().Reset();
  }

  // The platform over the scripted window system the test keeps; the last
  // one made is platform.
  PlatformFactory ScriptedPlatform() {
    return [this]() -> Platform* { return platform = new LinuxPlatform(backend); };
  }
  // A render device on a recording system; failInit makes its Init fail.
  RenderDeviceFactory RecordingDevice(bool failInit = false) {
    return [this, failInit]() -> RenderDevice* {
      auto* device = new DirectX9Device();
      device->SetGfxSystemMaker([this, failInit]() -> std::unique_ptr<platform::GfxSystem> {
        if (failInit) return nullptr;
        auto system = std::make_unique<platform::RecordingSystem>();
        gfx = system.get();
        return system;
      });
      return device;
    };
  }
  bool Start() { return StartUp(ScriptedPlatform(), RecordingDevice()); }

  TempFolder temp;
  std::filesystem::path previousFolder;
  platform::ScriptedWindowSystem backend;
  LinuxPlatform* platform = nullptr;
  platform::RecordingSystem* gfx = nullptr;
};
