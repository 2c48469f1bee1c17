#pragma once
// The editor's drawn interface: one frame's Dear ImGui calls for the main
// menu, the toolbar, the docked panes of the split frame and their splitter
// bars. Everything it shows is read from the models (the main menu tree, the
// toolbar model, the pane tree); everything the user does goes back to them:
// a pick posts its command id, a held toolbar button is marked held, a bar
// gets the mouse and the keys. It never runs a command itself, so a command
// that replaces the scene never runs inside an interface frame.
//
// The game view is not an interface window: the game's frame shows through
// where the root pane lies. Texts that come from data (paths, names) are drawn
// as they stand, never as a format or a widget label, so '%' and "##" show.
// A pane's window is drawn by the content registered for it (its title and a
// draw function); a pane without one shows an empty window. A live Dialog
// node is drawn as a window of its own: in its pane when docked, else
// floating at its window's place with a close box. Its contents come from
// its DrawContents; what the user does to the window reaches it as dialog
// messages (move, size, close, Return, the left button's drag, the wheel),
// none while a modal dialog of the editor is open.
//
// The scene tree pane (docked left by the platform's frame) shows the scene
// root's tree: a click selects, the arrow opens and closes, a right click
// opens the node menu. The property view pane (docked right) shows the
// selected node's name and class and one row per property: a text field that
// commits on Return or when it loses the focus, a check box for a bool, a
// swatch beside a colour; read-only rows are drawn disabled. Selections,
// menu picks and property edits are kept and run outside the frame by
// RunPendingPicks. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "editor/PropertyViewModel.h"
#include "editor/SceneTreeModel.h"
#include "scene/PopupMenuRegistry.h"

class Dialog;
class MainFrame;
class Node;
class PaneWindow;
class SplitterBar;
class ToolbarModel;

using WindowHandle = void*;

// The rows above the game view: ImGui's main menu bar at the default style
// (the font's 13 pixels and twice the 3-pixel frame padding) and the toolbar.
constexpr int32_t kEditorMenuBarHeight = 19;
constexpr int32_t kEditorToolbarHeight = 26;

class EditorUi {
 public:
  // Hears the command id of every pick.
  using CommandSink = std::function<void(int commandId)>;
  struct PaneContent {
    std::string title;
    std::function<void()> draw;
  };
  // A text the user saw, at the top-left corner of its item (display pixels).
  struct ShownText {
    std::string text;
    float x = 0.0f, y = 0.0f;
  };

  explicit EditorUi(CommandSink sink) : sink_(std::move(sink)) {}

  // What a docked window shows; replaced by a second registration.
  void SetPaneContent(WindowHandle window, PaneContent content);
  void RemovePaneContent(WindowHandle window);

  // One frame of ImGui calls (between NewFrame and Render). Each part is
  // drawn only when it is given.
  void Build(PopupMenuItem* mainMenu, ToolbarModel* toolbar, MainFrame* frame);

  // The data texts the last frame drew, in drawing order (tests read what
  // the user saw).
  const std::vector<ShownText>& GetShownTexts() const { return shownTexts_; }
  // The first shown text equal to text, or null.
  const ShownText* FindShownText(const std::string& text) const;
  // The bar holding the keyboard, or null.
  SplitterBar* GetFocusedBar() const { return focusedBar_; }

  // A scene node's context menu (the scene tree's right click): the popup
  // registry's items for the node, built now and drawn as a popup from the
  // next frame on. A pick is kept, not run: RunNodeMenuPick runs it outside
  // the interface frame, since an action may replace or delete nodes.
  void OpenNodeMenu(Node* node);
  bool IsNodeMenuShown() const { return nodeMenuShown_; }
  // Runs the kept pick with its entry's action on the node, found again by
  // id; false when nothing was picked or the node has gone.
  bool RunNodeMenuPick();
  // Runs what the last frames kept (a node menu pick, a scene tree click)
  // outside any interface frame; true when something ran.
  bool RunPendingPicks();

  // The scene tree pane: its model, the window handle to dock it by, and its
  // contents (drawn inside a window the caller began).
  SceneTreeModel& GetSceneTree() { return sceneTree_; }
  WindowHandle GetSceneTreeWindow() { return &sceneTree_; }
  void DrawSceneTree();

  // The property view pane, as the scene tree's. A committed edit is kept
  // (row, text) and set by RunPendingPicks.
  PropertyViewModel& GetPropertyView() { return propertyView_; }
  WindowHandle GetPropertyViewWindow() { return &propertyView_; }
  void DrawPropertyView();

 private:
  void BuildMenuBar(PopupMenuItem& mainMenu);
  void BuildMenu(PopupMenuItem& menu);
  bool DataMenuItem(const PopupMenuItem& item);
  void BuildToolbar(ToolbarModel& toolbar);
  void BuildPanes(PaneWindow& pane);
  void BuildPane(PaneWindow& pane);
  void BuildBar(SplitterBar& bar);
  void BuildNodeMenu();
  void NodeMenuItem(const PopupMenuItem& item, int entry);
  void BarKeys();
  // Dialog windows: a docked one inside its pane's window, the floating ones
  // each in a window of its own; the messages of what the user did.
  void BuildDialogPane(PaneWindow& pane, Dialog& dialog);
  void BuildFloatingDialogs();
  void DialogInput(Dialog& dialog);
  void SceneTreeRowItem(const SceneTreeRow& row, Node& node);
  void PropertyRowItem(const PropertyViewRow& row, int index);
  // True once the item just drawn (whose id is given) has been hovered for
  // the tooltip delay; false while it is not hovered.
  bool TooltipDue(unsigned int itemId);
  void ShowText(const std::string& text);
  void RecordText(const std::string& text, float x, float y) { shownTexts_.push_back({text, x, y}); }

  CommandSink sink_;
  // The command of the menu item picked in the last frame; 0 for none.
  int menuPick_ = 0;
  // The item whose tooltip waits for the mouse to rest, and since when.
  unsigned int tooltipItem_ = 0;
  double tooltipSince_ = 0.0;
  std::map<WindowHandle, PaneContent> contents_;
  std::vector<ShownText> shownTexts_;
  SplitterBar* focusedBar_ = nullptr;
  bool barClicked_ = false;
  // The node menu: its items (one per registry entry), its node's id, and
  // the pick waiting to run (entry index -1: none).
  std::vector<PopupMenuItem> nodeMenu_;
  uint32_t nodeMenuNode_ = 0;
  bool nodeMenuOpening_ = false;
  bool nodeMenuShown_ = false;
  int pickedEntry_ = -1;
  PopupMenuItem picked_;
  // The place and size each floating dialog's window had when the interface
  // last saw it: a dialog that moved its window since is placed anew.
  struct SeenPlacement {
    int2 position;
    int2 size;
  };
  std::map<const Dialog*, SeenPlacement> seenDialogs_;
  SceneTreeModel sceneTree_;
  // The property view; the row being typed in and its text (row -1: none),
  // and the edit waiting to be set.
  PropertyViewModel propertyView_;
  int typingRow_ = -1;
  // The width of the property names' column this frame: the longest name's.
  float propertyNameColumn_ = 0.0f;
  std::string typedText_;
  int pendingEditRow_ = -1;
  std::string pendingEditText_;
};
