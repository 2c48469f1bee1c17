#include "collision/narrowphase/Gjk.h"

#include "collision/shapes/CollisionVolume.h"

namespace {

// Slots of the simplex as bits; the full tetrahedron.
constexpr int kFullSimplex = 15;
// v . w above this separates the volumes (touching ones are not separated).
constexpr float kSeparationThreshold = 0.0f;
// |v|^2 below this counts as the origin reached.
constexpr float kZeroThreshold = 1e-8f;

// The simplex state shared by every call.
struct Simplex {
  float3 y[4];       // the points, each a support point of B - A
  int bits = 0;      // the slots of the current simplex
  int last = 0;      // the slot of the newest point
  int lastBit = 0;   // 1 << last
  int allBits = 0;   // bits | lastBit
  float dp[4][4];    // dp[i][j] = y[i] . y[j]
  float det[16][4];  // det[s][i]: the sub-determinant of point i within subset s
};

Simplex g_simplex;
GjkStats g_stats;

// Updates the dot products and the sub-determinants for the newest point.
// The tables are read through restrict pointers and the newest point's row
// kept in locals, so the compiler need not reload what the stores cannot
// have changed; the float operations are the same, in the same order.
void GjkComputeDet() {
  Simplex& s = g_simplex;
  const int last = s.last;
  const int lastBit = s.lastBit;
  const int bits = s.bits;
  float (*__restrict dp)[4] = s.dp;
  float (*__restrict det)[4] = s.det;
  const float3 yLast = s.y[last];
  float dpLast[4];
  for (int i = 0, bit = 1; i < 4; ++i, bit <<= 1)
    if (bits & bit) dp[i][last] = dp[last][i] = dpLast[i] = s.y[i].Dot(yLast);
  const float dpLastLast = yLast.Dot(yLast);
  dp[last][last] = dpLastLast;
  dpLast[last] = dpLastLast;
  det[lastBit][last] = 1.0f;
  for (int j = 0, sj = 1; j < 4; ++j, sj <<= 1) {
    if (!(bits & sj)) continue;
    const int s2 = sj | lastBit;
    const float detJ = dpLastLast - dpLast[j];
    const float detLastJ = dp[j][j] - dpLast[j];
    det[s2][j] = detJ;
    det[s2][last] = detLastJ;
    for (int i = 0, si = 1; i < j; ++i, si <<= 1) {
      if (!(bits & si)) continue;
      const int s3 = si | s2;
      det[s3][i] = detJ * (dp[j][j] - dp[j][i]) + detLastJ * (dpLast[j] - dpLast[i]);
      det[s3][j] = det[si | lastBit][i] * (dp[i][i] - dp[i][j]) + det[si | lastBit][last] * (dpLast[i] - dpLast[j]);
      det[s3][last] = det[si | sj][i] * (dp[i][i] - dpLast[i]) + det[si | sj][j] * (dp[j][i] - dpLast[j]);
    }
  }
  if (s.allBits == kFullSimplex) {
    det[15][0] = det[14][1] * (dp[1][1] - dp[1][0]) + det[14][2] * (dp[2][1] - dp[2][0]) +
                 det[14][3] * (dp[3][1] - dp[3][0]);
    det[15][1] = det[13][0] * (dp[0][0] - dp[0][1]) + det[13][2] * (dp[2][0] - dp[2][1]) +
                 det[13][3] * (dp[3][0] - dp[3][1]);
    det[15][2] = det[11][0] * (dp[0][0] - dp[0][2]) + det[11][1] * (dp[1][0] - dp[1][2]) +
                 det[11][3] * (dp[3][0] - dp[3][2]);
    det[15][3] = det[7][0] * (dp[0][0] - dp[0][3]) + det[7][1] * (dp[1][0] - dp[1][3]) +
                 det[7][2] * (dp[2][0] - dp[2][3]);
  }
}

// Whether subset s holds the closest point: every member has a positive
// determinant, and no other point of the simplex would improve it.
bool GjkIsValid(int subset) {
  const Simplex& s = g_simplex;
  for (int i = 0, bit = 1; i < 4; ++i, bit <<= 1) {
    if (!(s.allBits & bit)) continue;
    if (subset & bit) {
      if (s.det[subset][i] <= 0.0f) return false;
    } else if (s.det[subset | bit][i] > 0.0f) {
      return false;
    }
  }
  return true;
}

// The closest point of subset s's affine hull to the origin.
float3 GjkComputeVector(int subset) {
  const Simplex& s = g_simplex;
  float sum = 0.0f;
  float3 v;
  for (int i = 0, bit = 1; i < 4; ++i, bit <<= 1) {
    if (!(subset & bit)) continue;
    sum += s.det[subset][i];
    v += s.y[i] * s.det[subset][i];
  }
  return v / sum;
}

// When rounding leaves no subset valid (a nearly flat simplex close to the
// origin), the nearest of the subsets whose members all have positive
// determinants stands in; false when there is none.
bool GjkBackupClosest(float3& v) {
  Simplex& s = g_simplex;
  int bestSubset = 0;
  float3 best;
  float bestLength = 0.0f;
  for (int subset = 1; subset <= s.allBits; ++subset) {
    if ((subset & s.allBits) != subset) continue;
    bool positive = true;
    for (int i = 0, bit = 1; i < 4; ++i, bit <<= 1)
      if ((subset & bit) && !(s.det[subset][i] > 0.0f)) positive = false;
    if (!positive) continue;
    float3 candidate = GjkComputeVector(subset);
    float length = candidate.LengthSquared();
    if (bestSubset == 0 || length < bestLength) {
      bestSubset = subset;
      best = candidate;
      bestLength = length;
    }
  }
  if (bestSubset == 0) return false;
  s.bits = bestSubset;
  v = best;
  return true;
}

// Shrinks the simplex to the subset (with the newest point) that holds the
// closest point to the origin, and writes that point to v. False when no
// subset is valid: there is no backup procedure.
bool GjkClosest(float3& v) {
  Simplex& s = g_simplex;
  GjkComputeDet();
  for (int subset = s.bits; subset != 0; --subset) {
    if ((subset & s.bits) != subset || !GjkIsValid(subset | s.lastBit)) continue;
    s.bits = subset | s.lastBit;
    v = GjkComputeVector(s.bits);
    return true;
  }
  if (GjkIsValid(s.lastBit)) {
    s.bits = s.lastBit;
    v = s.y[s.last];
    return true;
  }
  return GjkBackupClosest(v);
}

// True when w is (bit for bit) a point of the simplex of the last iteration.
bool GjkIsDegenerate(const float3& w) {
  const Simplex& s = g_simplex;
  for (int i = 0, bit = 1; i < 4; ++i, bit <<= 1)
    if ((s.allBits & bit) && s.y[i] == w) return true;
  return false;
}

bool GjkApproxZero(const float3& v) { return v.LengthSquared() < kZeroThreshold; }

int RunGjk(CollisionVolume* a, CollisionVolume* b, const float3* offset, float3& v) {
  Simplex& s = g_simplex;
  s.bits = 0;
  s.allBits = 0;
  int iterations = 0;
  int result = GJK_INTERSECTING;
  for (;;) {
    s.last = 0;
    s.lastBit = 1;
    while (s.bits & s.lastBit) {
      ++s.last;
      s.lastBit <<= 1;
    }
    float3 w = b->GetSupportPoint(-v) - a->GetSupportPoint(v);
    if (offset) w += *offset;
    if (v.Dot(w) > kSeparationThreshold) {
      result = GJK_SEPARATED;
      break;
    }
    if (GjkIsDegenerate(w)) {
      result = GJK_REPEATED_POINT;
      break;
    }
    s.y[s.last] = w;
    s.allBits = s.bits | s.lastBit;
    if (!GjkClosest(v)) {
      result = GJK_NO_SUBSET;
      break;
    }
    if (++iterations == GJK_MAX_ITERATIONS) {
      result = GJK_ITERATION_LIMIT;
      break;
    }
    if (s.bits == kFullSimplex || GjkApproxZero(v)) break;
  }
  g_stats.iterations = iterations;
  if (iterations > g_stats.mostIterations) g_stats.mostIterations = iterations;
  return result;
}

}  // namespace

