#include "collision/narrowphase/Epa.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "collision/shapes/CollisionVolume.h"
#include "collision/narrowphase/SegmentHelpers.h"

namespace {

// Rounded shapes deep in each other (an ellipsoid or a sphere against a
// box's or a hull's edges) take up to about 140 growth steps to settle; a
// growth cut short sends the pair to the full search and the polish, which
// cost more than the steps they replace.
constexpr int kMaxIterations = 160;
// A support point this little (x the pair's size) beyond the nearest face
// settles it.
constexpr float kRelativeTolerance = 1e-5f;
// A settled face whose normal shows more overlap than this share beyond its
// distance is not trusted (the polytope has folded).
constexpr float kSoundShare = 0.05f;
// The start holds at most six points; each growth step adds one.
constexpr int kMostPoints = 6 + kMaxIterations;
// A closed polytope of n points has at most 2n - 4 faces.
constexpr int kMostFaces = 2 * kMostPoints;
// The faces' distances are scanned for the nearest in blocks of this many,
// each block's least kept (worked out again only where a distance in it
// changed since the last scan): a growth step changes a few distances, in a
// few blocks, while the polytope holds up to hundreds of faces.
constexpr int kBlockFaces = 16;
constexpr int kFaceBlocks = (kMostFaces + kBlockFaces - 1) / kBlockFaces;
static_assert(kFaceBlocks <= 32, "the blocks to scan again are one 32-bit mask");

struct Face {
  int v[3];
  float3 normal;
  int seen;        // the growth step that found the face visible
};

struct Edge {
  int from, to;
};

// Fixed arrays, so a query allocates nothing. Faces know their neighbours
// through the directed-edge table: the face holding edge (i, j) in its
// winding is faceOfEdge[i][j], and the one across that edge holds (j, i).
struct Polytope {
  float3 points[kMostPoints];
  int pointCount = 0;
  Face faces[kMostFaces];
  // Each face's distance from the origin, FLT_MAX once the face is gone (and
  // in the slots past the last of the last block), so that the nearest-face
  // scan runs over one short array and passes the gone ones by; written
  // through SetDistance, which marks its block to scan again.
  alignas(16) float distances[kFaceBlocks * kBlockFaces];
  float blockLeast[kFaceBlocks];
  unsigned staleBlocks = 0;
  int faceCount = 0;
  int freeFaces[kMostFaces];
  int freeCount = 0;
  short faceOfEdge[kMostPoints][kMostPoints];
  Edge horizon[kMostFaces * 3];
  int horizonCount = 0;
  int stack[kMostFaces];

  void Clear() {
    pointCount = faceCount = freeCount = 0;
    staleBlocks = 0;
  }

  void SetDistance(int slot, float distance) {
    distances[slot] = distance;
    staleBlocks |= 1u << (unsigned(slot) / kBlockFaces);
  }

  // A new slot at the end; a new block starts with all its slots gone.
  int NewSlot() {
    if (faceCount % kBlockFaces == 0)
      for (int i = 0; i < kBlockFaces; ++i) distances[faceCount + i] = FLT_MAX;
    return faceCount++;
  }

  void AddPoint(const float3& p) { points[pointCount++] = p; }

  // The face a-b-c, its normal by the winding, in a free slot; -1 when it
  // has no area or no slot is left. Its edges are linked unless the caller
  // may still turn its winding. The growth adds several faces a step: the
  // normal is worked out in one register, with the float operations of
  // float3's Cross, Length, division and Dot in their order (lane by lane
  // the same results).
  int AddFace(int a, int b, int c, bool link = true) {
    const __m128 pa = Load(points[a]);
    const __m128 u = _mm_sub_ps(Load(points[b]), pa), v = _mm_sub_ps(Load(points[c]), pa);
    // (u.y v.z - u.z v.y, u.z v.x - u.x v.z, u.x v.y - u.y v.x)
    const __m128 n = _mm_sub_ps(_mm_mul_ps(YZX(u), ZXY(v)), _mm_mul_ps(ZXY(u), YZX(v)));
    float length = _mm_cvtss_f32(_mm_sqrt_ss(SumXYZ(_mm_mul_ps(n, n))));
    if (!(length > 0.0f) || !std::isfinite(length)) return -1;
    int slot = freeCount > 0 ? freeFaces[--freeCount] : faceCount < kMostFaces ? NewSlot() : -1;
    if (slot < 0) return -1;
    const __m128 unit = _mm_div_ps(n, _mm_set1_ps(length));
    Face& face = faces[slot];
    face.v[0] = a, face.v[1] = b, face.v[2] = c;
    Store(unit, face.normal);
    face.seen = -1;
    SetDistance(slot, _mm_cvtss_f32(SumXYZ(_mm_mul_ps(unit, pa))));
    if (link) LinkEdges(slot);
    return slot;
  }

