#pragma once
// The main window's toolbar as plain data: the button array the editor hands
// to Platform::CreateToolbar, kept by the platform, whose drawing layer shows
// it and reports the mouse holding a button. Pictures are cells of the
// optional strip "res://toolbar.png" (16 x 16 pixels each, by picture index);
// without the strip a button shows its item's name.
//
// A check button stays pressed while checked; a push button counts as pressed
// only while the mouse holds it down ("Fast forward" acts that way). Main
// thread only.
#include <cstdint>
#include <vector>

constexpr uint8_t TOOLBAR_STATE_ENABLED = 4;
constexpr uint8_t TOOLBAR_STATE_CHECKED = 1;
constexpr uint8_t TOOLBAR_STYLE_BUTTON = 0;
constexpr uint8_t TOOLBAR_STYLE_SEPARATOR = 1;
constexpr uint8_t TOOLBAR_STYLE_CHECK = 2;

// The strip of button pictures and the side of one square cell in pixels.
constexpr const char* kToolbarPictures = "res://toolbar.png";
constexpr int kToolbarPictureSide = 16;

struct ToolbarButton {
  int32_t picture = 0;
  int32_t commandId = 0;
  uint8_t state = 0;  // TOOLBAR_STATE_*
  uint8_t style = 0;  // TOOLBAR_STYLE_*
  bool held = false;  // the mouse holds it down now (the drawing layer's to set)
};

class ToolbarModel {
 public:
  // Replaces every button (a new toolbar); nothing is held afterwards.
  void Create(int32_t bitmapId, const ToolbarButton* buttons, int32_t count);
  void Clear();

  // The state changes of the button with that command id; an unknown id
  // (or a separator's 0) changes nothing and answers false.
  bool Enable(int32_t commandId, bool enabled);
  bool Check(int32_t commandId, bool checked);
  bool Hold(int32_t commandId, bool held);
  // Checked, or held down.
  bool IsPressed(int32_t commandId) const;
  bool IsEnabled(int32_t commandId) const;

  int32_t GetBitmapId() const { return bitmapId_; }
  const std::vector<ToolbarButton>& GetButtons() const { return buttons_; }
  // The button with that command id, or null.
  const ToolbarButton* Find(int32_t commandId) const;

 private:
  ToolbarButton* FindMutable(int32_t commandId);

  int32_t bitmapId_ = 0;
  std::vector<ToolbarButton> buttons_;
};
