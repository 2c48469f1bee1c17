#pragma once
// Fixture of the main-loop and scene-update tests: a clean global state with
// Node and four update classes registered (game only, editor only, both,
// neither), a platform over the scripted backend whose frame time, client size
// and joysticks the test sets, a counting mouse and keyboard, a render device
// on the recording backend, and a configuration store.
//
// Everything that happens lands in one trace, in order: node updates
// ("update <name> <mode> <step>"), the events and resource hooks of a device
// recovery, log lines ("log: ..."), and the device calls that make up a frame
// (BeginScene, EndScene, Clear, Present, SetViewport, Reset) as the recording
// device logged them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LinuxPlatform.h"
#include "common/GlobalStateFixture.h"
#include "core/Settings.h"
#include "devices/NullInputDevices.h"
#include "platform/ScriptedWindowSystem.h"
#include "platform/gfx/recording/RecordingDevice.h"
#include "render/device/DirectX9Device.h"
#include "resources/ResourceRef.h"
#include "scene/Node.h"

// Appends one line to the trace, after the device calls made so far.
void TraceLine(const std::string& line);

// A node whose class is chosen per instance; its update is traced and may run
// an action (which may destroy anything, the node included).
class Updater : public Node {
 public:
  explicit Updater(ClassType* type) : type_(type) {}
  ClassType* GetClass() const override { return type_; }
  void Update(float timeStep, int mode) override;

  int updates = 0;
  std::function<void(Updater*)> action;

  // Hear the recovery events when subscribed to them.
  void OnReleaseVideoMemory(Word* block);
  void OnRestoreVideoMemory(Word* block);

 private:
  ClassType* type_;
};

// A resource whose device hooks are traced.
class HookResource : public ResourceRef {
 public:
  explicit HookResource(const char* name) : ResourceRef(name, nullptr) {}
  void Load() override {}
  uint32_t GetMemoryUsage() override { return 0; }
  void OnDeviceLost() override { TraceLine(std::string("lost ") + GetPath()); }
  void OnDeviceRestored() override { TraceLine(std::string("restored ") + GetPath()); }
};

class TestPlatform : public LinuxPlatform {
 public:
  explicit TestPlatform(platform::WindowSystem& backend) : LinuxPlatform(backend) {}
  float GetFrameTime() override { return frameTime; }
  int2 GetClientSize() override { return clientSize; }
  uint32_t TestStateFlags(uint32_t mask) override { return stateFlags & mask; }
  uint32_t GetNumJoysticks() override {
    ++joystickCountAsked;
    return uint32_t(joysticks.size());
  }
  JoystickDevice* GetJoystick(uint32_t index) override { return index < joysticks.size() ? joysticks[index] : nullptr; }

  float frameTime = 0.02f;
  int2 clientSize{640, 480};
  uint32_t stateFlags = PLATFORM_STATE_ACTIVE;
  std::vector<JoystickDevice*> joysticks;
  int joystickCountAsked = 0;
};

class CountingKeyboard : public NullKeyboard {
 public:
  bool IsPresent() override { return present; }
  void Poll() override { ++polls; }
  void EndFrame() override { ++endFrames; }
  bool IsKeyPressed(int code) override { return code == pressedKey; }
  bool IsCtrlDown() override { return ctrlDown; }

  bool present = true;
  int pressedKey = -1;
  bool ctrlDown = false;
  int polls = 0, endFrames = 0;
};

class CountingMouse : public NullMouse {
 public:
  bool IsPresent() override { return present; }
  void Poll() override { ++polls; }
  void EndFrame() override { ++endFrames; }

  bool present = true;
  int polls = 0, endFrames = 0;
};

class CountingJoystick : public NullJoystick {
 public:
  bool IsPresent() override { return present; }
  bool Poll() override { return ++polls > 0; }
  bool present = true;
  int polls = 0;
};

class MainLoopTest : public GlobalStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Update classes: CLASS_UPDATE_IN_GAME, CLASS_UPDATE_IN_EDITOR, both, none.
  static ClassType* GameOnly;
  static ClassType* EditorOnly;
  static ClassType* Both;
  static ClassType* Neither;

  // A node of the class named name, attached as the last child of parent when given.
  Updater* Make(ClassType* type, const char* name, Node* parent = nullptr);
  // The editor (standalone false) or the game player (standalone true).
  void SetStandalone(bool standalone) { config.SetBool("standalone", standalone); }

  // The trace since the last call (or the start), and a fresh start.
  std::vector<std::string> TakeTrace();
  // Just the node updates of TakeTrace.
  std::vector<std::string> TakeUpdates();
  platform::RecordingDevice* Gfx() const { return static_cast<platform::RecordingDevice*>(device->GetGfxDevice()); }

  platform::ScriptedWindowSystem backend;
  std::unique_ptr<TestPlatform> platform;
  std::unique_ptr<CountingMouse> mouse;
  std::unique_ptr<CountingKeyboard> keyboard;
  std::unique_ptr<platform::RecordingSystem> pendingSystem;
  std::unique_ptr<DirectX9Device> device;
  platform::RecordingSystem* gfxSystem = nullptr;
  Settings config;
};
