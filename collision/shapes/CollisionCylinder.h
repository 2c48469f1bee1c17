#pragma once
// CollisionCylinder: a flat-capped cylinder of `radius` and full `length`
// along the node's local Z axis, centred on the node. Unlike the capsule it
// has a volume, a submerged part with its centre of buoyancy, a projected
// area and two flat faces. It supplies the shape operations (bounds, mass,
// the support mapping, side-line and end-cap features, point depth, line
// queries that say where the line entered, the debug drawing). It fills the
// table cells (cylinder, plane), (cylinder, sphere), (cylinder, box) and
// (cylinder, cylinder) with the tests of CylinderCollision.h; its other pairs
// take the generic convex path.
//
// Length and radius are positive and finite: the setters ignore any other
// value silently. Changes are announced to the property's listeners. Main
// thread only, like all collision.
#include "collision/shapes/CollisionVolume.h"
#include "collision/narrowphase/ContactGeom.h"

// The part word of a line hit.
enum CylinderLineFeature : uint32 {
  CYLINDER_HIT_SIDE = 0,
  CYLINDER_HIT_LOWER_CAP = 1,  // the cap at -length/2, entered while a . d >= 0
  CYLINDER_HIT_UPPER_CAP = 2,  // the cap at +length/2
};

class CollisionCylinder : public CollisionVolume {
 public:
  static ClassType* ClassRecord;
  static Property* LengthProperty;
  static Property* RadiusProperty;

  CollisionCylinder();
  ClassType* GetClass() const override;

  float GetRadius() const { return radius; }
  float GetLength() const { return length; }
  // Setters of "radius" and "length": an unchanged, non-positive or
  // non-finite value does nothing; otherwise the boxes go stale, the mass is
  // recomputed, the space sees the new box and the listeners are told.
  void SetRadius(float value);
  void SetLength(float value);

  // --- shape operations ---
  float GetBoundRadius() override;
  float GetVolume() override;
  // The part below normal . x = offset: exact when fully in or out and when
  // upright; lying and tilted, the wet region of the section through the axis
  // and the normal, times pi/4 of the diameter (an approximation).
  float GetSubmergedVolume(const float3& normal, float offset, float3* centreOut) override;
  // The side's silhouette plus one cap.
  float GetProjectedArea(const float3& direction) override;
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  // The nearer of the cap slack and the side slack (the cap on a tie); for a
  // point on the axis with the side nearer, the normal is the fixed
  // perpendicular of CoincidentAxisPerpendicular.
  float GetPointDepth(const float3& point, float3* normalOut) override;
  float3 GetSupportOffset(const float3& direction) override;
  float GetOffsetDepth(const float3& offset) override;
  // Within 0.7 of across the axis: the side line as a segment; otherwise the
  // facing end cap as a disc.
  const SupportFeature* GetSupportFeature(const float3& direction) override;
  int GetNumFaces() override { return 2; }
  // Face 0: the axis; any other: its negation.
  float3 GetFaceNormal(int face) override;
  void DrawShape() override;
  void UpdateShape() override;
  bool HasFiniteShape() override;
  // The part word is a CylinderLineFeature; a start inside hits at 0.
  bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) override;

 protected:
  void ComputeOBB() override;
  void ComputeAABB() override;

 private:
  void Changed(Property* property, float old, float value);

  float radius = 1.0f;
  float length = 1.0f;
};

// The cylinder's cells of the shape-pair table: they mirror the volumes into
// CylinderCollision.h (centres negated, half the length) and call its tests,
// so the buffer needs the room named there (up to 16 records against a box).
// The cylinder-plane cell checks the volumes' types: a wrong pair logs once
// and gives 0.
int CollideCylinderPlane(CollisionVolume* cylinder, CollisionVolume* plane, int n, ContactBuffer& out);
int CollideCylinderSphere(CollisionVolume* cylinder, CollisionVolume* sphere, int n, ContactBuffer& out);
int CollideCylinderBox(CollisionVolume* cylinder, CollisionVolume* box, int n, ContactBuffer& out);
int CollideCylinderCylinder(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out);

// Registers class CollisionCylinder (after CollisionVolume), its properties
// and its pair cells.
void RegisterCollisionCylinderClass();
