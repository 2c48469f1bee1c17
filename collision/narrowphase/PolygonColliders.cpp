/*
 * Builds a polygon feature's side and face planes into a process-wide scratch prism, then tests
 * the other feature against it. A point gets one face contact; a segment gets its ends inside the
 * prism plus its side-plane crossings; a second polygon gets both vertex sets tested against both
 * prisms, plus edge clipping. Each collider rebuilds the prisms it reads first, so no state passes
 * between calls.
 */
#include "collision/narrowphase/PolygonColliders.h"

#include <vector>

namespace {

// Side planes and the face plane of one polygon, rebuilt by every call. The
// tables only grow, so a polygon of any size fits and steady use allocates
// nothing.
struct PolygonPrism {
  std::vector<PolygonPlane> sides;
  PolygonPlane face;
  int count = 0;

  void Build(const PolygonFeature& polygon) {
    // A null vertex array or a non-positive count both give count 0, which every collider checks
    // before it reads a plane.
    count = polygon.vertices ? (polygon.count > 0 ? polygon.count : 0) : 0;
    if (int(sides.size()) < count) sides.resize(size_t(count));
    // The face normal is made unit so face distances are true depths; side normals stay
    // unnormalised because only their sign is read.
    float3 n = polygon.normal.GetNormalized();
    face = {n, count > 0 ? n.Dot(polygon.vertices[0]) : 0.0f};
    for (int i = 0; i < count; ++i) {
      const float3& v = polygon.vertices[i];
      // Edge i starts at the previous vertex, wrapping to count - 1 for i = 0; a triangle's side 0
      // runs from v[2] to v[0].
      float3 s = polygon.normal.Cross(v - polygon.vertices[i == 0 ? count - 1 : i - 1]);
      if (polygon.reversed) s = -s;
      sides[size_t(i)] = {s, s.Dot(v)};
    }
  }
};

// Two prisms, so PolygonPolygonCollider can hold A's and B's planes at once; the other colliders
// use only g_prismA.
PolygonPrism g_prismA;
PolygonPrism g_prismB;

const PolygonFeature& AsPolygonFeature(const SupportFeature& f) { return static_cast<const PolygonFeature&>(f); }

float Distance(const PolygonPlane& plane, const float3& p) { return plane.normal.Dot(p) - plane.offset; }

// The edges of a polygon for clipping: n for a closed polygon, one for two
// vertices (a segment).
int EdgeCount(int count) { return count == 2 ? 1 : count; }

}  // namespace

float PointPrismDepth(const float3& p, const PolygonPlane* sides, int count, const PolygonPlane& face) {
  float h = Distance(face, p);
  if (h > 0) return -1.0f;
  for (int i = 0; i < count; ++i)
    if (Distance(sides[i], p) > 0) return -1.0f;
  return -h;
}

int ClipSegmentToPrism(ContactBuffer& out, const float3& a, const float3& b, const PolygonPlane* sides, int count,
                       const PolygonPlane& face) {
  float3 d = b - a;
  int written = 0;
  for (int i = 0; i < count; ++i) {
    float denom = sides[i].normal.Dot(d);
    if (denom == 0) continue;
    float t = -Distance(sides[i], a) / denom;
    // Written as negations so that a NaN parameter, depth or distance fails the test and is
    // skipped.
    if (!(t > 0 && t < 1)) continue;
    float3 q = a + d * t;
    float depth = -Distance(face, q);
    if (!(depth > 0)) continue;
    // A crossing exactly on a neighbouring side plane, where that distance is 0, is rejected.
    const PolygonPlane& next = sides[(i + 1) % count];
    const PolygonPlane& previous = sides[(i + count - 1) % count];
    if (!(Distance(next, q) < 0 && Distance(previous, q) < 0)) continue;
    written += WriteContact(out, q, face.normal, depth);
  }
  return written;
}

