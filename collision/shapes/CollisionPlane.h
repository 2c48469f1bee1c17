#pragma once
// CollisionPlane: an infinite plane through the node's world position, the
// ground of a scene. Its normal is the node's world Z axis (worldside -1), or
// one of the six world axis directions +X, +Y, +Z, -X, -Y, -Z (worldside 0 to
// 5); any other worldside value counts as -1. The plane is the set of points
// x with normal . x = offset.
//
// It has infinite mass and no volume, no support feature (the generic path
// finds no contacts with it), and only the pair tests of other shapes meet
// it. For GJK it stands in as a slab: one face of a cube of half-edge 100
// around the node (see GetSupportPoint).
#include "collision/shapes/CollisionVolume.h"

// The six fixed normals of worldside 0 to 5.
enum PlaneWorldSide : int32 {
  PLANE_NODE_AXIS = -1,
  PLANE_POSITIVE_X = 0,
  PLANE_POSITIVE_Y = 1,
  PLANE_POSITIVE_Z = 2,
  PLANE_NEGATIVE_X = 3,
  PLANE_NEGATIVE_Y = 4,
  PLANE_NEGATIVE_Z = 5,
};

// Half the edge of the cube the plane stands in for as a support shape.
inline constexpr float PLANE_SLAB_HALF_EDGE = 100.0f;

class CollisionPlane : public CollisionVolume {
 public:
  static ClassType* ClassRecord;

  CollisionPlane();
  ClassType* GetClass() const override;

  int32 GetWorldSide() const { return worldside; }
  // Stores the value and marks the world box stale.
  void SetWorldSide(int32 value);
  // The unit world normal.
  float3 GetNormal();
  // normal . (the node's world position).
  float GetOffset();
  // True when the whole box lies in front of the plane, clear of it by more
  // than rounding: a box, sphere or capsule inside that box cannot touch it.
  bool IsBoxClearInFront(const AABB& box);

  // --- shape operations ---
  float GetBoundRadius() override { return PLANE_SLAB_HALF_EDGE; }
  // With a fixed normal: on each world axis +100 along the direction's sign,
  // except 0 towards the normal's side (the cube lies behind the plane). With
  // the node's axis: the corner of the cube of half-edge 100 around the node
  // along the direction's signs in the node's frame (reaching past the plane).
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  // A square from -20 to 20 in the node's local X-Y plane.
  void DrawShape() override;
  // Infinite mass and inertia.
  void UpdateShape() override;
  // Only rays against the normal hit; a start behind the plane hits at 0.
  bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) override;

 protected:
  // Infinite, except that on an axis the normal runs along exactly the box
  // starts at the node's position and covers the side the normal faces.
  void ComputeAABB() override;

 private:
  int32 worldside = PLANE_NODE_AXIS;
};

// Registers class CollisionPlane (after CollisionVolume) and its property.
void RegisterCollisionPlaneClass();
