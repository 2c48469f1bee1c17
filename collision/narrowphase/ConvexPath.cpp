#include "collision/narrowphase/ConvexPath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "collision/spaces/CollisionSpace.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/shapes/CollisionVolume.h"
#include "collision/PhysicsSeam.h"
#include "collision/narrowphase/Epa.h"
#include "collision/narrowphase/Gjk.h"
#include "collision/narrowphase/SegmentHelpers.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "collision/narrowphase/SupportFeature.h"

namespace {

constexpr float kEdge = 0.7071f;
constexpr float kCorner = 0.57735f;

constexpr float3 kSearchDirections[CONVEX_SEARCH_DIRECTION_COUNT] = {
    {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
    {-kEdge, -kEdge, 0}, {-kEdge, 0, -kEdge}, {0, -kEdge, -kEdge},
    {-kEdge, kEdge, 0}, {-kEdge, 0, kEdge}, {0, -kEdge, kEdge},
    {kEdge, -kEdge, 0}, {kEdge, 0, -kEdge}, {0, kEdge, -kEdge},
    {kEdge, kEdge, 0}, {kEdge, 0, kEdge}, {0, kEdge, kEdge},
    {-kCorner, -kCorner, -kCorner}, {-kCorner, -kCorner, kCorner},
    {-kCorner, kCorner, -kCorner}, {-kCorner, kCorner, kCorner},
    {kCorner, -kCorner, -kCorner}, {kCorner, -kCorner, kCorner},
    {kCorner, kCorner, -kCorner}, {kCorner, kCorner, kCorner},
};

// The best candidate so far of the full search.
struct AxisSearch {
  CollisionVolume* a;
  CollisionVolume* b;
  float3 best;
  float depth = FLT_MAX;

  // A candidate replaces the best only when strictly shallower, so the first
  // of equal candidates wins.
  void Try(const float3& d) {
    float overlap = ConvexOverlap(a, b, d);
    if (overlap < depth) {
      depth = overlap;
      best = d;
    }
  }
};

// The refinement step: GjkPenetrationAxis from the axis, normalised. fixed
// (when given) tells whether refining the result again gives it back bit
// for bit: the last pass held on a trial that normalising leaves as it is,
// so the first pass of another refinement tests that same trial, and holds.
float3 RefineAxis(CollisionVolume* a, CollisionVolume* b, const float3& axis, bool* fixed = nullptr) {
  bool held = false;
  float3 trial = GjkPenetrationAxis(a, b, axis, &held);
  float3 refined = trial.GetNormalized();
  if (fixed) *fixed = held && std::memcmp(&refined, &trial, sizeof trial) == 0;
  return refined;
}

// Full search, then one refinement; false when the search found the volumes
// apart along a candidate or found no axis. fixed: the axis is a fixed point
// of the refinement (RefineAxis), so where the search keeps it the
// refinement is not run again.
bool SearchAndRefine(CollisionVolume* a, CollisionVolume* b, float3& axis, bool fixed = false) {
  float depth;
  const float3 start = axis;
  if (!SearchConvexAxis(a, b, axis, depth) || depth < 0.0f) return false;
  if (!fixed || std::memcmp(&axis, &start, sizeof start) != 0) axis = RefineAxis(a, b, axis);
  return axis != float3();
}

}  // namespace

const float3* GetConvexSearchDirections() { return kSearchDirections; }

float ConvexOverlap(CollisionVolume* a, CollisionVolume* b, const float3& d) {
  return a->GetSupportDistance(d) + b->GetSupportDistance(-d);
}

bool SearchConvexAxis(CollisionVolume* a, CollisionVolume* b, float3& axis, float& depth) {
  AxisSearch search{a, b, {}};
  // GJK leaves its vector at any length, down to almost zero; a short one
  // would show a tiny overlap only because overlaps scale with the length.
  float3 current = axis.GetNormalized();
  if (current != float3()) search.Try(current);
  for (const float3& d : kSearchDirections) search.Try(d);
  for (int face = 0, count = a->GetNumFaces(); face < count; ++face) search.Try(a->GetFaceNormal(face));
  for (int face = 0, count = b->GetNumFaces(); face < count; ++face) search.Try(-b->GetFaceNormal(face));
  // No finite candidate: there is no direction to ask the features along.
  if (search.best == float3()) return false;
  axis = search.best;
  depth = search.depth;
  return true;
}

bool FindConvexAxis(CollisionVolume* a, CollisionVolume* b, float3& axis, bool warm, bool* searched) {
  if (searched) *searched = true;
  if (!warm) return SearchAndRefine(a, b, axis);
  bool fixed = false;
  axis = RefineAxis(a, b, axis, &fixed);
  float3 p = a->GetSupportPoint(axis);
  float3 q = b->GetSupportPoint(-axis);
  if ((p - q).Dot(axis) <= CONVEX_WARM_DEPTH_LIMIT && axis != float3()) {
    if (searched) *searched = false;
    return true;
  }
  return SearchAndRefine(a, b, axis, fixed);
}

namespace {

// The record of (a, b) in a's space, oriented: the cached axis runs from the
// record's first volume, so it is negated when a is the second.
float3 OrientToRecord(const CachedPair& record, CollisionVolume* a, const float3& axis) {
  return record.first == a ? axis : -axis;
}

// Stores the axis of (a, b) in a's space, stamped with the physics step.
void StoreAxis(CollisionVolume* a, CollisionVolume* b, const float3& axis) {
  CollisionSpace* space = a->GetSpace();
  if (!space) return;
  CachedPair* record = space->FindOrAddPair(a, b);
  if (!record) return;
  record->axis = OrientToRecord(*record, a, axis);
  record->stepStamp = GetPhysicsServices().GetStepNumber();
}

}  // namespace

namespace {

// A collider's record is pressed along the axis when its normal lies this
// close to it (within about 0.8 degrees).
constexpr float kAlongAxisCosine = 0.9999f;
// The colliders' deepest record may fall this short of the overlap along the
// axis before the support spans add the deepest point.
constexpr float kDeepestShare = 0.995f;
// A dedicated pair test's deepest record agrees with the least-penetration
// axis within about 1 degree and 1% of the overlap along it.
constexpr float kAgreeCosine = 0.99985f;
constexpr float kAgreeDepthShare = 0.01f;
// The expanding polytope settles within this share of the pair's size.
constexpr float kEpaToleranceShare = 1e-5f;
// The polish of a dedicated pair test's cold pair stops once the overlap
// lies within this share of the polytope's tolerance of the settled face's
// distance (which the least overlap of all does not undercut): nothing it
// could still find would be told apart from it.
constexpr float kPolishEnoughShare = 0.1f;
// Support spans closer to parallel than this (sine of their angle) touch
// along a common stretch, written as its two ends.
constexpr float kParallelSine = 0.02f;

// The part of a feature that lies farthest along d, as a segment (both ends
// equal for a point): a polygon's edge whose lower end lies highest, a disc's
// rim point. A polygon that does not reach the shape's support plane (a face
// chosen for being near the direction, away from the tip that leads) gives
// the support point instead.
struct Span {
  float3 p0, p1;
};

Span SupportSpan(CollisionVolume* volume, const SupportFeature& feature, const float3& d) {
  switch (feature.kind) {
    case FEATURE_SEGMENT: {
      const auto& segment = static_cast<const SegmentFeature&>(feature);
      return {segment.points[0], segment.points[1]};
    }
    case FEATURE_POLYGON: {
      const auto& polygon = static_cast<const PolygonFeature&>(feature);
      int count = polygon.vertices ? polygon.count : 0;
      int best = -1;
      float bestLow = -FLT_MAX, highest = -FLT_MAX;
      for (int i = 0; i < count; ++i) {
        const float3& v = polygon.vertices[i];
        const float3& previous = polygon.vertices[i == 0 ? count - 1 : i - 1];
        float low = std::fmin(d.Dot(v), d.Dot(previous));
        highest = std::fmax(highest, d.Dot(v));
        if (low > bestLow) {
          bestLow = low;
          best = i;
        }
      }
      float3 tip = volume->GetSupportPoint(d);
      float reach = volume->GetBoundRadius();
      if (best < 0 || highest < d.Dot(tip) - 1e-4f * reach) return {tip, tip};
      return {polygon.vertices[best == 0 ? count - 1 : best - 1], polygon.vertices[best]};
    }
    case FEATURE_DISC: {
      const auto& disc = static_cast<const DiscFeature&>(feature);
      float3 rim = UnitOrZero(d - disc.normal * disc.normal.Dot(d));
      float3 p = disc.centre + rim * disc.radius;
      return {p, p};
    }
    default: {
      const float3& p = static_cast<const PointFeature&>(feature).point;
      return {p, p};
    }
  }
}

// The contacts of two features that meet edge on (neither holds a face
// across the axis), with the axis as the normal: one where their support
// spans come closest, as deep as the shapes overlap along the axis (the
// spans' own gap there falls short of it where a tip or a rim leads); for
// spans lying side by side, two at the ends of the common stretch, each as
// deep as the spans overlap there. Positions lie on B.
int CollideSupportSpans(const Span& a, const Span& b, const float3& axis, float overlap, ContactBuffer& out) {
  float3 da = a.p1 - a.p0, db = b.p1 - b.p0;
  float la = da.Length(), lb = db.Length();
  if (la > 0 && lb > 0 && da.Cross(db).Length() <= kParallelSine * la * lb) {
    float3 u = da / la;
    float t0 = u.Dot(b.p0 - a.p0), t1 = u.Dot(b.p1 - a.p0);
    float low = std::fmax(0.0f, std::fmin(t0, t1)), high = std::fmin(la, std::fmax(t0, t1));
    if (low < high) {
      int written = 0;
      for (float t : {low, high}) {
        float3 pa = a.p0 + u * t;
        float3 pb = b.p0 + db * std::clamp(db.Dot(pa - b.p0) / (lb * lb), 0.0f, 1.0f);
        float depth = std::fmin(axis.Dot(pa - pb), overlap);
        if (depth > 0) written += WriteContact(out, pb, axis, depth);
      }
      return written;
    }
  }
  float3 pa, pb;
  ClosestSegmentPoints(a.p0, a.p1, b.p0, b.p1, pa, pb);
  return overlap > 0 ? WriteContact(out, pb, axis, overlap) : 0;
}

// A settled face whose overlap lies within this share of the pair's size of
// its distance is a face of the shapes' difference (float rounding apart).
constexpr float kExactFaceShare = 1e-6f;

constexpr int kPolishTilts = 12, kPolishPhases = 7;

// The tilt directions' cosines and sines for each phase of the turn, worked
// out once: the same angles and the same library calls as every round would
// make.
struct PolishTurns {
  float cosine[kPolishPhases][kPolishTilts];
  float sine[kPolishPhases][kPolishTilts];

