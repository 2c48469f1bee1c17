#pragma once
// The shell seam: what the subsystems below the application shell ask of it
// (the platform's frame counter, clock, main window and cursor, the editor's
// menus, the path of the open scene). The scene defines it so that the script
// library and the other subsystems above the scene reach the shell without
// including it; the shell, built last and on top, installs its
// implementation when it registers the scene classes. Until then, and in
// tests that install nothing else, the null implementation answers: no
// frames, no time, no client area, no cursor to show or hide, no menus to
// refresh, no scene path, no window to flash.
//
// ResetShellServices (part of the scene's global reset) reinstalls the null
// services. Main thread only.
#include <string>

#include "core/Types.h"
#include "core/math/Vector.h"

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Frames the run loop has run since the platform was made.
  virtual uint32 GetFrameCount();
  // Monotonic wall-clock seconds since the platform was made.
  virtual double GetTimeSeconds();
  // The main window's client area in pixels.
  virtual int2 GetClientSize();
  // Shows or hides the mouse pointer over the main window.
  virtual void SetCursorShown(bool shown);
  // Brings the editor's menus (checked and enabled states) up to date with
  // the scene.
  virtual void RefreshEditorMenus();
  // A scene class's toggle for the editor's menu-item registry: added with
  // its picture, the code its handler gets, whether it stays pressed, its
  // name and toolbar group; the toolbar is built again at once. The handler
  // executes (query 0), answers enabled (1) and checked (2). The null
  // services keep no registry and answer -1, else the item's index.
  using MenuItemHandler = bool (*)(int code, int query);
  virtual int AddMenuItem(int image, int code, bool checkStyle, const char* item, const char* menu,
                          MenuItemHandler handler);
  // The path of the scene being edited ("" before the first load or save).
  virtual const char* GetCurrentScenePath();
  // Flashes the main window to draw the user's eye (the end of a long bake).
  virtual void FlashMainWindow();
  // The folder a resource kind's files are offered from ("script" for the
  // "*.script" files of the node menus); the null services answer the kind's
  // remembered folder.
  virtual std::string GetKindBaseFolder(const char* kind);
};

// The installed services; never null.
ShellServices& GetShellServices();
// Installs services the caller keeps owning; null reinstalls the null ones.
void SetShellServices(ShellServices* services);
// The null services.
void ResetShellServices();

// Pauses or resumes the game: only while a game is playing, stores the paused
// flag and refreshes the editor's menus; otherwise nothing.
void SetGamePaused(bool paused);
