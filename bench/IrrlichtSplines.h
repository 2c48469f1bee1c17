#pragma once
// The Irrlicht side of the path benchmark behind a plain interface: Irrlicht
// 1.8's irrlicht.h (its XML reader) does not compile as C++20, so
// IrrlichtSplines.cpp is built as C++17 and nothing else includes it.
#include <vector>

struct IrrlichtPoint {
  float x, y, z;
};

class IrrlichtSplines {
 public:
  // A null device with one empty scene node per path, each driven by a looping
  // follow-spline animator through the path's points.
  explicit IrrlichtSplines(const std::vector<std::vector<IrrlichtPoint>>& paths, float pointsPerSecond);
  ~IrrlichtSplines();
  // Runs every animator at timeMs through the root node's OnAnimate; returns
  // the x of the first node, so the work cannot be optimised away.
  float Animate(unsigned timeMs);

 private:
  void* device;
  void* firstNode = nullptr;
};
