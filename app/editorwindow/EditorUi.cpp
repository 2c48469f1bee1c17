#include "app/editorwindow/EditorUi.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/EditorMenus.h"
#include "app/EditorState.h"
#include "app/Toolbar.h"
#include "app/editorwindow/Dialog.h"
#include "app/editorwindow/FullWidthSeparator.h"
#include "app/editorwindow/MainFrame.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/Property.h"
#include "platform/ImGuiVersion.h"
#include "scene/Node.h"
#include "scene/PopupMenuRegistry.h"

namespace {

constexpr ImGuiWindowFlags kFixedWindow = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr ImGuiWindowFlags kBarWindow = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;
// A toolbar button's padding around its text, and the gap a separator leaves.
constexpr float kToolbarPadding = 6.0f;
constexpr float kToolbarSeparator = 8.0f;
// A tooltip shows once the mouse has rested this long on its item.
constexpr double kTooltipDelaySeconds = 0.5;
// The outline of a dragged bar is drawn half transparent.
constexpr uint32_t kOutlineAlpha = 0x80u;

// Our colours are 0xAARRGGBB; ImGui's packed colours are 0xAABBGGRR.
ImU32 ToImColour(uint32_t argb) {
  uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF, a = argb >> 24;
  return IM_COL32(r, g, b, a);
}

ImVec2 ToVec(int32_t x, int32_t y) { return ImVec2(float(x), float(y)); }

// The mouse in whole pixels. ImGui keeps -FLT_MAX for a mouse it has not seen,
// which no int holds: such a mouse reads as far beyond the top left corner.
int2 MousePixel() {
  constexpr int32_t kFarAway = 1 << 20;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&mouse)) return int2(-kFarAway, -kFarAway);
  return int2(int32_t(mouse.x), int32_t(mouse.y));
}

// A widget id that holds no visible text: "##" and a number.
std::string HiddenLabel(const char* kind, const void* key) {
  char label[64];
  std::snprintf(label, sizeof label, "##%s%p", kind, key);
  return label;
}

std::string HiddenLabel(const char* kind, int key) {
  char label[64];
  std::snprintf(label, sizeof label, "##%s%d", kind, key);
  return label;
}

}  // namespace

void EditorUi::SetPaneContent(WindowHandle window, PaneContent content) { contents_[window] = std::move(content); }

void EditorUi::RemovePaneContent(WindowHandle window) { contents_.erase(window); }

void EditorUi::ShowText(const std::string& text) {
  ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  RecordText(text, at.x, at.y);
}

const EditorUi::ShownText* EditorUi::FindShownText(const std::string& text) const {
  for (const ShownText& shown : shownTexts_)
    if (shown.text == text) return &shown;
  return nullptr;
}

void EditorUi::Build(PopupMenuItem* mainMenu, ToolbarModel* toolbar, MainFrame* frame) {
  shownTexts_.clear();
  barClicked_ = false;
  // A menu pick is posted one frame late: the frame that closed its menu
  // still showed it, and a question the command asks must not stand over it.
  if (menuPick_ != 0) {
    sink_(menuPick_);
    menuPick_ = 0;
  }
  // A press inside a floating dialog is the dialog's (its drag scrolls); the
  // window moves by its title bar.
  ImGui::GetIO().ConfigWindowsMoveFromTitleBarOnly = true;
  if (mainMenu) BuildMenuBar(*mainMenu);
  if (toolbar) BuildToolbar(*toolbar);
  if (frame) {
    SplitterBar* focused = focusedBar_;
    focusedBar_ = nullptr;
    // A focused bar keeps the focus only while it still exists.
    std::vector<SplitterBar*> bars;
    std::function<void(PaneWindow&)> gather = [&](PaneWindow& pane) {
      if (pane.GetSplitter()) bars.push_back(pane.GetSplitter());
      for (Pane* child = pane.GetFirstChild(); child; child = child->GetNext()) gather(static_cast<PaneWindow&>(*child));
    };
    gather(*frame->GetRoot());
    for (SplitterBar* bar : bars)
      if (bar == focused) focusedBar_ = focused;
    BuildPanes(*frame->GetRoot());
    // A click anywhere but on a bar takes the keyboard from the bar.
    if (!barClicked_ && focusedBar_ && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
                                        ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
      focusedBar_->SetFocus(false);
      focusedBar_ = nullptr;
    }
    BarKeys();
  }
  BuildFloatingDialogs();
  BuildNodeMenu();
}

