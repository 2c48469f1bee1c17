// The editor's split frame as models: splitter bars (clamping, snapping,
// dragging, keys), the pane tree (docking, removing, re-linking) and the
// frame's layout from the panes or from the bars.
#include <gtest/gtest.h>

#include <string>

#include "app/editorwindow/MainFrame.h"
#include "common/LogRecorder.h"

namespace {

// Builds a FrameRect from its four edges, so the cases read in the order left, top, right, bottom.
FrameRect PaneRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return FrameRect{left, top, right, bottom}; }

// Formats a rectangle as "left,top,right,bottom" so that one string such as "98,0,102,300" checks
// all four edges.
std::string PaneText(const FrameRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// A vertical snapping bar in a 400 x 300 owner with both minimums 32.
struct BarFixture {
  // The bar reads this through its lambda on each call, so a case can change owner.right after
  // construction and the bar clamps against the new width.
  FrameRect owner = PaneRect(0, 0, 400, 300);
  int notified = 0;
  // The bar's rectangle 98..102 is 4 pixels wide and its position is its centre, 100. With
  // minimums of 32, the high limit in a 400-wide owner is 400 - 32 = 368.
  SplitterBar bar{SPLITTER_STYLE_VERTICAL | SPLITTER_STYLE_SNAP, false, PaneRect(98, 0, 102, 300),
                  [this] { return owner; }};
  BarFixture() {
    bar.SetMinimum(32, SPLITTER_MIN_BOTH);
    bar.SetNotify([this] { ++notified; });
  }
  // Without live drag the position is taken only when the button is released, as the outline test
  // below shows.
  void DragTo(int32_t x) {
    bar.ButtonDown();
    bar.MouseMove(int2(x, 10));
    bar.ButtonUp(int2(x, 10));
  }
};

// A frame over a 400 x 300 window without a client edge, whose window the
// test resizes.
class SplitFrameTest : public testing::Test {
 protected:
  FrameRect window = PaneRect(0, 0, 400, 300);
  // The frame reads the window through the lambda, so assigning window before a Layout resizes it.
  // False means no client edge; the edged frame in the last test gets a 2-pixel one.
  MainFrame frame{[this] { return window; }, false};
  PaneWindow& root = *frame.GetRoot();
  int a = 0, b = 0, c = 0;  // window handles of docked panes
  LogRecorder log;

  // AddChildPane answers the base Pane, and the cast reaches rectangles and bars. The checks right
  // after each Dock show that docking lays out at once.
  PaneWindow* Dock(Pane& parent, void* window, int32_t side, int32_t size) {
    return static_cast<PaneWindow*>(parent.AddChildPane(window, side, size));
  }
};

}  // namespace

TEST(SplitterBar, CreationTakesItsBehaviourFromTheStyle) {
  FrameRect owner = PaneRect(0, 0, 400, 300);
  // The true argument adds SPLITTER_DISABLED. SPLITTER_KEYBOARD comes without any style bit, as
  // the horizontal bar shows.
  SplitterBar vertical(SPLITTER_STYLE_VERTICAL | SPLITTER_STYLE_LIVE_DRAG | SPLITTER_STYLE_GRIP | SPLITTER_STYLE_SNAP,
                       true, PaneRect(96, 0, 104, 300), [&] { return owner; });
  EXPECT_EQ(vertical.GetFlags(), uint32_t(SPLITTER_VERTICAL | SPLITTER_LIVE_DRAG | SPLITTER_GRIP | SPLITTER_SNAP |
                                          SPLITTER_KEYBOARD | SPLITTER_DISABLED));
  // Only the snap style gives a non-zero margin. The position is the bar's centre: (96 + 104) / 2
  // = 100 here and (40 + 44) / 2 = 42 below.
  EXPECT_EQ(vertical.GetMargin(), kSplitterSnapMargin);
  EXPECT_EQ(vertical.GetPosition(), 100);
  EXPECT_EQ(vertical.GetCursor(), kSplitterCursorWestEast);
  SplitterBar horizontal(0, false, PaneRect(0, 40, 400, 44), [&] { return owner; });
  EXPECT_EQ(horizontal.GetFlags(), uint32_t(SPLITTER_KEYBOARD));
  EXPECT_EQ(horizontal.GetMargin(), 0);
  EXPECT_EQ(horizontal.GetPosition(), 42);
  EXPECT_EQ(horizontal.GetCursor(), kSplitterCursorNorthSouth);
  // A minimum for the other orientation is ignored.
  horizontal.SetMinimum(20, SPLITTER_MIN_VERTICAL_LOW);
  horizontal.SetMinimum(30, SPLITTER_MIN_HORIZONTAL_HIGH);
  EXPECT_EQ(horizontal.GetMinLow(), 0);
  EXPECT_EQ(horizontal.GetMinHigh(), 30);
}

