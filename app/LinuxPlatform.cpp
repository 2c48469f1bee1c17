/*
 * The Linux platform's lifetime, frame timing, run loop and joysticks over a WindowSystem backend.
 * The constructor registers the backend process-wide and sends dialog failures to the log. Init
 * makes this object GlobalPlatform and starts the counters. RunLoop alternates PumpMessages, the
 * idle callback and MeasureFrame, and blocks on events while the run flags forbid a frame. Menu
 * and toolbar picks wait in postedCommands_ and run as Command events inside PumpMessages.
 */
#include "app/LinuxPlatform.h"

#include "app/DeployDialog.h"
#include "app/StartupFolder.h"
#include "core/Log.h"
#include "devices/InputDeviceFactory.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "render/device/RenderDevice.h"

Platform* GlobalPlatform = nullptr;

namespace {

// Installed as the dialog failure hook: each reported line goes to the error log.
void LogUnshownBox(const char* line) { LogPrintfTo("error", "%s", line); }

}  // namespace

LinuxPlatform::LinuxPlatform(platform::WindowSystem& windowSystem, const std::string& commandLine)
    : windowSystem_(windowSystem) {
  platform::SetWindowSystem(&windowSystem_);
  previousDialogFailureHook_ = platform::SetDialogFailureHook(&LogUnshownBox);
  startCounter_ = windowSystem_.ReadCounter();
  startupFolder_ = ComputeStartupFolder(commandLine, platform::WorkingFolder(), platform::ProgramPath());
}

// The delegating constructor binds windowSystem_ to the owned object first. Moving the pointer
// into ownedWindowSystem_ afterwards leaves that object at the same address, so the reference
// stays valid.
LinuxPlatform::LinuxPlatform(std::unique_ptr<platform::WindowSystem> windowSystem, const std::string& commandLine)
    : LinuxPlatform(*windowSystem, commandLine) {
  ownedWindowSystem_ = std::move(windowSystem);
}

LinuxPlatform::~LinuxPlatform() {
  // The backend may hold the window system's event filter: it goes first.
  editorUiBackend_.reset();
  editorWindow_.reset();
  // Joysticks are created on demand by GetJoystick and owned here.
  for (JoystickDevice*& joystick : joysticks_) {
    delete joystick;
    joystick = nullptr;
  }
  // Globals are cleared only while they still point at this object, so a later platform's
  // registration is left alone.
  if (GlobalPlatform == this) GlobalPlatform = nullptr;
  if (platform::GetWindowSystem() == &windowSystem_) platform::SetWindowSystem(nullptr);
  platform::SetDialogFailureHook(previousDialogFailureHook_);
}

bool LinuxPlatform::Init(uint32_t runFlags) {
  runFlags_ = runFlags;
  GlobalPlatform = this;
  lastCounter_ = windowSystem_.ReadCounter();
  secondMark_ = windowSystem_.ReadCounter();
  // The first frame's time includes this pause and the rest of start-up, and
  // is clamped like any long frame.
  windowSystem_.Sleep(50);
  windowSystem_.ReadCounter();
  windowSystem_.ReadCounter();
  frequency_ = windowSystem_.CounterFrequency();
  frequencyAtMark_ = frequency_;
  gatheredTicks_ = 0;
  return true;
}

uint32_t LinuxPlatform::GetCapabilities() {
  // Bit 8 (menus, toolbar, editor windows) only while the editor's interface
  // is up: a game player has none of them.
  constexpr uint32_t kBaseCapabilities = 23;
  // The editor bit is added only while editorWindow_ exists.
  return kBaseCapabilities | (editorWindow_ ? PLATFORM_CAPS_EDITOR_UI : 0u);
}

void LinuxPlatform::StartEditorInterface(std::unique_ptr<platform::EditorUiBackend> backend) {
  if (!backend) return;
  editorUiBackend_ = std::move(backend);
  // A pick only queues its id; the command runs in the next PumpMessages, outside the interface
  // frame. The present callback does nothing when no render device exists.
  editorWindow_ = CreateEditorWindow([this](int commandId) { PostCommand(commandId); }, toolbarModel_, [] {
    if (RenderDevice* device = GetRenderDevice()) device->Present();
  });
  // Set after editorWindow_ is assigned, because the build callback dereferences it.
  editorUiBackend_->SetBuild([this] { editorWindow_->Build(); });
  LogPrintf("LinuxPlatform: the editor's interface is up");
}

void LinuxPlatform::SetFixedFrameTime(float seconds) {
  // Zero or negative means measured time. A fixed time also fills the four history slots, so the
  // first smoothed average already equals it.
  fixedFrameTime_ = seconds > 0.0f ? seconds : 0.0f;
  fixedSeconds_ = 0.0;
  if (fixedFrameTime_ == 0.0f) return;
  rawFrameTime_ = clampedFrameTime_ = smoothedFrameTime_ = fixedFrameTime_;
  for (float& past : history_) past = fixedFrameTime_;
}

