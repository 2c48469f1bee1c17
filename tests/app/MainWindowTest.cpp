#include <gtest/gtest.h>

#include <array>

#include "ScriptedPlatformFixture.h"
#include "app/StartupFolder.h"
#include "common/LogRecorder.h"
#include "platform/Files.h"

using platform::WindowEvent;
using platform::WindowEventType;

namespace {

class MainWindow : public ScriptedPlatformTest {
 protected:
  void Create(uint32_t styleFlags) {
    ASSERT_NE(platform.CreateMainWindow("Game", 0, 0, 800, 600, styleFlags, 220), nullptr);
  }
  WindowEvent Drop(WindowEventType type, const std::string& path = "") {
    WindowEvent event;
    event.type = type;
    event.path = path;
    event.x = 300;
    event.y = 200;
    return event;
  }
};

}  // namespace

TEST_F(MainWindow, IsMadeHiddenWithTheWindowKindOfItsStyle) {
  struct Case {
    uint32_t style;
    uint32_t flags;
    int2 position;  // where the window reads back: its outer corner, or its client area with flag 4
  };
  const Case cases[] = {
      {0, 0, int2(0, 0)},
      {PLATFORM_WINDOW_RESIZABLE, platform::kWindowResizable, int2(0, 0)},
      {14, platform::kWindowResizable | platform::kWindowAcceptDrops, int2(4, 30)},
      {PLATFORM_WINDOW_POPUP | PLATFORM_WINDOW_RESIZABLE | PLATFORM_WINDOW_ACCEPT_DROPS, platform::kWindowBorderless,
       int2(0, 0)},
  };
  for (const Case& c : cases) {
    platform::ScriptedWindowSystem script;
    LinuxPlatform scripted(script);
    WindowHandle window = scripted.CreateMainWindow("Game", 50, 60, 800, 600, c.style, 220);
    ASSERT_NE(window, nullptr) << c.style;
    EXPECT_EQ(scripted.GetWindowHandle(), window);
    EXPECT_EQ(script.windowFlags, c.flags) << c.style;
    EXPECT_FALSE(script.windowShown);
    EXPECT_EQ(script.windowTitle, "Game");
    // The position arguments are not used: the window starts at the corner.
    EXPECT_EQ(scripted.GetWindowPosition(), c.position) << c.style;
  }
}

TEST_F(MainWindow, FailedCreationStoresTheErrorText) {
  LogRecorder log;
  SetLogMask("error");
  backend.failWindowCreation = true;
  EXPECT_EQ(platform.CreateMainWindow("Game", 0, 0, 800, 600, 14, 220), nullptr);
  SetLogMask("");
  EXPECT_STREQ(platform.GetLastErrorText(), "Failed to create main Win32 window");
  EXPECT_EQ(platform.GetWindowHandle(), nullptr);
  EXPECT_TRUE(log.Contains("the script refuses windows"));
}

TEST_F(MainWindow, SizeBeyondTheWorkAreaMaximises) {
  Create(14);
  platform.SetWindowSize(4000, 3000);
  EXPECT_EQ(backend.CountCalls("MaximizeWindow"), 1);
  EXPECT_TRUE(backend.windowMaximized);
  // Too wide but not too high is sized as asked.
  platform.SetWindowSize(4000, 500);
  EXPECT_EQ(backend.CountCalls("MaximizeWindow"), 1);
  EXPECT_EQ(platform.GetWindowSize(), int2(4000, 500));
}

TEST_F(MainWindow, ClientAreaGeometryReadsBackWhatWasSet) {
  Create(14);
  platform.SetWindowPosition(100, 50);
  platform.SetWindowSize(640, 480);
  EXPECT_EQ(platform.GetWindowPosition(), int2(100, 50));
  EXPECT_EQ(platform.GetWindowSize(), int2(640, 480));
  EXPECT_EQ(backend.client, (platform::WindowRect{100, 50, 640, 480}));
  EXPECT_EQ(platform.GetClientPosition(), int2(0, 0));
  EXPECT_EQ(platform.GetClientSize(), int2(640, 480));
}