  static __m128 Load(const float3& p) {
    // x and y by a 64-bit integer load (declared to alias anything), then z.
    return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.x))), _mm_load_ss(&p.z));
  }
  static void Store(__m128 value, float3& p) {
    p.x = _mm_cvtss_f32(value);
    p.y = _mm_cvtss_f32(_mm_shuffle_ps(value, value, _MM_SHUFFLE(1, 1, 1, 1)));
    p.z = _mm_cvtss_f32(_mm_shuffle_ps(value, value, _MM_SHUFFLE(2, 2, 2, 2)));
  }
  static __m128 YZX(__m128 p) { return _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 0, 2, 1)); }
  static __m128 ZXY(__m128 p) { return _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 1, 0, 2)); }
  // (x + y) + z in the low lane, as Dot and Length sum.
  static __m128 SumXYZ(__m128 p) {
    return _mm_add_ss(_mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1))),
                      _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)));
  }

  void LinkEdges(int slot) {
    const int* v = faces[slot].v;
    faceOfEdge[v[0]][v[1]] = faceOfEdge[v[1]][v[2]] = faceOfEdge[v[2]][v[0]] = short(slot);
  }

  void RemoveFace(int slot) {
    SetDistance(slot, FLT_MAX);
    freeFaces[freeCount++] = slot;
  }
};

Polytope g_polytope;

// The support mapping of A - B, where a ball may stand as its centre alone
// (centreA or centreB set): the difference of the centre with the other
// shape keeps that shape's faces.
struct PairSupport {
  CollisionVolume* a;
  CollisionVolume* b;
  const float3* centreA = nullptr;
  const float3* centreB = nullptr;

  float3 operator()(const float3& d) const {
    if (!centreA && !centreB) return a->GetSupportPoint(d) - b->GetSupportPoint(-d);
    return (centreA ? *centreA : a->GetSupportPoint(d)) - (centreB ? *centreB : b->GetSupportPoint(-d));
  }
};

// Closes the polytope with the start faces, each wound away from the centre
// of the points; false when a face has no area or a point lies outside a
// face (the start is not convex). The origin may lie just outside: the
// nearest face is then one it lies beyond, and growing the polytope there
// takes it in (or shows that the shapes do not overlap after all).
bool Seal(Polytope& poly, const int (*faces)[3], int count, float tolerance) {
  float3 inside;
  for (int i = 0; i < poly.pointCount; ++i) inside += poly.points[i];
  inside = inside / float(poly.pointCount);
  for (int f = 0; f < count; ++f) {
    const int* t = faces[f];
    int slot = poly.AddFace(t[0], t[1], t[2], false);
    if (slot < 0) return false;
    Face& face = poly.faces[slot];
    if (face.normal.Dot(poly.points[t[0]] - inside) < 0.0f) {
      std::swap(face.v[1], face.v[2]);
      face.normal = -face.normal;
      poly.SetDistance(slot, -poly.distances[slot]);
    }
    poly.LinkEdges(slot);
    for (int i = 0; i < poly.pointCount; ++i)
      if (face.normal.Dot(poly.points[i]) - poly.distances[slot] > tolerance) return false;
  }
  return true;
}

// The four faces of a tetrahedron of points 0-3, as both starts seal them.
const int kTetrahedron[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};

// The start from GJK's simplex: its tetrahedron, or its triangle with the
// support points on either side.
bool StartFromSimplex(Polytope& poly, const PairSupport& support, const float3* simplex, int count, float tolerance) {
  static const int kBipyramid[6][3] = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {1, 0, 4}, {2, 1, 4}, {0, 2, 4}};
  poly.Clear();
  if (count != 3 && count != 4) return false;
  // GJK's points are of B - A; the polytope is of A - B.
  for (int i = 0; i < count; ++i) poly.AddPoint(-simplex[i]);
  if (count == 4) return Seal(poly, kTetrahedron, 4, tolerance);
  const float3 &p0 = poly.points[0], &p1 = poly.points[1], &p2 = poly.points[2];
  float3 n = UnitOrZero((p1 - p0).Cross(p2 - p0));
  if (n == float3()) return false;
  float3 up = support(n), down = support(-n);
  if (!(n.Dot(up - p0) > tolerance) || !(n.Dot(p0 - down) > tolerance)) return false;
  poly.AddPoint(up);
  poly.AddPoint(down);
  return Seal(poly, kBipyramid, 6, tolerance);
}

