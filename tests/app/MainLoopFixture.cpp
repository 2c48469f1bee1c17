#include "MainLoopFixture.h"

#include <cstdio>

#include "app/AppSubsystem.h"
#include "app/MainLoop.h"
#include "app/SceneCommands.h"
#include "core/ClassType.h"
#include "core/FrameProfiler.h"
#include "core/Log.h"
#include "core/SettingsStores.h"
#include "core/ScriptFunction.h"
#include "scene/SceneGlobals.h"

ClassType* MainLoopTest::GameOnly = nullptr;
ClassType* MainLoopTest::EditorOnly = nullptr;
ClassType* MainLoopTest::Both = nullptr;
ClassType* MainLoopTest::Neither = nullptr;

namespace {

struct TraceEntry {
  std::string text;
  size_t deviceLines;  // device calls logged before it
};
std::vector<TraceEntry> g_trace;
const platform::GfxCallLog* g_deviceLog = nullptr;
size_t g_deviceLinesTaken = 0;
LogSink g_previousSink = nullptr;

void TraceLog(const char*, const char* text) { TraceLine(std::string("log: ") + text); }

bool IsFrameCall(const std::string& line) {
  for (const char* call : {"BeginScene(", "EndScene(", "Clear(", "Present(", "SetViewport(", "Reset("})
    if (line.rfind(call, 0) == 0) return true;
  return false;
}

ClassType* MakeUpdateClass(const char* name, uint32 updateFlags, ClassType** slot) {
  auto* type = new ClassType(name, nullptr, slot);
  *slot = type;
  type->SetParent(Node::ClassRecord);
  // Every Updater answers with the record it was made with.
  type->SetFlags((type->GetFlags() & ~(CLASS_UPDATE_IN_GAME | CLASS_UPDATE_IN_EDITOR)) | updateFlags |
                 CLASS_RECORD_PER_OBJECT);
  type->AddMethod("releasevideomemory()", Native<&Updater::OnReleaseVideoMemory>, FUNCTION_HANDLER);
  type->AddMethod("restorevideomemory()", Native<&Updater::OnRestoreVideoMemory>, FUNCTION_HANDLER);
  return type;
}

}  // namespace

void TraceLine(const std::string& line) {
  g_trace.push_back({line, g_deviceLog ? g_deviceLog->Lines().size() : 0});
}

void Updater::Update(float timeStep, int mode) {
  ++updates;
  char line[160];
  std::snprintf(line, sizeof line, "update %s %d %g", GetName(), mode, double(timeStep));
  TraceLine(line);
  if (auto run = action) run(this);
}

void Updater::OnReleaseVideoMemory(Word*) { TraceLine(std::string("releasevideomemory ") + GetName()); }
void Updater::OnRestoreVideoMemory(Word*) { TraceLine(std::string("restorevideomemory ") + GetName()); }

void MainLoopTest::SetUp() {
  RegisterAppSubsystem();
  GlobalStateTest::SetUp();
  RegisterNodeClass();
  MakeUpdateClass("GameOnly", CLASS_UPDATE_IN_GAME, &GameOnly);
  MakeUpdateClass("EditorOnly", CLASS_UPDATE_IN_EDITOR, &EditorOnly);
  MakeUpdateClass("Both", CLASS_UPDATE_IN_GAME | CLASS_UPDATE_IN_EDITOR, &Both);
  MakeUpdateClass("Neither", 0, &Neither);

  platform = std::make_unique<TestPlatform>(backend);
  ASSERT_TRUE(platform->Init(0));  // makes it the platform of the run
  mouse = std::make_unique<CountingMouse>();
  keyboard = std::make_unique<CountingKeyboard>();
  pendingSystem = std::make_unique<platform::RecordingSystem>();
  gfxSystem = pendingSystem.get();
  device = std::make_unique<DirectX9Device>();
  device->SetGfxSystemMaker([this] { return std::unique_ptr<platform::GfxSystem>(std::move(pendingSystem)); });
  ASSERT_TRUE(device->Init(6, nullptr, 640, 480));
  device->SetPresentRect(0, 0, 640, 480);

  config.Clear();
  ConfigurationStore = &config;
  g_trace.clear();
  g_deviceLog = &gfxSystem->CallLog();
  g_deviceLinesTaken = g_deviceLog->Lines().size();
  g_previousSink = SetLogSink(&TraceLog);
}

void MainLoopTest::TearDown() {
  SetLogSink(g_previousSink);
  if (SceneRoot) SceneRoot->Destroy();
  ConfigurationStore = nullptr;
  g_deviceLog = nullptr;
  device.reset();
  keyboard.reset();
  mouse.reset();
  platform.reset();
  GlobalStateTest::TearDown();
}

Updater* MainLoopTest::Make(ClassType* type, const char* name, Node* parent) {
  auto* node = new Updater(type);
  node->SetName(name);
  if (parent) node->AttachAsLastChild(parent);
  return node;
}

std::vector<std::string> MainLoopTest::TakeTrace() {
  std::vector<std::string> merged;
  const std::vector<std::string>& deviceLines = g_deviceLog->Lines();
  size_t entry = 0;
  for (size_t line = g_deviceLinesTaken; line <= deviceLines.size(); ++line) {
    for (; entry < g_trace.size() && g_trace[entry].deviceLines <= line; ++entry) merged.push_back(g_trace[entry].text);
    if (line < deviceLines.size() && IsFrameCall(deviceLines[line])) merged.push_back(deviceLines[line]);
  }
  g_trace.clear();
  g_deviceLinesTaken = deviceLines.size();
  return merged;
}

std::vector<std::string> MainLoopTest::TakeUpdates() {
  std::vector<std::string> updates;
  for (const std::string& line : TakeTrace())
    if (line.rfind("update ", 0) == 0) updates.push_back(line);
  return updates;
}