  PolishTurns() {
    constexpr float kTiltAngle = 6.2831853f / kPolishTilts;
    for (int phase = 0; phase < kPolishPhases; ++phase) {
      float turn = kTiltAngle * 0.618034f * float(phase);
      for (int k = 0; k < kPolishTilts; ++k) {
        float angle = turn + kTiltAngle * float(k);
        cosine[phase][k] = std::cos(angle);
        sine[phase][k] = std::sin(angle);
      }
    }
  }
};

// Where the polish starts: its first tilt, and the rounds without a better
// tilt after which the step halves.
struct PolishStart {
  float firstStep;
  int missesPerStep;
};

// From an axis of no known nearness: wide tilts, and two phases of the
// turn tried at every step before it halves.
constexpr PolishStart kPolishFromAnywhere = {0.05f, 2};
// From a settled face of the polytope: that face overlaps at most the
// polytope's tolerance (a 1e-5 share of the pair's size) more than the least
// overlap, which along a rounded valley puts it within about sqrt(2e-5),
// 0.005 radians, of it; the step halves after each round without a better
// tilt (each round still turns to a new phase).
constexpr PolishStart kPolishFromSettledFace = {0.01f, 1};

// Polishes the axis to the nearest least overlap by a pattern search over
// the directions around it: twelve tilts by a step, turned by a new phase
// each round (so that a narrow valley along a ridge, where a rim meets an
// edge, is met sooner or later), taking the best that lowers the overlap and
// halving the step after rounds without one, until the overlap comes down
// to enough. Rounded shapes (capsule ends, rims) meet at a smooth least
// overlap that the polytope's faces only approach.
float3 PolishAxis(CollisionVolume* a, CollisionVolume* b, float3 axis,
                  const PolishStart& start = kPolishFromAnywhere, float enough = -FLT_MAX) {
  constexpr float kLastStep = 2e-5f;
  constexpr int kMostRounds = 400;
  static const PolishTurns turns;
  float best = ConvexOverlap(a, b, axis);
  float step = start.firstStep;
  int misses = 0;
  for (int round = 0; round < kMostRounds && step > kLastStep && best > enough; ++round) {
    float3 u = AnyPerpendicular(axis), v = axis.Cross(u);
    const int phase = round % kPolishPhases;
    float3 next = axis;
    for (int k = 0; k < kPolishTilts; ++k) {
      float3 d = (axis + (u * turns.cosine[phase][k] + v * turns.sine[phase][k]) * step).GetNormalized();
      float overlap = ConvexOverlap(a, b, d);
      if (overlap < best) {
        best = overlap;
        next = d;
      }
    }
    if (next != axis) {
      axis = next;
      misses = 0;
    } else if (++misses >= start.missesPerStep) {
      step *= 0.5f;
      misses = 0;
    }
  }
  return axis;
}

// The overlap along a unit direction d, the support point of A - B there
// and the overlap's slope over the directions: that point's part across d
// (the overlap is its distance along d).
struct OverlapSlope {
  float overlap;
  float3 point;
  float3 slope;
};

OverlapSlope MeasureOverlap(CollisionVolume* a, CollisionVolume* b, const float3& d) {
  float3 s = a->GetSupportPoint(d) - b->GetSupportPoint(-d);
  float overlap = s.Dot(d);
  return {overlap, s, s - d * overlap};
}

// v without its part along the unit vector u.
float3 Without(const float3& v, const float3& u) { return v - u * v.Dot(u); }

// Whether the overlap rises (beyond float noise) when the axis turns a
// little either way along two directions across it: the check that a
// descent ended at a least overlap, not stalled beside one. Across a rounded
// overlap the turn is long enough to rise clear of the noise; along a
// crease (line, when given) the overlap has a kink, and the least turn
// shows it.
bool RisesAround(CollisionVolume* a, CollisionVolume* b, const float3& axis, const float3* line) {
  constexpr float kRoundTurn = 1e-3f, kKinkTurn = 1e-4f, kNoiseShare = 1e-6f;
  float3 u = line ? Without(*line, axis).GetNormalized() : AnyPerpendicular(axis);
  float3 v = axis.Cross(u);
  u = u * (line ? kKinkTurn : kRoundTurn);
  v = v * kRoundTurn;
  float overlap = ConvexOverlap(a, b, axis);
  float floor = overlap - kNoiseShare * std::fabs(overlap);
  for (const float3& tilt : {u, -u, v, -v})
    if (!(ConvexOverlap(a, b, (axis + tilt).GetNormalized()) >= floor)) return false;
  return true;
}

// The straight line that leads along axis where a step showed the support
// point jump along jump: the support points a hair either side of the axis
// across it are the line's two ends. Zero when they lie together (no line).
float3 LeadingLine(CollisionVolume* a, CollisionVolume* b, const float3& axis, const float3& jump) {
  constexpr float kProbeTurn = 1e-4f;
  float3 t = Without(jump, axis).GetNormalized() * kProbeTurn;
  float3 ends = MeasureOverlap(a, b, (axis + t).GetNormalized()).point -
                MeasureOverlap(a, b, (axis - t).GetNormalized()).point;
  return ends.GetNormalized();
}

// Two straight lines leading at once (a box edge across another, or
// across a cylinder's side) make a flat face of the shapes' difference: the
// axis square to both is the least overlap there. True when that axis
// overlaps no more than the one the descent stands on and the overlap rises
// around it (a kink along each line).
bool SettleOnCorner(CollisionVolume* a, CollisionVolume* b, float3& axis, const float3& first,
                    const float3& second) {
  constexpr float kParallelSine = 0.01f;
  float3 normal = first.Cross(second);
  if (!(normal.Length() > kParallelSine)) return false;
  normal = normal.GetNormalized();
  if (normal.Dot(axis) < 0.0f) normal = -normal;
  float overlap = ConvexOverlap(a, b, normal);
  if (!(overlap <= ConvexOverlap(a, b, axis) + 1e-6f * std::fabs(overlap))) return false;
  if (!RisesAround(a, b, normal, &first) || !RisesAround(a, b, normal, &second)) return false;
  axis = normal;
  return true;
}

// Descends the overlap from the axis against its slope, the turn per unit
// of slope taken from the last two steps (the curvature between them), a
// step that does not lower the overlap retried shorter. Where the shapes are
// rounded at their least overlap this settles in a few support pairs, where
// the pattern search needs hundreds.
// Where a straight edge or side line leads (a box edge, a cylinder's side,
// a capsule), the overlap has a crease: the support point is any point of
// that line, its slope along the line meaningless, and a step across the
// crease makes the support point jump along the line. The first such jump
// names the line (its two ends, probed a hair either side); the axis then
// stays square to it, where the two ends lie equally deep (the crease),
// and descends along the crease.
// A second line across the first makes a corner (SettleOnCorner).
// True when it settled: the next turn below the polish's last step, or (by
// a rate the steps measured) the overlap it would gain lost in float
// rounding, and the overlap rising around; false otherwise (no progress,
// or with roundOnly, the first straight line met).
bool DescendOverlap(CollisionVolume* a, CollisionVolume* b, float3& axis, bool roundOnly = false) {
  constexpr int kMostSteps = 24;
  constexpr float kSettledTurn = 2e-5f;
  constexpr float kFloatShare = 1e-7f;
  // A support point that moves this much more than a rounded shape's would
  // (x the pair's size and the turn) has jumped along a straight line.
  constexpr float kJumpShare = 4.0f, kLeastJumpShare = 1e-4f;
  constexpr float kSameLineCosine = 0.99f;
  float size = a->GetBoundRadius() + b->GetBoundRadius();
  float3 line;
  bool creased = false;
  // The slope along the crease only, once there is one.
  auto along = [&](const float3& slope) { return creased ? Without(slope, line) : slope; };
  OverlapSlope here = MeasureOverlap(a, b, axis);
  float3 slope = here.slope;
  float rate = 1.0f / size;
  bool measured = false;
  for (int step = 0; step < kMostSteps; ++step) {
    float length = slope.Length();
    float turn = rate * length;
    // A turn this short ends the descent whether the steps measured the
    // rate or shrank it (an axis that already stands at the least overlap
    // cannot lower it); the overlap must then rise around.
    if (turn <= kSettledTurn || (measured && 0.5f * turn * length <= kFloatShare * std::fabs(here.overlap)))
      return RisesAround(a, b, axis, creased ? &line : nullptr);
    float3 d = axis - slope * rate;
    if (creased) d = Without(d, line);
    d = d.GetNormalized();
    OverlapSlope there = MeasureOverlap(a, b, d);
    float moved = (d - axis).Length();
    float3 jump = Without(there.point - here.point, d);
    // On the crease the support point may stand at either end of the line.
    bool sameLine = creased && std::fabs(jump.GetNormalized().Dot(line)) > kSameLineCosine;
    if (!sameLine && jump.Length() > size * std::fmax(kJumpShare * moved, kLeastJumpShare)) {
      if (roundOnly) return false;
      float3 found = LeadingLine(a, b, axis, jump);
      if (found == float3()) return false;
      if (creased) return SettleOnCorner(a, b, axis, line, found);
      line = found;
      creased = true;
      axis = Without(axis, line).GetNormalized();
      here = MeasureOverlap(a, b, axis);
      slope = along(here.slope);
      measured = false;
      continue;
    }
    if (!(there.overlap < here.overlap)) {
      rate *= 0.25f;
      measured = false;
      continue;
    }
    float3 nextSlope = along(there.slope);
    float curvature = (d - axis).Dot(nextSlope - slope);
    measured = curvature > 0.0f;
    rate = measured ? (d - axis).Dot(d - axis) / curvature : 2.0f * rate;
    axis = d;
    here = there;
    slope = nextSlope;
  }
  return false;
}

}  // namespace

namespace {

// Whether the volume's world matrix carries no scale (its rows of unit
// length within 1e-6): the shapes measure point depths in their own units,
// which under a scale would overstate (or understate) how deep a point lies.
bool UnscaledInWorld(CollisionVolume* volume) {
  const Matrix4* world = volume->GetWorldMatrix();
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(world->GetRow(i).Length() - 1.0f) <= 1e-6f)) return false;
  return true;
}

