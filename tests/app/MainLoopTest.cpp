// The main loop's frame: input polling, device calls, the editor's autosave
// timer, the end of a game that switches its root off, lost-device recovery,
// deferred deletion and the profiled sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MainLoopFixture.h"
#include "app/SceneCommands.h"
#include "common/DialogAnswerer.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/SettingsStores.h"
#include "app/EditorMenus.h"
#include "app/MainLoop.h"
#include "core/FrameProfiler.h"
#include "scene/DeferredDeletion.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"

namespace {

using Lines = std::vector<std::string>;

const char* const kPresent = "Present(0,0,640,480 -> 0,0,640,480)";

class MainLoopFrameTest : public MainLoopTest {};

TEST_F(MainLoopFrameTest, WithoutASceneTheScreenIsClearedAndPresented) {
  SetStandalone(true);
  EXPECT_TRUE(MainLoop());
  EXPECT_EQ(TakeTrace(), (Lines{"BeginScene()", "Clear(viewport, Target|ZBuffer|Stencil, 0x00000000, 1, 0)",
                                "EndScene()", kPresent}));
  EXPECT_FLOAT_EQ(FrameTime, 0.02f);
  EXPECT_FLOAT_EQ(UpdateTimeStep, 0.02f);
}

TEST_F(MainLoopFrameTest, TheSceneUpdatesBetweenBeginAndEndOfTheDeviceScene) {
  SetStandalone(true);
  Updater* root = Make(Both, "root");
  Make(GameOnly, "child", root);
  SceneRoot = root;
  GamePlaying = true;
  platform->frameTime = 0.05f;
  EXPECT_TRUE(MainLoop());
  EXPECT_EQ(TakeTrace(), (Lines{"BeginScene()", "update root 1 0.05", "update child 1 0.05", "EndScene()", kPresent}));
}

// Which devices are polled and ended, by what is present. Joysticks are asked
// for one by one, the count asked again before each.
TEST_F(MainLoopFrameTest, InputDevicesArePolledAndEndedOnlyWhenTheyArePresent) {
  struct Case {
    const char* name;
    bool mousePresent, keyboardPresent, noDeviceObjects, active;
    int mousePolls, mouseEnds, keyboardPolls, keyboardEnds;
  };
  const Case cases[] = {
      {"all present, active", true, true, false, true, 1, 1, 1, 1},
      {"application inactive", true, true, false, false, 1, 1, 0, 1},
      {"neither present", false, false, false, true, 0, 0, 0, 0},
      // In the editor, so the shortcut checks run too.
      {"no mouse or keyboard object", false, false, true, true, 0, 0, 0, 0},
  };
  CountingJoystick present, absent;
  absent.present = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mouse.reset();
    keyboard.reset();
    if (!c.noDeviceObjects) {
      mouse = std::make_unique<CountingMouse>();
      keyboard = std::make_unique<CountingKeyboard>();
      mouse->present = c.mousePresent;
      keyboard->present = c.keyboardPresent;
    }
    platform->stateFlags = c.active ? PLATFORM_STATE_ACTIVE : 0;
    platform->joysticks = {&present, nullptr, &absent};
    platform->joystickCountAsked = 0;
    present.polls = absent.polls = 0;
    EXPECT_TRUE(MainLoop());
    EXPECT_EQ(TakeTrace().back(), kPresent);
    if (!c.noDeviceObjects) {
      EXPECT_EQ(mouse->polls, c.mousePolls);
      EXPECT_EQ(mouse->endFrames, c.mouseEnds);
      EXPECT_EQ(keyboard->polls, c.keyboardPolls);
      EXPECT_EQ(keyboard->endFrames, c.keyboardEnds);
    }
    EXPECT_EQ(present.polls, 1);
    EXPECT_EQ(absent.polls, 0);
    EXPECT_EQ(platform->joystickCountAsked, 4);
  }
}

