/*
 * Implements Dialog, an editor node whose window either floats or is docked as a pane inside
 * another dialog's pane or the main view, together with the list of live dialogs and the class
 * registration that exposes its layout as properties. Each constructed dialog joins g_liveDialogs
 * and raises the window-class count; destruction removes its pane and undoes both. Docking is
 * driven by the "loaded" event: Dock first docks the parentframe and prevframe dialogs, then adds
 * a child pane on the stored split side and size, ordered after its predecessor. Once a pane
 * exists, the setters keep the stored values, the pane and the neighbours' prevframe links in
 * step, and DispatchMessage lets a subclass's HandleMessage answer before the shared move, size,
 * drag, wheel and close handling.
 */
#include "app/editorwindow/Dialog.h"

#include <algorithm>

#include "app/Platform.h"
#include "app/PlayerMenu.h"
#include "app/editorwindow/PaneWindow.h"
#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/NativeBinding.h"
#include "core/ObjectRef.h"
#include "core/Property.h"
#include "core/RefProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "scene/NamedEvents.h"
#include "scene/SceneGlobals.h"

// Set by RegisterDialogClass; while it is null, FrameDialog finds no dialog.
ClassType* Dialog::ClassRecord = nullptr;

namespace {

// Every live Dialog in construction order; FindDialogByPane searches it front to back and returns
// the first match.
std::vector<Dialog*> g_liveDialogs;
int g_windowClassCount = 0;

// The cap UpdateVersion applies to splitpos at version step 4.
constexpr int32 kOldestSplitPos = 250;
// When set, it replaces the platform's main view as the pane that dialogs without a docked parent
// frame join.
Pane* g_mainViewOverride = nullptr;

}  // namespace

void SetDialogMainView(Pane* pane) { g_mainViewOverride = pane; }

Pane* GetDialogMainView() {
  if (g_mainViewOverride) return g_mainViewOverride;
  return GlobalPlatform ? GlobalPlatform->GetMainView() : nullptr;
}

void RegisterDialogWindowClass() {
  // The drawing layer has no window class to register; the count still
  // tells whether any dialog is alive.
  ++g_windowClassCount;
}

int GetDialogWindowClassCount() { return g_windowClassCount; }

const std::vector<Dialog*>& GetLiveDialogs() { return g_liveDialogs; }

Dialog* FindDialogByPane(Pane* pane) {
  if (!pane) return nullptr;
  for (Dialog* dialog : g_liveDialogs)
    if (dialog->GetPane() == pane) return dialog;
  return nullptr;
}

Dialog::Dialog() {
  RegisterDialogWindowClass();
  // A new dialog's window starts visible at the stored position and size.
  window_.position = windowPos_;
  window_.size = windowSize_;
  window_.visible = true;
  g_liveDialogs.push_back(this);
}

Dialog::~Dialog() {
  window_.visible = false;
  if (pane_) {
    // Docked children move up into this pane's place before it goes.
    Pane* pane = pane_;
    pane_ = nullptr;
    if (pane->GetParent()) pane->Remove();
    delete pane;
    if (GlobalPlatform) GlobalPlatform->RelayoutFrame(0);
  }
  --g_windowClassCount;
  g_liveDialogs.erase(std::remove(g_liveDialogs.begin(), g_liveDialogs.end(), this), g_liveDialogs.end());
  parentFrame_.Clear();
  prevFrame_.Clear();
}

// Returns 0 for the property that has no meaning in the current mode and -1 for all others:
// splitpos while floating, windowpos and windowsize while split.
int Dialog::GetPropertyEditMode(Property* property) {
  std::string_view name = property->GetNameView();
  if (splitSide_ == DIALOG_SPLIT_NONE) {
    if (name == "splitpos") return 0;
  } else if (name == "windowpos" || name == "windowsize") {
    return 0;
  }
  return -1;
}

void Dialog::UpdateVersion(int versionStep) {
  Node::UpdateVersion(versionStep);
  // Example: loading data at version step 4 with splitpos 400 sets it to 250; 200 stays as it is.
  if (versionStep == 4 && splitPos_ > kOldestSplitPos) SetSplitPos(kOldestSplitPos);
}