TEST_F(MainWindow, OuterGeometryCountsTheDesktopsFrame) {
  Create(PLATFORM_WINDOW_RESIZABLE);  // borders: top 30, left 4, bottom 4, right 4
  platform.SetWindowPosition(100, 50);
  platform.SetWindowSize(640, 480);
  EXPECT_EQ(backend.client, (platform::WindowRect{104, 80, 632, 446}));
  EXPECT_EQ(platform.GetWindowPosition(), int2(100, 50));
  EXPECT_EQ(platform.GetWindowSize(), int2(640, 480));
  EXPECT_EQ(platform.GetClientSize(), int2(632, 446));
}

TEST_F(MainWindow, FullscreenOffRestoresThePlacement) {
  Create(14);
  platform.SetWindowPosition(100, 50);
  platform.SetWindowSize(640, 480);
  ASSERT_TRUE(platform.SetStateFlags(PLATFORM_STATE_FULLSCREEN, PLATFORM_STATE_FULLSCREEN));
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_FULLSCREEN), PLATFORM_STATE_FULLSCREEN);
  EXPECT_TRUE(backend.windowFullscreen);
  EXPECT_EQ(platform.GetClientSize(), int2(1920, 1080));
  // A title set meanwhile is kept for later, not shown.
  platform.SetWindowTitle("Paused");
  EXPECT_EQ(backend.windowTitle, "Game");
  ASSERT_TRUE(platform.SetStateFlags(PLATFORM_STATE_FULLSCREEN, 0));
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_FULLSCREEN), 0u);
  EXPECT_FALSE(backend.windowFullscreen);
  EXPECT_EQ(backend.client, (platform::WindowRect{100, 50, 640, 480}));
  // Setting the state it already has changes nothing.
  platform.SetStateFlags(PLATFORM_STATE_FULLSCREEN, 0);
  EXPECT_EQ(backend.CountCalls("SetFullscreen off"), 1);
}

TEST_F(MainWindow, SetStateFlagsNeverChangesTheReservedBitAndShowsTheCursorByBit8) {
  Create(14);
  uint32_t before = platform.TestStateFlags(0xFFFFFFFF);
  platform.SetStateFlags(PLATFORM_STATE_RESERVED, PLATFORM_STATE_RESERVED);
  EXPECT_EQ(platform.TestStateFlags(0xFFFFFFFF), before);
  EXPECT_TRUE(backend.Calls().back() != "ShowCursor off");
  platform.SetStateFlags(PLATFORM_STATE_CURSOR | PLATFORM_STATE_RESERVED, 0);
  EXPECT_EQ(platform.TestStateFlags(0xFFFFFFFF), before & ~PLATFORM_STATE_CURSOR);
  EXPECT_FALSE(backend.cursorShown);
  platform.SetStateFlags(PLATFORM_STATE_CURSOR, PLATFORM_STATE_CURSOR);
  EXPECT_TRUE(backend.cursorShown);
}

TEST_F(MainWindow, LosingTheFocusWhileFullscreenMinimisesAndStaysActive) {
  Create(14);
  platform.SetStateFlags(PLATFORM_STATE_FULLSCREEN, PLATFORM_STATE_FULLSCREEN);
  backend.QueueEvent(WindowEventType::FocusLost);
  ASSERT_TRUE(platform.PumpMessages());
  EXPECT_EQ(backend.CountCalls("MinimizeWindow"), 1);
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_ACTIVE), PLATFORM_STATE_ACTIVE);
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_MINIMIZED), PLATFORM_STATE_MINIMIZED);
}

TEST_F(MainWindow, LosingTheFocusInAWindowClearsActive) {
  Create(14);
  backend.QueueEvent(WindowEventType::FocusLost);
  ASSERT_TRUE(platform.PumpMessages());
  EXPECT_EQ(backend.CountCalls("MinimizeWindow"), 0);
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_ACTIVE), 0u);
  backend.QueueEvent(WindowEventType::FocusGained);
  ASSERT_TRUE(platform.PumpMessages());
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_ACTIVE), PLATFORM_STATE_ACTIVE);
}

