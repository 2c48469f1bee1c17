#include "GameFolderFixture.h"

#include <memory>

#include "app/AppSubsystem.h"
#include "app/StartUp.h"
#include "common/DialogAnswerer.h"
#include "core/GlobalState.h"
#include "devices/DirectSoundDevice.h"
#include "platform/EditorUiBackend.h"
#include "platform/gfx/gl/GlSystem.h"
#include "render/device/DirectX9Device.h"

namespace {

// The OpenGL system, with the platform's window withheld: the scripted window
// system's handle is no window OpenGL could draw in, so the device makes a
// hidden one of its own and its back buffer is what the tests read.
class WindowlessGlSystem : public platform::GfxSystem {
 public:
  platform::GfxResult GetAdapterDisplayMode(platform::GfxDisplayMode* mode) override {
    return gl_.GetAdapterDisplayMode(mode);
  }
  platform::GfxResult GetDeviceCaps(platform::GfxDeviceType type, platform::GfxCaps* caps) override {
    return gl_.GetDeviceCaps(type, caps);
  }
  platform::GfxResult CheckDeviceType(platform::GfxDeviceType type, platform::GfxFormat displayFormat,
                                      platform::GfxFormat backBufferFormat, bool windowed) override {
    return gl_.CheckDeviceType(type, displayFormat, backBufferFormat, windowed);
  }
  platform::GfxResult CheckDeviceFormat(platform::GfxDeviceType type, platform::GfxFormat adapterFormat,
                                        uint32_t usage, platform::GfxResourceKind kind,
                                        platform::GfxFormat format) override {
    return gl_.CheckDeviceFormat(type, adapterFormat, usage, kind, format);
  }
  platform::GfxResult CheckDepthStencilMatch(platform::GfxDeviceType type, platform::GfxFormat adapterFormat,
                                             platform::GfxFormat renderTargetFormat,
                                             platform::GfxFormat depthStencilFormat) override {
    return gl_.CheckDepthStencilMatch(type, adapterFormat, renderTargetFormat, depthStencilFormat);
  }
  platform::GfxResult CreateDevice(platform::GfxDeviceType type, void*, uint32_t behaviourFlags,
                                   platform::GfxPresentParameters* parameters,
                                   platform::GfxDevice** device) override {
    parameters->deviceWindow = nullptr;
    return gl_.CreateDevice(type, nullptr, behaviourFlags, parameters, device);
  }

 private:
  platform::GlSystem gl_;
};

SoundDevice* MakeLoopbackSoundDevice() { return new DirectSoundDevice(DirectSoundDevice::Output::Loopback); }

}  // namespace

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
  SetSoundDeviceMaker(nullptr);
}

DirectSoundDevice* GameFolderTest::LoopbackSoundDevice() const {
  return loopbackSound ? static_cast<DirectSoundDevice*>(GlobalSoundDevice) : nullptr;
}

bool GameFolderTest::Start(bool keepLogChannels) {
  SetSoundDeviceMaker(loopbackSound ? &MakeLoopbackSoundDevice : nullptr);
  return StartUp([this]() -> Platform* { return platform = new LinuxPlatform(backend); },
                 [this]() -> RenderDevice* {
                   auto* device = new DirectX9Device();
                   if (openGl) {
                     device->SetGfxSystemMaker([] { return std::make_unique<WindowlessGlSystem>(); });
                     return device;
                   }
                   device->SetGfxSystemMaker([this]() -> std::unique_ptr<platform::GfxSystem> {
                     auto system = std::make_unique<platform::RecordingSystem>();
                     gfx = system.get();
                     return system;
                   });
                   return device;
                 },
                 keepLogChannels,
                 editor ? EditorInterfaceStarter([](Platform& made) {
                   static_cast<LinuxPlatform&>(made).StartEditorInterface(platform::CreateNullEditorUiBackend());
                 })
                        : EditorInterfaceStarter());
}
