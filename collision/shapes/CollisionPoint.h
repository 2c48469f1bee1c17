#pragma once
// CollisionPoint: a massless probe at the node's world position. Other shapes
// find it through their point tests (box-point, heightfield-point); it takes
// part in the generic convex path through a point support feature. It adds no
// mass to a body and is hit by no line query.
#include "collision/shapes/CollisionVolume.h"

class CollisionPoint : public CollisionVolume {
 public:
  static ClassType* ClassRecord;

  CollisionPoint();
  ClassType* GetClass() const override;

  // --- shape operations ---
  float GetBoundRadius() override { return 0.0f; }
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  // Minus the distance to the point; the normal runs from the position to the
  // point ((1, 0, 0) when they coincide).
  float GetPointDepth(const float3& point, float3* normalOut) override;
  // A point record at the world position.
  const SupportFeature* GetSupportFeature(const float3& direction) override;
  // A small marker at the local origin.
  void DrawShape() override;
  // Mass and inertia 0; the body is told.
  void UpdateShape() override;

 protected:
  // Zero size at the local origin.
  void ComputeOBB() override;
  // The world position plus and minus 0.01 on each axis.
  void ComputeAABB() override;
};

// Registers class CollisionPoint (after CollisionVolume).
void RegisterCollisionPointClass();