// Two skewed frames (skewed so that a box's corner rarely answers two of
// their directions), turned against each other.
constexpr float3 kFrame[3] = {{0.6f, 0.64f, 0.48f}, {0.8f, -0.48f, -0.36f}, {0.0f, 0.6f, -0.8f}};
constexpr float kThird = 1.0f / 3.0f;
constexpr float3 kSecondFrame[3] = {{2 * kThird, 2 * kThird, kThird},
                                    {-2 * kThird, kThird, 2 * kThird},
                                    {kThird, -2 * kThird, 2 * kThird}};

// The start of its own: the support points along the six directions of a
// frame.
bool StartFromFrame(Polytope& poly, const PairSupport& support, float tolerance, const float3 (&frame)[3] = kFrame) {
  static const int kOctahedron[8][3] = {{0, 2, 4}, {0, 2, 5}, {0, 3, 4}, {0, 3, 5},
                                        {1, 2, 4}, {1, 2, 5}, {1, 3, 4}, {1, 3, 5}};
  poly.Clear();
  for (const float3& u : frame) {
    poly.AddPoint(support(u));
    poly.AddPoint(support(-u));
  }
  return Seal(poly, kOctahedron, 8, tolerance);
}

// The start from the support points along four directions spread like a
// tetrahedron's corners: four points not in one plane always make a convex
// start, where an octahedron of a shape's support points may fold.
bool StartFromTetrahedron(Polytope& poly, const PairSupport& support, float tolerance) {
  constexpr float k = 0.57735f;
  static const float3 kCorners[4] = {{k, k, k}, {k, -k, -k}, {-k, k, -k}, {-k, -k, k}};
  poly.Clear();
  for (const float3& u : kCorners) poly.AddPoint(support(u));
  return Seal(poly, kTetrahedron, 4, tolerance);
}

// Removes every face the new point w sees, found from the nearest face
// (which it sees) across shared edges, and collects the rim of the hole as
// the horizon. The faces seen form one patch, so the walk finds them all.
void CarveHole(Polytope& poly, int nearest, const float3& w, int step) {
  poly.horizonCount = 0;
  int top = 0;
  poly.stack[top++] = nearest;
  poly.faces[nearest].seen = step;
  while (top > 0) {
    int slot = poly.stack[--top];
    const Face& face = poly.faces[slot];
    const int rim[4] = {face.v[0], face.v[1], face.v[2], face.v[0]};
    for (int k = 0; k < 3; ++k) {
      int from = rim[k], to = rim[k + 1];
      int across = poly.faceOfEdge[to][from];
      Face& other = poly.faces[across];
      if (other.seen == step) continue;
      if (other.normal.Dot(w - poly.points[other.v[0]]) > 0.0f) {
        other.seen = step;
        poly.stack[top++] = across;
      } else {
        poly.horizon[poly.horizonCount++] = {from, to};
      }
    }
    poly.RemoveFace(slot);
  }
}

// The least of four vectors of distances (gone faces and NaN passed by),
// FLT_MAX where there is none.
float LeastOfBlock(const float* block) {
  // MINPS keeps its second operand where the first is NaN.
  __m128 lanes = _mm_set1_ps(FLT_MAX);
  for (int i = 0; i < kBlockFaces; i += 4) lanes = _mm_min_ps(_mm_load_ps(block + i), lanes);
  lanes = _mm_min_ps(lanes, _mm_movehl_ps(lanes, lanes));
  lanes = _mm_min_ss(lanes, _mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(1, 1, 1, 1)));
  return _mm_cvtss_f32(lanes);
}

// The first face whose distance is the least below FLT_MAX (gone faces and
// NaN passed by), that distance written to least; -1 when there is none.
// The blocks changed since the last scan have their least worked out again;
// the first block holding the least then holds its first place.
int NearestFace(Polytope& poly, float& least) {
  const int blocks = (poly.faceCount + kBlockFaces - 1) / kBlockFaces;
  for (unsigned stale = poly.staleBlocks; stale; stale &= stale - 1) {
    int block = __builtin_ctz(stale);
    poly.blockLeast[block] = LeastOfBlock(poly.distances + block * kBlockFaces);
  }
  poly.staleBlocks = 0;
  least = FLT_MAX;
  int first = -1;
  for (int block = 0; block < blocks; ++block)
    if (poly.blockLeast[block] < least) {
      least = poly.blockLeast[block];
      first = block;
    }
  if (first < 0) return -1;
  const float* block = poly.distances + first * kBlockFaces;
  const __m128 wanted = _mm_set1_ps(least);
  int i = 0;
  for (; i < kBlockFaces; i += 4)
    if (int hits = _mm_movemask_ps(_mm_cmpeq_ps(_mm_load_ps(block + i), wanted))) {
      i += __builtin_ctz(unsigned(hits));
      break;
    }
  least = block[i];  // the zero of its own sign
  return first * kBlockFaces + i;
}

