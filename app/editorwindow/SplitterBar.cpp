/*
 * Implements the splitter model. The constructor maps style bits onto state flags and starts at
 * the centre of the bar's rectangle. Stored positions go through Clamp, against the owner's
 * current rectangle less the two minimums. A mouse drag runs ButtonDown, MouseMove, ButtonUp: a
 * live drag moves the position and notifies on every move, otherwise only the outline follows
 * until the release sets the position. Keys move the bar only while it is focused and its keyboard
 * flag is set. The notify callback fires from SetPosition (so from ButtonUp, live moves and keys)
 * and from RestoreDragStart.
 */
#include "app/editorwindow/SplitterBar.h"

namespace {

// The grip line keeps this far from the bar's two ends.
constexpr int32_t kGripStartInset = 5;
constexpr int32_t kGripEndInset = 10;

// Midpoint rounded toward low for a positive span: 10 and 15 give 12.
int32_t Centre(int32_t low, int32_t high) { return low + (high - low) / 2; }

}  // namespace

SplitterBar::SplitterBar(uint32_t style, bool disabled, const FrameRect& rect, OwnerRect owner)
    : owner_(std::move(owner)), rect_(rect), outline_(rect) {
  // Keyboard handling starts on for every bar; the snap style also sets the margin to
  // kSplitterSnapMargin.
  flags_ = SPLITTER_KEYBOARD;
  if (style & SPLITTER_STYLE_VERTICAL) flags_ |= SPLITTER_VERTICAL;
  if (style & SPLITTER_STYLE_LIVE_DRAG) flags_ |= SPLITTER_LIVE_DRAG;
  if (style & SPLITTER_STYLE_GRIP) flags_ |= SPLITTER_GRIP;
  if (style & SPLITTER_STYLE_SNAP) {
    flags_ |= SPLITTER_SNAP;
    margin_ = kSplitterSnapMargin;
  }
  if (disabled) flags_ |= SPLITTER_DISABLED;
  cursor_ = IsVertical() ? kSplitterCursorWestEast : kSplitterCursorNorthSouth;
  // A vertical bar from left 98 to right 102 starts at position 100.
  position_ = IsVertical() ? Centre(rect.left, rect.right) : Centre(rect.top, rect.bottom);
}

// Limits run from the owner's low edge plus minLow_ to its high edge less minHigh_, and within
// margin_ of a limit the position snaps onto it. Owner 0..500, minimums 32 and margin 10 give
// limits 32 and 468: 40 becomes 32, 460 becomes 468, 200 stays. Without an owner function the
// owner rectangle is all zeros.
int32_t SplitterBar::Clamp(int32_t position) const {
  FrameRect owner = owner_ ? owner_() : FrameRect{};
  int32_t low = IsVertical() ? owner.left + minLow_ : owner.top + minLow_;
  int32_t high = IsVertical() ? owner.right - minHigh_ : owner.bottom - minHigh_;
  if (position < low + margin_) position = low;
  if (position > high - margin_) position = high;
  // An owner narrower than both minimums leaves no room between them: the
  // bar rests at its low limit rather than beyond it.
  if (high < low) position = low;
  return position;
}

void SplitterBar::RestoreDragStart() {
  position_ = Clamp(dragStart_);
  if (notify_) notify_();
}

void SplitterBar::EndDrag() { SetFlag(SPLITTER_DRAGGING, false); }

void SplitterBar::SetColours(uint32_t line, uint32_t fill) {
  lineColour_ = line;
  fillColour_ = fill;
}

void SplitterBar::SetMinimum(int32_t value, int32_t which) {
  bool vertical = IsVertical();
  switch (which) {
    // The directional cases apply only to a bar of matching orientation; SPLITTER_MIN_BOTH applies
    // to either.
    case SPLITTER_MIN_HORIZONTAL_LOW: if (!vertical) minLow_ = value; break;
    case SPLITTER_MIN_HORIZONTAL_HIGH: if (!vertical) minHigh_ = value; break;
    case SPLITTER_MIN_VERTICAL_LOW: if (vertical) minLow_ = value; break;
    case SPLITTER_MIN_VERTICAL_HIGH: if (vertical) minHigh_ = value; break;
    case SPLITTER_MIN_BOTH: minLow_ = minHigh_ = value; break;
    default: break;
  }
}

void SplitterBar::SetSnap(int32_t margin, bool on) {
  SetFlag(SPLITTER_SNAP, on);
  // Turning snap off also zeroes the margin, so Clamp then cuts only at the limits.
  margin_ = on ? margin : 0;
}

int32_t SplitterBar::GetClampedPosition() {
  position_ = Clamp(position_);
  return position_;
}

