/*
 * Panes form a tree linked by parent, first-child and sibling pointers. Each docked child takes a
 * strip on its side of what its earlier siblings left, with a splitter bar at its split position.
 * Layout walks the children in list order, cutting each strip and bar out of the remaining
 * rectangle and recursing into it. The parent keeps what is left as its own rectangle. Setters
 * that change geometry ask the frame for a full layout with the panes' positions, while a moved
 * bar only posts a request to lay out from the bars.
 */
#include "app/editorwindow/PaneWindow.h"

#include <algorithm>

#include "core/Log.h"

namespace {

bool IsVerticalSide(int32_t side) { return side == PANE_LEFT || side == PANE_RIGHT; }

int32_t CursorOfSide(int32_t side) {
  return IsVerticalSide(side) ? kSplitterCursorWestEast : kSplitterCursorNorthSouth;
}

// A strip from..to along one axis, kept inside low..high: a frame smaller
// than the bars' minimums leaves empty strips, never inverted ones.
void ClampSpan(int32_t& from, int32_t& to, int32_t low, int32_t high) {
  from = std::clamp(from, low, high);
  // The end is clamped to at least the start: with low 0, high 100, from 120 and to 80, both
  // become 100.
  to = std::clamp(to, from, high);
}

}  // namespace

PaneWindow::PaneWindow(PaneFrame* frame) : frame_(frame) {}

PaneWindow::~PaneWindow() {
  // Unlinking first advances firstChild_, so the loop ends, and the child's own destructor finds
  // itself already detached.
  while (firstChild_) {
    PaneWindow* child = firstChild_;
    child->Unlink();
    delete child;
  }
  Unlink();
}

// Links, children and the splitter bar are left as they are.
void PaneWindow::Reset() {
  minSize_ = int2(0, 0);
  userSize_ = int2(0, 0);
  userFlag_ = false;
  visible_ = true;
  side_ = PANE_NONE;
  splitPos_ = kPaneDefaultSplitPos;
  border_ = 0;
  window_ = nullptr;
}

void PaneWindow::Relayout() {
  if (frame_) frame_->Layout(false);
}

Pane* PaneWindow::AddChildPane(WindowHandle window, int32_t side, int32_t size) {
  // The split is placed inside rect_, the area this pane kept at the last layout. For example,
  // with left 0, right 800, PANE_RIGHT and size 200, the position is 600 and the bar spans 600
  // plus or minus kHalfSplitterWidth.
  FrameRect area = rect_;
  int32_t position = area.left + size;
  if (side == PANE_RIGHT) position = area.right - size;
  if (side == PANE_TOP) position = area.top + size;
  if (side == PANE_BOTTOM) position = area.bottom - size;
  FrameRect barRect = IsVerticalSide(side)
                          ? FrameRect{position - kHalfSplitterWidth, area.top, position + kHalfSplitterWidth, area.bottom}
                          : FrameRect{area.left, position - kHalfSplitterWidth, area.right, position + kHalfSplitterWidth};
  uint32_t style = SPLITTER_STYLE_SNAP | (IsVerticalSide(side) ? SPLITTER_STYLE_VERTICAL : 0u);
  PaneFrame* frame = frame_;
  // The bar's range and its notify go through the frame, so a bar that is dragged posts a layout
  // instead of laying out at once.
  auto bar = std::make_unique<SplitterBar>(style, false, barRect, [frame] {
    return frame ? frame->GetParentClient() : FrameRect{};
  });
  bar->SetNotify([frame] {
    if (frame) frame->PostLayoutFromSplitters();
  });
  bar->SetColours(kColourDarkShadow, kColourButtonFace);
  bar->SetCursor(CursorOfSide(side));
  bar->SetMinimum(kPaneDefaultMinimum, SPLITTER_MIN_BOTH);

  auto* pane = new PaneWindow(frame_);
  pane->window_ = window;
  pane->splitter_ = std::move(bar);
  // AttachTo links the new pane as first child; the next steps move it behind every earlier
  // sibling, unless it is the only one.
  pane->AttachTo(this);
  // Panes docked earlier keep the outer strips: a pane docked after them
  // shares only what they leave, so it joins the end of the list.
  PaneWindow* last = firstChild_;
  while (last && last->next_) last = last->next_;
  if (last != pane) pane->InsertAfter(last);
  pane->SetSide(side);
  pane->SetSplitPos(position);
  // Both setters return early on an unchanged value, so this call makes sure one layout runs.
  Relayout();
  return pane;
}

bool PaneWindow::IsAncestorOrSelf(const PaneWindow* pane) const {
  // Walks up from pane; true when this pane is on that path.
  for (const PaneWindow* walk = pane; walk; walk = walk->parent_)
    if (walk == this) return true;
  return false;
}

