#pragma once
// The tree of panes that share the editor's split frame. The root pane is the
// game view; every other pane docks one window (an editor dialog) on the
// LEFT, RIGHT, TOP or BOTTOM of its parent, separated from the rest by its own
// splitter bar, and may hold docked panes itself. A layout hands each visible
// child, in list order, a strip of what its parent still has free; what is
// left after the children goes to the pane's own window.
//
// Windows are opaque handles here: the drawing layer draws whatever belongs
// to a pane's window into the pane's rectangle. Pane operations that change
// the layout re-lay the whole frame at once. Main thread only.
#include <cstdint>
#include <memory>

#include "app/editorwindow/SplitterBar.h"

using WindowHandle = void*;

enum PaneSide : int32_t { PANE_LEFT = 0, PANE_RIGHT = 1, PANE_TOP = 2, PANE_BOTTOM = 3, PANE_NONE = 4 };

// The width of a splitter bar and its half: a pane's strip ends half a bar
// before the bar's centre.
constexpr int32_t kSplitterWidth = 4;
constexpr int32_t kHalfSplitterWidth = 2;
// The minimum every new pane's bar keeps from each edge of the window.
constexpr int32_t kPaneDefaultMinimum = 32;
constexpr int32_t kPaneDefaultSplitPos = 100;

// What the panes ask of the frame they share (MainFrame): its client
// rectangle, a layout of the whole tree now, one from the bars' positions at
// the next frame.
class PaneFrame {
 public:
  virtual ~PaneFrame() = default;
  virtual FrameRect GetParentClient() const = 0;
  virtual void Layout(bool fromSplitters) = 0;
  virtual void PostLayoutFromSplitters() = 0;
};

// The operations of a pane, in their fixed order.
class Pane {
 public:
  virtual ~Pane() = default;
  virtual void Reset() = 0;
  virtual Pane* AddChildPane(WindowHandle window, int32_t side, int32_t size) = 0;
  virtual void AttachTo(Pane* parent) = 0;
  virtual Pane* GetParent() = 0;
  virtual Pane* GetFirstChild() = 0;
  virtual void InsertAfter(Pane* sibling) = 0;
  virtual Pane* GetPrev() = 0;
  virtual Pane* GetNext() = 0;
  virtual void Remove() = 0;
  virtual WindowHandle GetWindow() = 0;
  virtual void SetWindow(WindowHandle window) = 0;
  virtual void SetMinSize(int32_t width, int32_t height) = 0;
  virtual int2 GetMinSize() = 0;
  virtual void SetUserSize(int32_t width, int32_t height) = 0;
  virtual int2 GetUserSize() = 0;
  virtual void SetSide(int32_t side) = 0;
  virtual int32_t GetSide() = 0;
  virtual void SetSplitPos(int32_t position) = 0;
  virtual int32_t GetSplitPos() = 0;
  virtual void SetPaneSize(int32_t size) = 0;
  virtual int32_t GetPaneSize() = 0;
  virtual void SetUserFlag(bool flag) = 0;
  virtual bool GetUserFlag() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() = 0;
  virtual void Layout(int32_t x, int32_t y, int32_t width, int32_t height, bool fromSplitters) = 0;
  virtual int2 GetPosition() = 0;
  virtual int2 GetSize() = 0;
  virtual int2 GetClientPosition() = 0;
  virtual int2 GetClientSize() = 0;
  virtual void SetBorder(int32_t width) = 0;
  virtual int32_t GetBorder() = 0;
  virtual void Show(bool shown) = 0;
  virtual Pane* FindByWindow(WindowHandle window) = 0;
};

class PaneWindow : public Pane {
 public:
  // A pane of the frame (null: a pane on its own, which re-lays nothing).
  explicit PaneWindow(PaneFrame* frame);
  ~PaneWindow() override;
  PaneWindow(const PaneWindow&) = delete;
  PaneWindow& operator=(const PaneWindow&) = delete;