// Grows the sealed polytope towards its nearest face until that face is
// settled (a new support point no farther out than the face, by the
// tolerance); false when no face is left. The answer must also hold up: the
// overlap along the face's normal at most a little more than the face's
// distance (a polytope turned inside out by a sliver fails this). settled
// tells whether the growth ended on the tolerance: the face's distance is
// then the least overlap of all within it.
// bound (infinite for none) is the overlap along an axis known
// beforehand: once the nearest face lies within the tolerance of it, no
// direction overlaps less than that axis by more than the tolerance (the
// polytope lies within the shapes' difference, so no direction overlaps
// less than the nearest face's distance), and the growth ends there with
// boundMet set.
bool Expand(Polytope& poly, const PairSupport& support, float tolerance, float3& axis, float& depth, bool& settled,
            float bound = INFINITY, bool* boundMet = nullptr) {
  bool found = false;
  float reach = 0.0f;
  settled = false;
  const float boundFloor = bound - tolerance;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    float nearestDistance;
    int nearest = NearestFace(poly, nearestDistance);
    if (nearest < 0) break;
    const Face& face = poly.faces[nearest];
    axis = face.normal;
    depth = nearestDistance;
    found = true;
    // A face behind the origin bounds nothing (the origin would lie
    // outside the polytope).
    if (nearestDistance >= boundFloor && nearestDistance >= 0.0f) {
      settled = *boundMet = true;
      return true;
    }
    float3 w = support(face.normal);
    reach = face.normal.Dot(w);
    if (!std::isfinite(reach)) break;
    if (reach - nearestDistance <= tolerance) {
      settled = true;
      break;
    }
    // Every face the new point sees goes; the rim of the hole is closed with
    // faces to the new point. A sliver among them ends the growth with the
    // face settled so far.
    if (poly.pointCount == kMostPoints) break;
    int index = poly.pointCount;
    poly.AddPoint(w);
    CarveHole(poly, nearest, w, iteration);
    if (poly.horizonCount == 0) break;
    bool sound = true;
    for (int e = 0; e < poly.horizonCount && sound; ++e)
      sound = poly.AddFace(poly.horizon[e].from, poly.horizon[e].to, index) >= 0;
    if (!sound) break;
  }
  bool holds = found && std::isfinite(reach) && depth >= -tolerance &&
               reach - depth <= kSoundShare * std::fabs(reach) + tolerance;
  settled = settled && holds;
  return holds;
}

// How close a new support point must come to the nearest face: a share of
// the pair's size.
float PairTolerance(CollisionVolume* a, CollisionVolume* b) {
  float size = a->GetBoundRadius() + b->GetBoundRadius();
  return std::max(kRelativeTolerance * size, 1e-7f);
}

}  // namespace

bool EpaPenetration(CollisionVolume* a, CollisionVolume* b, const float3* simplex, int count, float3& axis,
                    float& depth, bool* settled, const float3* candidate, bool* candidateHolds) {
  bool settledHere = false;
  bool& done = settled ? *settled : settledHere;
  Polytope& poly = g_polytope;
  const float tolerance = PairTolerance(a, b);
  const PairSupport support{a, b};
  float bound = INFINITY;
  bool holds = false;
  if (candidate) {
    bound = candidate->Dot(support(*candidate));
    // No overlap measured along it: nothing to bound with.
    if (!std::isfinite(bound)) bound = INFINITY;
  }
  bool found = StartFromSimplex(poly, support, simplex, count, tolerance) &&
               Expand(poly, support, tolerance, axis, depth, done, bound, &holds);
  if (!found) {
    done = false;
    found = StartFromFrame(poly, support, tolerance) &&
            Expand(poly, support, tolerance, axis, depth, done, bound, &holds);
  }
  // The candidate is then the answer: the nearest face's normal is only
  // known to be a lower bound, not the least's direction.
  if (found && holds) {
    axis = *candidate;
    depth = bound;
  }
  if (candidateHolds) *candidateHolds = found && holds;
  return found;
}

bool EpaBallCentrePenetration(CollisionVolume* a, CollisionVolume* b, const float3* centreA, const float3* centreB,
                              float radius, float3& axis, float& depth, bool& settled) {
  settled = false;
  const float tolerance = PairTolerance(a, b);
  const PairSupport support{a, b, centreA, centreB};
  // Where a corner answers two of the tetrahedron's directions (no
  // volume), the frames' octahedra usually start.
  if (!(StartFromTetrahedron(g_polytope, support, tolerance) || StartFromFrame(g_polytope, support, tolerance) ||
        StartFromFrame(g_polytope, support, tolerance, kSecondFrame)) ||
      !Expand(g_polytope, support, tolerance, axis, depth, settled))
    return false;
  depth += radius;
  return true;
}