// Whether either support point (p of a, q of b, both relative to a's
// position; ab is b's position relative to a's) lies within the other shape
// at least floor deep: a support point lies on its own shape, so only its
// depth in the other counts (a vertex pressed into a face). Writes both
// depths asked (qInA stays -FLT_MAX where p already proves it).
bool SupportPointProves(CollisionVolume* a, CollisionVolume* b, const float3& ab, const float3& p, const float3& q,
                        float floor, float& pInB, float& qInA) {
  qInA = -FLT_MAX;
  pInB = b->GetOffsetDepth(p - ab);
  if (pInB >= floor && pInB >= 0.0f) return true;
  qInA = a->GetOffsetDepth(q);
  return qInA >= floor && qInA >= 0.0f;
}

// The most depth pairs a proof asks along one line.
constexpr int kProofSteps = 12;

// Whether a point on the line from the support point `from` of one shape
// (`near`, at offset nearAt from a's position; `from` too is relative to
// a's position) inwards along `inward`, as far as the overlap, lies within
// both shapes as deep as the overlap less margin, both depths together.
// How far the depth in `near` falls short of the distance from `from`
// never shrinks along the line, how far the depth in the other (`far`, at
// farAt) falls short of the distance to its support plane never grows
// (depths are concave), so a bisection on which falls short more finds the
// stretch where both vanish, or shows there is none.
bool LineProvesDepth(CollisionVolume* near, const float3& nearAt, CollisionVolume* far, const float3& farAt,
                     const float3& from, const float3& inward, float overlap, float margin) {
  float low = 0.0f, high = overlap;
  float along = 0.5f * overlap;
  for (int step = 0; step < kProofSteps; ++step) {
    float3 x = from + inward * along;
    float nearDepth = near->GetOffsetDepth(x - nearAt), farDepth = far->GetOffsetDepth(x - farAt);
    float nearShort = along - nearDepth;
    float farShort = (overlap - along) - farDepth;
    // Outside a shape its depth may overstate (only its sign is sure): only
    // a point inside both proves anything.
    if (nearShort + farShort <= margin && nearDepth >= 0.0f && farDepth >= 0.0f) return true;
    if (nearShort > margin && farShort > margin) return false;
    if (nearShort > farShort) high = along;
    else low = along;
    along = 0.5f * (low + high);
  }
  return false;
}

}  // namespace

