// The drawn editor with a node selected, on the OpenGL device headless on
// Mesa's software renderer under SDL's offscreen driver: the scene tree docked
// left marks the selected Pivot, and the property view docked right shows its
// name and class and its rows grouped by class, each value in its text form.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../EditorGlCapture.h"
#include "app/AppSubsystem.h"
#include "app/EditorMenus.h"
#include "app/FrameCommands.h"
#include "app/LinuxPlatform.h"
#include "app/PlayerMenu.h"
#include "app/SceneClasses.h"
#include "app/editorwindow/EditorUi.h"
#include "common/GoldenImageCompare.h"
#include "core/GlobalState.h"
#include "editor/SelectionSet.h"
#include "platform/SdlWindowSystem.h"
#include "platform/gfx/GfxSystem.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DirectX9Device.h"
#include "scene/Pivot.h"
#include "scene/SceneGlobals.h"

namespace {

// Wide enough for the panes' usual width beside a view.
constexpr int kPropertySide = 640;
constexpr uint32_t kPropertyViewColour = 0xFF336699u;

Node* MakeChild(const char* className, const char* name, Node* parent) {
  auto* node = static_cast<Node*>(FindClass(className)->CreateInstance());
  node->SetName(name);
  node->AttachAsLastChild(parent);
  return node;
}

TEST(PropertyViewGl, TheSelectedNodesPropertiesShowBesideTheView) {
  RegisterAppSubsystem();
  ResetGlobalState();
  ResetDeviceObjectHooks();
  RegisterSceneClasses();
  platform::GfxBackend previousBackend = platform::GetGfxBackend();
  platform::SelectGfxBackend(platform::GfxBackend::OpenGL);
  platform::VideoStartReport report;
  std::unique_ptr<platform::WindowSystem> windows = platform::StartSdlWindowSystem(report);
  ASSERT_NE(windows, nullptr) << report.error;

  auto* root = static_cast<Node*>(Node::ClassRecord->CreateInstance());
  root->SetName("level");
  root->MoveToIdSystem(0);
  SceneRoot = root;
  auto* arm = static_cast<Pivot*>(MakeChild("Pivot", "arm", root));
  arm->SetPos(float3(1.5f, -2.0f, 0.25f));
  MakeChild("Node", "notes", root);
  SelectionSet selection;
  GlobalSelection = &selection;
  selection.Add(arm);

  std::vector<uint32_t> pixels;
  {
    LinuxPlatform platform(*windows);
    ASSERT_TRUE(OpenGlEditorWindow(platform, *windows, kPropertySide));
    std::unique_ptr<DirectX9Device> device = StartGlEditorDevice(platform, kPropertySide);
    ASSERT_NE(device, nullptr);

    pixels = CaptureEditorFrame(*device, kPropertySide, kPropertyViewColour);
    ASSERT_EQ(pixels.size(), size_t(kPropertySide) * kPropertySide);
    EditorUi* ui = platform.GetEditorUi();
    EXPECT_NE(ui->FindShownText("Properties"), nullptr);
    EXPECT_NE(ui->FindShownText("1.500000,-2.000000,0.250000"), nullptr);
    EXPECT_NE(ui->FindShownText("Pivot"), nullptr);
    device.reset();
    ClearMenuItems();
    UnloadMainMenu();
  }
  GlobalSelection = nullptr;
  root->Destroy();
  SceneRoot = nullptr;
  ExpectMatchesGoldenImage(pixels, kPropertySide, KAVEL_APP_GOLDEN_DIR, "property_view");
  platform::SelectGfxBackend(previousBackend);
  ResetDeviceObjectHooks();
  ResetGlobalState();
}

}  // namespace