int32_t SplitterBar::SetPosition(int32_t position) {
  position_ = Clamp(position);
  if (notify_) notify_();
  return position_;
}

void SplitterBar::SetFocus(bool focused) { SetFlag(SPLITTER_FOCUSED, focused); }

void SplitterBar::Enable(bool enabled) { SetFlag(SPLITTER_DISABLED, !enabled); }

void SplitterBar::MoveWindow(const FrameRect& rect) {
  rect_ = rect;
  // The position resets to the new centre. The outline follows only when no drag is in progress,
  // so an outline drag keeps its place.
  position_ = IsVertical() ? Centre(rect.left, rect.right) : Centre(rect.top, rect.bottom);
  if (!IsDragging()) outline_ = rect;
}

void SplitterBar::ButtonDown() {
  // The drag start is the base for the outline's shift and the value RestoreDragStart returns to.
  dragStart_ = position_;
  SetFlag(SPLITTER_DRAGGING, true);
  outline_ = rect_;
}

void SplitterBar::MoveOutline(int32_t clampedMouse) {
  // A drag from 100 to a clamped 130 shifts the outline 30 pixels along the axis from the bar's
  // rectangle.
  int32_t shift = clampedMouse - dragStart_;
  outline_ = rect_;
  if (IsVertical()) {
    outline_.left += shift;
    outline_.right += shift;
  } else {
    outline_.top += shift;
    outline_.bottom += shift;
  }
}

void SplitterBar::MouseMove(int2 point) {
  if (!IsDragging()) return;  // the drawing layer shows the cursor on hover
  // A live drag stores and notifies on every move. Otherwise the mouse is clamped first, so the
  // outline never passes the limits.
  if (flags_ & SPLITTER_LIVE_DRAG)
    SetPosition(AxisOf(point));
  else
    MoveOutline(Clamp(AxisOf(point)));
}

void SplitterBar::ButtonUp(int2 point) {
  if (!IsDragging()) return;
  // The release position is clamped and notified before the drag flag clears; the outline then
  // returns to the bar's rectangle.
  SetPosition(AxisOf(point));
  SetFlag(SPLITTER_DRAGGING, false);
  outline_ = rect_;
}

bool SplitterBar::KeyDown(SplitterKey key) {
  if (!(flags_ & SPLITTER_FOCUSED) || !(flags_ & SPLITTER_KEYBOARD)) return false;
  FrameRect owner = owner_ ? owner_() : FrameRect{};
  // With snap on, the step is margin+1, used only when leaving a limit, so one press clears the
  // snap zone instead of being pulled back. With margin 10 at low 32, Right gives 43, past the 42
  // below which Clamp snaps back.
  int32_t step = (flags_ & SPLITTER_SNAP) ? margin_ + 1 : 1;
  int32_t position = position_;
  if (IsVertical()) {
    int32_t low = owner.left + minLow_, high = owner.right - minHigh_;
    switch (key) {
      // Home and End (PageUp and PageDown on a horizontal bar) aim at 0 and the owner's far edge;
      // SetPosition clamps them to the limits.
      case SplitterKey::End: position = owner.right; break;
      case SplitterKey::Home: position = 0; break;
      case SplitterKey::Left: position -= position == high ? step : 1; break;
      case SplitterKey::Right: position += position == low ? step : 1; break;
      default: return false;
    }
  } else {
    int32_t low = owner.top + minLow_, high = owner.bottom - minHigh_;
    switch (key) {
      case SplitterKey::PageUp: position = 0; break;
      case SplitterKey::PageDown: position = owner.bottom; break;
      case SplitterKey::Up: position -= position == high ? step : 1; break;
      case SplitterKey::Down: position += position == low ? step : 1; break;
      default: return false;
    }
  }
  SetPosition(position);
  return true;
}

bool SplitterBar::GetGripLine(int2& from, int2& to) const {
  // There is no grip line without the grip flag or while the bar is disabled.
  if (!(flags_ & SPLITTER_GRIP) || (flags_ & SPLITTER_DISABLED)) return false;
  if (IsVertical()) {
    // The line runs along the bar's middle, inset 5 from the start and 10 from the end. A vertical
    // bar at left 98, 4 wide, top 0, bottom 300, gives (100,5) to (100,290).
    int32_t x = rect_.left + rect_.Width() / 2;
    from = int2(x, rect_.top + kGripStartInset);
    to = int2(x, rect_.bottom - kGripEndInset);
  } else {
    int32_t y = rect_.top + rect_.Height() / 2;
    from = int2(rect_.left + kGripStartInset, y);
    to = int2(rect_.right - kGripEndInset, y);
  }
  return true;
}
