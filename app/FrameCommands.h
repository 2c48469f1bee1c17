#pragma once
// How the main window's messages and the editor's menu and toolbar picks
// reach the scene commands: the message hook start-up installs on the
// platform, the fixed command table of the main menu, the resize callback
// and the drop-files callback. Main thread only.
#include <cstdint>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

namespace platform {
struct WindowEvent;
}

// The main menu's fixed command ids (the registry's items count from 41000,
// the recent files from Recent1).
enum : int {
  FRAME_CMD_LOAD = 40002,
  FRAME_CMD_EXIT = 40004,
  FRAME_CMD_NEW = 40006,
  FRAME_CMD_SAVE = 40007,
  FRAME_CMD_UNDO = 40010,
  FRAME_CMD_REDO = 40011,
  FRAME_CMD_SAVE_AS = 40012,
  FRAME_CMD_PLAY = 40013,
  FRAME_CMD_STOP = 40014,
  FRAME_CMD_PAUSE = 40021,
  FRAME_CMD_RELOAD_RESOURCES = 40023,
  FRAME_CMD_PLAY_STANDALONE = 40024,
  FRAME_CMD_PLAY_FILE = 40044,
  FRAME_CMD_REFRESH_SCENETREE = 40055,
  FRAME_CMD_CHANGE_RESOURCE_PATH = 40066,
  FRAME_CMD_ASSEMBLE_LIGHTMAPS = 40067,
  FRAME_CMD_DEPLOY = 40080,
  FRAME_CMD_ABOUT = 40082,
  FRAME_CMD_REFRESH_VC_BINDINGS = 40085,
  FRAME_CMD_RECENT_FIRST = 40086,  // Recent1 .. Recent9
  FRAME_CMD_RECENT_LAST = 40094,
  FRAME_CMD_RECOVER_AUTOSAVE = 40104,
  FRAME_CMD_FULLSCREEN_VIEW = 40112,
  FRAME_CMD_TOGGLE_VC = 40117,
  FRAME_CMD_EDITOR_VIEW = 40124,
  FRAME_CMD_PLAY_FILE_STANDALONE = 40125,
  FRAME_CMD_SIZE_1280 = 40127,
  FRAME_CMD_FULLSCREEN = 40128,
  FRAME_CMD_SIZE_1024 = 40129,
  FRAME_CMD_SIZE_640 = 40130,
  FRAME_CMD_CREATE_LIGHTMAPS = 40132,
  FRAME_CMD_UPDATE_LIGHTMAPS = 40134,
  FRAME_CMD_INIT_LIGHTMAPS = 40137,
  FRAME_CMD_SAVE_LIGHTMAPS = 40139,
};

// The main window's message hook: a close request asks to save the scene
// (a non-zero answer keeps the window open) and remembers the window's
// placement; paint shows the last frame again; Ctrl+H switches fullscreen;
// a Command event runs the pick: the registry's item, else a subsystem's
// editor command, else the fixed table. Every other event answers 0.
int MenuCommand(const platform::WindowEvent& event);
// Runs one command id as a pick does; false when nothing knows it.
bool RunFrameCommand(int commandId);
// The platform's resize callback: the view's client area changed, and the
// device's viewport and back buffer follow it.
void ResizeMainView(int x, int y, int width, int height);
// The editor's drop-files callback: an image file dropped on the view becomes
// a sprite under the node beneath the cursor (the scene root over empty
// space), placed at the hit and selected. False for a file that makes no
// sprite.
bool EditorDropFiles(const char* path, int32_t screenX, int32_t screenY);
// The orientation a dropped node takes on a hit: +Z turned onto the hit's
// normal; the identity for a normal that gives no direction (zero or not
// finite).
quaternion DropOrientation(const float3& normal);
