#pragma once
// Support features and the collider table of the generic convex path.
//
// A shape's GetSupportFeature hands out the feature (point, edge, face, end
// cap) that lies farthest along a direction, as a record whose first field is
// its kind. Each shape class keeps its records in a FeatureRing of two and
// alternates between them, so the two volumes of one pair (two of the same
// class too) hold valid results at the same time; the third call overwrites
// the first result.
//
// CollideFeatures picks a collider from the 5 x 5 ColliderClassTable by the
// two kinds and runs it. A collider is written for one ordered kind pair
// only: the mirrored cell holds it swapped, and CollideFeatures then calls it
// with the features exchanged and the axis negated, and negates the normals
// it wrote, so normals always run from feature A towards feature B.
// Colliders write world positions into the buffer; the generic path mirrors
// them.
//
// The table and the rings are process-wide (filled by the CollisionVolume
// class registration, emptied by collision's global reset). Main thread only.
#include "collision/narrowphase/ContactGeom.h"
#include "core/Types.h"
#include "core/math/Vector.h"

enum FeatureKind : int32 {
  FEATURE_POINT = 0,
  FEATURE_RESERVED = 1,  // no shape returns it and no collider takes it
  FEATURE_SEGMENT = 2,
  FEATURE_POLYGON = 3,
  FEATURE_DISC = 4,
  FEATURE_KIND_COUNT = 5,
};

// Common to every kind: the kind and a world unit normal (unused by points).
struct SupportFeature {
  int32 kind;
  float3 normal;

 protected:
  explicit SupportFeature(int32 featureKind) : kind(featureKind) {}
};

struct PointFeature : SupportFeature {
  PointFeature() : SupportFeature(FEATURE_POINT) {}
  float3 point;
};

// An edge; the normal is the edge's outward direction.
struct SegmentFeature : SupportFeature {
  SegmentFeature() : SupportFeature(FEATURE_SEGMENT) {}
  float3 points[2];
};

// A face: its world vertices (owned by the shape), their count, and whether
// the winding is reversed (edge normals built from the vertex order are then
// negated).
struct PolygonFeature : SupportFeature {
  PolygonFeature() : SupportFeature(FEATURE_POLYGON) {}
  const float3* vertices = nullptr;
  int32 count = 0;
  bool reversed = false;
};

// A cylinder's end cap: centre, radius and the cylinder's length.
struct DiscFeature : SupportFeature {
  DiscFeature() : SupportFeature(FEATURE_DISC) {}
  float3 centre;
  float radius = 0.0f;
  float length = 0.0f;
};

// Sets the polygon's reversed flag from its normal and first three vertices:
// with a = v1 - v0 and b = v2 - v0, reversed when b . (a x normal) < 0 (the
// vertices then run counter-clockwise seen from the normal's side; a box
// face runs clockwise and is not reversed). Fewer than three vertices leave
// it cleared.
void UpdatePolygonWinding(PolygonFeature& polygon);

// Rings are reset to their first state by the global reset once registered.
class FeatureRingBase {
 public:
  virtual void Reset() = 0;

 protected:
  ~FeatureRingBase() = default;
};

// Two records of one kind handed out in turn (the first call gives the first).
template <typename Record>
class FeatureRing final : public FeatureRingBase {
 public:
  Record& Next() {
    next_ ^= 1;
    return records_[next_ ^ 1];
  }
  void Reset() override {
    records_[0] = Record();
    records_[1] = Record();
    next_ = 0;
  }

 private:
  Record records_[2];
  int next_ = 0;
};

// Adds a shape class's ring to the global reset; its class registration calls it.
void RegisterFeatureRing(FeatureRingBase* ring);
// Resets every registered ring and forgets them.
void ResetFeatureRings();

// A collider writes the contacts of feature a against feature b along the
// unit axis from a towards b, and returns how many it appended.
using FeatureCollider = int (*)(const SupportFeature& a, const SupportFeature& b, const float3& axis,
                                ContactBuffer& out);

struct FeatureColliderCell {
  FeatureCollider collider = nullptr;
  bool swapped = false;
};

// Empties all 25 cells.
void ClearFeatureColliders();
// Clears the table, then registers the eight feature colliders in their
// fixed order: disc-point, disc-segment, segment-point, segment-segment,
// polygon-point, polygon-segment, polygon-disc, polygon-polygon.
void InitFeatureColliders();
// Writes {collider, not swapped} into cell (a, b) and, when a differs from b,
// {collider, swapped} into (b, a), over whatever they held. Kinds outside
// 0-4 are refused with a log line.
void RegisterFeatureCollider(int a, int b, FeatureCollider collider);
// The cell of the two records' kinds; an empty cell for kinds outside 0-4.
FeatureColliderCell LookupFeatureCollider(const SupportFeature& a, const SupportFeature& b);
// Runs the cell's collider (see the file comment); 0 for an empty cell.
int CollideFeatures(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out);
