#include "collision/narrowphase/FeatureColliders.h"

#include <cmath>

#include "collision/narrowphase/PolygonColliders.h"
#include "collision/narrowphase/SegmentHelpers.h"

namespace {

// Beyond this |n . dir| a ray runs along the disc's axis.
constexpr float kRayAlongAxis = 0.9999f;
// Beyond this |a . n| the axis counts as along the disc's normal: the
// segment meets the cap face rather than the rim.
constexpr float kCapCase = 0.999f;
// How far a rim point is moved to the inner side of a polygon edge before
// the inside test, so that a point on the edge itself counts.
constexpr float kEdgeInset = 0.001f;

const DiscFeature& AsDisc(const SupportFeature& f) { return static_cast<const DiscFeature&>(f); }
const PointFeature& AsPoint(const SupportFeature& f) { return static_cast<const PointFeature&>(f); }
const SegmentFeature& AsSegment(const SupportFeature& f) { return static_cast<const SegmentFeature&>(f); }
const PolygonFeature& AsPolygon(const SupportFeature& f) { return static_cast<const PolygonFeature&>(f); }

}  // namespace

bool InsideDiscRadius(const DiscFeature& disc, const float3& p) {
  float3 offset = p - disc.centre;
  float3 radial = offset - disc.normal * disc.normal.Dot(offset);
  return radial.LengthSquared() < disc.radius * disc.radius;
}

float RayDiscCylinderSide(const DiscFeature& disc, const float3& p, const float3& dir) {
  const float3& n = disc.normal;
  float b = n.Dot(dir);
  // Relative to the ray's length: the rays of the colliders are not unit.
  if (std::fabs(b) >= kRayAlongAxis * dir.Length()) return -1.0f;
  float3 pc = p - disc.centre;
  float3 dPerp = dir - n * b, f = pc - n * n.Dot(pc);
  float qa = dPerp.Dot(dPerp), qb = dPerp.Dot(f), qc = f.Dot(f) - disc.radius * disc.radius;
  if (qa == 0) return -1.0f;  // a zero direction never reaches the side
  float d = qb * qb - qa * qc;
  if (d < 0) return -1.0f;
  if (d == 0) return -qb / qa;
  float root = std::sqrt(d);
  float t0 = (-qb - root) / qa;
  return t0 > 0 ? t0 : (root - qb) / qa;
}

float RayDiscCylinderExit(const DiscFeature& disc, const float3& p, const float3& dir) {
  float hp = disc.normal.Dot(disc.centre - p);
  float hd = disc.normal.Dot(dir);
  if (hp < 0 && hd > 0) return -1.0f;
  float ts = RayDiscCylinderSide(disc, p, dir);
  if (hd == 0) return ts;
  float tp = hp / hd;
  // A ray along the axis never meets the side: it leaves through the cap
  // plane (a box corner under a cylinder's end, pushed out along the axis).
  if (ts < 0) return tp > 0 ? tp : ts;
  if (tp <= 0) return ts;
  if (tp < ts) return tp;
  return hp < 0 ? -1.0f : ts;
}

int CollideDiscPoint(const SupportFeature& a, const SupportFeature& b, const float3&, ContactBuffer& out) {
  const DiscFeature& disc = AsDisc(a);
  const float3& p = AsPoint(b).point;
  return WriteContact(out, p, disc.normal, disc.normal.Dot(disc.centre) - disc.normal.Dot(p));
}

int CollideSegmentPoint(const SupportFeature& a, const SupportFeature& b, const float3&, ContactBuffer& out) {
  const SegmentFeature& segment = AsSegment(a);
  const float3& p = AsPoint(b).point;
  return WriteContact(out, p, segment.normal, -segment.normal.Dot(p - segment.points[0]));
}

int CollideSegmentSegment(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out) {
  const float3& planePoint = AsSegment(a).points[0];
  const SegmentFeature& segment = AsSegment(b);
  float3 d = segment.points[1] - segment.points[0];
  float planeOffset = axis.Dot(planePoint);
  // A line parallel to the plane gets LINE_PLANE_PARALLEL, outside [0, 1].
  float t = LinePlaneParameter(axis, planeOffset, segment.points[0], d);
  if (t < 0 || t > 1) return 0;
  float3 q = segment.points[0] + d * t;
  float s = axis.Dot(q) - planeOffset;
  if (s > 0) return 0;
  return SetContact(out, q.x, q.y, q.z, axis.x, axis.y, axis.z, -s) ? 1 : 0;
}