// The default answers 0 to every message, so BaseHandling handles all of them.
int32 Dialog::HandleMessage(const DialogMessage&) { return 0; }

void Dialog::Scroll(int32) {}

int2 Dialog::GetMinimumSize() { return int2(32, 32); }

void Dialog::DrawContents() {}

int32 Dialog::DispatchMessage(const DialogMessage& message) {
  // Any nonzero answer from HandleMessage ends the dispatch; zero falls through to the shared
  // handling.
  if (int32 answer = HandleMessage(message)) return answer;
  return BaseHandling(message);
}

int32 Dialog::BaseHandling(const DialogMessage& message) {
  switch (message.kind) {
    case DIALOG_MSG_MOVE:
      windowPos_ = int2(message.x, message.y);
      window_.position = windowPos_;
      return 0;
    case DIALOG_MSG_SIZE:
      windowSize_ = int2(message.x, message.y);
      window_.size = windowSize_;
      // After a docked dialog is resized, splitpos follows the pane's actual size.
      if (pane_) splitPos_ = pane_->GetPaneSize();
      return 0;
    // While sizing, only the stored size follows; window_.size waits for the final
    // DIALOG_MSG_SIZE.
    case DIALOG_MSG_SIZING:
      windowSize_ = int2(message.x, message.y);
      return 0;
    case DIALOG_MSG_KEY_DOWN:
      // Return pressed with control held toggles the fullscreen view.
      if (message.key == kDialogKeyReturn && message.control) ToggleFullscreenView();
      return 0;
    case DIALOG_MSG_BUTTON_DOWN:
      // Dragging starts by capturing the mouse so that moves outside the window still arrive.
      dragging_ = true;
      lastMouseY_ = message.y;
      window_.mouseCaptured = true;
      return 1;
    case DIALOG_MSG_MOUSE_MOVE:
      if (!dragging_) return 0;
      // Example: a press at y 100 and a move to 112 give Scroll(12), then the next move is
      // measured from 112.
      Scroll(message.y - lastMouseY_);
      lastMouseY_ = message.y;
      return 1;
    case DIALOG_MSG_BUTTON_UP:
      if (!dragging_) return 0;
      dragging_ = false;
      window_.mouseCaptured = false;
      return 1;
    case DIALOG_MSG_WHEEL:
      // Example: a wheel step of 120 scrolls by 12; integer division turns -5 into 0.
      Scroll(message.wheel / 10);
      return 1;
    case DIALOG_MSG_CLOSE:
      // Closing only hides the window; the node lives on, and OnSelectNode can show it again.
      window_.visible = false;
      dragging_ = false;
      window_.mouseCaptured = false;
      return 1;
    default:
      return 0;
  }
}

Dialog* Dialog::FrameDialog(ObjectId id) {
  // Null for id 0, before the class is registered, and for any object that is not a Dialog.
  if (!id || !Dialog::ClassRecord) return nullptr;
  auto* entity = dynamic_cast<Entity*>(FindObjectById(id));
  return entity && entity->CastToClass(Dialog::ClassRecord) ? static_cast<Dialog*>(entity) : nullptr;
}

void Dialog::PointSuccessorHere() {
  if (!pane_) return;
  // The dialog whose pane follows this one gets this dialog as its prevframe, keeping the stored
  // links in the order of the panes.
  if (Dialog* next = FindDialogByPane(pane_->GetNext())) next->prevFrame_.Set(GetId());
}