TEST_F(MainWindow, MinimiseAndRestoreSetBit4AndCallTheResizeCallback) {
  Create(14);
  platform.SetWindowSize(640, 480);
  std::vector<std::array<int32_t, 4>> calls;
  platform.SetResizeCallback([&](int32_t x, int32_t y, int32_t w, int32_t h) { calls.push_back({x, y, w, h}); });
  backend.QueueEvent(WindowEventType::Minimized);
  ASSERT_TRUE(platform.PumpMessages());
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_MINIMIZED), PLATFORM_STATE_MINIMIZED);
  backend.QueueEvent(WindowEventType::Restored);
  WindowEvent resized;
  resized.type = WindowEventType::Resized;
  resized.x = 800;
  resized.y = 500;
  backend.QueueEvent(resized);
  ASSERT_TRUE(platform.PumpMessages());
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_MINIMIZED), 0u);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (std::array<int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(calls[1], (std::array<int32_t, 4>{0, 0, 640, 480}));
  EXPECT_EQ(calls[2], (std::array<int32_t, 4>{0, 0, 800, 500}));
}

TEST_F(MainWindow, ADropReachesTheCallbackOnlyForExactlyOneFile) {
  Create(14);
  std::vector<std::string> dropped;
  platform.SetDropFilesCallback([&](const char* path, int32_t x, int32_t y) {
    dropped.push_back(std::string(path) + "@" + std::to_string(x) + "," + std::to_string(y));
    return true;
  });
  for (WindowEvent event : {Drop(WindowEventType::DropBegin), Drop(WindowEventType::DropFile, "/data/a.scene"),
                            Drop(WindowEventType::DropFile, "/data/b.scene"), Drop(WindowEventType::DropComplete)})
    backend.QueueEvent(event);
  ASSERT_TRUE(platform.PumpMessages());
  EXPECT_TRUE(dropped.empty());

  for (WindowEvent event : {Drop(WindowEventType::DropBegin), Drop(WindowEventType::DropFile, "/data/one file.scene"),
                            Drop(WindowEventType::DropComplete)})
    backend.QueueEvent(event);
  ASSERT_TRUE(platform.PumpMessages());
  EXPECT_EQ(dropped, std::vector<std::string>{"/data/one file.scene@300,200"});

  // A drop with no file at all does nothing either.
  backend.QueueEvent(Drop(WindowEventType::DropBegin));
  backend.QueueEvent(Drop(WindowEventType::DropComplete));
  ASSERT_TRUE(platform.PumpMessages());
  EXPECT_EQ(dropped.size(), 1u);
}

TEST_F(MainWindow, ADroppedPathTooLongForAFixedStringIsRefused) {
  Create(14);
  int calls = 0;
  platform.SetDropFilesCallback([&](const char*, int32_t, int32_t) { return ++calls > 0; });
  LogRecorder log;
  SetLogMask("error");
  std::string longest = "/" + std::string(258, 'a');  // 259 characters still fit
  for (const std::string& path : {longest, longest + "b"}) {
    backend.QueueEvent(Drop(WindowEventType::DropBegin));
    backend.QueueEvent(Drop(WindowEventType::DropFile, path));
    backend.QueueEvent(Drop(WindowEventType::DropComplete));
  }
  ASSERT_TRUE(platform.PumpMessages());
  SetLogMask("");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log.Contains("refused a path of 260 characters"));
}

