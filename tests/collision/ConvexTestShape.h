#pragma once
// A convex test shape of the generic-path and oracle tests: a box, an
// ellipsoid or a hull of points, posed by its own rotation around the node's
// position (columns: the shape's axes in world space). It answers the support
// mapping, and optionally a point feature (its support point) so that the
// generic path reaches the feature colliders. Its type id is one without a
// table test by default, so that pairs of it take the generic path.
#include <vector>

#include "collision/shapes/CollisionVolume.h"
#include "collision/narrowphase/SupportFeature.h"

class ConvexTestShape : public CollisionVolume {
 public:
  enum Kind { BOX, ELLIPSOID, HULL };

  ConvexTestShape(Kind shapeKind, const float3& extents, int type = COLLISION_MESH);
  float GetBoundRadius() override;
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  const SupportFeature* GetSupportFeature(const float3& direction) override;
  // How deep a point lies inside: the distance to the surface, negative
  // outside (outside a hull or an ellipsoid only some negative value).
  float GetPointDepth(const float3& point, float3* normalOut) override;
  int GetNumFaces() override { return int(faces.size()); }
  float3 GetFaceNormal(int face) override { return faces[size_t(face)]; }
  void DrawShape() override {}
  void UpdateShape() override {}

  // The support point in the shape's own frame, before rotation.
  float3 LocalSupport(const float3& localDirection) const;
  void BuildHullPlanes();

  Kind kind;
  float3 extents;              // box half sizes, ellipsoid radii
  std::vector<float3> points;  // the hull, in the shape's frame
  float3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::vector<float3> faces;   // world face normals offered to the full search
  // A hull's face planes in the shape's frame (normal, offset): made from
  // the points by BuildHullPlanes, or at the first depth query.
  struct Plane {
    float3 normal;
    float offset;
  };
  std::vector<Plane> planes;
  bool hasFeature = false;
  PointFeature feature[2];
  int nextFeature = 0;
};
