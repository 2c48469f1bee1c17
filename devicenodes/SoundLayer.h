#pragma once
// SoundLayer (category "Sfx"): the editor's layer of sound emitters. When
// drawn it marks every SoundEmitter of the scene on screen: a playing one
// with a translucent label box as wide as its display name (in the default
// font) and 16 pixels high, a 7 x 7 opaque square that keeps the point marked
// under the box, and its name in white; a silent one with the square alone.
// The last layer created is the global sound layer.
//
// SoundLayerMenuHandler answers the editor items "Sound layer" (menu "Layer",
// toggles the layer node) and "Toggle sound" (menu "Tools", toggles the sound
// device); it is registered once the editor's menu registry exists. Without a
// sound layer it does nothing and reports the items unavailable.
#include "render/RenderObject.h"

class ClassType;

class SoundLayer : public RenderObject {
 public:
  static ClassType* ClassRecord;
  static constexpr uint32 kColour = 0x200080FF;
  static constexpr float kOpacity = 0.2f;
  static constexpr uint32 kRenderFlags = RENDER_CLICKABLE | RENDER_DOUBLESIDED;
  // Marker sizes in pixels.
  static constexpr float kLabelHeight = 16.0f;
  static constexpr float kSquareSize = 7.0f;
  static constexpr uint32 kLabelColour = 0xFFFFFFFF;

  SoundLayer();
  ~SoundLayer() override;

  ClassType* GetClass() const override;
  int Render() override;

  // Alpha = opacity x 255 (truncated) over the colour, and alpha 255.
  uint32 GetTranslucentColour() const;
  uint32 GetOpaqueColour() const;

  // The global sound layer, or null.
  static SoundLayer* GetGlobal();
  static void ResetGlobals();
};

// Requests of the editor to a menu handler.
enum : int { MENU_REQUEST_EXECUTE = 0, MENU_REQUEST_ENABLED = 1, MENU_REQUEST_CHECKED = 2 };

// The two items; their value is what the editor hands the handler.
struct SoundMenuItem {
  const char* name;
  const char* menu;
  int value;
};
enum : int { SOUND_MENU_LAYER = 0, SOUND_MENU_TOGGLE_SOUND = 1 };
inline constexpr SoundMenuItem kSoundMenuItems[] = {
    {"Sound layer", "Layer", SOUND_MENU_LAYER},
    {"Toggle sound", "Tools", SOUND_MENU_TOGGLE_SOUND},
};

class SoundLayerMenuHandler {
 public:
  // Execute flips the layer or the device and answers true; enabled is true;
  // checked is the layer's or the device's enabled state. Every request is
  // false without a global sound layer.
  bool Handle(int item, int request);
};

void RegisterSoundLayerClass();