bool AxisProvedByDepth(CollisionVolume* a, CollisionVolume* b, const float3& axis, float margin, float& overlap) {
  // Relative to a's position: far from the origin, world coordinates would
  // round the points by more than the margin.
  float3 ab = b->GetWorldPos() - a->GetWorldPos();
  float3 p = a->GetSupportOffset(axis), q = b->GetSupportOffset(-axis) + ab;
  overlap = (p - q).Dot(axis);
  if (!(overlap > 0.0f) || !UnscaledInWorld(a) || !UnscaledInWorld(b)) return false;
  float pInB, qInA;
  if (SupportPointProves(a, b, ab, p, q, overlap - margin, pInB, qInA)) return true;
  // Else along the axis from either support point, the deeper one's first
  // (where a face meets a rounded shape, only the rounded shape's support
  // point lies across from the deepest stretch).
  bool fromP = pInB >= qInA;
  for (int line = 0; line < 2; ++line, fromP = !fromP) {
    if (fromP ? LineProvesDepth(a, float3(), b, ab, p, -axis, overlap, margin)
              : LineProvesDepth(b, ab, a, float3(), q, axis, overlap, margin))
      return true;
  }
  return false;
}

namespace {

// The axis cached for (a, b) in a's space, oriented from a; zero when there
// is none (a volume without a space, or a pair not met before).
float3 CachedAxis(CollisionVolume* a, CollisionVolume* b) {
  CollisionSpace* space = a->GetSpace();
  CachedPair* record = space ? space->FindPair(a, b) : nullptr;
  return record ? OrientToRecord(*record, a, record->axis) : float3();
}

// GJK on the pair, warm from the cached axis, else (zero) cold from the
// centre line; a separated pair caches its separating axis. axis is left as
// GJK's vector (start, when given, receives the axis it started from). A
// support point that comes again stalls the search in float rounding, mostly
// where rounded shapes barely overlap: one more run, started from where the
// stalled one ended, decides.
int RunPairGjk(CollisionVolume* a, CollisionVolume* b, const float3& cached, float3& axis, bool& warm,
               float3* start = nullptr) {
  warm = cached != float3();
  axis = warm ? cached : (b->GetBoundCenter() - a->GetBoundCenter()).GetNormalized();
  if (start) *start = axis;
  int result = GjkIntersect(a, b, axis);
  if (result == GJK_REPEATED_POINT && axis != float3()) result = GjkIntersect(a, b, axis);
  if (result == GJK_SEPARATED && axis.Dot(axis) > CONVEX_CACHE_MIN_LENGTH_SQ) StoreAxis(a, b, axis);
  return result;
}

// The overlap along the axis between the two support points, the one the
// contacts are written with (it may differ from ConvexOverlap's in the last
// bits, enough to tip which features meet at a crease).
float SupportOverlap(CollisionVolume* a, CollisionVolume* b, const float3& axis) {
  return (a->GetSupportPoint(axis) - b->GetSupportPoint(-axis)).Dot(axis);
}

// Caches the pair's axis for the next step and writes the overlap along it;
// false when the pair turns out apart along it.
bool KeepAxis(CollisionVolume* a, CollisionVolume* b, const float3& axis, float& overlap) {
  StoreAxis(a, b, axis);
  overlap = SupportOverlap(a, b, axis);
  return overlap > 0.0f;
}

// Whether a dedicated pair test's deepest record points along the least
// penetration by the settled polytope: its normal within about a degree of
// the face's, and the overlap along it (written to along) within 1% (and
// the polytope's tolerance) of the face's distance, which the least overlap
// of all does not undercut. Its depth may still fall short of that overlap
// (a record clipped to a face's edge): the direction holds all the same.
bool ClaimPointsAlongLeast(CollisionVolume* a, CollisionVolume* b, const ContactGeom& claim, const float3& least,
                           float leastDepth, float size, float& along) {
  if (!(claim.normal.Dot(least) >= kAgreeCosine)) return false;
  along = ConvexOverlap(a, b, claim.normal);
  return along - leastDepth <= kAgreeDepthShare * leastDepth + kEpaToleranceShare * size;
}

// Whether a dedicated pair test's deepest record follows the axis cached
// for the pair at the last step: its normal within about a degree of it,
// its depth and the overlap along its normal (written to along) alike
// within 1%, and that overlap no deeper than a warm start accepts.
bool ClaimFollowsCache(CollisionVolume* a, CollisionVolume* b, const ContactGeom& claim, const float3& cached,
                       float& along) {
  if (!(claim.normal.Dot(cached.GetNormalized()) >= kAgreeCosine)) return false;
  along = ConvexOverlap(a, b, claim.normal);
  return along > 0.0f && along <= CONVEX_WARM_DEPTH_LIMIT && std::fabs(claim.depth - along) <= kAgreeDepthShare * along;
}

// A cold pair's least penetration proved without the expanding polytope:
// the face normal of either shape that overlaps least, else the least
// overlap the descent reaches from the centre line where the shapes are
// rounded there; either stands only where a point within both shapes proves
// it (AxisProvedByDepth) within the polytope's own tolerance.
bool ProveColdAxis(CollisionVolume* a, CollisionVolume* b, float3& axis) {
  // A scaled volume proves nothing (AxisProvedByDepth): no candidates then.
  if (!UnscaledInWorld(a) || !UnscaledInWorld(b)) return false;
  float margin = kEpaToleranceShare * (a->GetBoundRadius() + b->GetBoundRadius());
  float overlap;
  // Face normals as the shapes give them (a scaled mesh's are not unit).
  AxisSearch faces{a, b, {}};
  // A degenerate face (its normal zero) names no axis.
  auto tryFace = [&](const float3& normal) {
    if (normal != float3()) faces.Try(normal);
  };
  for (int face = 0, count = a->GetNumFaces(); face < count; ++face) tryFace(a->GetFaceNormal(face).GetNormalized());
  for (int face = 0, count = b->GetNumFaces(); face < count; ++face) tryFace(-b->GetFaceNormal(face).GetNormalized());
  if (faces.best != float3() && AxisProvedByDepth(a, b, faces.best, margin, overlap)) {
    axis = faces.best;
    return true;
  }
  float3 candidate = (b->GetBoundCenter() - a->GetBoundCenter()).GetNormalized();
  if (candidate == float3() || !DescendOverlap(a, b, candidate, true) ||
      !AxisProvedByDepth(a, b, candidate, margin, overlap))
    return false;
  axis = candidate;
  return true;
}

// A warm pair whose cached axis a point within both shapes still proves the
// least penetration (AxisProvedByDepth, within the same tolerance as a cold
// pair's proof) keeps it without GJK: that point shows the shapes overlap,
// and no refinement or search could find an axis that overlaps less by more
// than the tolerance. Writes the axis (cached again) and the overlap along it.
bool ProveCachedAxis(CollisionVolume* a, CollisionVolume* b, const float3& cached, float3& axis, float& overlap) {
  if (cached == float3()) return false;
  float3 d = cached.GetNormalized();
  if (d == float3()) return false;
  float margin = kEpaToleranceShare * (a->GetBoundRadius() + b->GetBoundRadius());
  float proved;
  // Shallower than the tolerance, the point might lie on the shapes' skins.
  if (!AxisProvedByDepth(a, b, d, margin, proved) || !(proved > 2.0f * margin)) return false;
  axis = d;
  return KeepAxis(a, b, axis, overlap);
}

// The axis a warm start starts from: the cached one, unless it shows a deep
// penetration, where the warm start would run the full search anyway and the
// cold start (a proof, else the settled polytope, the least penetration of
// all) answers at least as well for less. Zero for a cold start.
float3 WarmStartAxis(CollisionVolume* a, CollisionVolume* b, const float3& cached) {
  if (cached == float3()) return cached;
  float3 d = cached.GetNormalized();
  if (d == float3() || SupportOverlap(a, b, d) > CONVEX_WARM_DEPTH_LIMIT) return float3();
  return cached;
}

// A ball sunk with its centre inside the other shape: the polytope of the
// centre and that shape (EpaBallCentrePenetration), taken where its growth
// settles. Its rounding would otherwise make the pair's difference nearly
// round all over, which the polytope only settles in hundreds of steps
// (a small shape inside a large ball not at all).
bool SettleOnBallCentre(CollisionVolume* a, CollisionVolume* b, float3& least, float& leastDepth, bool& settled) {
  // The class, not the type: only a CollisionSphere is known to be a ball of
  // its radius.
  bool ballA = a->GetClass() == CollisionSphere::ClassRecord, ballB = b->GetClass() == CollisionSphere::ClassRecord;
  if (ballA == ballB) return false;
  auto* ball = static_cast<CollisionSphere*>(ballA ? a : b);
  const float3 centre = ball->GetWorldPos();
  // A shape without point depths answers 0 everywhere: never inside.
  if (!((ballA ? b : a)->GetPointDepth(centre, nullptr) > 0.0f)) return false;
  return EpaBallCentrePenetration(a, b, ballA ? &centre : nullptr, ballA ? nullptr : &centre, ball->GetRadius(), least,
                                  leastDepth, settled) &&
         settled;
}

// The axis of a pair GJK has just found overlapping (its simplex still in
// place), cached for the next step; false when the pair turns out apart.
// claim, when given, is the deepest record of a dedicated pair test: where
// the polytope settles and the claim pushes along its face (within about a
// degree) with an overlap along its own normal within 1% of the least, the
// claim's normal is the axis without a descent or a polish, and claimed is
// set where the claim's depth also matches that overlap within 1% (its
// records then stand as written).
// cached: the axis the pair had cached (the last step's contact axis, or
// its separating axis), which ProveCachedAxis has just failed on; zero for
// none.
bool SettleAxis(CollisionVolume* a, CollisionVolume* b, float3& axis, bool warm, float& overlap,
                const float3& cached, const ContactGeom* claim = nullptr, bool* claimed = nullptr) {
  const bool cachedUnproved = cached != float3();
  float3 simplex[4];
  int simplexCount = GjkLastSimplex(simplex);
  // A cold pair whose least penetration a point within both shapes proves
  // (a face normal, or where the shapes are rounded the descent from the
  // centre line) needs no polytope. A pair met before skips that proof: on
  // a pair still pressed along its last contact axis the proof's candidates
  // fail as its cached axis did, and where the pair has moved (or has just
  // come into contact) so that a face normal would pass, the polytope finds
  // that axis within the same tolerance, if not always with the face
  // normal's exact bits.
  if (!warm && !claim && !cachedUnproved && ProveColdAxis(a, b, axis)) return KeepAxis(a, b, axis, overlap);
  // Else a cold pair asks the expanding polytope: where its growth settles,
  // its face is the least penetration of all (within a 1e-5 share of the
  // pair's size), and neither the search nor the polish could better it.
  float3 least;
  float leastDepth;
  bool settled = false;
  // A pair that starts cold again because its cached axis shows a deep
  // penetration has mostly not moved much: the polytope's growth ends as
  // soon as it shows that no direction overlaps less than that axis by more
  // than the tolerance, the axis then standing as it is (no descent or
  // polish after).
  // (A dedicated test's claim comes with no cached axis.)
  const float3 candidate = cachedUnproved && !warm ? cached.GetNormalized() : float3();
  bool candidateHolds = false;
  bool polytope = !warm && ((!claim && SettleOnBallCentre(a, b, least, leastDepth, settled)) ||
                             EpaPenetration(a, b, simplex, simplexCount, least, leastDepth, &settled,
                                            candidate != float3() ? &candidate : nullptr, &candidateHolds));
  if (candidateHolds) {
    // The polytope answers with the candidate and the overlap between its
    // support points, as KeepAxis would measure it.
    axis = least;
    overlap = leastDepth;
    StoreAxis(a, b, axis);
    return overlap > 0.0f;
  }
  float size = a->GetBoundRadius() + b->GetBoundRadius();
  float along = 0.0f;
  if (settled && claim && ClaimPointsAlongLeast(a, b, *claim, least, leastDepth, size, along)) {
    axis = claim->normal;
    *claimed = std::fabs(claim->depth - along) <= kAgreeDepthShare * along;
  } else if (settled) {
    // A face of the polytope that is a face of the shapes' difference is
    // exact; elsewhere the faces only approach rounded shapes, and the axis
    // descends to their least overlap.
    float3 descended = least;
    const float leastOverlap = ConvexOverlap(a, b, least);
    if (leastOverlap - leastDepth <= kExactFaceShare * size || DescendOverlap(a, b, descended)) {
      axis = descended;
    } else {
      // Where a crease leads that the descent cannot follow, the polish
      // settles it, from the settled face or from as far as the descent got
      // when that overlaps less. No search first: it cannot find a lower
      // overlap than a settled face shows.
      // A shape that measures no finite overlap there gives no axis, as the
      // search finds none.
      if (!std::isfinite(leastOverlap)) return false;
      axis = ConvexOverlap(a, b, descended) < leastOverlap ? descended : least;
      // A dedicated test's pair stops as soon as nothing better can be told
      // apart from the settled face's distance.
      float enough = claim ? leastDepth + kPolishEnoughShare * kEpaToleranceShare * size : -FLT_MAX;
      // Where a point within both shapes proves the axis within float
      // rounding (as an exact face stands), there is nothing to polish.
      float proved;
      if (claim || !AxisProvedByDepth(a, b, axis, kExactFaceShare * size, proved))
        axis = PolishAxis(a, b, axis, kPolishFromSettledFace, enough);
    }
  }
  if (!settled) {
    bool searched = false;
    if (!FindConvexAxis(a, b, axis, warm, &searched)) return false;
    if (searched) {
      // The search and its refinement settle in the nearest local least
      // overlap; the expanding polytope's nearest face (taken only where it
      // overlaps less) is the least of all as far as its growth got. The
      // descent settles it where the shapes are rounded there, the polish
      // where they meet at a crease of their overlap that the descent cannot
      // follow (an edge or a rim leading). A warm start keeps the axis found
      // so, refined step by step.
      if (warm) polytope = EpaPenetration(a, b, simplex, simplexCount, least, leastDepth);
      if (polytope && ConvexOverlap(a, b, least) < ConvexOverlap(a, b, axis)) axis = least;
      float3 descended = axis;
      axis = DescendOverlap(a, b, descended) ? descended : PolishAxis(a, b, axis);
    }
  }
  // GJK's zero threshold lets shapes a hair apart through; along the axis
  // they show it.
  return KeepAxis(a, b, axis, overlap);
}

// The contacts of an overlapping pair along its axis, mirrored.
int WriteAxisContacts(CollisionVolume* a, CollisionVolume* b, const float3& axis, float overlap, ContactBuffer& out) {
  const SupportFeature* featureA = a->GetSupportFeature(axis);
  const SupportFeature* featureB = b->GetSupportFeature(-axis);
  if (!featureA || !featureB) return 0;
  int first = out.Count();
  CollideFeatures(*featureA, *featureB, axis, out);
  // Only records pressed along the axis count: a face tilted away from it
  // (met edge on, or the other shape's face of a face-on pair) would push
  // the shapes apart in a direction of more overlap.
  out.KeepFrom(first, [&](const ContactGeom& record) { return record.normal.Dot(axis) >= kAlongAxisCosine; });
  // Those kept push along the axis itself (a face merged from nearly flat
  // triangles leans a little off it), and none lies deeper than the shapes
  // overlap along it.
  out.AlignFrom(first, axis, overlap);
  // The deepest point of the overlap belongs among the contacts: where the
  // colliders left it out (an edge, a rim or a tip leading), the support
  // spans give it.
  float deepest = 0.0f;
  for (int i = first; i < out.Count(); ++i) deepest = std::fmax(deepest, out[i].depth);
  if (deepest < kDeepestShare * overlap)
    CollideSupportSpans(SupportSpan(a, *featureA, axis), SupportSpan(b, *featureB, -axis), axis, overlap, out);
  out.NegatePositionsFrom(first);
  return out.Count() - first;
}

}  // namespace