TEST(SplitterBar, PositionsClampToTheMinimumsAndSnapWithinTheMargin) {
  struct Case {
    int32_t ownerRight;
    int32_t asked;
    int32_t stored;
  };
  // For 50: the high limit 50 - 32 = 18 falls below the low limit, and the low limit wins. Each
  // case uses a fresh fixture, so exactly one notification comes from SetPosition, even when the
  // stored value differs from the asked one.
  const Case cases[] = {
      {400, 200, 200},  // free
      {400, 42, 42},    // just outside the snap zone
      {400, 38, 32},    // within 10 of the low limit: snaps to it
      {400, 5, 32},     // below the limit
      {400, 362, 368},  // within 10 of the high limit 368
      {400, 500, 368},
      {50, 40, 32},     // a window narrower than both minimums: the low limit
      {20, 0, 32},
  };
  for (const Case& c : cases) {
    BarFixture f;
    f.owner.right = c.ownerRight;
    EXPECT_EQ(f.bar.SetPosition(c.asked), c.stored) << c.ownerRight << " " << c.asked;
    EXPECT_EQ(f.notified, 1);
  }
}

TEST(SplitterBar, DraggedNearItsMinimumItSnapsAndTheKeysLeaveByAWholeStep) {
  BarFixture f;
  // 39 lies within the snap margin of the low limit 32, so the release stores 32.
  f.DragTo(39);
  EXPECT_EQ(f.bar.GetPosition(), 32);
  EXPECT_FALSE(f.bar.IsDragging());
  // Keys only while focused.
  EXPECT_FALSE(f.bar.KeyDown(SplitterKey::Right));
  f.bar.SetFocus(true);
  // A key leaves a limit by jumping past the snap zone: 32 + 11 = 43, because a one-pixel step to
  // 33 would snap back. Later presses move one pixel.
  EXPECT_TRUE(f.bar.KeyDown(SplitterKey::Right));
  EXPECT_EQ(f.bar.GetPosition(), 43);
  EXPECT_TRUE(f.bar.KeyDown(SplitterKey::Right));
  EXPECT_EQ(f.bar.GetPosition(), 44);
  EXPECT_TRUE(f.bar.KeyDown(SplitterKey::Left));
  EXPECT_EQ(f.bar.GetPosition(), 43);
  // The same at the high edge, and the jumps to the ends.
  EXPECT_TRUE(f.bar.KeyDown(SplitterKey::End));
  EXPECT_EQ(f.bar.GetPosition(), 368);
  EXPECT_TRUE(f.bar.KeyDown(SplitterKey::Left));
  // 368 - 11 = 357, the mirror of the jump at the low edge.
  EXPECT_EQ(f.bar.GetPosition(), 357);
  EXPECT_TRUE(f.bar.KeyDown(SplitterKey::Home));
  EXPECT_EQ(f.bar.GetPosition(), 32);
  // A vertical bar ignores the keys of a horizontal one.
  EXPECT_FALSE(f.bar.KeyDown(SplitterKey::PageDown));
  // With the keyboard flag cleared, even a key the focused bar handled above is refused.
  f.bar.SetKeyboard(false);
  EXPECT_FALSE(f.bar.KeyDown(SplitterKey::End));
}