// ---- Menus ----

void EditorUi::BuildMenuBar(PopupMenuItem& mainMenu) {
  if (!ImGui::BeginMainMenuBar()) return;
  for (PopupMenuItem& menu : mainMenu.subItems) {
    // A command of the bar itself ("About"), else a menu (an empty one too).
    if (menu.subItems.empty() && menu.id != 0) {
      if (DataMenuItem(menu)) menuPick_ = menu.id;
      continue;
    }
    BuildMenu(menu);
  }
  ImGui::EndMainMenuBar();
}

void EditorUi::BuildMenu(PopupMenuItem& menu) {
  // Menu names are the program's own; the id keeps two equal names apart.
  std::string label = menu.text + HiddenLabel("#menu", &menu);
  ImVec2 at = ImGui::GetCursorScreenPos();
  RecordText(menu.text, at.x, at.y);
  if (!ImGui::BeginMenu(label.c_str(), !menu.disabled)) return;
  for (PopupMenuItem& item : menu.subItems) {
    if (!item.subItems.empty()) {
      BuildMenu(item);
    } else if (item.text.empty()) {
      FullWidthSeparator();
    } else if (DataMenuItem(item)) {
      menuPick_ = item.id;
    }
  }
  ImGui::EndMenu();
}

// A menu item whose text may be data (a recent file's path): the selectable
// carries only an id, and the text is drawn as it stands.
bool EditorUi::DataMenuItem(const PopupMenuItem& item) {
  const char* begin = item.text.c_str();
  const char* end = begin + item.text.size();
  ImVec2 textSize = ImGui::CalcTextSize(begin, end, false);
  float check = ImGui::GetFrameHeight();
  ImVec2 start = ImGui::GetCursorScreenPos();
  std::string id = HiddenLabel("item", &item);
  ImGuiSelectableFlags flags = ImGuiSelectableFlags_None;
  if (item.disabled) flags |= ImGuiSelectableFlags_Disabled;
  bool picked = ImGui::Selectable(id.c_str(), false, flags, ImVec2(textSize.x + check, 0.0f));
  ImU32 colour = ImGui::GetColorU32(item.disabled ? ImGuiCol_TextDisabled : ImGuiCol_Text);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (item.checked) {
    // A tick in the square before the text.
    float side = check * 0.5f, x = start.x + check * 0.25f, y = start.y + check * 0.25f;
    draw->AddLine(ImVec2(x, y + side * 0.5f), ImVec2(x + side * 0.4f, y + side), colour, 2.0f);
    draw->AddLine(ImVec2(x + side * 0.4f, y + side), ImVec2(x + side, y), colour, 2.0f);
  }
  draw->AddText(ImVec2(start.x + check, start.y), colour, begin, end);
  RecordText(item.text, start.x, start.y);
  return picked && !item.disabled;
}

// ---- Tooltips ----

bool EditorUi::TooltipDue(unsigned int itemId) {
  // One item is timed at a time: the one under the mouse.
  if (!ImGui::IsItemHovered()) {
    if (tooltipItem_ == itemId) tooltipItem_ = 0;
    return false;
  }
  double now = ImGui::GetTime();
  if (tooltipItem_ != itemId) {
    tooltipItem_ = itemId;
    tooltipSince_ = now;
  }
  return now - tooltipSince_ >= kTooltipDelaySeconds;
}

// ---- Node menu ----

