#pragma once
// Irrlicht's side of the pivot benchmark: a null device whose scene holds
// empty scene nodes with the same local transforms as the pivots, and their
// absolute transformations computed as Irrlicht computes them (each node's
// parent's absolute times its relative transformation, rebuilt from position
// and rotation). Kept apart because Irrlicht 1.8's headers predate C++20:
// compiled as C++17, it shows the benchmark nothing of Irrlicht.
class IrrlichtPivots {
 public:
  // Node i stands at positions[i], turned by the unit quaternion
  // orients[i] (x, y, z, w), under node parents[i] (an earlier index) or
  // under the scene's root for -1. The list is in pre-order.
  IrrlichtPivots(const float (*positions)[3], const float (*orients)[4], const int* parents, int count);
  ~IrrlichtPivots();
  IrrlichtPivots(const IrrlichtPivots&) = delete;
  IrrlichtPivots& operator=(const IrrlichtPivots&) = delete;

  // Moves every top node to (x, 0, 0).
  void MoveRoots(float x);
  // updateAbsolutePosition of every node in pre-order (parents first), as a
  // frame's animation pass does; returns the sum of their world x.
  float UpdateAbsoluteTransforms();

 private:
  struct Scene;
  Scene* scene;
};
