#pragma once
// CollisionBox: an oriented box centred on its node, with full edge lengths
// `size` along the node's local X, Y and Z axes. It supplies every shape
// operation (bounds, volume and mass, the support mapping, the face facing a
// direction as a polygon feature, point depth, six face normals, the part
// below a water plane, line queries, the debug drawing) and owns four pair
// tests of the shape-pair table: box-plane, sphere-box, box-point and
// ray-box, and it registers the box-box test (BoxBoxCollider.h).
//
// The size is positive and finite in all three components: SetSize ignores
// any other value. The box's one polygon feature record lives in the box (a
// pair never holds two features of one box: CollideVolumes refuses a volume
// against itself). Main thread only, like all collision.
#include "collision/shapes/CollisionVolume.h"
#include "collision/narrowphase/ContactGeom.h"
#include "collision/narrowphase/SupportFeature.h"

// Which axes' faces take part in the box-box and cylinder-box tests: a bit
// set, 0 meaning all.
enum BoxFaceMask : int32 { BOX_FACES_ALL = 0, BOX_FACE_X = 1, BOX_FACE_Y = 2, BOX_FACE_Z = 4 };

// Set in a line hit's part word when the line starts inside the box.
inline constexpr uint32 BOX_HIT_INSIDE = 0x20000000;

class CollisionBox : public CollisionVolume {
 public:
  static ClassType* ClassRecord;
  // The "size" property, whose changes are announced.
  static Property* SizeProperty;

  CollisionBox();
  ClassType* GetClass() const override;
  // The volume's upgrade, then at step 7 the size doubles (older files
  // stored half sizes).
  void UpdateVersion(int versionStep) override;

  const float3& GetSize() const { return size; }
  float3 GetHalfSize() const { return size * 0.5f; }
  // Setter of "size": an unchanged size does nothing and a component that is
  // not a positive finite number makes the call do nothing (silently); else
  // the boxes go stale, the mass properties are recomputed and the change is
  // announced.
  void SetSize(float3 value);
  int32 GetFace() const { return face; }
  void SetFace(int32 value) { face = value; }

  // --- shape operations ---
  // Half the diagonal.
  float GetBoundRadius() override;
  float GetVolume() override;
  // The part below normal . x = offset and its centre: exact closed forms for
  // every count of submerged corners; a form that breaks down (a plane nearly
  // parallel to a face) gives way to clipping the box by the plane.
  float GetSubmergedVolume(const float3& normal, float offset, float3* centreOut) override;
  // Kept in half sizes: sum |l_i| h_j h_k, a quarter of the shadow's area.
  float GetProjectedArea(const float3& direction) override;
  // The corner farthest along the direction; a zero component takes the negative side.
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  // Inside or on the surface: the least slack, normal along that axis (ties
  // to the lower axis). Outside: minus the distance to the box, normal from
  // the nearest box point to the point.
  float GetPointDepth(const float3& point, float3* normalOut) override;
  float3 GetSupportOffset(const float3& direction) override;
  float GetOffsetDepth(const float3& offset) override;
  // The face facing the direction most (ties to the lower axis; a zero
  // component on that axis takes the positive face), as the box's own record.
  const SupportFeature* GetSupportFeature(const float3& direction) override;
  int GetNumFaces() override { return 6; }
  // Faces 0-5: -X, -Y, -Z, +X, +Y, +Z, in world space.
  float3 GetFaceNormal(int face) override;
  void DrawShape() override;
  // mass = volume x density, the solid box's inertia; the body is told.
  void UpdateShape() override;
  bool HasFiniteShape() override;
  // A slab test. The part word is 2k for a hit on the -k face and 2k + 1 on
  // the +k face; a start inside hits at 0 with BOX_HIT_INSIDE added.
  bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) override;

 protected:
  void ComputeOBB() override;
  void ComputeAABB() override;

 private:
  float3 CornerAlong(const float3& d, const float3& start);

  float3 size{1.0f, 1.0f, 1.0f};
  int32 face = BOX_FACES_ALL;
  PolygonFeature feature;
  float3 featureVertices[4];
};

// The box's pair tests (the contact limit is used by box-plane only: 1 to 3
// contacts, a limit of 0 giving 1).
int CollideBoxPlane(CollisionVolume* box, CollisionVolume* plane, int n, ContactBuffer& out);
int CollideSphereBox(CollisionVolume* sphere, CollisionVolume* box, int n, ContactBuffer& out);
int CollideBoxPoint(CollisionVolume* box, CollisionVolume* point, int n, ContactBuffer& out);
// A ray volume's segment runs from its world position along its shape axis
// for its length, which is its bound radius.
int CollideRayBox(CollisionVolume* ray, CollisionVolume* box, int n, ContactBuffer& out);

// Registers class CollisionBox (after CollisionVolume), its properties and
// its pair cells.
void RegisterCollisionBoxClass();
