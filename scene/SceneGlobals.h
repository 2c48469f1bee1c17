#pragma once
// The process-wide state of the loaded scene that the shell owns and the scene
// code reads: the root node, the game's playing and paused flags, the engine
// phase word and the frame's time step. ResetSceneGlobals (part of the global reset) clears them; it does
// not delete the root, which belongs to whoever made it.
class Node;

// The root node of the loaded scene, or null. Replaced only by start-up and the
// scene commands.
extern Node* SceneRoot;
// A game is being played; paused is meaningful only while playing.
extern bool GamePlaying;
extern bool GamePaused;

// What the engine is doing, for node code that must tell these situations
// apart; SCENEPHASE_NONE otherwise.
enum : int {
  SCENEPHASE_NONE = 0,
  SCENEPHASE_LOADING = 2,          // a scene text is being loaded
  SCENEPHASE_INSERTING = 3,        // a node class conversion or an editor subtree insertion
  SCENEPHASE_SCRIPT_SETS_PROPERTY = 6,  // a script's property assignment runs the setter
  SCENEPHASE_UNDO_RESTORE = 7,     // an undo step is being restored
  SCENEPHASE_DESTROYING_ROOT = 9,  // the shell is about to destroy the scene root
};
extern int ScenePhase;

// Seconds of this frame, as the platform measured it; set by the main loop at
// the start of each frame.
extern float FrameTime;
// Seconds handed to every node update this frame: the frame time, four times
// it while the editor fast-forwards.
extern float UpdateTimeStep;

// No root, no game, no phase, no frame time.
void ResetSceneGlobals();