void Dialog::Dock() {
  if (splitSide_ == DIALOG_SPLIT_NONE || pane_) return;
  // docking_ is set for the whole of Dock, so reaching here again means the recursion returned to
  // this dialog.
  if (docking_) {
    // Reached again while docking itself: the frames name each other in a loop.
    if (!cycleLogged_)
      LogPrintf("Dialog %s: its parent and previous frames form a loop; it stays floating",
                GetDisplayName().c_str());
    cycleLogged_ = true;
    return;
  }
  docking_ = true;
  Dialog* parent = FrameDialog(parentFrame_.GetId());
  Dialog* prev = FrameDialog(prevFrame_.GetId());
  bool ready = true;
  // Parent first, then predecessor; once one of them cannot dock, ready stays false, the rest is
  // skipped and this dialog stays floating.
  for (Dialog* first : {parent, prev}) {
    if (!ready || !first || first->pane_) continue;
    first->Dock();
    if (!first->pane_) ready = false;
  }
  // A dialog without a parent frame docks into the main view.
  Pane* parentPane = parent ? parent->pane_ : GetDialogMainView();
  if (ready && parentPane && !pane_) {
    pane_ = parentPane->AddChildPane(&window_, splitSide_, splitPos_);
    if (pane_) {
      // The pane follows prev only when prev is docked under the same parent pane; otherwise
      // InsertAfter receives null.
      pane_->InsertAfter(prev && prev->pane_ && prev->pane_->GetParent() == parentPane ? prev->pane_ : nullptr);
      PointSuccessorHere();
      pane_->SetMinSize(minSize_.x, minSize_.y);
      // Shown only while the node and all its parents are enabled, the same rule OnFlagsChanged
      // applies later.
      pane_->SetVisible(HasFlag(NODE_ENABLED) && HasFlag(NODE_PARENTS_ENABLED));
    }
  }
  docking_ = false;
}

void Dialog::RaiseSplitPos() {
  bool across = splitSide_ == DIALOG_SPLIT_LEFT || splitSide_ == DIALOG_SPLIT_RIGHT;
  // Example: a left or right split with a parent frame, minimum width 64 and splitpos 40 is raised
  // to 64; top, bottom and parentless dialogs are left alone.
  if (parentFrame_.GetId() && across && splitPos_ < minSize_.x) splitPos_ = minSize_.x;
}

void Dialog::SetSplitPos(int32 value) {
  if (value == splitPos_) return;
  splitPos_ = value;
  RaiseSplitPos();
  // The pane gets the stored value, raised or not.
  if (pane_) pane_->SetPaneSize(splitPos_);
}

void Dialog::Invalidate() {
  RaiseSplitPos();
  window_.invalid = true;
}

void Dialog::SetWindowPos(int2 value) {
  // A docked dialog ignores position and size; the pane decides them.
  if (pane_) return;
  windowPos_ = value;
  window_.position = value;
}

void Dialog::SetWindowSize(int2 value) {
  if (pane_) return;
  windowSize_ = value;
  window_.size = value;
}

void Dialog::SetMinSize(int2 value) {
  // An unchanged value does nothing.
  if (value.x == minSize_.x && value.y == minSize_.y) return;
  minSize_ = value;
  if (pane_) pane_->SetMinSize(value.x, value.y);
}

void Dialog::SetSplitSide(int32 side) {
  if (side == splitSide_) return;
  splitSide_ = side;
  if (pane_) {
    pane_->SetSide(side);
    // The size is applied again after the side changes.
    pane_->SetPaneSize(splitPos_);
  }
}

void Dialog::SetParentFrame(ObjectId id) {
  // The id is stored even when it names no dialog; a floating dialog only keeps it for its next
  // Dock.
  parentFrame_.Set(id);
  if (!pane_) return;
  Dialog* parent = FrameDialog(id);
  // An unresolved or undocked parent sends the pane to the main view.
  Pane* target = parent && parent->pane_ ? parent->pane_ : GetDialogMainView();
  if (!target) return;
  pane_->AttachTo(target);
  Dialog* before = FindDialogByPane(pane_->GetPrev());
  // After the move, prevframe is taken from whatever pane now precedes this one, or 0 when that is
  // no dialog.
  prevFrame_.Set(before ? before->GetId() : 0);
  PointSuccessorHere();
  if (GlobalPlatform) GlobalPlatform->RelayoutFrame(0);
}

void Dialog::SetPrevFrame(ObjectId id) {
  if (pane_) {
    // Before the move, the old successor inherits this dialog's previous frame, so the chain
    // closes over the gap.
    if (Dialog* oldNext = FindDialogByPane(pane_->GetNext())) oldNext->prevFrame_.Set(prevFrame_.GetId());
    Dialog* prev = FrameDialog(id);
    // An id that names no dialog, or this dialog itself, gives InsertAfter null.
    pane_->InsertAfter(prev && prev != this ? prev->pane_ : nullptr);
    PointSuccessorHere();
    if (GlobalPlatform) GlobalPlatform->RelayoutFrame(0);
  }
  prevFrame_.Set(id);
}

