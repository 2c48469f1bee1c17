// The editor's keys on the path the program takes them: SDL events pushed as
// the desktop sends them, taken from SDL's queue by the platform's message
// pump and its raw event filter into the SDL+OpenGL interface backend, on the
// OpenGL device headless (SDL's offscreen driver, Mesa's software renderer).
// A click and a burst of key taps and typed text, all made between two
// frames, edit a property of the selected node and commit it, with either
// ImGui the editor builds with. Keys a text field holds never reach the
// window procedure, where the editor's accelerators listen; with no field
// holding the keyboard they do.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../EditorGlCapture.h"
#include "app/AppSubsystem.h"
#include "app/EditorMenus.h"
#include "app/LinuxPlatform.h"
#include "app/SceneClasses.h"
#include "app/editorwindow/EditorUi.h"
#include "core/ClassType.h"
#include "core/GlobalState.h"
#include "editor/SelectionSet.h"
#include "platform/ScanCodes.h"
#include "platform/SdlWindowSystem.h"
#include "platform/WindowEvent.h"
#include "platform/WindowSystem.h"
#include "platform/gfx/GfxSystem.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DirectX9Device.h"
#include "render/device/RenderDevice.h"
#include "scene/Node.h"
#include "scene/Pivot.h"
#include "scene/SceneGlobals.h"