namespace {

// The disc-segment side case: the rim point of the disc in the plane of the
// axis and the segment that lies deepest along the axis.
int DiscSegmentSide(const DiscFeature& disc, const float3& p0, const float3& d, const float3& axis,
                    ContactBuffer& out) {
  const float3 &n = disc.normal, &c = disc.centre;
  float3 e = UnitOrZero(axis.Cross(d));
  float k = e.Dot(n);
  float cosSq = 1 - k * k;
  if (cosSq <= 0) return 0;  // the two planes are parallel: no line to cut the rim with
  float nc = n.Dot(c), ep = e.Dot(p0);
  float3 q = n * ((nc - ep * k) / cosSq) + e * ((ep - nc * k) / cosSq);
  float3 g = e.Cross(n);
  float3 f = q - c;
  float qa = g.Dot(g), qb = f.Dot(g);
  // A segment along the axis or of zero length spans no plane.
  if (qa == 0) return 0;
  float disc2 = qb * qb - qa * (f.Dot(f) - disc.radius * disc.radius);
  if (disc2 < 0) return 0;
  float root = std::sqrt(disc2);
  float3 p1 = q + g * ((-qb - root) / qa);
  float3 p2 = q + g * ((-qb + root) / qa);
  float s1 = axis.Dot(p1 - p0), s2 = axis.Dot(p2 - p0);
  return s1 > s2 ? WriteContact(out, p1, axis, s1) : WriteContact(out, p2, axis, s2);
}

}  // namespace

int CollideDiscSegment(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out) {
  const DiscFeature& disc = AsDisc(a);
  const SegmentFeature& segment = AsSegment(b);
  float3 p0 = segment.points[0], p1 = segment.points[1];
  float3 d = p1 - p0;
  if (std::fabs(axis.Dot(disc.normal)) <= kCapCase) return DiscSegmentSide(disc, p0, d, axis, out);

  // Cap case: each end point, moved along the segment onto the cylinder when
  // it lies outside it. An end whose ray meets the cylinder only off the
  // segment (or never) has no point there and gives nothing.
  float capHeight = disc.normal.Dot(disc.centre);
  int written = 0;
  auto tryEnd = [&](float3 point, const float3& inward) {
    if (!InsideDiscRadius(disc, point)) {
      float t = RayDiscCylinderSide(disc, point, inward);
      if (t < 0 || t > 1) return;
      point += inward * t;
    }
    float depth = capHeight - disc.normal.Dot(point);
    if (depth > 0) written += WriteContact(out, point, axis, depth);
  };
  tryEnd(p0, d);
  tryEnd(p1, -d);
  return written;
}

