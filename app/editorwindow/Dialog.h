#pragma once
// Dialog: a scene node that owns an editor window (a tool window such as the
// script debugger). It lives in the scene tree like any node, keeps its
// placement in properties, and either floats over the main window or docks
// into the split frame on a side of its parent frame, next to a previous
// frame, behind its own splitter. Docking is described by properties alone
// ("parentframe", "prevframe", "splitside", "splitpos", "minsize"), so a
// loaded scene brings back the editor's window arrangement.
//
// The window is an editor-window record that the drawn editor (EditorUi)
// shows; its input arrives as DialogMessage values from that layer. A
// subclass draws its controls in DrawContents. Class "Dialog", category
// "Editor", below Node, not public to scripts; "ScriptDebugger" below it
// (ScriptDebugger.h). Main thread only.
#include <string>
#include <vector>

#include "core/ObjectRef.h"
#include "core/Types.h"
#include "scene/Node.h"

class Pane;

// A window message from the UI layer.
enum DialogMessageKind : int32 {
  DIALOG_MSG_MOVE = 0,        // x, y: the window's new top-left corner
  DIALOG_MSG_SIZE = 1,        // x, y: the new client size
  DIALOG_MSG_SIZING = 2,      // x, y: the proposed size while sizing
  DIALOG_MSG_KEY_DOWN = 3,    // key: a key code; control: a Control key is held
  DIALOG_MSG_BUTTON_DOWN = 4, // the left button
  DIALOG_MSG_BUTTON_UP = 5,
  DIALOG_MSG_MOUSE_MOVE = 6,
  DIALOG_MSG_WHEEL = 7,       // wheel: signed, in 120ths of a notch
  DIALOG_MSG_CLOSE = 8,       // the floating window's close box: the window hides
                              // until the node is selected again
};

struct DialogMessage {
  int32 kind = DIALOG_MSG_MOVE;
  int32 x = 0;
  int32 y = 0;
  int32 key = 0;
  bool control = false;
  int32 wheel = 0;
};

// The key code of Return in DialogMessage::key.
constexpr int32 kDialogKeyReturn = 13;

// The editor-window record a dialog owns: what the drawing layer needs.
struct DialogWindow {
  int2 position{0, 0};
  int2 size{200, 200};
  bool visible = false;
  bool onTop = false;        // brought to the top (and shown), cleared by the drawing layer
  bool mouseCaptured = false;
  bool invalid = false;      // asked to be redrawn (with erasing)
};

enum DialogSplitSide : int32 {
  DIALOG_SPLIT_LEFT = 0,
  DIALOG_SPLIT_RIGHT = 1,
  DIALOG_SPLIT_TOP = 2,
  DIALOG_SPLIT_BOTTOM = 3,
  DIALOG_SPLIT_NONE = 4,  // floating
};

class Dialog : public Node {
 public:
  static ClassType* ClassRecord;

  Dialog();
  ~Dialog() override;

  ClassType* GetClass() const override { return ClassRecord; }
  int GetPropertyEditMode(Property* property) override;
  void UpdateVersion(int versionStep) override;

  // A subclass's own handling of its window's messages; nonzero = handled.
  virtual int32 HandleMessage(const DialogMessage& message);
  // Scrolling by mouse drag or wheel.
  virtual void Scroll(int32 delta);
  virtual int2 GetMinimumSize();
  // Draws the dialog's controls into its window (the drawing layer calls it).
  virtual void DrawContents();

  // The subclass's handling, then the base handling; the first nonzero answer.
  int32 DispatchMessage(const DialogMessage& message);
  // Docks into the frame when a side is set and no pane exists yet (the
  // "loaded" handler). Parent and previous frames are docked first; a cycle
  // among them leaves the dialogs in it floating (logged once).
  void Dock();
  void SetSplitPos(int32 value);
  void Invalidate();

  // Property accessors.
  int2 GetWindowPos() const { return windowPos_; }
  void SetWindowPos(int2 value);
  int2 GetWindowSize() const { return windowSize_; }
  void SetWindowSize(int2 value);
  int2 GetMinSize() const { return minSize_; }
  void SetMinSize(int2 value);
  ObjectId GetParentFrame() const { return parentFrame_.GetId(); }
  void SetParentFrame(ObjectId id);
  ObjectId GetPrevFrame() const { return prevFrame_.GetId(); }
  void SetPrevFrame(ObjectId id);
  int32 GetSplitSide() const { return splitSide_; }
  void SetSplitSide(int32 side);
  int32 GetSplitPos() const { return splitPos_; }

  DialogWindow& GetWindow() { return window_; }
  Pane* GetPane() const { return pane_; }
  bool IsDragging() const { return dragging_; }

  // Script event handlers.
  void OnSelectNode(Word* block);
  void OnLoaded(Word* block);
  void OnFlagsChanged();

 protected:
  // The dialog a reference names, or null (a non-Dialog counts as none).
  static Dialog* FrameDialog(ObjectId id);

 private:
  int32 BaseHandling(const DialogMessage& message);
  void RaiseSplitPos();
  // Sets "prevframe" of the dialog whose pane follows this one's.
  void PointSuccessorHere();

  int2 windowPos_{0, 0};
  int2 windowSize_{200, 200};
  int2 minSize_{64, 64};
  // Tracked: a frame that dies empties them.
  ObjectRef parentFrame_{this};
  ObjectRef prevFrame_{this};
  int32 splitSide_ = DIALOG_SPLIT_NONE;
  int32 splitPos_ = 100;
  DialogWindow window_;
  bool dragging_ = false;
  int32 lastMouseY_ = 0;
  Pane* pane_ = nullptr;
  bool docking_ = false;
  bool cycleLogged_ = false;
};

// The live Dialog whose pane it is, or null.
Dialog* FindDialogByPane(Pane* pane);
// The live dialogs in creation order.
const std::vector<Dialog*>& GetLiveDialogs();
// The pane dialogs without a parent frame dock into: the platform's main
// view, unless one is set here (null goes back to the platform's).
void SetDialogMainView(Pane* pane);
Pane* GetDialogMainView();
// Counts a new dialog; the first one registers the window class.
void RegisterDialogWindowClass();
// The live dialog count (what keeps the window class registered).
int GetDialogWindowClassCount();

// Registers the class once (Node first).
void RegisterDialogClass();