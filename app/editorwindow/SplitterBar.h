#pragma once
// One draggable bar between two panes of the editor's split frame, as a plain
// model: its record (owner, position, drag state, colours, minimums, flags)
// with what were its window's messages as methods. The editor's drawing layer
// feeds it the mouse and the keys and paints it from its getters; the frame
// moves it at each layout. Positions are in the owner's client coordinates
// (the main window), along the bar's axis: x for a vertical bar (it moves left
// and right), y for a horizontal one.
//
// A moved bar never lays the frame out itself: it calls its notify function,
// which the frame turns into a "lay out from the bars" request served at the
// next frame. Main thread only.
#include <cstdint>
#include <functional>

#include "core/math/Vector.h"

// A rectangle with exclusive right and bottom edges.
struct FrameRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const FrameRect&) const = default;
};

// The bar's state bits.
enum : uint32_t {
  SPLITTER_DRAGGING = 1,
  SPLITTER_FOCUSED = 2,
  SPLITTER_DISABLED = 4,
  SPLITTER_VERTICAL = 8,    // moves left and right
  SPLITTER_GRIP = 16,       // a grip line along the middle
  SPLITTER_LIVE_DRAG = 32,  // the layout follows the mouse; otherwise an outline does
  SPLITTER_SNAP = 64,       // snaps to the limits within the margin
  SPLITTER_KEYBOARD = 128,
};

// The creation style's bits.
enum : uint32_t {
  SPLITTER_STYLE_VERTICAL = 1,
  SPLITTER_STYLE_LIVE_DRAG = 2,
  SPLITTER_STYLE_GRIP = 4,
  SPLITTER_STYLE_SNAP = 8,
};

// The snap zone a bar made with the snap style gets.
constexpr int32_t kSplitterSnapMargin = 10;

// Which minimum SetMinimum sets: a value for the other orientation is ignored.
enum : int32_t {
  SPLITTER_MIN_HORIZONTAL_LOW = 0,
  SPLITTER_MIN_HORIZONTAL_HIGH = 1,
  SPLITTER_MIN_VERTICAL_LOW = 2,
  SPLITTER_MIN_VERTICAL_HIGH = 3,
  SPLITTER_MIN_BOTH = 4,
};

// The cursors shown over a bar (the program's cursor resources).
constexpr int32_t kSplitterCursorWestEast = 134;
constexpr int32_t kSplitterCursorNorthSouth = 135;

// The system colours the bars start with (0xAARRGGBB).
constexpr uint32_t kColourButtonShadow = 0xFFA0A0A0u;
constexpr uint32_t kColourButtonFace = 0xFFF0F0F0u;
constexpr uint32_t kColourDarkShadow = 0xFF696969u;

enum class SplitterKey { Home, End, Left, Right, Up, Down, PageUp, PageDown };

class SplitterBar {
 public:
  // The owner's client rectangle, asked at every clamp (the owner may have
  // been resized since the last one).
  using OwnerRect = std::function<FrameRect()>;
  // Told after the bar moved (the frame's size message).
  using Notify = std::function<void()>;

  // style: SPLITTER_STYLE_* bits; rect: the bar's window in owner coordinates,
  // whose centre along the axis is the first position.
  SplitterBar(uint32_t style, bool disabled, const FrameRect& rect, OwnerRect owner);

  // ---- Messages ----
  // Abandons a drag: the clamped drag start becomes the position; notifies.
  void RestoreDragStart();
  // Ends a drag (the mouse is released; the position stays).
  void EndDrag();
  void SetCursor(int32_t cursor) { cursor_ = cursor; }
  void SetColours(uint32_t line, uint32_t fill);
  void SetMinimum(int32_t value, int32_t which);
  void SetLiveDrag(bool on) { SetFlag(SPLITTER_LIVE_DRAG, on); }
  void SetKeyboard(bool on) { SetFlag(SPLITTER_KEYBOARD, on); }
  void SetGrip(bool on) { SetFlag(SPLITTER_GRIP, on); }
  void SetVertical(bool on) { SetFlag(SPLITTER_VERTICAL, on); }
  // Snap on gives the margin, off a margin of 0.
  void SetSnap(int32_t margin, bool on);
  // Clamps the current position and answers it.
  int32_t GetClampedPosition();
  // Clamps and stores the position and notifies; answers the stored position.
  int32_t SetPosition(int32_t position);
  void SetNotify(Notify notify) { notify_ = std::move(notify); }

  // ---- Window events ----
  void SetFocus(bool focused);
  void Enable(bool enabled);
  // The window was moved: the centre of its new rectangle is the position.
  void MoveWindow(const FrameRect& rect);
  void Show(bool shown) { shown_ = shown; }
  // A left or right press on the bar: the drag starts.
  void ButtonDown();
  // The mouse at an owner-client point; while dragging live the position
  // follows it, otherwise only the outline does.
  void MouseMove(int2 point);
  // The release ends a drag at the mouse's place.
  void ButtonUp(int2 point);
  // A key while focused with the keyboard enabled; true when it moved the bar.
  bool KeyDown(SplitterKey key);

  // ---- State ----
  int32_t GetPosition() const { return position_; }
  int32_t GetDragStart() const { return dragStart_; }
  uint32_t GetFlags() const { return flags_; }
  bool IsVertical() const { return (flags_ & SPLITTER_VERTICAL) != 0; }
  bool IsDragging() const { return (flags_ & SPLITTER_DRAGGING) != 0; }
  bool IsShown() const { return shown_; }
  int32_t GetMinLow() const { return minLow_; }
  int32_t GetMinHigh() const { return minHigh_; }
  int32_t GetMargin() const { return margin_; }
  int32_t GetCursor() const { return cursor_; }
  uint32_t GetLineColour() const { return lineColour_; }
  uint32_t GetFillColour() const { return fillColour_; }
  const FrameRect& GetRect() const { return rect_; }
  // Where the outline of a drag without live layout stands: the bar's
  // rectangle shifted by the clamped mouse position less the drag start.
  const FrameRect& GetOutline() const { return outline_; }
  // The grip line's two end points in owner coordinates; false without one.
  bool GetGripLine(int2& from, int2& to) const;

 private:
  void SetFlag(uint32_t flag, bool on) { flags_ = on ? flags_ | flag : flags_ & ~flag; }
  int32_t Clamp(int32_t position) const;
  int32_t AxisOf(int2 point) const { return IsVertical() ? point.x : point.y; }
  void MoveOutline(int32_t clampedMouse);

  OwnerRect owner_;
  Notify notify_;
  int32_t position_ = 0;
  int32_t dragStart_ = 0;
  int32_t cursor_ = 0;
  uint32_t lineColour_ = kColourButtonShadow;
  uint32_t fillColour_ = kColourButtonFace;
  int32_t minLow_ = 0;
  int32_t minHigh_ = 0;
  int32_t margin_ = 0;
  uint32_t flags_ = 0;
  bool shown_ = true;
  FrameRect rect_;
  FrameRect outline_;
};
