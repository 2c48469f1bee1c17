// The editor opened on the demo game as `kavel --editor` opens it in demo/:
// start-up with the drawn interface over SDL's offscreen driver and the
// OpenGL device on Mesa's software renderer. The scene the demo's
// configuration names as "autorun" opens for editing, not playing, and the
// window after a few frames matches its golden image
// (tests/app/golden/demo_editor.png; a missing or failing one writes
// demo_editor_actual.png beside it).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoFolder.h"
#include "EditorGlCapture.h"
#include "app/AppSubsystem.h"
#include "app/CreatePlatform.h"
#include "app/EditorState.h"
#include "app/LinuxPlatform.h"
#include "app/PlayerLoop.h"
#include "app/SceneCommands.h"
#include "app/StartUp.h"
#include "common/GoldenImageCompare.h"
#include "common/TempFolder.h"
#include "core/GlobalState.h"
#include "platform/SdlWindowSystem.h"
#include "platform/gfx/GfxSystem.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/RenderDevice.h"
#include "scene/Node.h"
#include "scene/SceneGlobals.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 400;
// The software renderer of another Mesa version may place edges and glyphs a
// little differently.
constexpr GoldenTolerance kTolerance{8, kWidth * kHeight / 50};

// The SDL backend with the main window made at its final size and kept at it.
// The offscreen driver's drawing surface keeps the size the window was made
// with, so the window start-up makes small and then sizes would show only its
// first corner; here the frame lays itself out in the window as it is.
class FixedSizeWindowSystem : public platform::WindowSystem {
 public:
  FixedSizeWindowSystem(std::unique_ptr<platform::WindowSystem> inner, int width, int height)
      : inner_(std::move(inner)), width_(width), height_(height) {}

  bool PollEvent(platform::WindowEvent& event) override { return inner_->PollEvent(event); }
  void WaitForEvent() override { inner_->WaitForEvent(); }
  void PostQuit() override { inner_->PostQuit(); }
  void SetRawEventFilter(RawEventFilter filter) override { inner_->SetRawEventFilter(std::move(filter)); }
  uint64_t ReadCounter() override { return inner_->ReadCounter(); }
  uint64_t CounterFrequency() override { return inner_->CounterFrequency(); }
  void Sleep(uint32_t milliseconds) override { inner_->Sleep(milliseconds); }
  void* CreateMainWindow(const char* title, int32_t, int32_t, uint32_t flags, std::string& error) override {
    return inner_->CreateMainWindow(title, width_, height_, flags, error);
  }
  bool IsWindowShown() override { return inner_->IsWindowShown(); }
  void ShowWindow() override { inner_->ShowWindow(); }
  void SetWindowTitle(const char* title) override { inner_->SetWindowTitle(title); }
  platform::WindowRect GetClientRect() override { return inner_->GetClientRect(); }
  void SetClientPosition(int32_t x, int32_t y) override { inner_->SetClientPosition(x, y); }
  void SetClientSize(int32_t, int32_t) override {}
  platform::WindowBorders GetBorders() override { return inner_->GetBorders(); }
  void MaximizeWindow() override {}
  void MinimizeWindow() override {}
  void SetFullscreen(bool) override {}
  void ShowCursor(bool shown) override { inner_->ShowCursor(shown); }
  void SetSystemCursor(int32_t cursor) override { inner_->SetSystemCursor(cursor); }
  int32_t GetSystemCursor() override { return inner_->GetSystemCursor(); }
  void FlashWindow() override {}
  platform::WindowRect GetScreenRect() override { return inner_->GetScreenRect(); }
  platform::WindowRect GetWorkArea() override { return inner_->GetWorkArea(); }
  bool ReadKeyboard(uint8_t keys[256]) override { return inner_->ReadKeyboard(keys); }
  void InjectKey(uint8_t scanCode, bool down) override { inner_->InjectKey(scanCode, down); }
  void GetCursorPosition(int32_t& x, int32_t& y) override { inner_->GetCursorPosition(x, y); }
  void SetCursorPosition(int32_t x, int32_t y) override { inner_->SetCursorPosition(x, y); }
  void SetMouseCapture(bool captured) override { inner_->SetMouseCapture(captured); }
  std::vector<platform::ControllerInfo> ListControllers() override { return {}; }
  bool OpenController(int) override { return false; }
  bool ReadController(int, platform::ControllerState&) override { return false; }
  void CloseController(int) override {}

 private:
  std::unique_ptr<platform::WindowSystem> inner_;
  int width_, height_;
};

TEST(DemoEditorGl, TheEditorShowsTheDemoScene) {
  TempFolder game;
  CopyDemoFolder(game.Path(""), kWidth, kHeight);
  const std::filesystem::path previousFolder = std::filesystem::current_path();
  std::filesystem::current_path(game.Path(""));
  RegisterAppSubsystem();
  ResetGlobalState();
  ResetDeviceObjectHooks();
  const platform::GfxBackend previousBackend = platform::GetGfxBackend();
  platform::SelectGfxBackend(platform::GfxBackend::OpenGL);

  LinuxPlatform* platform = nullptr;
  const bool started = StartUp(
      [&]() -> Platform* {
        platform::VideoStartReport report;
        std::unique_ptr<platform::WindowSystem> sdl = platform::StartSdlWindowSystem(report);
        if (!sdl) return nullptr;
        return platform =
                   new LinuxPlatform(std::make_unique<FixedSizeWindowSystem>(std::move(sdl), kWidth, kHeight));
      },
      CreateRenderDevice, true, [&](Platform&) { StartDisplayEditorInterface(*platform); });
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  EXPECT_TRUE(started);
  if (started && platform) {
    EXPECT_NE(platform->GetEditorUi(), nullptr) << "the editor's interface is not up";
    EXPECT_FALSE(GamePlaying) << "the autorun scene opens for editing";
    EXPECT_NE(SceneRoot, nullptr);
    EXPECT_STREQ(GetCurrentScenePath(), "demo.scene");
    platform->SetFixedFrameTime(0.02f);
    PlayerLoop loop;
    loop.maxFrames = 3;
    platform->SetIdleCallback([&] { return loop.Frame(); });
    pixels = CaptureEditorWindow([&] { platform->RunLoop(); }, width, height);
    EXPECT_EQ(loop.Frames(), 3);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
  }
  Shutdown();
  std::filesystem::current_path(previousFolder);
  platform::SelectGfxBackend(previousBackend);
  ResetDeviceObjectHooks();
  ResetGlobalState();
  if (!pixels.empty()) ExpectMatchesGoldenImage(pixels, width, height, KAVEL_APP_GOLDEN_DIR, "demo_editor", kTolerance);
}

}  // namespace
