#include "GameFolderFixture.h"

#include <memory>

#include "app/AppSubsystem.h"
#include "app/StartUp.h"
#include "common/DialogAnswerer.h"
#include "core/GlobalState.h"
#include "render/device/DirectX9Device.h"

void GameFolderTest::SetUp() {
  RegisterAppSubsystem();
  ResetGlobalState();
  previousFolder = std::filesystem::current_path();
  std::filesystem::current_path(temp.Path(""));
  DialogAnswerer::Instance().Reset();
}

void GameFolderTest::TearDown() {
  Shutdown();
  std::filesystem::current_path(previousFolder);
  ResetGlobalState();
  EXPECT_EQ(DialogAnswerer::Instance().Pending(), 0u);
  EXPECT_TRUE(DialogAnswerer::Instance().Shown().empty());
  DialogAnswerer::Instance().Reset();
}

bool GameFolderTest::Start(bool keepLogChannels) {
  return StartUp([this]() -> Platform* { return platform = new LinuxPlatform(backend); },
                 [this]() -> RenderDevice* {
                   auto* device = new DirectX9Device();
                   device->SetGfxSystemMaker([this]() -> std::unique_ptr<platform::GfxSystem> {
                     auto system = std::make_unique<platform::RecordingSystem>();
                     gfx = system.get();
                     return system;
                   });
                   return device;
                 },
                 keepLogChannels);
}
