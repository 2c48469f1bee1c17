#pragma once
// The player's frame: the main loop, bounded by a number of frames or of
// seconds of frame time, with recorded input replayed into the window system
// before each frame polls its input. The player program and the tests that
// play a whole game run frames through this one piece.
#include <cstdint>
#include <memory>

#include "app/InputReplay.h"

class Node;

class PlayerLoop {
 public:
  long maxFrames = -1;        // negative: no limit
  double maxSeconds = -1.0;   // negative: no limit; reached within half a frame
  std::unique_ptr<InputReplay> replay;  // null: the keyboard is the user's

  // One frame, as the run loop's idle callback: false once a limit is reached
  // (before the frame runs) or when the main loop ends the run.
  bool Frame();

  // Frames played and the frame time they took.
  long Frames() const { return frames_; }
  double Played() const { return played_; }

 private:
  long frames_ = 0;
  double played_ = 0.0;
  double lastFrameTime_ = 0.0;
};

// FNV-1a over the bits of every rigid body's world position and orientation
// below root, in tree order; 0's hash for no root. Two plays of one recording
// that end with the same hash left every body at the same place.
uint64_t HashRigidBodies(Node* root);