void PaneWindow::Unlink() {
  if (prev_) prev_->next_ = next_;
  if (next_) next_->prev_ = prev_;
  if (parent_ && parent_->firstChild_ == this) parent_->firstChild_ = next_;
  parent_ = prev_ = next_ = nullptr;
}

void PaneWindow::LinkAfter(PaneWindow* parent, PaneWindow* sibling) {
  parent_ = parent;
  if (!parent) return;
  prev_ = sibling;
  // With no sibling, the pane becomes the first child.
  next_ = sibling ? sibling->next_ : parent->firstChild_;
  if (next_) next_->prev_ = this;
  if (sibling)
    sibling->next_ = this;
  else
    parent->firstChild_ = this;
}

void PaneWindow::AttachTo(Pane* parent) {
  auto* newParent = static_cast<PaneWindow*>(parent);
  // Our panes are the only implementation, so the cast is sound; a loop in
  // the tree would make every layout walk forever.
  if (newParent && IsAncestorOrSelf(newParent)) {
    LogPrintf("Pane::AttachTo: refused to attach a pane to itself or to a pane below it");
    return;
  }
  Unlink();
  LinkAfter(newParent, nullptr);
}

void PaneWindow::InsertAfter(Pane* sibling) {
  auto* after = static_cast<PaneWindow*>(sibling);
  // A detached pane, or one placed after itself, stays where it is.
  if (!parent_ || after == this) return;
  if (after && after->parent_ != parent_) {
    LogPrintf("Pane::InsertAfter: the pane named is not a sibling");
    return;
  }
  PaneWindow* parent = parent_;
  Unlink();
  LinkAfter(parent, after);
}

void PaneWindow::Remove() {
  if (!parent_) {
    LogPrintf("Pane::Remove: the root pane (or a detached one) has no place to leave");
    return;
  }
  // The first child takes the removed pane's place in the list, along with its side, split
  // position and bar. If A with children B and C is removed, B replaces A, and C joins after B's
  // own children.
  if (PaneWindow* heir = firstChild_) {
    heir->Unlink();
    heir->LinkAfter(parent_, this);
    heir->side_ = side_;
    heir->splitPos_ = splitPos_;
    heir->splitter_ = std::move(splitter_);
    // The heir keeps its own children first; the rest follow in their order.
    PaneWindow* last = heir->firstChild_;
    while (last && last->next_) last = last->next_;
    while (PaneWindow* orphan = firstChild_) {
      orphan->Unlink();
      orphan->LinkAfter(heir, last);
      last = orphan;
    }
  }
  // Without an heir, the bar is destroyed. The pane is only unlinked here; it is not deleted.
  splitter_.reset();
  Unlink();
  Relayout();
}

void PaneWindow::ApplyMinimums() {
  if (!splitter_) return;
  // The minimum guards the end of the bar's range on which the pane lies.
  switch (side_) {
    case PANE_LEFT: splitter_->SetMinimum(minSize_.x, SPLITTER_MIN_VERTICAL_LOW); break;
    case PANE_RIGHT: splitter_->SetMinimum(minSize_.x, SPLITTER_MIN_VERTICAL_HIGH); break;
    case PANE_TOP: splitter_->SetMinimum(minSize_.y, SPLITTER_MIN_HORIZONTAL_LOW); break;
    case PANE_BOTTOM: splitter_->SetMinimum(minSize_.y, SPLITTER_MIN_HORIZONTAL_HIGH); break;
    default: break;
  }
}

void PaneWindow::SetMinSize(int32_t width, int32_t height) {
  // An unchanged size skips the relayout.
  if (minSize_ == int2(width, height)) return;
  minSize_ = int2(width, height);
  ApplyMinimums();
  Relayout();
}

void PaneWindow::SetSide(int32_t side) {
  if (side == side_) return;
  side_ = side;
  if (splitter_) {
    splitter_->SetCursor(CursorOfSide(side));
    splitter_->SetVertical(IsVerticalSide(side));
  }
  Relayout();
}

void PaneWindow::SetSplitPos(int32_t position) {
  if (position == splitPos_) return;
  splitPos_ = position;
  if (splitter_) splitter_->SetPosition(position);
  Relayout();
}

void PaneWindow::SetPaneSize(int32_t size) {
  // Measured from slot_, the rectangle the pane was docked into at the last layout. For example, a
  // PANE_RIGHT pane with slot right 1000 and size 250 splits at 750; PANE_NONE is ignored.
  switch (side_) {
    case PANE_LEFT: SetSplitPos(slot_.left + size); break;
    case PANE_RIGHT: SetSplitPos(slot_.right - size); break;
    case PANE_TOP: SetSplitPos(slot_.top + size); break;
    case PANE_BOTTOM: SetSplitPos(slot_.bottom - size); break;
    default: break;
  }
}