bool FindLeastPenetration(CollisionVolume* a, CollisionVolume* b, float3& axis, float& overlap) {
  return FindLeastPenetrationFrom(a, b, CachedAxis(a, b), axis, overlap);
}

bool FindLeastPenetrationFrom(CollisionVolume* a, CollisionVolume* b, const float3& cached, float3& axis,
                              float& overlap) {
  if (ProveCachedAxis(a, b, cached, axis, overlap)) return true;
  bool warm = false;
  if (RunPairGjk(a, b, WarmStartAxis(a, b, cached), axis, warm) <= 0) return false;
  return SettleAxis(a, b, axis, warm, overlap, cached);
}

int CollideConvexVolumes(CollisionVolume* a, CollisionVolume* b, ContactBuffer& out) {
  float3 cached = CachedAxis(a, b), axis;
  float overlap = 0.0f;
  bool proved = ProveCachedAxis(a, b, cached, axis, overlap);
  bool warm = false;
  if (!proved && RunPairGjk(a, b, WarmStartAxis(a, b, cached), axis, warm) <= 0) return 0;
  if (a->HasCollFlags(COLL_LOGICAL) || b->HasCollFlags(COLL_LOGICAL)) return WriteLogicalContact(a, b, out);
  if (!proved && !SettleAxis(a, b, axis, warm, overlap, cached)) return 0;
  return WriteAxisContacts(a, b, axis, overlap, out);
}