int GjkIntersect(CollisionVolume* a, CollisionVolume* b, float3& v) { return RunGjk(a, b, nullptr, v); }

int GjkIntersectOffset(CollisionVolume* a, CollisionVolume* b, const float3& offset, float3& v) {
  return RunGjk(a, b, &offset, v);
}

float3 GjkPenetrationAxis(CollisionVolume* a, CollisionVolume* b, float3 v, bool* held) {
  if (held) *held = false;
  for (int pass = 1; pass <= GJK_MAX_ITERATIONS; ++pass) {
    g_stats.passes = pass;
    v.Normalize();
    float3 d = a->GetSupportPoint(v) - b->GetSupportPoint(-v);
    float overlap = v.Dot(d) - GJK_PENETRATION_MARGIN;
    float3 trial = v;
    int result = GjkIntersectOffset(a, b, v * overlap, v);
    // Still overlapping by the margin: the trial axis is the penetration axis.
    if (result > 0 || result == GJK_REPEATED_POINT) {
      if (held) *held = true;
      return trial;
    }
  }
  return v;
}

int GjkLastSimplex(float3 points[4]) {
  const Simplex& s = g_simplex;
  int count = 0;
  for (int i = 0, bit = 1; i < 4; ++i, bit <<= 1)
    if (s.bits & bit) points[count++] = s.y[i];
  return count;
}

const GjkStats& GetGjkStats() { return g_stats; }
void ResetGjkStats() { g_stats = {}; }