bool IsPointInPolygon(const PolygonFeature& polygon, const float3& p) {
  int count = polygon.vertices ? polygon.count : 0;
  for (int i = 0; i < count; ++i) {
    const float3& v = polygon.vertices[i];
    float3 e = polygon.vertices[i == 0 ? count - 1 : i - 1] - v;
    bool outward = (p - v).Dot(e.Cross(polygon.normal)) > 0;
    if (outward != polygon.reversed) return false;
  }
  return true;
}

int PolygonPointCollider(const SupportFeature& a, const SupportFeature& b, const float3&, ContactBuffer& out) {
  g_prismA.Build(AsPolygonFeature(a));
  if (g_prismA.count == 0) return 0;  // no vertices, no face plane
  const float3& p = static_cast<const PointFeature&>(b).point;
  const PolygonPlane& face = g_prismA.face;
  // Depth is the face offset minus the point's height, positive below the face; a point above gets
  // a negative depth and is still written.
  return WriteContact(out, p, face.normal, face.offset - face.normal.Dot(p));
}

int PolygonSegmentCollider(const SupportFeature& a, const SupportFeature& b, const float3&, ContactBuffer& out) {
  PolygonPrism& prism = g_prismA;
  prism.Build(AsPolygonFeature(a));
  if (prism.count == 0) return 0;
  const SegmentFeature& segment = static_cast<const SegmentFeature&>(b);
  int written = 0;
  for (const float3& p : segment.points) {
    float depth = PointPrismDepth(p, prism.sides.data(), prism.count, prism.face);
    if (depth >= 0) written += WriteContact(out, p, prism.face.normal, depth);
  }
  return written +
         ClipSegmentToPrism(out, segment.points[0], segment.points[1], prism.sides.data(), prism.count, prism.face);
}

int PolygonPolygonCollider(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out) {
  const PolygonFeature& polyA = AsPolygonFeature(a);
  const PolygonFeature& polyB = AsPolygonFeature(b);
  g_prismA.Build(polyA);
  g_prismB.Build(polyB);
  const PolygonPrism &prismA = g_prismA, &prismB = g_prismB;
  int nA = prismA.count, nB = prismB.count;
  if (nA == 0 || nB == 0) return 0;
  // The result is read back from the buffer's count, so the WriteContact results below are not
  // summed.
  int first = out.Count();

  for (int i = 0; i < nA; ++i) {
    float depth = PointPrismDepth(polyA.vertices[i], prismB.sides.data(), nB, prismB.face);
    if (depth >= 0) WriteContact(out, polyA.vertices[i], -prismB.face.normal, depth);
  }
  for (int i = 0; i < nB; ++i) {
    float depth = PointPrismDepth(polyB.vertices[i], prismA.sides.data(), nA, prismA.face);
    if (depth >= 0) WriteContact(out, polyB.vertices[i], prismA.face.normal, depth);
  }
  // A's edges cut B's prism only when B's face is the better contact plane
  // for the axis (or A has no face of its own); their normals then run from
  // A towards B, against B's face normal.
  if (nB >= 3 && (nA <= 2 || -axis.Dot(prismB.face.normal) > axis.Dot(prismA.face.normal))) {
    // Only the contacts from A's edges, from this mark on, are negated. With axis (0,0,1), nA
    // (0,0,1) and nB (0,0,-1), both sides give 1, so the strict test fails and this block is
    // skipped.
    int edgesFirst = out.Count();
    // A two-vertex polygon is clipped once, v0 to v1, rather than twice over the same segment.
    for (int i = 0; i < EdgeCount(nA); ++i)
      ClipSegmentToPrism(out, polyA.vertices[i], polyA.vertices[(i + 1) % nA], prismB.sides.data(), nB,
                         prismB.face);
    out.NegateNormalsFrom(edgesFirst);
  }
  for (int i = 0; i < EdgeCount(nB); ++i)
    ClipSegmentToPrism(out, polyB.vertices[i], polyB.vertices[(i + 1) % nB], prismA.sides.data(), nA,
                       prismA.face);
  return out.Count() - first;
}
