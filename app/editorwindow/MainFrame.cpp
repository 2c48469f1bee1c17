/*
 * Registers the frame in a single global slot, builds the root pane whose window handle is the
 * frame itself, and lays the pane tree out over the parent's client rectangle minus the top
 * offset. Layout refuses to nest, and it reports the root's client rectangle to the view-changed
 * function after each layout.
 */
#include "app/editorwindow/MainFrame.h"

#include "core/Log.h"

namespace {

MainFrame* g_frame = nullptr;

}  // namespace

MainFrame::MainFrame(ParentClientRect parentClient, bool clientEdge) : parentClient_(std::move(parentClient)) {
  // The newer frame takes the slot; the older one's destructor then leaves it alone, since the
  // slot no longer points at it.
  if (g_frame) LogPrintf("MainFrame: a second frame replaces the first");
  g_frame = this;
  root_ = std::make_unique<PaneWindow>(this);
  // The root's window is the frame's own; its address is a handle no other
  // window can have.
  root_->SetWindow(this);
  root_->SetBorder(clientEdge ? kFrameClientEdgeBorder : 0);
}

MainFrame::~MainFrame() {
  root_.reset();
  if (g_frame == this) g_frame = nullptr;
}

MainFrame* MainFrame::Get() { return g_frame; }

FrameRect MainFrame::GetParentClient() const { return parentClient_ ? parentClient_() : FrameRect{}; }

void MainFrame::Layout(bool fromSplitters) {
  // Pane setters call Relayout, which comes back here, so a layout they trigger while one runs is
  // dropped.
  if (inLayout_ || !root_->GetWindow()) return;
  inLayout_ = true;
  FrameRect client = GetParentClient();
  client.top += topOffset_;
  // With a 30-pixel client and a 45-pixel offset, top becomes 45 and bottom is raised to 45: an
  // empty area, never an inverted one.
  if (client.bottom < client.top) client.bottom = client.top;
  if (client.right < client.left) client.right = client.left;
  root_->Layout(client.left, client.top, client.Width(), client.Height(), fromSplitters);
  inLayout_ = false;
  // The guard is cleared first, so the callback may itself lay out.
  if (viewChanged_) viewChanged_(root_->GetClientPosition(), root_->GetClientSize());
}

bool MainFrame::ServePostedLayout() {
  if (!layoutPosted_) return false;
  // The flag is cleared before laying out, so a bar that posts during this layout is served next
  // frame.
  layoutPosted_ = false;
  Layout(true);
  return true;
}

bool MainFrame::IsEditorLayout() {
  Pane* first = root_->GetFirstChild();
  // A root with no docked child counts as the editor layout.
  return !first || first->IsVisible();
}

void MainFrame::SetEditorLayout(bool on) {
  root_->SetBorder(on ? kFrameClientEdgeBorder : 0);
  for (Pane* child = root_->GetFirstChild(); child; child = child->GetNext()) child->Show(on);
  Layout(false);
}