void Dialog::OnSelectNode(Word* block) {
  // The event's first word carries the selected object's id; every other dialog ignores it.
  if (ObjectId(uint32(block[0])) != GetId()) return;
  // Selecting a dialog whose window was closed brings it back.
  window_.visible = true;
  window_.onTop = true;
}

// Docking waits for "loaded", when the dialogs named by parentframe and prevframe can be looked
// up.
void Dialog::OnLoaded(Word*) { Dock(); }

void Dialog::OnFlagsChanged() {
  if (pane_) pane_->SetVisible(HasFlag(NODE_ENABLED) && HasFlag(NODE_PARENTS_ENABLED));
}

namespace {

void OnDialogFlagsChanged(Entity* object, const void*, const void*) {
  // The cast holds because the callback is registered only for the Dialog class.
  static_cast<Dialog*>(object)->OnFlagsChanged();
}

}  // namespace


void RegisterDialogClass() {
  // A second call does nothing once the record exists.
  if (Dialog::ClassRecord) return;
  // The Node class is registered first, so that SetParent has its record.
  RegisterNodeClass();
  auto* type = new ClassType(
      "Dialog", [] { return static_cast<Entity*>(new Dialog); }, &Dialog::ClassRecord);
  Dialog::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("Editor");
  // Dialogs are hidden from scripts.
  type->SetFlags(type->GetFlags() & ~uint32(CLASS_SCRIPT_VISIBLE));
  // parentframe and prevframe accept only entities of this class.
  int dialogRef = VT_ENTITY_OF_CLASS + type->GetClassIndex();
  type->AddProperty("windowpos", new Vector2iProperty, Getter<&Dialog::GetWindowPos>, Setter<&Dialog::SetWindowPos>)
      ->SetDefault(int2(0, 0));
  type->AddProperty("windowsize", new Vector2iProperty, Getter<&Dialog::GetWindowSize>,
                    Setter<&Dialog::SetWindowSize>)
      ->SetDefault(int2(200, 200));
  type->AddProperty("minsize", new Vector2iProperty, Getter<&Dialog::GetMinSize>, Setter<&Dialog::SetMinSize>)
      ->SetDefault(int2(64, 64));
  type->AddProperty("parentframe", new RefProperty(dialogRef), Getter<&Dialog::GetParentFrame>,
                    Setter<&Dialog::SetParentFrame>)
      ->SetDefault(ObjectId(0));
  type->AddProperty("prevframe", new RefProperty(dialogRef), Getter<&Dialog::GetPrevFrame>,
                    Setter<&Dialog::SetPrevFrame>)
      ->SetDefault(ObjectId(0));
  // The text after the colon lists the enum's labels; the default NONE makes a new dialog float.
  type->AddProperty("splitside:LEFT,RIGHT,TOP,BOTTOM,NONE", new EnumProperty, Getter<&Dialog::GetSplitSide>,
                    Setter<&Dialog::SetSplitSide>)
      ->SetDefault(int32(DIALOG_SPLIT_NONE));
  type->AddProperty("splitpos", new IntProperty, Getter<&Dialog::GetSplitPos>, Setter<&Dialog::SetSplitPos>)
      ->SetDefault(int32(100));
  const uint32 handler = FUNCTION_HANDLER;
  type->AddMethod("selectnode(entity)", Native<&Dialog::OnSelectNode>, handler);
  type->AddMethod("loaded()", Native<&Dialog::OnLoaded>, handler);
  SubscribeClassToEvent("selectnode", type);
  SubscribeClassToEvent("loaded", type);
  // The callback runs only when NODE_ENABLED or NODE_PARENTS_ENABLED change, keeping the pane's
  // visibility in step with them.
  Node::FlagsProperty->AddChangeCallback(type, &OnDialogFlagsChanged, NODE_ENABLED | NODE_PARENTS_ENABLED);
}