// In the editor the autosave timer gathers the frame time while a scene is
// loaded and no game plays or is paused; past 300 seconds the autosave runs
// and the timer starts again.
TEST_F(MainLoopFrameTest, FastForwardQuickensUpdatesButNotTheAutosaveTimer) {
  platform->frameTime = 0.5f;
  ResetMainLoop();
  ResetSceneCommands();
  SetStandalone(false);
  if (SceneRoot) SceneRoot->Destroy();
  SceneRoot = Make(Neither, "root");
  // Held down: a push button counts as pressed only while the mouse holds it.
  FastForwardMenuItem = AddMenuItem(18, 40068, false, "Fast forward", "Game", nullptr);
  BuildMenuBar();
  ASSERT_TRUE(platform->GetToolbarModel().Hold(kFirstMenuItemId + FastForwardMenuItem, true));
  EXPECT_TRUE(MainLoop());
  EXPECT_FLOAT_EQ(UpdateTimeStep, 2.0f);
  EXPECT_FLOAT_EQ(AutoSaveTimer, 0.5f);
  platform->GetToolbarModel().Hold(kFirstMenuItemId + FastForwardMenuItem, false);
  EXPECT_TRUE(MainLoop());
  EXPECT_FLOAT_EQ(UpdateTimeStep, 0.5f);
  EXPECT_FLOAT_EQ(AutoSaveTimer, 1.0f);
  ClearMenuItems();
  TakeTrace();
}

TEST_F(MainLoopFrameTest, TheAutosaveTimerRunsOnlyInTheEditorWithoutAGame) {
  struct Case {
    const char* name;
    bool standalone, scene, playing, paused;
    bool gathers;
  };
  const Case cases[] = {
      {"editor, scene, no game", false, true, false, false, true},
      {"game player", true, true, false, false, false},
      {"no scene", false, false, false, false, false},
      {"playing", false, true, true, false, false},
      {"paused", false, true, true, true, false},
  };
  platform->frameTime = 100.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetMainLoop();
    ResetSceneCommands();
    SetStandalone(c.standalone);
    if (SceneRoot) SceneRoot->Destroy();
    SceneRoot = c.scene ? Make(Neither, "root") : nullptr;
    GamePlaying = c.playing;
    GamePaused = c.paused;
    std::vector<float> timer;
    std::vector<bool> saved;
    for (int frame = 0; frame < 4; ++frame) {
      EXPECT_TRUE(MainLoop());
      timer.push_back(AutoSaveTimer);
      Lines trace = TakeTrace();
      // Saved or not (there is no file system here), the autosave logs its name.
      saved.push_back(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
        return line.rfind("log: Scene auto-save", 0) == 0 && line.find("autosave0.scene") != std::string::npos;
      }));
      // Fast forward is not pressed: updates get the frame time as it is.
      EXPECT_FLOAT_EQ(UpdateTimeStep, 100.0f);
    }
    // 300 is not past the limit; 400 is, and the autosave starts it again.
    EXPECT_EQ(timer, c.gathers ? (std::vector<float>{100, 200, 300, 0}) : std::vector<float>(4, 0.0f));
    EXPECT_EQ(saved, (std::vector<bool>{false, false, false, c.gathers}));
  }
  GamePlaying = GamePaused = false;
}

// The root switches itself off in its update: that frame still ends normally;
// the next one ends the run before anything else happens (a game player), or
// stops the game and goes on (the editor, whether or not its configuration
// names an "autorun" scene).
TEST_F(MainLoopFrameTest, ARootThatSwitchesItselfOffEndsTheRunTheNextFrame) {
  struct Case {
    const char* name;
    bool standalone, autorun;
    bool keepsRunning;
  };
  const Case cases[] = {
      {"game player", true, false, false},
      {"editor with autorun", false, true, true},
      {"editor", false, false, true},  // stops the game, which discards the played scene
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config.Clear();
    SetStandalone(c.standalone);
    if (c.autorun) config.SetString("autorun", "level.scene");
    if (SceneRoot) SceneRoot->Destroy();
    Updater* root = Make(Both, "root");
    Make(Both, "child", root);
    root->action = [](Updater* self) { self->SetEnabled(false); };
    SceneRoot = root;
    GamePlaying = true;
    keyboard->endFrames = 0;

    EXPECT_TRUE(MainLoop());
    // The child's own flag is still on: the walk goes on below the root.
    EXPECT_EQ(TakeTrace(),
              (Lines{"BeginScene()", "update root 1 0.02", "update child 1 0.02", "EndScene()", kPresent}));
    EXPECT_EQ(MainLoop(), c.keepsRunning);
    Lines next = TakeTrace();
    if (c.keepsRunning) {
      EXPECT_EQ(SceneRoot, nullptr);
      EXPECT_FALSE(GamePlaying);
      EXPECT_EQ(Lines(next.end() - 4, next.end()),
                (Lines{"BeginScene()", "Clear(viewport, Target|ZBuffer|Stencil, 0x00000000, 1, 0)", "EndScene()",
                       kPresent}));
    } else {
      EXPECT_TRUE(next.empty()) << next.front();
      EXPECT_EQ(keyboard->endFrames, 1);  // only the first frame's
    }
  }
}