double LinuxPlatform::GetTimeSeconds() {
  if (fixedFrameTime_ > 0.0f) return fixedSeconds_;
  // Wall-clock time: processor time would stand still while the program waits
  // for messages, and the mouse's click limit needs real time.
  uint64_t frequency = windowSystem_.CounterFrequency();
  if (frequency == 0) return 0.0;
  // The counter difference is read as signed, so a counter below startCounter_ gives negative
  // seconds rather than a huge value.
  return double(int64_t(windowSystem_.ReadCounter() - startCounter_)) / double(frequency);
}

bool LinuxPlatform::MayRunFrame() const {
  bool activeEnough = (stateFlags_ & PLATFORM_STATE_ACTIVE) || (runFlags_ & PLATFORM_RUN_IN_BACKGROUND);
  bool shownEnough = !(stateFlags_ & PLATFORM_STATE_MINIMIZED) || (runFlags_ & PLATFORM_RUN_MINIMIZED);
  return activeEnough && shownEnough;
}

bool LinuxPlatform::PumpMessages() {
  // Outside any interface frame.
  if (editorWindow_) editorWindow_->RunPendingPicks();
  RunDeployDialogCommands();
  // The loop runs until the queue is empty, so commands posted while one is handled also run in
  // this pass.
  while (!postedCommands_.empty()) {
    platform::WindowEvent command;
    command.type = platform::WindowEventType::Command;
    command.x = postedCommands_.front();
    postedCommands_.pop_front();
    HandleWindowEvent(command);
  }
  if (editorWindow_) editorWindow_->ServePostedLayout();
  platform::WindowEvent event;
  while (windowSystem_.PollEvent(event)) {
    // Quit returns at once and leaves any later events queued for the next call.
    if (event.type == platform::WindowEventType::Quit) return false;
    HandleWindowEvent(event);
  }
  return true;
}

bool LinuxPlatform::RunLoop() {
  for (;;) {
    // Checked on every pass, so clearing the callback ends the loop with true.
    if (!idleCallback_) return true;
    ShowMainWindow();
    if (!PumpMessages()) return false;
    // Waits in WaitForEvent instead of spinning, for example while the window is minimized without
    // PLATFORM_RUN_MINIMIZED.
    while (!MayRunFrame()) {
      windowSystem_.WaitForEvent();
      if (!PumpMessages()) return false;
    }
    bool keepRunning = idleCallback_();
    // The frame is measured even when the callback asked to stop.
    MeasureFrame();
    if (!keepRunning) return true;
  }
}

void LinuxPlatform::MeasureFrame() {
  uint64_t counter = windowSystem_.ReadCounter();
  int64_t delta = int64_t(counter - lastCounter_);
  gatheredTicks_ += delta;
  // Once more than one counter-frequency's worth of ticks has gathered, the mark and the reported
  // frequency are refreshed.
  if (gatheredTicks_ > int64_t(frequency_)) {
    secondMark_ = windowSystem_.ReadCounter();
    frequencyAtMark_ = frequency_;
    gatheredTicks_ = 0;
  }
  float seconds = frequency_ ? float(double(delta) / double(frequency_)) : 0.0f;
  if (fixedFrameTime_ > 0.0f) {
    seconds = fixedFrameTime_;
    fixedSeconds_ += double(fixedFrameTime_);
  }
  rawFrameTime_ = seconds;
  clampedFrameTime_ = seconds;
  // For example, a 0.25 s frame is clamped to 0.1 s, and a negative delta becomes 0.000001 s.
  if (double(clampedFrameTime_) > double(0.1f)) clampedFrameTime_ = 0.1f;
  if (clampedFrameTime_ < 0.0f) clampedFrameTime_ = 0.000001f;
  ++frameCount_;
  lastCounter_ = counter;
  // Four earlier clamped times plus the current one: four times 0.01 plus 0.1 is 0.14, which
  // averages to 0.028.
  float sum = history_[0] + history_[1] + history_[2] + history_[3] + clampedFrameTime_;
  // Five equal times need not average back to the same float.
  smoothedFrameTime_ = fixedFrameTime_ > 0.0f ? fixedFrameTime_ : float(sum / 5.0);
  history_[0] = history_[1];
  history_[1] = history_[2];
  history_[2] = history_[3];
  history_[3] = clampedFrameTime_;
}

uint32_t LinuxPlatform::GetNumJoysticks() { return GetInputDeviceFactory().EnumerateJoysticks(); }

JoystickDevice* LinuxPlatform::GetJoystick(uint32_t index) {
  // The index must be below both the enumerated count and the slot count; each device is made once
  // and kept until destruction.
  if (index >= GetNumJoysticks() || index >= uint32_t(kJoystickSlots)) return nullptr;
  if (!joysticks_[index]) joysticks_[index] = GetInputDeviceFactory().CreateJoystick(int(index));
  return joysticks_[index];
}

MouseDevice* LinuxPlatform::CreateMouse() { return GetInputDeviceFactory().CreateMouse(); }

KeyboardDevice* LinuxPlatform::CreateKeyboard() { return GetInputDeviceFactory().CreateKeyboard(); }