namespace {

// Whether the claim's normal is the pair's least penetration, proved by a
// point x inside both shapes: the balls around x of its depths in A and in
// B lie within them, so no translation shorter than the two depths together
// parts them, and where they add up to the overlap along the normal
// (written to overlap; within float rounding) no direction overlaps less.
// The points tried: the two support points along the normal, the nearest
// points of two straight support features, and the records' own (world)
// positions. Where a rim, a vertex or a face presses into a face away from
// its edges, or a round side meets a side line or an edge, this answers
// without GJK or the expanding polytope; sharp edges meeting edges, and a
// least penetration the test's candidate axes miss, never pass.
bool ClaimProvedByDepth(CollisionVolume* a, CollisionVolume* b, const ContactBuffer& out, int first,
                        const ContactGeom& claim, float& overlap) {
  const float3& n = claim.normal;
  // The support points relative to a's position: far from the origin, world
  // coordinates would round them by more than the margin below.
  float3 ab = b->GetWorldPos() - a->GetWorldPos();
  float3 p = a->GetSupportOffset(n), q = b->GetSupportOffset(-n);
  overlap = (p - q).Dot(n) - ab.Dot(n);
  if (!(overlap > 0.0f) || !UnscaledInWorld(a) || !UnscaledInWorld(b)) return false;
  float rounding = kExactFaceShare * (a->GetBoundRadius() + b->GetBoundRadius());
  float floor = overlap - rounding;
  float pInB, qInA;
  if (SupportPointProves(a, b, ab, p, q + ab, floor, pInB, qInA)) return true;
  // Two straight features (a side line, an edge) crossing: the nearest
  // points between them, where a round side meets the other.
  const SupportFeature* featureA = a->GetSupportFeature(n);
  const SupportFeature* featureB = featureA && featureA->kind == FEATURE_SEGMENT ? b->GetSupportFeature(-n) : nullptr;
  if (featureB && featureB->kind == FEATURE_SEGMENT) {
    Span spanA = SupportSpan(a, *featureA, n), spanB = SupportSpan(b, *featureB, -n);
    float3 nearA, nearB;
    ClosestSegmentPoints(spanA.p0, spanA.p1, spanB.p0, spanB.p1, nearA, nearB);
    float reach = std::fmax(floor, 0.0f);
    if (b->GetPointDepth(nearA, nullptr) >= reach || a->GetPointDepth(nearB, nullptr) >= reach) return true;
  }
  auto proves = [&](const float3& x) {
    float inA = a->GetPointDepth(x, nullptr);
    if (!(inA >= 0.0f)) return false;
    float inB = b->GetPointDepth(x, nullptr);
    return inB >= 0.0f && inA + inB >= floor;
  };
  for (int i = first; i < out.Count(); ++i)
    if (proves(-out[i].position)) return true;
  return false;
}

// The test's own answer proved by the test itself (an unscaled pair) or by
// its depth; overlap is then its depth along its normal.
bool ClaimProved(CollisionVolume* a, CollisionVolume* b, const ContactBuffer& out, int first,
                 const ContactGeom& claim, bool claimProved, float& overlap) {
  if (claimProved && claim.depth > 0.0f && UnscaledInWorld(a) && UnscaledInWorld(b)) {
    overlap = claim.depth;
    return true;
  }
  return ClaimProvedByDepth(a, b, out, first, claim, overlap);
}

}  // namespace

