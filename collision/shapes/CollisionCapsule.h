#pragma once
// CollisionCapsule: a segment of `length` along the node's local Z axis,
// centred on the node, swept by a ball of `radius` (a cylinder with a
// hemisphere on each end). It supplies the shape operations (bounds, mass,
// the support mapping and features of the generic path, point depth, line
// queries of its straight part, the debug drawing) and owns four pair tests
// of the shape-pair table: capsule-sphere, capsule-capsule, capsule-plane and
// ray-capsule. Capsules have no volume of their own for buoyancy.
//
// Length and radius are never negative or non-finite: the setters refuse such
// a value with "invalid length" and keep the old one; 0 is valid (a ball, or a
// segment). Main thread only, like all collision.
#include "collision/shapes/CollisionVolume.h"
#include "collision/narrowphase/ContactGeom.h"
#include "collision/narrowphase/SupportFeature.h"

class CollisionCapsule : public CollisionVolume {
 public:
  static ClassType* ClassRecord;

  CollisionCapsule();
  ClassType* GetClass() const override;

  float GetRadius() const { return radius; }
  float GetLength() const { return length; }
  // Setters of "radius" and "length": an unchanged value does nothing; a
  // negative or non-finite one raises "invalid length"; otherwise the boxes
  // go stale, the mass is recomputed and the space sees the new box.
  void SetRadius(float value);
  void SetLength(float value);

  // --- shape operations ---
  float GetBoundRadius() override { return 0.5f * length + radius; }
  // The cap centre farthest along the direction plus radius x the unit
  // direction (a direction across the axis takes the -length/2 end).
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  // radius - distance from the segment; the normal runs from the nearest
  // segment point to the point (for a point on the segment, the fixed
  // perpendicular of CoincidentAxisPerpendicular).
  float GetPointDepth(const float3& point, float3* normalOut) override;
  // Nearly across the axis (|a . d| < 0.02): the side line facing the
  // direction as a segment; otherwise the farthest point of a cap.
  const SupportFeature* GetSupportFeature(const float3& direction) override;
  void DrawShape() override;
  // The cylinder's and the two caps' mass and inertia; the body is told.
  void UpdateShape() override;
  bool HasFiniteShape() override;
  // The straight part only (the infinite cylinder cut by the planes at
  // +-length/2); the caps are not hit. A start inside hits at 0.
  bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) override;

 protected:
  void ComputeOBB() override;
  void ComputeAABB() override;

 private:
  bool AcceptDimension(float value);

  float radius = 1.0f;
  float length = 1.0f;
};

// A unit vector across the unit axis a for a point that lies on the axis
// itself: a x Z when |a.y| > 0.9, else a x Y (the coincident-axis choice of
// the cylinder pair tests).
float3 CoincidentAxisPerpendicular(const float3& a);

// The side line of a capsule or cylinder (centre c, unit axis a, half length
// h, radius r) that faces the direction d, as a segment feature: end points
// c -+ a h on the side towards d, normal the part of d across the axis.
void BuildSideLineFeature(SegmentFeature& feature, const float3& c, const float3& a, float h, float r,
                          const float3& d);
// Draws the circles of radius r at +-h along the local Z axis in segments
// lines, and, when sideLines, four lines joining them (the debug outlines).
class RenderServices;
void DrawEndRings(RenderServices& services, float h, float r, int segments, uint32 colour, bool sideLines);

// The line test shared by capsule (straight part) and cylinder: the line
// o + t d against the cylinder of radius r around c +- h a. parallelLimit is
// the |a . d| from which the line counts as along the axis. On a hit: the
// entry distance (not below 0), whether it entered through the side, and
// the normal when asked.
struct CylinderLineHit {
  float distance = 0.0f;
  bool throughSide = false;
  float3 normal;
};
bool IntersectLineCylinderSlab(const float3& c, const float3& a, float h, float r, const float3& o, const float3& d,
                               float parallelLimit, bool wantNormal, CylinderLineHit& hit);

// The capsule's pair tests (n: the contact limit, used by capsule-capsule
// and capsule-plane for their second contact).
int CollideCapsuleSphere(CollisionVolume* capsule, CollisionVolume* sphere, int n, ContactBuffer& out);
int CollideCapsuleCapsule(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out);
int CollideCapsulePlane(CollisionVolume* capsule, CollisionVolume* plane, int n, ContactBuffer& out);
int CollideRayCapsule(CollisionVolume* ray, CollisionVolume* capsule, int n, ContactBuffer& out);

// Registers class CollisionCapsule (after CollisionVolume), its properties
// and its four pair tests.
void RegisterCollisionCapsuleClass();
