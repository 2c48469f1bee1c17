#pragma once
// The main loop: the run loop's per-frame callback. One call is one frame: poll
// the input devices, take the frame time, run the editor's timed chores, end
// the program when a game switched its scene root off, bring a lost render
// device back, then the three profiled sections "Mainloop - begin" (begin the
// device's scene), "Mainloop - update" (UpdateSceneTree, or a cleared screen
// without a scene) and "Mainloop - flip" (end the scene, the editor's F11
// screenshot, present). Nodes marked for deletion during the frame are deleted
// after the update section.
//
// It reads the platform, the global mouse, keyboard and render device (each
// may be missing: a missing device's steps are skipped), SceneRoot and the
// game flags, and the configuration's "standalone" and "autorun". It sets
// FrameTime and UpdateTimeStep (scene/SceneGlobals.h). Main thread only.

// Seconds of frame time gathered towards the next autosave; it grows only in
// the editor while a scene is loaded and no game plays or is paused, and the
// autosave runs once it passes 300 seconds.
extern float AutoSaveTimer;

// One frame; false ends the run loop (a standalone or "autorun" game whose
// scene root is switched off).
bool MainLoop();

// Timer at 0, the section slots and a pending device recovery forgotten (for
// tests, with the profiler's own reset).
void ResetMainLoop();