int SettleOnLeastPenetration(CollisionVolume* a, CollisionVolume* b, int first, ContactBuffer& out,
                             bool claimProved) {
  int deepest = -1;
  for (int i = first; i < out.Count(); ++i)
    if (deepest < 0 || out[i].depth > out[deepest].depth) deepest = i;
  const ContactGeom* claim = deepest >= 0 ? &out[deepest] : nullptr;
  float3 axis, cached;
  float overlap = 0.0f;
  bool warm = false, claimed = false;
  if (claim && ClaimProved(a, b, out, first, *claim, claimProved, overlap)) {
    // The test's own answer, proved: no search of any kind.
    axis = claim->normal;
    StoreAxis(a, b, axis);
  } else if (RunPairGjk(a, b, CachedAxis(a, b), axis, warm, &cached) <= 0) {
    out.KeepFrom(first, [](const ContactGeom&) { return false; });
    return 0;
  } else if (float3 descended = cached.GetNormalized();
             warm && claim && ClaimFollowsCache(a, b, *claim, cached, overlap)) {
    // A resting pair whose test answers along the axis of the last step, as
    // shallow as a warm start accepts: the refinement from that axis would
    // settle where the claim already stands.
    axis = claim->normal;
    StoreAxis(a, b, axis);
    claimed = true;
  } else if (warm && descended != float3() &&
             (RisesAround(a, b, descended, nullptr) || DescendOverlap(a, b, descended)) &&
             (overlap = SupportOverlap(a, b, descended)) > 0.0f && overlap <= CONVEX_WARM_DEPTH_LIMIT) {
    // The least overlap nearest the axis of the last step: that axis itself
    // where the overlap still rises around it (the check a descent ends
    // with), else a descent from it in a few support pairs; the warm
    // refinement (a GJK run per pass) only where the descent cannot settle.
    // The overlap is measured as a settled cold start measures it, so that
    // a resting pair writes the contacts its cold start wrote.
    axis = descended;
    StoreAxis(a, b, axis);
  } else if (!SettleAxis(a, b, axis, warm, overlap, float3(), claim, &claimed)) {
    out.KeepFrom(first, [](const ContactGeom&) { return false; });
    return 0;
  }
  if (claimed || (claim && claim->normal.Dot(axis) >= kAgreeCosine &&
                  std::fabs(claim->depth - overlap) <= kAgreeDepthShare * overlap)) {
    // Mirrored records: the normals run as the axis does, the positions
    // stand as written.
    out.AlignFrom(first, axis, overlap);
    return out.Count() - first;
  }
  out.KeepFrom(first, [](const ContactGeom&) { return false; });
  return WriteAxisContacts(a, b, axis, overlap, out);
}