// Ctrl+S saves the scene in the editor while no game plays: the save dialog
// asks for a name (no scene path is current yet), the saved file tops the
// recent files. The answerer fails the test on any dialog not expected.
TEST_F(MainLoopFrameTest, TheSaveShortcutSavesOnlyInTheEditorWithoutAGame) {
  struct Case {
    const char* name;
    bool ctrl, s, standalone, playing;
    bool saves;
  };
  const Case cases[] = {
      {"ctrl+S in the editor", true, true, false, false, true},
      {"S alone", false, true, false, false, false},
      {"ctrl alone", true, false, false, false, false},
      {"game player", true, true, true, false, false},
      {"game playing", true, true, false, true, false},
  };
  TempFolder temp;
  std::unique_ptr<FileSystem> fileSystem(FileSystem::Create());
  fileSystem->SetBasePath(temp.Path("").c_str());
  Settings editorSettings;
  EditorSettingsStore = &editorSettings;
  SceneRoot = Make(Neither, "root");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSceneCommands();
    editorSettings.Clear();
    SetStandalone(c.standalone);
    GamePlaying = c.playing;
    keyboard->ctrlDown = c.ctrl;
    keyboard->pressedKey = c.s ? 40 : -1;  // KEY_S
    std::string path = temp.Path(std::string(c.name) + ".scene");
    if (c.saves) DialogAnswerer::Instance().Expect(0, path);
    EXPECT_TRUE(MainLoop());
    EXPECT_EQ(temp.Read(std::string(c.name) + ".scene") != "<missing>", c.saves);
    EXPECT_EQ(std::string(editorSettings.GetString("recent_file1")), c.saves ? path : "");
  }
  GamePlaying = false;
  EditorSettingsStore = nullptr;
}

// Two resources (registry order: by key) and a node that hears the events.
class DeviceLossTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    SetStandalone(true);
    first = new HookResource("a.tex");
    second = new HookResource("b.tex");
    Updater* root = Make(Both, "root");
    SubscribeToEvent("releasevideomemory", root);
    SubscribeToEvent("restorevideomemory", root);
    SceneRoot = root;
    GamePlaying = true;
    platform->clientSize = int2(320, 200);
  }
  void TearDown() override {
    first->Release();
    second->Release();
    MainLoopTest::TearDown();
  }

  // One frame in which Present reports the device lost.
  void LoseTheDevice() {
    Gfx()->SimulateDeviceLoss();
    ASSERT_TRUE(MainLoop());
    ASSERT_EQ(device->GetDeviceState(), DEVICE_LOST);
    TakeTrace();
  }

  HookResource* first;
  HookResource* second;
};

TEST_F(DeviceLossTest, ReleasesResetsAndRestoresInOrderAndRetriesAFailedReset) {
  LoseTheDevice();
  int endFramesBefore = keyboard->endFrames;
  // The device cannot be reset yet: no update, no present, no input end.
  EXPECT_TRUE(MainLoop());
  EXPECT_EQ(TakeTrace(), (Lines{"releasevideomemory root", "lost a.tex", "lost b.tex"}));
  EXPECT_EQ(keyboard->endFrames, endFramesBefore);

  // The next frame resets: the resources were released already.
  EXPECT_TRUE(MainLoop());
  EXPECT_EQ(TakeTrace(),
            (Lines{"Reset(640x480 Unknown)", "BeginScene()", "restored a.tex", "restored b.tex",
                   "restorevideomemory root", "SetViewport(0, 0, 320, 200, 0, 1)", "EndScene()",
                   "log: Direct3D device lost - resources restored", "BeginScene()", "update root 1 0.02",
                   "EndScene()", "Present(0,0,320,200 -> 0,0,640,480)"}));
  EXPECT_EQ(keyboard->endFrames, endFramesBefore + 1);
  EXPECT_EQ(device->GetDeviceState(), DEVICE_READY);
}