void EditorUi::OpenNodeMenu(Node* node) {
  if (!node) return;
  nodeMenu_ = BuildPopupMenu(node);
  nodeMenuNode_ = node->GetId();
  nodeMenuOpening_ = true;
}

void EditorUi::BuildNodeMenu() {
  static const char* const kPopupId = "##nodemenu";
  if (nodeMenuOpening_) {
    ImGui::OpenPopup(kPopupId);
    nodeMenuOpening_ = false;
  }
  nodeMenuShown_ = ImGui::BeginPopup(kPopupId);
  if (!nodeMenuShown_) return;
  for (size_t entry = 0; entry < nodeMenu_.size(); ++entry) NodeMenuItem(nodeMenu_[entry], int(entry));
  ImGui::EndPopup();
}

void EditorUi::NodeMenuItem(const PopupMenuItem& item, int entry) {
  if (item.separator) {
    FullWidthSeparator();
    return;
  }
  if (!item.subItems.empty()) {
    // The id keeps two equal texts apart (two folders of one name below
    // different folders).
    std::string label = item.text + HiddenLabel("node", &item);
    ImVec2 at = ImGui::GetCursorScreenPos();
    RecordText(item.text, at.x, at.y);
    if (!ImGui::BeginMenu(label.c_str(), !item.disabled)) return;
    for (const PopupMenuItem& sub : item.subItems) NodeMenuItem(sub, entry);
    ImGui::EndMenu();
    return;
  }
  if (!DataMenuItem(item)) return;
  pickedEntry_ = entry;
  picked_ = item;
  ImGui::CloseCurrentPopup();
}

bool EditorUi::RunNodeMenuPick() {
  int entry = pickedEntry_;
  PopupMenuItem chosen = std::move(picked_);
  pickedEntry_ = -1;
  if (entry < 0) return false;
  Entity* object = FindEntityById(nodeMenuNode_);
  Node* node = object && Node::ClassRecord ? static_cast<Node*>(object->CastToClass(Node::ClassRecord)) : nullptr;
  return node && RunPopupMenuEntry(entry, node, chosen);
}

bool EditorUi::RunPendingPicks() {
  bool ran = false;
  // First the edit: a click on another node may have committed it, and the
  // rows still name the node it was typed for.
  if (pendingEditRow_ >= 0) {
    propertyView_.Edit(pendingEditRow_, pendingEditText_);
    pendingEditRow_ = -1;
    ran = true;
  }
  if (RunNodeMenuPick()) {
    // The entry may have added, converted or removed nodes.
    RefreshSceneTrees();
    RefreshPropertyViews();
    ran = true;
  }
  if (sceneTree_.RunPendingClick()) ran = true;
  return ran;
}

// ---- Toolbar ----

