#pragma once
// CollisionRay: a massless probe segment from the node's world position P
// along the node's world Z axis A for `length` units: the points P + t A with
// 0 <= t <= length. It owns the ray-sphere and ray-plane pair tests; the box
// and capsule find it with their own tests. It takes no part in the generic
// convex path (no support feature) and is hit by no line query.
//
// Each ray test writes at most one contact: the first point where the ray
// enters the other shape (or, from a start inside, where it leaves it), with
// the distance along the ray as depth.
#include "collision/shapes/CollisionVolume.h"
#include "collision/narrowphase/ContactGeom.h"

class CollisionRay : public CollisionVolume {
 public:
  static ClassType* ClassRecord;

  CollisionRay();
  ClassType* GetClass() const override;

  float GetLength() const { return length; }
  // Stores the value (the world box follows it).
  void SetLength(float value);

  // --- shape operations ---
  float GetBoundRadius() override { return length; }
  // P + length A when A points along the direction, else P.
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  // A white line from the local origin along local +Z.
  void DrawShape() override;
  // Mass and inertia 0.
  void UpdateShape() override;
  bool HasFiniteShape() override;

 protected:
  // The box around both ends of the segment.
  void ComputeAABB() override;

 private:
  float length = 1.0f;
};

// The ray start + t axis (unit axis, 0 <= t <= length) against the ball of a
// centre and radius: the first crossing at t = -b - k (normal outwards), or
// from a start inside the exit at -b + k (normal inwards). With farSide, a
// start outside takes the exit too (normal inwards): the capsule asks for the
// far side of its caps. Writes one mirrored contact (depth t) or nothing.
int RaySphereContact(const float3& start, const float3& axis, float length, const float3& centre, float radius,
                     ContactBuffer& out, bool farSide = false);
int CollideRaySphere(CollisionVolume* ray, CollisionVolume* sphere, int n, ContactBuffer& out);
// Where the ray crosses the plane, the normal facing the start's side.
int CollideRayPlane(CollisionVolume* ray, CollisionVolume* plane, int n, ContactBuffer& out);

// Registers class CollisionRay (after CollisionVolume), its property and its
// two pair tests.
void RegisterCollisionRayClass();
