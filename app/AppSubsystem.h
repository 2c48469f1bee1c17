#pragma once
// The shell's registration, the top of the order: start-up calls it first
// thing, and the app test fixtures call it too. It registers every subsystem
// below the shell once, in the order of the layers (the renderer, collision,
// then the script system; each registers the ones below it first: core,
// resources, scene), then adds the shell's own resets to the global reset: the main
// loop's timer and sections, the scene commands' current path and autosave
// number, the loading screen's image and frame time, and the editor's
// menu items and main menu. Calling it again does nothing.
void RegisterAppSubsystem();