void EditorUi::BuildToolbar(ToolbarModel& toolbar) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x, viewport->Pos.y + float(kEditorMenuBarHeight)));
  ImGui::SetNextWindowSize(ImVec2(viewport->Size.x, float(kEditorToolbarHeight)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(2.0f, 2.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  bool open = ImGui::Begin("##toolbar", nullptr, kFixedWindow | ImGuiWindowFlags_NoDecoration);
  ImGui::PopStyleVar(2);
  if (!open) {
    ImGui::End();
    return;
  }
  float height = float(kEditorToolbarHeight) - 4.0f;
  bool first = true;
  for (const ToolbarButton& button : toolbar.GetButtons()) {
    if (!first) ImGui::SameLine(0.0f, 2.0f);
    first = false;
    if (button.style & TOOLBAR_STYLE_SEPARATOR) {
      ImGui::Dummy(ImVec2(kToolbarSeparator, height));
      continue;
    }
    std::string name = GetMenuItemName(button.commandId);
    const char* begin = name.c_str();
    const char* end = begin + name.size();
    ImVec2 textSize = ImGui::CalcTextSize(begin, end, false);
    ImVec2 size(textSize.x + 2.0f * kToolbarPadding, height);
    ImVec2 start = ImGui::GetCursorScreenPos();
    std::string id = HiddenLabel("tool", button.commandId);
    bool enabled = (button.state & TOOLBAR_STATE_ENABLED) != 0;
    ImGuiID itemId = ImGui::GetID(id.c_str());
    bool clicked = ImGui::InvisibleButton(id.c_str(), size);
    bool held = enabled && ImGui::IsItemActive();
    if (held != button.held) toolbar.Hold(button.commandId, held);
    bool pressed = (button.state & TOOLBAR_STATE_CHECKED) || held;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImGuiCol face = pressed ? ImGuiCol_ButtonActive : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered : ImGuiCol_Button;
    draw->AddRectFilled(start, ImVec2(start.x + size.x, start.y + size.y), ImGui::GetColorU32(face), 2.0f);
    ImU32 text = ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    draw->AddText(ImVec2(start.x + kToolbarPadding, start.y + (size.y - textSize.y) * 0.5f), text, begin, end);
    RecordText(name, start.x, start.y);
    if (TooltipDue(itemId)) {
      ImGui::BeginTooltip();
      ShowText(name);
      ImGui::EndTooltip();
    }
    if (clicked && enabled) sink_(button.commandId);
  }
  ImGui::End();
}

// ---- Panes and bars ----

void EditorUi::BuildPanes(PaneWindow& pane) {
  for (Pane* child = pane.GetFirstChild(); child; child = child->GetNext()) {
    auto& docked = static_cast<PaneWindow&>(*child);
    if (!docked.IsVisible() || !docked.IsShown()) continue;
    BuildPane(docked);
    if (SplitterBar* bar = docked.GetSplitter(); bar && bar->IsShown() && docked.GetSide() != PANE_NONE)
      BuildBar(*bar);
    BuildPanes(docked);
  }
}

void EditorUi::BuildPane(PaneWindow& pane) {
  const FrameRect& rect = pane.GetRect();
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  if (Dialog* dialog = FindDialogByPane(&pane)) {
    BuildDialogPane(pane, *dialog);
    return;
  }
  ImGui::SetNextWindowPos(ToVec(rect.left, rect.top));
  ImGui::SetNextWindowSize(ToVec(rect.Width(), rect.Height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  std::string id = HiddenLabel("pane", pane.GetWindow());
  bool open = ImGui::Begin(id.c_str(), nullptr, kFixedWindow | ImGuiWindowFlags_NoTitleBar);
  ImGui::PopStyleVar();
  if (open) {
    auto content = contents_.find(pane.GetWindow());
    if (content != contents_.end()) {
      ShowText(content->second.title);
      FullWidthSeparator();
      if (content->second.draw) content->second.draw();
    }
  }
  ImGui::End();
}

void EditorUi::BuildBar(SplitterBar& bar) {
  const FrameRect& rect = bar.GetRect();
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  ImGui::SetNextWindowPos(ToVec(rect.left, rect.top));
  ImGui::SetNextWindowSize(ToVec(rect.Width(), rect.Height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  std::string id = HiddenLabel("bar", &bar);
  bool open = ImGui::Begin(id.c_str(), nullptr, kBarWindow);
  ImGui::PopStyleVar(3);
  if (open) {
    bool disabled = (bar.GetFlags() & SPLITTER_DISABLED) != 0;
    ImGui::InvisibleButton("##grip", ToVec(rect.Width(), rect.Height()),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const int2 point = MousePixel();
    if (!disabled) {
      if (ImGui::IsItemActivated()) {
        barClicked_ = true;
        if (focusedBar_ && focusedBar_ != &bar) focusedBar_->SetFocus(false);
        focusedBar_ = &bar;
        bar.SetFocus(true);
        bar.ButtonDown();
      } else if (ImGui::IsItemActive()) {
        bar.MouseMove(point);
      } else if (ImGui::IsItemDeactivated()) {
        bar.ButtonUp(point);
      }
      if (ImGui::IsItemHovered() || bar.IsDragging())
        ImGui::SetMouseCursor(bar.IsVertical() ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 from = ToVec(rect.left, rect.top), to = ToVec(rect.right, rect.bottom);
    draw->AddRectFilled(from, to, ToImColour(bar.GetFillColour()));
    if (bar.GetFlags() & SPLITTER_FOCUSED) draw->AddRect(from, to, ToImColour(bar.GetLineColour()));
    int2 gripFrom, gripTo;
    if (bar.GetGripLine(gripFrom, gripTo))
      draw->AddLine(ToVec(gripFrom.x, gripFrom.y), ToVec(gripTo.x, gripTo.y), ToImColour(bar.GetLineColour()));
  }
  ImGui::End();
  if (bar.IsDragging() && !(bar.GetFlags() & SPLITTER_LIVE_DRAG)) {
    const FrameRect& outline = bar.GetOutline();
    uint32_t colour = (bar.GetLineColour() & 0x00FFFFFFu) | (kOutlineAlpha << 24);
    ImGui::GetForegroundDrawList()->AddRectFilled(ToVec(outline.left, outline.top),
                                                  ToVec(outline.right, outline.bottom), ToImColour(colour));
  }
}

void EditorUi::BarKeys() {
  if (!focusedBar_) return;
  // The keys move the bar, not the game.
  ImGui::CaptureKeyboardFromApp(true);
  struct KeyMove {
    ImGuiKey key;
    SplitterKey move;
  };
  constexpr KeyMove kMoves[] = {
      {ImGuiKey_Home, SplitterKey::Home},       {ImGuiKey_End, SplitterKey::End},
      {ImGuiKey_LeftArrow, SplitterKey::Left},  {ImGuiKey_RightArrow, SplitterKey::Right},
      {ImGuiKey_UpArrow, SplitterKey::Up},      {ImGuiKey_DownArrow, SplitterKey::Down},
      {ImGuiKey_PageUp, SplitterKey::PageUp},   {ImGuiKey_PageDown, SplitterKey::PageDown},
  };
  for (const KeyMove& move : kMoves)
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(move.key))) focusedBar_->KeyDown(move.move);
}

// ---- Dialogs ----

namespace {

// A dialog's title: its name, else its class's.
std::string DialogTitle(Dialog& dialog) {
  if (dialog.GetName()[0]) return dialog.GetName();
  ClassType* type = dialog.GetClass();
  return type ? type->GetName() : "";
}

void SendDialogMessage(Dialog& dialog, int32 kind, int2 point) {
  DialogMessage message;
  message.kind = kind;
  message.x = point.x;
  message.y = point.y;
  dialog.DispatchMessage(message);
}

}  // namespace

void EditorUi::BuildDialogPane(PaneWindow& pane, Dialog& dialog) {
  const FrameRect& rect = pane.GetRect();
  DialogWindow& window = dialog.GetWindow();
  if (window.onTop) ImGui::SetNextWindowFocus();
  window.onTop = false;
  ImGui::SetNextWindowPos(ToVec(rect.left, rect.top));
  ImGui::SetNextWindowSize(ToVec(rect.Width(), rect.Height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  std::string id = HiddenLabel("dialog", &dialog);
  bool open = ImGui::Begin(id.c_str(), nullptr, kFixedWindow | ImGuiWindowFlags_NoTitleBar);
  ImGui::PopStyleVar();
  if (open) {
    // The pane places and sizes the window: the dialog hears it as a move
    // and a size, as from a window of its own.
    int2 position(rect.left, rect.top), size(rect.Width(), rect.Height());
    if (!(window.position == position)) SendDialogMessage(dialog, DIALOG_MSG_MOVE, position);
    if (!(window.size == size)) SendDialogMessage(dialog, DIALOG_MSG_SIZE, size);
    ShowText(DialogTitle(dialog));
    FullWidthSeparator();
    dialog.DrawContents();
    DialogInput(dialog);
  }
  window.invalid = false;
  ImGui::End();
}

void EditorUi::BuildFloatingDialogs() {
  // A copy: a dialog's handling may make or destroy dialogs.
  std::vector<Dialog*> dialogs = GetLiveDialogs();
  for (auto seen = seenDialogs_.begin(); seen != seenDialogs_.end();) {
    bool live = std::find(dialogs.begin(), dialogs.end(), seen->first) != dialogs.end();
    seen = live ? std::next(seen) : seenDialogs_.erase(seen);
  }
  for (Dialog* dialog : dialogs) {
    DialogWindow& window = dialog->GetWindow();
    if (dialog->GetPane() || !window.visible || !dialog->HasFlag(NODE_ENABLED) ||
        !dialog->HasFlag(NODE_PARENTS_ENABLED))
      continue;
    auto seen = seenDialogs_.find(dialog);
    bool known = seen != seenDialogs_.end();
    // The interface owns the window's place while the user moves it; a
    // place set by the dialog itself (its properties) since the last frame
    // wins.
    if (!known || !(seen->second.position == window.position))
      ImGui::SetNextWindowPos(ToVec(window.position.x, window.position.y));
    if (!known || !(seen->second.size == window.size)) ImGui::SetNextWindowSize(ToVec(window.size.x, window.size.y));
    if (window.onTop) ImGui::SetNextWindowFocus();
    window.onTop = false;
    // The title bar holds no text: names are data, shown as they stand below it.
    char id[64];
    std::snprintf(id, sizeof id, "###dialog%p", static_cast<void*>(dialog));
    bool keepOpen = true;
    bool open = ImGui::Begin(id, &keepOpen, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
    if (open) {
      ImVec2 at = ImGui::GetWindowPos(), extent = ImGui::GetWindowSize();
      int2 position(int32_t(at.x), int32_t(at.y)), size(int32_t(extent.x), int32_t(extent.y));
      if (!(window.position == position)) SendDialogMessage(*dialog, DIALOG_MSG_MOVE, position);
      if (!(window.size == size)) SendDialogMessage(*dialog, DIALOG_MSG_SIZE, size);
      ShowText(DialogTitle(*dialog));
      FullWidthSeparator();
      dialog->DrawContents();
      DialogInput(*dialog);
    }
    window.invalid = false;
    ImGui::End();
    if (!keepOpen && GetModalDialogDepth() == 0) SendDialogMessage(*dialog, DIALOG_MSG_CLOSE, window.position);
    seenDialogs_[dialog] = {window.position, window.size};
  }
}

void EditorUi::DialogInput(Dialog& dialog) {
  // A modal dialog of the editor holds the input until it closes.
  if (GetModalDialogDepth() > 0) return;
  ImGuiIO& io = ImGui::GetIO();
  DialogMessage message;
  const int2 mouse = MousePixel();
  message.x = mouse.x;
  message.y = mouse.y;
  auto send = [&](int32 kind) {
    message.kind = kind;
    dialog.DispatchMessage(message);
  };
  bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  // A press on the window itself, not on one of its controls, starts a drag;
  // the drag follows the mouse anywhere until the button comes up.
  if (hovered && !ImGui::IsAnyItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    send(DIALOG_MSG_BUTTON_DOWN);
  } else if (dialog.IsDragging()) {
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left))
      send(DIALOG_MSG_BUTTON_UP);
    else if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f)
      send(DIALOG_MSG_MOUSE_MOVE);
  }
  if (hovered && io.MouseWheel != 0.0f) {
    message.wheel = int32(std::lround(io.MouseWheel * 120.0f));
    send(DIALOG_MSG_WHEEL);
    message.wheel = 0;
  }
  bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  if (focused && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                  ImGui::IsKeyPressed(ImGui::GetKeyIndex(platform::kImGuiKeypadEnter), false))) {
    message.key = kDialogKeyReturn;
    message.control = io.KeyCtrl;
    send(DIALOG_MSG_KEY_DOWN);
  }
}

// ---- Scene tree ----

namespace {

// The room a tree level indents by, and the open/close arrow's box.
constexpr float kTreeIndent = 14.0f;
constexpr float kTreeArrow = 14.0f;

}  // namespace

void EditorUi::DrawSceneTree() {
  const std::vector<SceneTreeRow>& rows = sceneTree_.GetRows();
  if (rows.empty()) {
    ShowText("No scene");
    return;
  }
  for (const SceneTreeRow& row : rows) {
    Node* node = SceneTreeModel::FindNode(row.id);
    if (!node) {
      // The node died since the rows were built: the next frame rebuilds.
      sceneTree_.Refresh();
      continue;
    }
    SceneTreeRowItem(row, *node);
  }
}

void EditorUi::SceneTreeRowItem(const SceneTreeRow& row, Node& node) {
  ImGui::PushID(int(row.id));
  ImVec2 start = ImGui::GetCursorScreenPos();
  float height = ImGui::GetTextLineHeight();
  bool selected = SceneTreeModel::IsSelected(&node);
  ImGui::Selectable("##row", selected, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(0.0f, height));
  float arrowLeft = start.x + kTreeIndent * float(row.depth);
  ImVec2 mouse = ImGui::GetIO().MousePos;
  bool onArrow = row.hasChildren && mouse.x >= arrowLeft && mouse.x < arrowLeft + kTreeArrow;
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
    if (row.depth > 0 && (onArrow || (row.hasChildren && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))))
      sceneTree_.SetExpanded(row.id, !row.expanded);
    else if (!onArrow)
      sceneTree_.Click(row.id, ImGui::GetIO().KeyCtrl);
  }
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) OpenNodeMenu(&node);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (row.hasChildren) {
    // A small triangle: pointing down when open, right when closed.
    float side = height * 0.5f, left = arrowLeft + 3.0f, top = start.y + height * 0.25f;
    ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    if (row.expanded)
      draw->AddTriangleFilled(ImVec2(left, top), ImVec2(left + side, top), ImVec2(left + side * 0.5f, top + side), colour);
    else
      draw->AddTriangleFilled(ImVec2(left, top), ImVec2(left + side, top + side * 0.5f), ImVec2(left, top + side), colour);
  }
  // The name, then the class name dimmed.
  float x = arrowLeft + kTreeArrow;
  draw->AddText(ImVec2(x, start.y), ImGui::GetColorU32(ImGuiCol_Text), row.name.c_str(),
                row.name.c_str() + row.name.size());
  RecordText(row.name, x, start.y);
  x += ImGui::CalcTextSize(row.name.c_str(), row.name.c_str() + row.name.size(), false).x + 8.0f;
  draw->AddText(ImVec2(x, start.y), ImGui::GetColorU32(ImGuiCol_TextDisabled), row.className.c_str(),
                row.className.c_str() + row.className.size());
  RecordText(row.className, x, start.y);
  ImGui::PopID();
}

// ---- Property view ----

namespace {

// The property names' column fits the longest name but takes at most this
// share of the pane's width, so the values keep room; a longer name is cut
// there and shown whole in its tooltip.
constexpr float kPropertyNameMaxShare = 0.6f;

// Lets an ImGui text field grow a std::string as the user types.
int GrowString(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag != ImGuiInputTextFlags_CallbackResize) return 0;
  auto* text = static_cast<std::string*>(data->UserData);
  text->resize(size_t(data->BufTextLen));
  data->Buf = text->data();
  return 0;
}

bool InputString(const char* id, std::string& text, ImGuiInputTextFlags flags) {
  return ImGui::InputText(id, text.data(), text.capacity() + 1, flags | ImGuiInputTextFlags_CallbackResize,
                          GrowString, &text);
}

}  // namespace

void EditorUi::DrawPropertyView() {
  propertyView_.Update();
  if (!propertyView_.GetNode()) {
    typingRow_ = -1;
    ShowText("No selection");
    return;
  }
  ShowText(propertyView_.GetNodeName());
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
  ShowText(propertyView_.GetNodeClassName());
  ImGui::PopStyleColor();
  if (int count = propertyView_.GetSelectedCount(); count > 1)
    ShowText(std::to_string(count) + " nodes selected; the first is shown");
  // A rebuilt row list may have moved the row being typed in.
  if (typingRow_ >= int(propertyView_.GetRows().size())) typingRow_ = -1;
  const std::string* group = nullptr;
  const std::vector<PropertyViewRow>& rows = propertyView_.GetRows();
  float longestName = 0.0f;
  for (const PropertyViewRow& row : rows) longestName = std::max(longestName, ImGui::CalcTextSize(row.name.c_str()).x);
  propertyNameColumn_ = longestName + 2.0f * ImGui::GetStyle().ItemSpacing.x;
  for (size_t index = 0; index < rows.size(); ++index) {
    const PropertyViewRow& row = rows[index];
    if (!group || *group != row.className) {
      group = &row.className;
      FullWidthSeparator();
      ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
      ShowText(row.className);
      ImGui::PopStyleColor();
    }
    PropertyRowItem(row, int(index));
  }
}

void EditorUi::PropertyRowItem(const PropertyViewRow& row, int index) {
  ImGui::PushID(index);
  ImVec2 start = ImGui::GetCursorScreenPos();
  float width = ImGui::GetContentRegionAvail().x;
  float valueLeft = std::floor(std::min(propertyNameColumn_, width * kPropertyNameMaxShare));
  // The name, cut at its column.
  ImGui::AlignTextToFramePadding();
  ImVec2 nameAt = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->PushClipRect(nameAt, ImVec2(start.x + valueLeft - 4.0f, nameAt.y + ImGui::GetFrameHeight()),
                                           true);
  ShowText(row.name);
  ImGui::GetWindowDrawList()->PopClipRect();
  if (TooltipDue(ImGui::GetID("##name"))) {
    // The name whole (its column may cut it), its kind, and why the last
    // edit was refused.
    ImGui::BeginTooltip();
    ShowText(row.name);
    ShowText(row.kind);
    if (!row.error.empty()) ShowText(row.error);
    ImGui::EndTooltip();
  }
  ImGui::SameLine(valueLeft + ImGui::GetStyle().WindowPadding.x);
  ImGui::BeginDisabled(row.readOnly);
  ImVec2 valueAt = ImGui::GetCursorScreenPos();
  if (row.type == PT_BOOL) {
    bool checked = row.text != "0";
    if (ImGui::Checkbox("##value", &checked) && !row.readOnly) {
      pendingEditRow_ = index;
      pendingEditText_ = checked ? "1" : "0";
    }
  } else {
    float swatch = row.type == PT_COLOR ? ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.x : 0.0f;
    ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - swatch));
    // The field shows the live value until the user types; then his text
    // until it is committed.
    bool typing = typingRow_ == index;
    std::string text = typing ? typedText_ : row.text;
    ImGuiInputTextFlags flags = row.readOnly ? ImGuiInputTextFlags_ReadOnly : ImGuiInputTextFlags_None;
    InputString("##value", text, flags);
    if (ImGui::IsItemActive() && !row.readOnly) {
      typingRow_ = index;
      typedText_ = text;
    }
    if (ImGui::IsItemDeactivated() && typing) {
      if (ImGui::IsItemDeactivatedAfterEdit()) {
        pendingEditRow_ = index;
        pendingEditText_ = text;
      }
      typingRow_ = -1;
    }
    if (row.type == PT_COLOR) {
      ImGui::SameLine();
      uint32_t c = row.colour;
      ImVec4 colour(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f, 1.0f);
      ImGui::ColorButton("##swatch", colour, ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoDragDrop);
    }
  }
  RecordText(row.text, valueAt.x, valueAt.y);
  ImGui::EndDisabled();
  ImGui::PopID();
}
