// The editor's windows behind EditorWindow: the drawn interface, the split
// frame and the deploy dialog's window.
#include <algorithm>

#include "app/DeployDialog.h"
#include "app/EditorMenus.h"
#include "app/Toolbar.h"
#include "app/editorwindow/DeployDialogWindow.h"
#include "app/editorwindow/Dialog.h"
#include "app/editorwindow/EditorUi.h"
#include "app/editorwindow/EditorWindow.h"
#include "app/editorwindow/MainFrame.h"
#include "app/editorwindow/ScriptDebugger.h"

namespace {

class DrawnEditorWindow : public EditorWindow {
 public:
  DrawnEditorWindow(CommandSink sink, ToolbarModel& toolbar, std::function<void()> presentFrame)
      : ui_(std::move(sink)), toolbar_(toolbar) {
    InstallDeployDialogWindow(std::move(presentFrame));
  }

  ~DrawnEditorWindow() override {
    CloseDeployDialog();  // nothing draws it any more
    SetDeployDialogRunner(nullptr);
  }

  void Build() override {
    ui_.Build(GetMainMenu(), &toolbar_, frame_.get());
    DrawDeployDialogWindow();
  }

  bool RunPendingPicks() override { return ui_.RunPendingPicks(); }

  void CreateFrame(ClientSize clientSize, ViewChanged viewChanged, int32_t topOffset) override {
    frame_ = std::make_unique<MainFrame>(
        [clientSize] {
          int2 size = clientSize();
          return FrameRect{0, 0, size.x, size.y};
        },
        true);
    frame_->SetTopOffset(topOffset);
    // The root pane's client area is the game view: its changes are the
    // platform's resize callback.
    frame_->SetViewChanged(std::move(viewChanged));
    // The scene tree docks left: a quarter of the window, at most its usual width.
    constexpr int32_t kSceneTreeWidth = 220;
    int32_t treeWidth = std::min(kSceneTreeWidth, clientSize().x / 4);
    frame_->GetRoot()->AddChildPane(ui_.GetSceneTreeWindow(), PANE_LEFT, treeWidth);
    // The property view docks right, at the same width: its values (three
    // components of a vector, a path) need the room more than its rows need
    // height, and the tree keeps the window's full height for deep scenes.
    frame_->GetRoot()->AddChildPane(ui_.GetPropertyViewWindow(), PANE_RIGHT, treeWidth);
    EditorUi* ui = &ui_;
    ui_.SetPaneContent(ui_.GetSceneTreeWindow(), {"Scene", [ui] { ui->DrawSceneTree(); }});
    ui_.SetPaneContent(ui_.GetPropertyViewWindow(), {"Properties", [ui] { ui->DrawPropertyView(); }});
    frame_->Layout(false);
  }

  PaneWindow* GetMainView() override { return frame_ ? frame_->GetRoot() : nullptr; }
  WindowHandle GetViewWindow() override { return frame_ ? frame_->GetWindow() : nullptr; }
  int32_t GetTopRowsHeight() const override { return kEditorMenuBarHeight + kEditorToolbarHeight; }

  void SetTopOffset(int32_t offset) override {
    if (!frame_) return;
    frame_->SetTopOffset(offset);
    frame_->Layout(false);
  }

  void Layout(bool fromSplitters) override {
    if (frame_) frame_->Layout(fromSplitters);
  }

  bool ServePostedLayout() override { return frame_ && frame_->ServePostedLayout(); }
  bool IsEditorLayout() override { return frame_ && frame_->IsEditorLayout(); }

  void SetEditorLayout(bool editorLayout) override {
    if (frame_) frame_->SetEditorLayout(editorLayout);
  }

  void SetFullscreen(bool fullscreen) override {
    if (frame_) frame_->GetRoot()->SetBorder(fullscreen ? 0 : kFrameClientEdgeBorder);
  }

  int2 GetViewClientPosition() override { return frame_ ? frame_->GetRoot()->GetClientPosition() : int2(0, 0); }
  int2 GetViewClientSize() override { return frame_ ? frame_->GetRoot()->GetClientSize() : int2(0, 0); }

  EditorUi* GetUi() override { return &ui_; }
  MainFrame* GetFrame() override { return frame_.get(); }

 private:
  // The interface goes before the frame whose panes name its windows.
  std::unique_ptr<MainFrame> frame_;
  EditorUi ui_;
  ToolbarModel& toolbar_;
};

}  // namespace

std::unique_ptr<EditorWindow> CreateEditorWindow(EditorWindow::CommandSink sink, ToolbarModel& toolbar,
                                                 std::function<void()> presentFrame) {
  return std::make_unique<DrawnEditorWindow>(std::move(sink), toolbar, std::move(presentFrame));
}

void RegisterEditorWindowClasses() { RegisterScriptDebuggerClass(); }

void DockEditorDialogs() {
  std::vector<Dialog*> dialogs = GetLiveDialogs();
  for (Dialog* dialog : dialogs) dialog->Dock();
}