TEST(SplitterBar, WithoutLiveDragOnlyTheOutlineFollowsTheMouse) {
  BarFixture f;
  f.bar.ButtonDown();
  f.bar.MouseMove(int2(150, 10));
  EXPECT_EQ(f.bar.GetPosition(), 100);
  EXPECT_EQ(f.notified, 0);
  // The outline is the 4-pixel bar centred on the mouse x, 150 - 2 to 150 + 2. The position and
  // the notification wait for the release.
  EXPECT_EQ(PaneText(f.bar.GetOutline()), "148,0,152,300");
  f.bar.MouseMove(int2(2, 10));  // clamped, then shifted
  EXPECT_EQ(PaneText(f.bar.GetOutline()), "30,0,34,300");
  // Abandoning the drag puts the start back.
  f.bar.RestoreDragStart();
  f.bar.EndDrag();
  EXPECT_EQ(f.bar.GetPosition(), 100);
  EXPECT_EQ(f.notified, 1);
  // Live, the position follows at once.
  f.bar.SetLiveDrag(true);
  f.bar.ButtonDown();
  f.bar.MouseMove(int2(200, 10));
  EXPECT_EQ(f.bar.GetPosition(), 200);
  EXPECT_EQ(f.notified, 2);
}

TEST_F(SplitFrameTest, LayoutGivesEachSideItsStripAndTheRootTheRest) {
  struct Case {
    int32_t side;
    bool hidden;
    const char* pane;
    const char* bar;
    const char* root;
  };
  // Each pane asks for 100 pixels, measured from its side: 300 from the left for PANE_RIGHT and
  // 200 from the top for PANE_BOTTOM. The 4-pixel bar is centred on that line and takes 2 pixels
  // from the pane and 2 from the root.
  const Case cases[] = {
      {PANE_LEFT, false, "0,0,98,300", "98,0,102,300", "102,0,400,300"},
      {PANE_RIGHT, false, "302,0,400,300", "298,0,302,300", "0,0,298,300"},
      {PANE_TOP, false, "0,0,400,98", "0,98,400,102", "0,102,400,300"},
      {PANE_BOTTOM, false, "0,202,400,300", "0,198,400,202", "0,0,400,198"},
      {PANE_NONE, false, "0,0,400,300", "", "0,0,400,300"},
      {PANE_LEFT, true, "", "", "0,0,400,300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.side) + (c.hidden ? " hidden" : ""));
    // Each case starts from a fresh layout. Its Remove and delete leave the root childless for the
    // next case.
    frame.Layout(false);
    PaneWindow* pane = Dock(root, &a, c.side == PANE_NONE ? PANE_LEFT : c.side, 100);
    // The pane is docked left and then given no side. It then covers the whole slot without a bar
    // and leaves the root the full window.
    if (c.side == PANE_NONE) pane->SetSide(PANE_NONE);
    if (c.hidden) pane->SetVisible(false);
    if (*c.pane) {
      EXPECT_EQ(PaneText(pane->GetRect()), c.pane);
    }
    if (*c.bar) {
      EXPECT_EQ(PaneText(pane->GetSplitter()->GetRect()), c.bar);
    }
    EXPECT_EQ(PaneText(root.GetRect()), c.root);
    if (!c.hidden) {
      // The slot is the area the pane was carved from; for the first child of the root this is the
      // whole window.
      EXPECT_EQ(PaneText(pane->GetSlot()), "0,0,400,300");
    }
    pane->Remove();
    delete pane;
    EXPECT_EQ(root.GetFirstChild(), nullptr);
  }
}

TEST_F(SplitFrameTest, AMovedBarLaysOutAtTheNextFrameAndOtherLayoutsFollowThePanes) {
  frame.Layout(false);
  PaneWindow* left = Dock(root, &a, PANE_LEFT, 100);
  // Serving first clears any layout already posted, so IsLayoutPosted below sees only the request
  // made by SetPosition.
  frame.ServePostedLayout();
  left->GetSplitter()->SetPosition(150);
  // Nothing moves until the request is served.
  EXPECT_TRUE(frame.IsLayoutPosted());
  EXPECT_EQ(PaneText(left->GetRect()), "0,0,98,300");
  EXPECT_TRUE(frame.ServePostedLayout());
  // A served request is used up, so the second call has nothing to do and answers false.
  EXPECT_FALSE(frame.ServePostedLayout());
  EXPECT_EQ(left->GetSplitPos(), 150);
  EXPECT_EQ(PaneText(left->GetRect()), "0,0,148,300");
  EXPECT_EQ(left->GetPaneSize(), 150);
  // A layout of the panes puts a bar moved behind its back where its pane says.
  left->GetSplitter()->MoveWindow(PaneRect(200, 0, 204, 300));
  frame.Layout(false);
  EXPECT_EQ(left->GetSplitter()->GetPosition(), 150);
  EXPECT_EQ(PaneText(left->GetRect()), "0,0,148,300");
  // The top offset keeps the rows above the view free.
  frame.SetTopOffset(45);
  frame.Layout(false);
  EXPECT_EQ(PaneText(left->GetRect()), "0,45,148,300");
  // The root starts at 152, after the bar 148..152 that is centred on 150.
  EXPECT_EQ(PaneText(root.GetRect()), "152,45,400,300");
}

TEST_F(SplitFrameTest, AFrameSmallerThanTheMinimumsGivesEmptyRectanglesNeverInvertedOnes) {
  frame.Layout(false);
  PaneWindow* left = Dock(root, &a, PANE_LEFT, 100);
  PaneWindow* bottom = Dock(root, &b, PANE_BOTTOM, 100);
  // 20 x 30 is smaller than the 32-pixel minimums. The layouts from the panes and from the bars
  // must both keep every width and height at 0 or more.
  window = PaneRect(0, 0, 20, 30);
  for (bool fromSplitters : {false, true}) {
    frame.Layout(fromSplitters);
    for (PaneWindow* pane : {&root, left, bottom}) {
      EXPECT_GE(pane->GetRect().Width(), 0) << fromSplitters;
      EXPECT_GE(pane->GetRect().Height(), 0) << fromSplitters;
      EXPECT_GE(pane->GetClientSize().x, 0);
      if (SplitterBar* bar = pane->GetSplitter()) {
        EXPECT_GE(bar->GetRect().Width(), 0);
        EXPECT_GE(bar->GetRect().Height(), 0);
      }
    }
  }
  // The bars rest at their low limits.
  EXPECT_EQ(left->GetSplitPos(), 32);
  EXPECT_EQ(bottom->GetSplitPos(), 32);
  // The left pane keeps its low limit 32 but is cut to the 20-pixel window, which leaves the root
  // zero width.
  EXPECT_EQ(PaneText(left->GetRect()), "0,0,20,30");
  EXPECT_EQ(root.GetRect().Width(), 0);
}

TEST_F(SplitFrameTest, APaneDockedAfterAnotherSharesOnlyWhatTheFirstLeaves) {
  frame.Layout(false);
  PaneWindow* left = Dock(root, &a, PANE_LEFT, 100);
  PaneWindow* top = Dock(root, &b, PANE_TOP, 50);
  EXPECT_EQ(root.GetFirstChild(), left);
  EXPECT_EQ(left->GetNext(), top);
  EXPECT_EQ(PaneText(left->GetRect()), "0,0,98,300");
  // The second pane is carved from what the first leaves: x starts after the left bar at 102, and
  // its own bar is centred on 50, from 48 to 52.
  EXPECT_EQ(PaneText(top->GetRect()), "102,0,400,48");
  EXPECT_EQ(PaneText(root.GetRect()), "102,52,400,300");
  EXPECT_EQ(root.FindByWindow(&b), top);
  EXPECT_EQ(root.FindByWindow(&c), nullptr);
}

TEST_F(SplitFrameTest, RemovingAPaneHandsItsPlaceToItsFirstChild) {
  frame.Layout(false);
  PaneWindow* left = Dock(root, &a, PANE_LEFT, 150);
  PaneWindow* right = Dock(root, &c, PANE_RIGHT, 100);
  // Both children are docked inside left's 148-pixel strip, and second sits after first in left's
  // child list.
  PaneWindow* first = Dock(*left, &b, PANE_TOP, 60);
  PaneWindow* second = Dock(*left, &c, PANE_BOTTOM, 60);
  SplitterBar* leftBar = left->GetSplitter();
  left->Remove();
  EXPECT_EQ(left->GetParent(), nullptr);
  EXPECT_EQ(left->GetSplitter(), nullptr);
  EXPECT_EQ(left->GetFirstChild(), nullptr);
  // The first child stands where the pane stood, with its side, position and bar.
  EXPECT_EQ(root.GetFirstChild(), first);
  EXPECT_EQ(first->GetNext(), right);
  EXPECT_EQ(first->GetSide(), PANE_LEFT);
  // first takes over left's side, its split position, its bar object and its old strip 0..148.
  EXPECT_EQ(first->GetSplitPos(), 150);
  EXPECT_EQ(first->GetSplitter(), leftBar);
  EXPECT_EQ(first->GetFirstChild(), second);
  EXPECT_EQ(second->GetParent(), first);
  EXPECT_EQ(PaneText(first->GetGiven()), "0,0,148,300");
  // After Remove the pane holds no parent, bar or children, so deleting it does not touch the
  // tree.
  delete left;
}

TEST_F(SplitFrameTest, TheRootCannotBeRemovedNorAPaneAttachedBelowItself) {
  frame.Layout(false);
  PaneWindow* left = Dock(root, &a, PANE_LEFT, 100);
  PaneWindow* inner = Dock(*left, &b, PANE_TOP, 50);
  // Removing the root, and attaching a pane to itself or to its own descendant, are refused with a
  // log line and leave the links unchanged. A cycle would keep the Layout below from ending.
  root.Remove();
  EXPECT_TRUE(log.Contains("Pane::Remove: the root pane"));
  EXPECT_EQ(root.GetFirstChild(), left);
  left->AttachTo(left);
  left->AttachTo(inner);
  EXPECT_TRUE(log.Contains("Pane::AttachTo: refused"));
  EXPECT_EQ(left->GetParent(), &root);
  EXPECT_EQ(inner->GetParent(), left);
  frame.Layout(false);  // ends: the tree is still a tree
  // Moving within the list.
  PaneWindow* right = Dock(root, &c, PANE_RIGHT, 100);
  // InsertAfter(nullptr) moves the pane to the front of its parent's child list and fixes the prev
  // links.
  right->InsertAfter(nullptr);
  EXPECT_EQ(root.GetFirstChild(), right);
  EXPECT_EQ(right->GetNext(), left);
  EXPECT_EQ(left->GetPrev(), right);
}

TEST_F(SplitFrameTest, TheEditorLayoutShowsThePanesAndTheClientEdge) {
  {
    // The true argument adds a client edge, so the root's client area loses 2 pixels on each side:
    // 400 x 300 becomes 396 x 296.
    MainFrame edged([this] { return window; }, true);
    edged.Layout(false);
    PaneWindow& edgedRoot = *edged.GetRoot();
    EXPECT_EQ(edgedRoot.GetClientPosition(), int2(2, 2));
    EXPECT_EQ(edgedRoot.GetClientSize(), int2(396, 296));
    EXPECT_TRUE(edged.IsEditorLayout());
    PaneWindow* left = Dock(edgedRoot, &a, PANE_LEFT, 100);
    Dock(*left, &b, PANE_TOP, 50);
    int2 lastView(-1, -1);
    edged.SetViewChanged([&](int2, int2 size) { lastView = size; });
    // Turning the editor layout off hides every docked pane, nested ones included. It also drops
    // the root's border and gives the view the whole 400 x 300 window.
    edged.SetEditorLayout(false);
    EXPECT_FALSE(edged.IsEditorLayout());
    EXPECT_FALSE(left->IsShown());
    EXPECT_FALSE(static_cast<PaneWindow*>(left->GetFirstChild())->IsShown());
    EXPECT_EQ(edgedRoot.GetBorder(), 0);
    EXPECT_EQ(lastView, int2(400, 300));
    edged.SetEditorLayout(true);
    EXPECT_TRUE(edged.IsEditorLayout());
    // Turned back on, the view gets the root's client size beside the left pane, 294 x 296.
    EXPECT_EQ(lastView, int2(294, 296));
  }
  // Once the frame from the block is destroyed, Get answers null, even though the fixture's frame
  // still exists.
  EXPECT_EQ(MainFrame::Get(), nullptr);
}