  // Back to a detached pane's defaults; the children and the bar stay.
  void Reset() override;
  // Docks window on the given side of this pane, size pixels from that edge
  // of this pane's window, and answers the new pane (owned by this tree).
  Pane* AddChildPane(WindowHandle window, int32_t side, int32_t size) override;
  // Unlinks from the old parent and becomes the first child of the new one
  // (null detaches). Attaching to itself or a descendant is refused (logged):
  // the tree would become a loop.
  void AttachTo(Pane* parent) override;
  Pane* GetParent() override { return parent_; }
  Pane* GetFirstChild() override { return firstChild_; }
  // Moves within the parent's list to stand right after sibling (null: first).
  void InsertAfter(Pane* sibling) override;
  Pane* GetPrev() override { return prev_; }
  Pane* GetNext() override { return next_; }
  // Takes the pane out of the tree; its first child takes its place, side,
  // split position and bar and adopts the others. The root is refused
  // (logged). The removed pane is detached; its owner may delete it.
  void Remove() override;
  WindowHandle GetWindow() override { return window_; }
  void SetWindow(WindowHandle window) override { window_ = window; }
  void SetMinSize(int32_t width, int32_t height) override;
  int2 GetMinSize() override { return minSize_; }
  void SetUserSize(int32_t width, int32_t height) override { userSize_ = int2(width, height); }
  int2 GetUserSize() override { return userSize_; }
  void SetSide(int32_t side) override;
  int32_t GetSide() override { return side_; }
  void SetSplitPos(int32_t position) override;
  int32_t GetSplitPos() override { return splitPos_; }
  void SetPaneSize(int32_t size) override;
  int32_t GetPaneSize() override;
  void SetUserFlag(bool flag) override { userFlag_ = flag; }
  bool GetUserFlag() override { return userFlag_; }
  void SetVisible(bool visible) override;
  bool IsVisible() override { return visible_; }
  void Layout(int32_t x, int32_t y, int32_t width, int32_t height, bool fromSplitters) override;
  int2 GetPosition() override { return int2(rect_.left, rect_.top); }
  int2 GetSize() override { return int2(rect_.Width(), rect_.Height()); }
  int2 GetClientPosition() override;
  int2 GetClientSize() override;
  void SetBorder(int32_t width) override { border_ = width; }
  int32_t GetBorder() override { return border_; }
  // Shows or hides (and enables or disables) the bar and the window of this
  // pane and of every pane below it.
  void Show(bool shown) override;
  Pane* FindByWindow(WindowHandle window) override;

  // For the drawing layer and the tests.
  SplitterBar* GetSplitter() { return splitter_.get(); }
  const FrameRect& GetSlot() const { return slot_; }
  const FrameRect& GetGiven() const { return given_; }
  const FrameRect& GetRect() const { return rect_; }
  bool IsShown() const { return shown_; }

 private:
  void Unlink();
  void LinkAfter(PaneWindow* parent, PaneWindow* sibling);
  bool IsAncestorOrSelf(const PaneWindow* pane) const;
  // The bar's minimums on this pane's side from the pane's minimum size.
  void ApplyMinimums();
  void Relayout();

  PaneFrame* frame_ = nullptr;
  int2 minSize_{0, 0};
  int2 userSize_{0, 0};
  bool userFlag_ = false;
  bool visible_ = true;
  bool shown_ = true;
  int32_t side_ = PANE_NONE;
  int32_t splitPos_ = kPaneDefaultSplitPos;
  PaneWindow* parent_ = nullptr;
  PaneWindow* prev_ = nullptr;
  PaneWindow* next_ = nullptr;
  PaneWindow* firstChild_ = nullptr;
  int32_t border_ = 0;
  WindowHandle window_ = nullptr;
  std::unique_ptr<SplitterBar> splitter_;
  FrameRect slot_;
  FrameRect given_;
  FrameRect rect_;
};
