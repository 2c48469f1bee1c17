#pragma once
// The editor's split frame: it owns the root pane (the game view) and lays
// the pane tree out over the main window's client area below the top offset
// (the menu bar and the toolbar). One frame exists per program while the
// platform has one (MainFrame::Get).
//
// Layouts come two ways: pane operations re-lay at once with the panes' own
// split positions; a moved splitter bar posts a request that the next frame
// serves by laying out from the bars' positions (ServePostedLayout). A layout
// started while one runs is skipped. After every layout the view-changed
// function hears the root's client rectangle (the platform's resize
// callback). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "app/editorwindow/PaneWindow.h"

// The root pane's border with the client edge, and without.
constexpr int32_t kFrameClientEdgeBorder = 2;

class MainFrame : public PaneFrame {
 public:
  // The main window's client rectangle, asked at every layout.
  using ParentClientRect = std::function<FrameRect()>;
  // The view's new client position (main-window coordinates) and size.
  using ViewChanged = std::function<void(int2 position, int2 size)>;

  // Makes the root pane, whose window is the frame's own; clientEdge gives the
  // root its border.
  MainFrame(ParentClientRect parentClient, bool clientEdge);
  ~MainFrame() override;
  MainFrame(const MainFrame&) = delete;
  MainFrame& operator=(const MainFrame&) = delete;

  // The frame of the program, or null.
  static MainFrame* Get();

  PaneWindow* GetRoot() { return root_.get(); }
  // The frame's window: the root pane's window, the game view.
  WindowHandle GetWindow() { return root_->GetWindow(); }
  void SetTopOffset(int32_t offset) { topOffset_ = offset; }
  int32_t GetTopOffset() const { return topOffset_; }
  void SetViewChanged(ViewChanged viewChanged) { viewChanged_ = std::move(viewChanged); }
  FrameRect GetParentClient() const override;

  // Lays the tree out; fromSplitters takes the bars' positions as the panes'
  // split positions, otherwise the bars follow the panes.
  void Layout(bool fromSplitters) override;
  // True when the root has no child or its first child is visible.
  bool IsEditorLayout();
  // Shows or hides every pane docked to the root and gives the root its
  // border (on) or none, then lays out.
  void SetEditorLayout(bool on);
  // A bar moved: the next ServePostedLayout lays out from the bars.
  void PostLayoutFromSplitters() override { layoutPosted_ = true; }
  bool IsLayoutPosted() const { return layoutPosted_; }
  // Serves a posted request; true when it laid out.
  bool ServePostedLayout();

 private:
  ParentClientRect parentClient_;
  ViewChanged viewChanged_;
  std::unique_ptr<PaneWindow> root_;
  int32_t topOffset_ = 0;
  bool inLayout_ = false;
  bool layoutPosted_ = false;
};
