#pragma once
// The Irrlicht side of the shadow volume benchmark behind a plain interface:
// Irrlicht 1.8's irrlicht.h (its XML reader) does not compile as C++20, so
// IrrlichtShadows.cpp is built as C++17 and nothing else includes it.
#include <vector>

class IrrlichtShadows {
 public:
  // A null device with one mesh scene node of the triangles (three floats a
  // point, three points a triangle, corners shared by index) and a z-fail
  // shadow volume node on it.
  IrrlichtShadows(const std::vector<float>& points, const std::vector<unsigned>& indices);
  ~IrrlichtShadows();
  // One directional light of that direction as the driver's only dynamic
  // light, then the shadow node's updateShadowVolumes. Returns the shadow
  // node's bounding box extent along x (0 when it built nothing).
  float Update(float x, float y, float z);

 private:
  void* device;
  void* shadow;
};