TEST_F(MainWindow, AClosedWindowQuitsUnlessTheHookRefuses) {
  Create(14);
  int closes = 0;
  platform.SetMessageHook([&](const WindowEvent& event) {
    return event.type == WindowEventType::CloseRequested && ++closes == 1 ? 1 : 0;
  });
  int frames = 0;
  platform.SetIdleCallback([&] {
    if (++frames <= 2) backend.QueueEvent(WindowEventType::CloseRequested);
    return frames < 10;
  });
  ASSERT_TRUE(platform.Init(0));
  EXPECT_FALSE(platform.RunLoop());
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(frames, 2);  // the refused close let the loop run on
  EXPECT_EQ(backend.CountCalls("PostQuit"), 1);
}

TEST_F(MainWindow, TheHookSeesButtonPressesFirstAndCanKeepThem) {
  Create(14);
  std::vector<platform::MouseMessageKind> hooked, reached;
  platform.SetMessageHook([&](const WindowEvent& event) {
    hooked.push_back(event.mouse.kind);
    return 1;
  });
  platform.SetMouseCallback([&](const platform::MouseMessage& message) { reached.push_back(message.kind); });
  WindowEvent press;
  press.type = WindowEventType::Mouse;
  press.mouse.kind = platform::MouseMessageKind::RightDown;
  WindowEvent release = press;
  release.mouse.kind = platform::MouseMessageKind::RightUp;
  backend.QueueEvent(press);
  backend.QueueEvent(release);
  ASSERT_TRUE(platform.PumpMessages());
  EXPECT_EQ(hooked, std::vector<platform::MouseMessageKind>{platform::MouseMessageKind::RightDown});
  EXPECT_EQ(reached, std::vector<platform::MouseMessageKind>{platform::MouseMessageKind::RightUp});
}

TEST_F(MainWindow, ScreenWorkAreaFrameAndToolbarQueries) {
  Create(14);
  EXPECT_EQ(platform.GetScreenSize(), int2(1920, 1080));
  EXPECT_EQ(platform.GetWorkAreaPosition(), int2(0, 0));
  EXPECT_EQ(platform.GetWorkAreaSize(), int2(1920, 1040));
  platform.CreateMainFrame();
  EXPECT_EQ(platform.GetMainView(), nullptr);
  EXPECT_FALSE(platform.IsEditorLayout());
  EXPECT_EQ(platform.GetViewWindowHandle(), platform.GetWindowHandle());
  platform.CreateToolbar(1, nullptr, 0);
  EXPECT_EQ(platform.GetToolbarHeight(), 0);
  EXPECT_EQ(platform.GetToolbarHandle(), nullptr);
  platform.FlashWindow();
  EXPECT_EQ(backend.CountCalls("FlashWindow"), 1);
  EXPECT_EQ(std::string(platform.GetUserDataFolder()), platform::UserDataFolder());
}

TEST(StartupFolder, ASceneOnTheCommandLineStartsInTheProgramsFolder) {
  struct Case {
    const char* commandLine;
    const char* folder;
  };
  const Case cases[] = {
      {"x.SCENE", "/opt/kavel/"},
      {"/home/me/levels/castle.scene", "/opt/kavel/"},
      {"notes.txt", "/home/me/work/"},
      {"", "/home/me/work/"},
      {"scene", "/home/me/work/"},  // no extension
      {"a.scene.txt", "/home/me/work/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeStartupFolder(c.commandLine, "/home/me/work", "/opt/kavel/kavel"), c.folder) << c.commandLine;
  EXPECT_EQ(ComputeStartupFolder("a.scene", "/w", "C:\\games\\kavel.exe"), "C:/games/");
}

TEST(StartupFolder, ThePlatformTakesItFromItsCommandLine) {
  platform::ScriptedWindowSystem backend;
  std::string programPath = platform::ProgramPath();
  std::string programFolder = programPath.substr(0, programPath.rfind('/') + 1);
  std::string working = platform::WorkingFolder() + "/";
  EXPECT_EQ(LinuxPlatform(backend, "x.SCENE").GetStartupFolder(), programFolder);
  EXPECT_EQ(LinuxPlatform(backend, "notes.txt").GetStartupFolder(), working);
  EXPECT_EQ(LinuxPlatform(backend).GetStartupFolder(), working);
}