namespace {

// Wide enough for the property view beside a view.
constexpr int kKeysSide = 640;
constexpr uint32_t kKeysViewColour = 0xFF203040u;
// Frames after a burst: ImGui takes about one key change a frame (its own
// queue from 1.87, the backend's input queue before), so a burst of some
// thirty changes is taken well within these.
constexpr int kKeysBurstFrames = 60;
// Frames after a click: the press, the release and one to settle.
constexpr int kKeysClickFrames = 3;

// One thing the user does: a key tapped (down and up, Ctrl held around it
// when asked) a number of times, or text typed.
struct KeyStep {
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;  // unknown: the text is typed
  int times = 1;
  bool ctrl = false;
  const char* text = nullptr;
};

KeyStep Tap(SDL_Scancode key, int times = 1) { return KeyStep{key, times, false, nullptr}; }
KeyStep CtrlTap(SDL_Scancode key) { return KeyStep{key, 1, true, nullptr}; }
KeyStep Typed(const char* text) { return KeyStep{SDL_SCANCODE_UNKNOWN, 1, false, text}; }

// A key event as SDL makes it from the desktop's: the key by position and
// by its meaning in the layout, and the modifiers held after its change.
void PushKey(SDL_Window* window, SDL_Scancode key, bool down, uint16_t mod) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = SDL_GetWindowID(window);
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = key;
  event.key.keysym.sym = SDL_GetKeyFromScancode(key);
  event.key.keysym.mod = mod;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushText(SDL_Window* window, const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.windowID = SDL_GetWindowID(window);
  std::strncpy(event.text.text, text, sizeof event.text.text - 1);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushLeftButton(SDL_Window* window, int x, int y, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = SDL_GetWindowID(window);
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushSteps(SDL_Window* window, const std::vector<KeyStep>& steps) {
  for (const KeyStep& step : steps) {
    if (step.key == SDL_SCANCODE_UNKNOWN) {
      PushText(window, step.text);
      continue;
    }
    uint16_t mod = step.ctrl ? KMOD_LCTRL : KMOD_NONE;
    if (step.ctrl) PushKey(window, SDL_SCANCODE_LCTRL, true, mod);
    for (int tap = 0; tap < step.times; ++tap) {
      PushKey(window, step.key, true, mod);
      PushKey(window, step.key, false, mod);
    }
    if (step.ctrl) PushKey(window, SDL_SCANCODE_LCTRL, false, KMOD_NONE);
  }
}

// The node's value of a row as the property view writes it.
std::string KeysRowValue(const Pivot& pivot, const std::string& row) {
  if (row == "name") return pivot.GetName();
  char text[32];
  std::snprintf(text, sizeof text, "%f", double(pivot.GetScale()));
  return text;
}

// The editor with a Pivot selected, drawn on the OpenGL device; its window
// procedure notes every key press that reaches it.
class EditorKeysGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAppSubsystem();
    ResetGlobalState();
    ResetDeviceObjectHooks();
    RegisterSceneClasses();
    previousBackend_ = platform::GetGfxBackend();
    platform::SelectGfxBackend(platform::GfxBackend::OpenGL);
    platform::VideoStartReport report;
    windows_ = platform::StartSdlWindowSystem(report);
    ASSERT_NE(windows_, nullptr) << report.error;

    root_ = static_cast<Node*>(Node::ClassRecord->CreateInstance());
    root_->SetName("level");
    root_->MoveToIdSystem(0);
    SceneRoot = root_;
    arm_ = static_cast<Pivot*>(FindClass("Pivot")->CreateInstance());
    arm_->SetName("arm");
    arm_->AttachAsLastChild(root_);
    GlobalSelection = &selection_;
    selection_.Add(arm_);

    platform_ = std::make_unique<LinuxPlatform>(*windows_);
    ASSERT_TRUE(OpenGlEditorWindow(*platform_, *windows_, kKeysSide));
    platform_->SetMessageHook([this](const platform::WindowEvent& event) {
      if (event.type == platform::WindowEventType::KeyDown) keysReached_.push_back(event);
      return 0;
    });
    device_ = StartGlEditorDevice(*platform_, kKeysSide);
    ASSERT_NE(device_, nullptr);
    window_ = static_cast<SDL_Window*>(platform_->GetWindowHandle());
    // The first present starts the interface's renderer, and with it the
    // event filter; the next lays the panes out.
    Frames(2);
  }
  void TearDown() override {
    device_.reset();
    if (platform_) {
      ClearMenuItems();
      UnloadMainMenu();
    }
    platform_.reset();
    GlobalSelection = nullptr;
    if (root_) root_->Destroy();
    SceneRoot = nullptr;
    windows_.reset();
    platform::SelectGfxBackend(previousBackend_);
    ResetDeviceObjectHooks();
    ResetGlobalState();
  }

  // Editor frames as the main loop makes them: the window messages (the
  // interface's filter takes its events, and edits committed in the last
  // frame are set), then a present that draws the interface.
  void Frames(int count) {
    for (int frame = 0; frame < count; ++frame) {
      platform_->PumpMessages();
      device_->BeginScene();
      device_->Clear(CLEAR_TARGET, kKeysViewColour);
      device_->EndScene();
      device_->Present();
    }
  }

  // Clicks the text field of a property row, press and release between two
  // frames; false (with a test failure) when no frame showed the row or the
  // field did not take the keyboard.
  bool ClickField(const std::string& row) {
    const std::vector<EditorUi::ShownText>& shown = platform_->GetEditorUi()->GetShownTexts();
    size_t name = 0;
    while (name + 1 < shown.size() && !(shown[name].text == row && shown[name + 1].x > shown[name].x)) ++name;
    if (name + 1 >= shown.size()) {
      ADD_FAILURE() << "no row " << row << " was shown";
      return false;
    }
    int x = int(shown[name + 1].x) + 4, y = int(shown[name + 1].y) + 4;
    windows_->SetCursorPosition(x, y);
    PushLeftButton(window_, x, y, true);
    PushLeftButton(window_, x, y, false);
    Frames(kKeysClickFrames);
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the click on " << row << " gave its field no keyboard";
    return ImGui::GetIO().WantTextInput;
  }

  // The key presses that reached the window procedure with scan code
  // scanCode, and Ctrl held or not.
  int KeysReached(uint8_t scanCode, bool control) const {
    int count = 0;
    for (const platform::WindowEvent& event : keysReached_)
      if (event.scanCode == scanCode && event.control == control) ++count;
    return count;
  }

  std::unique_ptr<platform::WindowSystem> windows_;
  std::unique_ptr<LinuxPlatform> platform_;
  std::unique_ptr<DirectX9Device> device_;
  SDL_Window* window_ = nullptr;
  SelectionSet selection_;
  Node* root_ = nullptr;
  Pivot* arm_ = nullptr;
  std::vector<platform::WindowEvent> keysReached_;
  platform::GfxBackend previousBackend_ = platform::GfxBackend::OpenGL;
};

struct FieldEditCase {
  const char* why;
  const char* row;
  std::vector<KeyStep> steps;
  const char* expected;  // the node's value after the burst
  bool keyboardHeld;     // a text field has the keyboard after it
};

TEST_F(EditorKeysGlTest, TapsBetweenTwoFramesEditAPropertyFieldAndCommitIt) {
  const FieldEditCase cases[] = {
      {"End, BackSpace over the whole value, a new one and Return",
       "scale",
       {Tap(SDL_SCANCODE_END), Tap(SDL_SCANCODE_BACKSPACE, 10), Typed("2.5"), Tap(SDL_SCANCODE_RETURN)},
       "2.500000", false},
      {"Home and Delete",
       "name",
       {Tap(SDL_SCANCODE_HOME), Tap(SDL_SCANCODE_DELETE), Typed("f"), Tap(SDL_SCANCODE_RETURN)},
       "frm", false},
      {"the arrows move the cursor",
       "name",
       {Tap(SDL_SCANCODE_END), Tap(SDL_SCANCODE_LEFT, 2), Typed("x"), Tap(SDL_SCANCODE_RIGHT), Typed("y"),
        Tap(SDL_SCANCODE_RETURN)},
       "axrym", false},
      {"Tab leaves the field for the next one and commits it",
       "name",
       {Tap(SDL_SCANCODE_END), Typed("q"), Tap(SDL_SCANCODE_TAB)},
       "armq", true},
      {"Escape gives the typing up",
       "name",
       {Tap(SDL_SCANCODE_END), Typed("zz"), Tap(SDL_SCANCODE_ESCAPE)},
       "arm", false},
      {"Ctrl+A carries its modifier in its events; the keypad's Enter commits",
       "name",
       {CtrlTap(SDL_SCANCODE_A), Typed("lamp"), Tap(SDL_SCANCODE_KP_ENTER)},
       "lamp", false},
  };
  for (const FieldEditCase& c : cases) {
    SCOPED_TRACE(c.why);
    arm_->SetName("arm");
    arm_->SetScale(1.0f);
    Frames(1);
    ASSERT_TRUE(ClickField(c.row));
    keysReached_.clear();
    PushSteps(window_, c.steps);
    Frames(kKeysBurstFrames);
    EXPECT_EQ(KeysRowValue(*arm_, c.row), c.expected);
    EXPECT_EQ(ImGui::GetIO().WantTextInput, c.keyboardHeld);
    EXPECT_TRUE(keysReached_.empty()) << keysReached_.size() << " key presses a text field held reached the window";
  }
}

// The editor's accelerators listen to the window's key presses (Ctrl+H
// switches the fullscreen view): one typed into a text field stays there.
TEST_F(EditorKeysGlTest, AnAcceleratorReachesTheWindowOnlyWhenNoTextFieldHoldsTheKeyboard) {
  const uint8_t h = platform::ScanCodeFromUsage(SDL_SCANCODE_H);
  PushSteps(window_, {CtrlTap(SDL_SCANCODE_H)});
  Frames(1);
  EXPECT_EQ(KeysReached(h, true), 1);

  ASSERT_TRUE(ClickField("name"));
  keysReached_.clear();
  PushSteps(window_, {CtrlTap(SDL_SCANCODE_H), Tap(SDL_SCANCODE_ESCAPE)});
  Frames(kKeysBurstFrames);
  EXPECT_TRUE(keysReached_.empty());
  EXPECT_FALSE(ImGui::GetIO().WantTextInput);

  PushSteps(window_, {CtrlTap(SDL_SCANCODE_H)});
  Frames(1);
  EXPECT_EQ(KeysReached(h, true), 1);
  EXPECT_STREQ(arm_->GetName(), "arm");
}

}  // namespace
