#pragma once
// CollisionSphere: the simplest collision shape, a ball of one radius around
// the node's world position. It supplies every shape operation (bounds,
// volume and mass, the support mapping of the GJK search, a point support
// feature, point depth, the submerged part for buoyancy, line queries, the
// debug drawing) and owns two pair tests of the shape-pair table:
// sphere-plane and sphere-sphere.
//
// The radius is never negative or non-finite: SetRadius refuses such a value
// (logged, the old radius kept); 0 is a valid point-like sphere. Main thread
// only, like all collision.
#include "collision/shapes/CollisionVolume.h"
#include "collision/narrowphase/ContactGeom.h"

class CollisionSphere : public CollisionVolume {
 public:
  static ClassType* ClassRecord;

  CollisionSphere();
  ClassType* GetClass() const override;

  float GetRadius() const { return radius; }
  // Setter of "radius": an unchanged value does nothing; otherwise the boxes
  // are marked stale and the mass properties recomputed.
  void SetRadius(float value);

  // --- shape operations ---
  float GetBoundRadius() override { return radius; }
  float GetVolume() override;
  float GetSubmergedVolume(const float3& normal, float offset, float3* centreOut) override;
  float GetProjectedArea(const float3& direction) override;
  // Centre plus radius along the unit direction; a zero direction gives the centre.
  float3 GetSupportPoint(const float3& direction) override;
  // direction . centre + radius: the extent along a unit direction (a longer
  // one is not scaled, which the narrow phase never asks for).
  float GetSupportDistance(const float3& direction) override;
  // radius - distance from the centre; the normal points away from the
  // centre, (1, 0, 0) at the centre itself.
  float GetPointDepth(const float3& point, float3* normalOut) override;
  // A point record holding centre + radius x direction.
  const SupportFeature* GetSupportFeature(const float3& direction) override;
  void DrawShape() override;
  // mass = volume x density, inertia 0.4 mass r^2 on the diagonal; the body is told.
  void UpdateShape() override;
  bool HasFiniteShape() override;
  // The query's collision flags must match; a start inside hits at 0, a
  // sphere wholly behind the start is missed; a miss leaves the query as it was.
  bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) override;

 protected:
  void ComputeOBB() override;
  void ComputeAABB() override;

 private:
  float radius = 1.0f;
};

// The sphere-plane and sphere-sphere pair tests (at most one contact each).
int CollideSpherePlane(CollisionVolume* sphere, CollisionVolume* plane, int n, ContactBuffer& out);
int CollideSphereSphere(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out);
// Two balls given by their mirrored centres p1 = -cA and p2 = -cB: none when
// apart; otherwise the mirrored midpoint of the overlap along the centre line,
// the unit normal from A's centre to B's ((1, 0, 0) for coincident centres)
// and the overlap as depth. Touching balls give one contact of depth 0.
int CollideSpheres(const float3& p1, float radiusA, const float3& p2, float radiusB, ContactBuffer& out);

// Registers class CollisionSphere (after CollisionVolume), its property and
// its two pair tests.
void RegisterCollisionSphereClass();
