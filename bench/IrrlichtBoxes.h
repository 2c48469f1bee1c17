#pragma once
// Irrlicht's side of the picking benchmark: a null device whose scene holds
// boxes as scene nodes (in a wide or a deep tree) and its bounding-box ray
// pick. Kept apart because Irrlicht 1.8's headers predate C++20: this part is
// compiled as C++17 and shows the benchmark nothing of Irrlicht.
class IrrlichtBoxes {
 public:
  // positions[i] is box i's position relative to its parent: the root (wide)
  // or box i - 1 (deep). Each box spans halfSize around its node.
  IrrlichtBoxes(const float (*positions)[3], int count, bool deep, float halfSize);
  ~IrrlichtBoxes();
  IrrlichtBoxes(const IrrlichtBoxes&) = delete;
  IrrlichtBoxes& operator=(const IrrlichtBoxes&) = delete;

  // ISceneCollisionManager::getSceneNodeFromRayBB along the segment: the
  // index of the box picked, -1 for none.
  int Pick(const float start[3], const float end[3]);

 private:
  struct Scene;
  Scene* scene;
};