namespace {

// The polygon-disc edge test when the polygon's face dominates: where the
// edge's side plane crosses the cap plane, the rim point of the disc lower
// over the polygon, when it lies inside the polygon.
int PolygonEdgeAgainstRim(const PolygonFeature& polygon, const DiscFeature& disc, const float3& vi, const float3& e,
                          const float3& axis, ContactBuffer& out) {
  const float3 &n = disc.normal, &c = disc.centre, &nA = polygon.normal;
  float r = disc.radius;
  float3 q = UnitOrZero(e.Cross(nA));
  if (polygon.reversed) q = -q;
  float3 g = UnitOrZero(n.Cross(q));
  float3 w = UnitOrZero(n.Cross(g));
  float k = w.Dot(q);
  if (k == 0) return 0;
  float s = q.Dot(vi - c) / k;
  if (std::fabs(s) > r) return 0;
  float hh = std::sqrt(std::fmax(r * r - s * s, 0.0f));
  float3 p = c + w * s + (g.Dot(nA) <= 0 ? g * hh : g * -hh);
  if (!IsPointInPolygon(polygon, p - q * kEdgeInset)) return 0;
  return WriteContactIfPenetrating(out, p, axis, vi);
}

// The polygon-disc edge test otherwise: where the edge crosses the disc's
// cylinder below the cap.
int PolygonEdgeAgainstSide(const DiscFeature& disc, const float3& vi, const float3& e, const float3& axis,
                           ContactBuffer& out) {
  float t[2];
  int roots = IntersectLineCylinder(disc.centre, disc.normal, disc.radius, vi, e, t);
  int written = 0;
  for (int i = 0; i < roots; ++i) {
    if (t[i] < 0 || t[i] > 1) continue;
    float3 p = vi + e * t[i];
    float h = disc.normal.Dot(p) - disc.normal.Dot(disc.centre);
    if (h <= 0) written += WriteContact(out, p, axis, -h);
  }
  return written;
}

// The disc's rim points under the polygon's plane that lie inside it.
int DiscRimUnderPolygon(const PolygonFeature& polygon, const DiscFeature& disc, const float3& axis,
                        ContactBuffer& out) {
  const float3 &n = disc.normal, &c = disc.centre, &nA = polygon.normal;
  float r = disc.radius;
  float3 w = UnitOrZero(n.Cross(nA).Cross(n));
  // A disc parallel to the polygon has no lowest rim direction; any pair of
  // perpendicular ones gives four rim points spread around the rim rather
  // than two pairs stacked on the centre.
  if (w.LengthSquared() == 0) w = AnyPerpendicular(n);
  float height = nA.Dot(c - polygon.vertices[0]);
  if (height >= r) return 0;
  float s = r * w.Dot(nA);
  float cosine = std::fabs(axis.Dot(nA));
  if (cosine == 0) return 0;  // an axis in the polygon's plane turns no height into a depth
  int written = 0;
  auto tryRim = [&](const float3& p, bool below, float depth) {
    if (below && IsPointInPolygon(polygon, p)) written += WriteContact(out, p, axis, depth / cosine);
  };
  tryRim(c + w * r, s + height < 0, -height - s);
  tryRim(c - w * r, height - s < 0, s - height);
  float3 w2 = UnitOrZero(n.Cross(w));
  tryRim(c + w2 * r, height < 0, -height);
  tryRim(c - w2 * r, height < 0, -height);
  return written;
}

}  // namespace

int CollidePolygonDisc(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out) {
  const PolygonFeature& polygon = AsPolygon(a);
  const DiscFeature& disc = AsDisc(b);
  int count = polygon.count;
  if (count <= 0 || !polygon.vertices) return 0;
  const float3 &n = disc.normal, &c = disc.centre;
  float capHeight = n.Dot(c);
  auto height = [&](const float3& x) { return n.Dot(x) - capHeight; };
  // Ties go to the polygon: a face resting flat on a cap is met face first.
  bool faceDominant = std::fabs(axis.Dot(n)) <= std::fabs(axis.Dot(polygon.normal));

  int written = 0;
  for (int i = 0; i < count; ++i) {
    int j = i == 0 ? count - 1 : i - 1;
    const float3& vi = polygon.vertices[i];
    float hi = height(vi);
    // Vertex test: inside the capped cylinder.
    float3 foot = vi - n * hi;
    if (hi <= 0 && hi > -disc.length && (foot - c).LengthSquared() <= disc.radius * disc.radius) {
      if (faceDominant) {
        float t = RayDiscCylinderExit(disc, vi, -axis);
        // The exit helper knows the cap and the side only; a corner near the
        // cylinder's far end may leave through that end first.
        float sink = n.Dot(axis);
        if (t >= 0 && sink > 0) t = std::fmin(t, (hi + disc.length) / sink);
        if (t >= 0) written += WriteContact(out, vi - axis * t, axis, t);
      } else {
        written += WriteContact(out, vi, axis, -hi);
      }
    }
    // Edge test, edge from v[i] to its predecessor.
    float3 e = polygon.vertices[j] - vi;
    if (faceDominant)
      written += PolygonEdgeAgainstRim(polygon, disc, vi, e, axis, out);
    else if (hi <= 0 || height(polygon.vertices[j]) <= 0)
      written += PolygonEdgeAgainstSide(disc, vi, e, axis, out);
  }
  return written + DiscRimUnderPolygon(polygon, disc, axis, out);
}