// A scene begin that fails after a good reset leaves the resources released;
// the next frame restores them without releasing them again.
TEST_F(DeviceLossTest, AFailedBeginAfterTheResetRestoresTheNextFrame) {
  LoseTheDevice();
  ASSERT_TRUE(MainLoop());  // cannot reset yet
  TakeTrace();
  gfxSystem->FailNextCall("BeginScene", platform::GfxResult::InvalidCall);
  EXPECT_TRUE(MainLoop());
  Lines trace = TakeTrace();
  EXPECT_EQ(trace.back(), "BeginScene()");
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "lost a.tex"), 0);

  EXPECT_TRUE(MainLoop());
  EXPECT_EQ(TakeTrace(), (Lines{"BeginScene()", "restored a.tex", "restored b.tex", "restorevideomemory root",
                                "SetViewport(0, 0, 320, 200, 0, 1)", "EndScene()",
                                "log: Direct3D device lost - resources restored", "BeginScene()",
                                "update root 1 0.02", "EndScene()", "Present(0,0,320,200 -> 0,0,640,480)"}));
}

class MainLoopSceneTest : public MainLoopTest {};

// Marked nodes go after the update section, before the scene ends; a marked
// root leaves no scene behind.
TEST_F(MainLoopSceneTest, MarkedNodesAreDeletedAfterTheUpdate) {
  SetStandalone(true);
  Updater* root = Make(Both, "root");
  Updater* first = Make(Both, "first", root);
  Make(Both, "second", root);
  first->action = [root](Updater* self) {
    MarkNodeForDeletion(self);
    MarkNodeForDeletion(root->GetLastChild());
  };
  SceneRoot = root;
  EXPECT_TRUE(MainLoop());
  // The mark does not stop this frame's updates.
  EXPECT_EQ(TakeUpdates(), (Lines{"update root 2 0.02", "update first 2 0.02", "update second 2 0.02"}));
  EXPECT_EQ(root->GetFirstChild(), nullptr);
  EXPECT_FALSE(NodeDeletionPending);

  MarkNodeForDeletion(root);
  EXPECT_TRUE(MainLoop());
  EXPECT_EQ(SceneRoot, nullptr);
  EXPECT_TRUE(MainLoop());
  EXPECT_EQ(TakeTrace().back(), kPresent);
}

// A script that loads another scene from inside the update: the old tree dies
// under the walk, the new root updates from the next frame on.
TEST_F(MainLoopSceneTest, AnUpdateThatReplacesTheSceneEndsTheWalkSafely) {
  SetStandalone(true);
  Updater* root = Make(Both, "old root");
  Updater* loader = Make(Both, "loader", root);
  Make(Both, "old sibling", root);
  loader->action = [this](Updater*) {
    Node* old = SceneRoot;
    SceneRoot = Make(Both, "new root");
    old->Destroy();
  };
  SceneRoot = root;
  EXPECT_TRUE(MainLoop());
  EXPECT_EQ(TakeUpdates(), (Lines{"update old root 2 0.02", "update loader 2 0.02"}));
  EXPECT_TRUE(MainLoop());
  EXPECT_EQ(TakeUpdates(), (Lines{"update new root 2 0.02"}));
}

// The three sections keep the slots they got on first use.
TEST_F(MainLoopSceneTest, TheSectionsAreProfiledInTheirOwnSlots) {
  SetStandalone(true);
  ProfilerSetEnabled(true);
  EXPECT_TRUE(MainLoop());
  EXPECT_TRUE(MainLoop());
  const char* const names[] = {"Mainloop - begin", "Mainloop - update", "Mainloop - flip"};
  for (int i = 0; i < 3; ++i) {
    const ProfilerSlot* slot = ProfilerGetSlot(kProfilerFirstNamedSlot + i);
    EXPECT_STREQ(slot->name, names[i]);
    EXPECT_EQ(slot->calls, 2u);
  }
  EXPECT_EQ(ProfilerGetSlot(kProfilerFirstNamedSlot + 3)->calls, 0u);
}

}  // namespace
