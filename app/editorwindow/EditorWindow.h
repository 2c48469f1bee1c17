#pragma once
// The editor's window code as the shell sees it: the one header of this
// folder that the rest of app/ (the platform, start-up, the main loop, the
// commands) may include. Behind it lie the drawn interface (EditorUi: menus,
// toolbar, the scene tree and property panes, the dialogs' windows), the split
// frame and its panes, the dialog nodes and the deploy dialog's window; the
// platform holds one EditorWindow while the editor's interface is up.
//
// The window code reads the shell's models (the main menu, the toolbar, the
// deploy dialog) and hands every pick back as a command id, so nothing here
// runs a command inside an interface frame. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "core/math/Vector.h"

class EditorUi;
class MainFrame;
class PaneWindow;
class ToolbarModel;

using WindowHandle = void*;

class EditorWindow {
 public:
  // Hears the command id of every menu and toolbar pick.
  using CommandSink = std::function<void(int commandId)>;
  // The main window's client size, asked at every layout.
  using ClientSize = std::function<int2()>;
  // The game view's new client position (main-window coordinates) and size.
  using ViewChanged = std::function<void(int2 position, int2 size)>;

  virtual ~EditorWindow() = default;

  // One interface frame's drawing: the main menu, the toolbar, the panes and
  // the dialogs' windows (the interface backend's build function).
  virtual void Build() = 0;
  // Runs what the last frames kept (a node menu pick, a scene tree click, a
  // property edit) outside any interface frame; true when something ran.
  virtual bool RunPendingPicks() = 0;

  // Makes the split frame over the main window's client area below
  // topOffset: the game view as its root, the scene tree docked left and the
  // property view right, each a quarter of the window at most.
  virtual void CreateFrame(ClientSize clientSize, ViewChanged viewChanged, int32_t topOffset) = 0;
  // The frame's game view (its root pane) and that pane's window; null
  // before CreateFrame.
  virtual PaneWindow* GetMainView() = 0;
  virtual WindowHandle GetViewWindow() = 0;
  // The rows of the menu bar and the toolbar above the game view, in pixels.
  virtual int32_t GetTopRowsHeight() const = 0;
  // The frame's room above the game view; lays the frame out again.
  virtual void SetTopOffset(int32_t offset) = 0;
  // Lays the frame out; fromSplitters takes the bars' positions.
  virtual void Layout(bool fromSplitters) = 0;
  // Lays out from the bars when one moved since the last frame.
  virtual bool ServePostedLayout() = 0;
  // The docked panes shown or hidden (false while there is no frame).
  virtual bool IsEditorLayout() = 0;
  virtual void SetEditorLayout(bool editorLayout) = 0;
  // The game view's sunken edge: gone in fullscreen, back after it.
  virtual void SetFullscreen(bool fullscreen) = 0;
  // The game view's client rectangle in main-window coordinates; zero
  // without a frame.
  virtual int2 GetViewClientPosition() = 0;
  virtual int2 GetViewClientSize() = 0;

  // The parts behind it, for the tests that drive them.
  virtual EditorUi* GetUi() = 0;
  virtual MainFrame* GetFrame() = 0;
};

// The editor's windows drawn over Dear ImGui: picks go to sink, the toolbar
// shown is the platform's. It installs the deploy dialog's window (its
// progress shown by presentFrame) until it is destroyed.
std::unique_ptr<EditorWindow> CreateEditorWindow(EditorWindow::CommandSink sink, ToolbarModel& toolbar,
                                                 std::function<void()> presentFrame);

// The scene classes of the editor's windows: Dialog, then ScriptDebugger,
// in the class list's order.
void RegisterEditorWindowClasses();

// Docks every live dialog that has a side but no pane yet, as a loaded one
// does (after the undo manager read a snapshot back).
void DockEditorDialogs();