int32_t PaneWindow::GetPaneSize() {
  // Adding half a bar gives back the size SetPaneSize takes. For example, a childless left pane
  // split at 200 from slot left 0 has width 200 minus half, plus half, which is 200.
  return (IsVerticalSide(side_) ? rect_.Width() : rect_.Height()) + kHalfSplitterWidth;
}

void PaneWindow::SetVisible(bool visible) {
  // Unlike Show, this leaves the bar and the children as they are; Layout skips a pane that is not
  // visible.
  visible_ = visible;
  Relayout();
}

void PaneWindow::Layout(int32_t x, int32_t y, int32_t width, int32_t height, bool fromSplitters) {
  // Negative sizes become empty rectangles.
  FrameRect remaining{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  given_ = remaining;
  for (PaneWindow* child = firstChild_; child; child = child->next_) {
    if (!child->visible_) continue;
    child->slot_ = remaining;
    int32_t q = child->splitPos_;
    if (child->splitter_) {
      int32_t clamped = child->splitter_->GetClampedPosition();
      if (fromSplitters) q = child->splitPos_ = clamped;
    }
    FrameRect part = remaining, bar = remaining;
    if (child->side_ != PANE_NONE) {
      // Along the bar's axis: the child takes the strip on its side of the
      // bar, the bar its own width around q, and the rest stays free.
      bool vertical = IsVerticalSide(child->side_);
      int32_t FrameRect::*low = vertical ? &FrameRect::left : &FrameRect::top;
      int32_t FrameRect::*high = vertical ? &FrameRect::right : &FrameRect::bottom;
      bar.*low = q - kHalfSplitterWidth;
      bar.*high = q + kHalfSplitterWidth;
      // Left or top strip: with remaining left 0, right 1000 and q 200, the child ends at 200
      // minus half a bar, and the free area starts at 200 plus half.
      if (child->side_ == PANE_LEFT || child->side_ == PANE_TOP) {
        part.*high = q - kHalfSplitterWidth;
        remaining.*low = q + kHalfSplitterWidth;
      } else {
        part.*low = q + kHalfSplitterWidth;
        remaining.*high = q - kHalfSplitterWidth;
      }
    }
    const FrameRect& slot = child->slot_;
    // Everything stays inside the child's slot, so a split position outside it leaves empty strips
    // instead of overlapping ones.
    ClampSpan(part.left, part.right, slot.left, slot.right);
    ClampSpan(part.top, part.bottom, slot.top, slot.bottom);
    ClampSpan(remaining.left, remaining.right, slot.left, slot.right);
    ClampSpan(remaining.top, remaining.bottom, slot.top, slot.bottom);
    if (child->side_ != PANE_NONE && child->splitter_) {
      ClampSpan(bar.left, bar.right, slot.left, slot.right);
      ClampSpan(bar.top, bar.bottom, slot.top, slot.bottom);
      child->splitter_->MoveWindow(bar);
    }
    child->Layout(part.left, part.top, part.Width(), part.Height(), fromSplitters);
  }
  // What no visible child took is this pane's own area; for the root, this is the game view.
  rect_ = remaining;
}

int2 PaneWindow::GetClientPosition() {
  // Only the root has a border, inset on every side: rect 0..800 with border 2 gives position 2
  // and width 796.
  int32_t border = parent_ ? 0 : border_;
  return int2(rect_.left + border, rect_.top + border);
}

int2 PaneWindow::GetClientSize() {
  int32_t border = parent_ ? 0 : border_;
  return int2(std::max(rect_.Width() - 2 * border, 0), std::max(rect_.Height() - 2 * border, 0));
}

void PaneWindow::Show(bool shown) {
  // Hiding also clears visible_, so the whole subtree drops out of the next layout. Nothing is
  // laid out here; the caller does that.
  shown_ = shown;
  if (splitter_) {
    splitter_->Show(shown);
    splitter_->Enable(shown);
  }
  visible_ = shown;
  for (PaneWindow* child = firstChild_; child; child = child->next_) child->Show(shown);
}

Pane* PaneWindow::FindByWindow(WindowHandle window) {
  // Depth-first, this pane before its children; the first match wins.
  if (window_ == window) return this;
  for (PaneWindow* child = firstChild_; child; child = child->next_)
    if (Pane* found = child->FindByWindow(window)) return found;
  return nullptr;
}
