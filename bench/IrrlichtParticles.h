#pragma once
// The Irrlicht side of the particle benchmark behind a plain interface:
// Irrlicht 1.8's irrlicht.h (its XML reader) does not compile as C++20, so
// IrrlichtParticles.cpp is built as C++17 and nothing else includes it.
class IrrlichtParticles {
 public:
  // A null device with a camera and `systems` particle system nodes, each a
  // box emitter of particlesPerSecond living lifeMs, with gravity and fade-out
  // affectors.
  IrrlichtParticles(int systems, unsigned particlesPerSecond, unsigned lifeMs);
  ~IrrlichtParticles();
  // Sets the device's stopped timer to timeMs and draws the scene through the
  // null driver: each system emits, moves and fades its particles and builds
  // its billboards (the driver only counts the draw). Returns the first
  // system's bounding box width, so the work cannot be optimised away.
  float Frame(unsigned timeMs);

 private:
  void* device;
};
