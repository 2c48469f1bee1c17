// The drawn deploy dialog on the null interface backend, driven by clicks
// through ImGui's input fields: "Deploy..." opens it modally, a check box
// clicked changes its option, OK runs the deployment from the message pump,
// and Close ends the dialog and the modal state.
#include <gtest/gtest.h>
#include <imgui.h>

#include "../DeployFixture.h"
#include "app/DeployDialog.h"
#include "app/EditorState.h"
#include "app/LinuxPlatform.h"
#include "app/editorwindow/DeployDialogWindow.h"
#include "platform/EditorUiBackend.h"
#include "platform/ScriptedWindowSystem.h"

namespace {

constexpr int kWindowSide = 640;

class DeployDialogWindowTest : public DeployFixture {
 protected:
  void Frame(float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    platform.GetEditorUiBackend()->RunFrame(kWindowSide, kWindowSide);
  }
  // Clicks the control where the last frame drew it, then lets the pump run
  // what the click posted.
  void Click(int control) {
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(FindDeployDialogControl(control, x, y)) << control;
    Frame(x, y, false);
    Frame(x, y, true);
    Frame(x, y, false);
    EXPECT_TRUE(platform.PumpMessages());
  }

  platform::ScriptedWindowSystem windows;
  LinuxPlatform platform{windows};
};

TEST_F(DeployDialogWindowTest, ClicksSetOptionsDeployAndClose) {
  WriteGame();
  Settings();
  windows.client = platform::WindowRect{0, 0, kWindowSide, kWindowSide};
  platform.StartEditorInterface(platform::CreateNullEditorUiBackend());
  ShowDeployDialog();
  ASSERT_NE(GetOpenDeployDialog(), nullptr);
  EXPECT_EQ(GetModalDialogDepth(), 1);
  Frame(0.0f, 0.0f, false);
  Frame(0.0f, 0.0f, false);  // placed and fitted

  EXPECT_FALSE(GetDeploySettings().packAsZip);
  Click(DeployDialog::kPackAsZip);
  EXPECT_TRUE(GetDeploySettings().packAsZip);
  Click(DeployDialog::kPackIntoExecutable);  // disabled: no change
  EXPECT_FALSE(GetDeploySettings().packIntoExecutable);

  Click(DeployDialog::kOk);
  ASSERT_NE(GetOpenDeployDialog(), nullptr);
  EXPECT_EQ(GetOpenDeployDialog()->cancelLabel, "Close");
  EXPECT_EQ(GetOpenDeployDialog()->counts.failed, 0);
  EXPECT_EQ(temp.Read("out/kavel"), "#!/bin/sh\n");
  EXPECT_NE(temp.Read("out/data.vrk"), "<missing>");

  Click(DeployDialog::kCancel);
  EXPECT_EQ(GetOpenDeployDialog(), nullptr);
  EXPECT_EQ(GetModalDialogDepth(), 0);
  Frame(0.0f, 0.0f, false);  // the modal window goes too
  float x = 0.0f, y = 0.0f;
  EXPECT_FALSE(FindDeployDialogControl(DeployDialog::kOk, x, y));
}

}  // namespace
