#include "collision/narrowphase/BoxBoxCollider.h"

#include <cmath>
#include <cstring>

#include "collision/shapes/CollisionBox.h"
#include "collision/narrowphase/SegmentHelpers.h"
#include "core/math/Matrix4.h"

namespace {

// The separation of an edge axis too close to parallel boxes to be trusted;
// it can never be chosen.
constexpr float kSkippedAxis = -3.4028235e38f;
// An edge axis replaces the best one only when clearly shallower than it.
constexpr float kEdgePreference = 1.05f;
constexpr float kEdgeMinimumOverlap = -0.0001f;
// A ratio of squared separations this far above 1 stays above 1 after the
// roundings of the square root and division it stands for.
constexpr float kSurelyDeeper = 1.0001f;
// |a1[i] . a2[j]| from which the edge axis a1[i] x a2[j] is left out.
constexpr float kParallelEdges = 0.99f;
constexpr float kFaceBias = 0.2f;

// The other two axes of k, in increasing order.
constexpr int kOther[3][2] = {{1, 2}, {0, 2}, {0, 1}};

// The face axis (0-5) of the largest separation, the lower index on a tie.
int MostSeparatedFaceAxis(const float (&s)[15]) {
  int best = 0;
  for (int k = 1; k < 6; ++k)
    if (s[k] > s[best]) best = k;
  return best;
}

// The face axis k with the largest |v[k]|: x wins a tie with y, z a tie with either.
int ClippingFaceAxis(const float (&v)[3]) {
  if (v[1] > v[0]) return v[1] > v[2] ? 1 : 2;
  return v[0] > v[2] ? 0 : 2;
}

// Candidate axis `index` (0-2 box 1, 3-5 box 2, 6-14 the unnormalised cross
// products) of the pair.
float3 CandidateAxis(const OrientedBox& b1, const OrientedBox& b2, int index) {
  if (index < 3) return b1.axes[index];
  if (index < 6) return b2.axes[index - 3];
  int e = index - 6;
  return b1.axes[e / 3].Cross(b2.axes[e % 3]);
}

// Lowers every candidate's separation by the bias of the axes the box's face
// mask leaves out, so that the axes it names win close calls.
void ApplyFaceBias(const OrientedBox& b1, const OrientedBox& b2, const OrientedBox& box, float (&s)[15]) {
  if (box.face <= 0) return;
  for (int k = 0; k < 3; ++k) {
    if (box.face & (1 << k)) continue;
    for (int c = 0; c < 15; ++c) s[c] -= kFaceBias * std::fabs(CandidateAxis(b1, b2, c).Dot(box.axes[k]));
  }
}

// The incident face's corners against the reference face's plane: the
// reference face (axis r of ref, turned by `faceNormal` towards the other box)
// is wholly over the incident face, so every corner behind it is a contact.
int QuickFaceContact(const OrientedBox& ref, const OrientedBox& inc, int r, const float3& faceNormal,
                     const float3& normal, ContactBuffer& out) {
  float3 planePoint = ref.centre + faceNormal * ref.half[r];
  float local[3];
  for (int k = 0; k < 3; ++k) local[k] = std::fabs(faceNormal.Dot(inc.axes[k]));
  int f = local[0] >= local[1] ? 0 : 1;
  if (local[2] > local[f]) f = 2;
  // The incident face turned towards the reference box.
  float3 faceAxis = faceNormal.Dot(inc.axes[f]) > 0.0f ? -inc.axes[f] : inc.axes[f];
  float3 faceCentre = inc.centre + faceAxis * inc.half[f];
  float3 u = inc.axes[kOther[f][0]] * inc.half[kOther[f][0]];
  float3 v = inc.axes[kOther[f][1]] * inc.half[kOther[f][1]];
  const float3 corners[4] = {faceCentre - u - v, faceCentre + u - v, faceCentre + u + v, faceCentre - u + v};
  int written = 0;
  for (const float3& corner : corners) {
    float depth = faceNormal.Dot(planePoint - corner);
    if (depth >= 0.0f) written += WriteContact(out, corner, normal, depth);
  }
  return written;
}

// The incident face clipped against the reference face (axis r of ref); N
// is the reference face's outward normal towards the incident box.
int ClippedFaceContact(const OrientedBox& ref, const OrientedBox& inc, int r, const float3& N, const float3& normal,
                       ContactBuffer& out) {
  float local[3];
  for (int k = 0; k < 3; ++k) local[k] = std::fabs(N.Dot(inc.axes[k]));
  int f = ClippingFaceAxis(local);
  int f1 = kOther[f][0], f2 = kOther[f][1];
  float3 centre = inc.centre - ref.centre;
  if (N.Dot(inc.axes[f]) >= 0.0f)
    centre -= inc.axes[f] * inc.half[f];
  else
    centre += inc.axes[f] * inc.half[f];
  int u = kOther[r][0], v = kOther[r][1];
  const float3& b1 = inc.axes[f1];
  const float3& b2 = inc.axes[f2];
  float c1 = centre.Dot(ref.axes[u]), c2 = centre.Dot(ref.axes[v]);
  float m11 = ref.axes[u].Dot(b1), m12 = ref.axes[u].Dot(b2);
  float m21 = ref.axes[v].Dot(b1), m22 = ref.axes[v].Dot(b2);
  float k1 = m11 * inc.half[f1], k2 = m21 * inc.half[f1];
  float k3 = m12 * inc.half[f2], k4 = m22 * inc.half[f2];
  const float quad[8] = {c1 - k1 - k3, c2 - k2 - k4, c1 - k1 + k3, c2 - k2 + k4,
                         c1 + k1 + k3, c2 + k2 + k4, c1 + k1 - k3, c2 + k2 - k4};
  const float rect[2] = {ref.half[u], ref.half[v]};
  float clipped[16];
  int count = ClipQuadToRectangle(rect, quad, clipped);
  if (count == 0) return 0;
  float d = 1.0f / (m11 * m22 - m12 * m21);
  int written = 0;
  for (int i = 0; i < count; ++i) {
    float x = clipped[2 * i] - c1, y = clipped[2 * i + 1] - c2;
    float a = d * (m22 * x - m12 * y);
    float b = d * (-m21 * x + m11 * y);
    float3 point = centre + b1 * a + b2 * b;
    float depth = ref.half[r] - N.Dot(point);
    if (depth >= 0.0f) written += WriteContact(out, point + ref.centre, normal, depth);
  }
  return written;
}

}  // namespace

int ClipQuadToRectangle(const float h[2], const float p[8], float ret[16]) {
  float scratch[16];
  const float* q = p;    // the polygon being clipped
  float* r = scratch;    // where this side's result goes: the four sides
                         // alternate scratch and ret, so the last lands in ret
  int nq = 4, nr = 0;
  for (int dir = 0; dir < 2; ++dir) {
    for (float sign = -1.0f; sign <= 1.0f; sign += 2.0f) {
      nr = 0;
      for (int i = 0; i < nq; ++i) {
        const float* point = q + 2 * i;
        const float* next = i + 1 < nq ? point + 2 : q;
        bool inside = sign * point[dir] < h[dir];
        if (inside) {
          r[2 * nr] = point[0];
          r[2 * nr + 1] = point[1];
          if (++nr == 8) {
            q = r;
            goto done;
          }
        }
        if (inside != (sign * next[dir] < h[dir])) {
          int other = 1 - dir;
          r[2 * nr + other] =
              point[other] + (next[other] - point[other]) / (next[dir] - point[dir]) * (sign * h[dir] - point[dir]);
          r[2 * nr + dir] = sign * h[dir];
          if (++nr == 8) {
            q = r;
            goto done;
          }
        }
      }
      q = r;
      r = q == scratch ? ret : scratch;
      nq = nr;
    }
  }
done:
  if (q != ret) std::memcpy(ret, q, sizeof(float) * 2 * nr);
  return nr;
}

int CollideOrientedBoxes(const OrientedBox& b1, const OrientedBox& b2, ContactBuffer& out) {
  const float* h1 = b1.half;
  const float* h2 = b2.half;
  float3 t = b2.centre - b1.centre;
  float R[3][3], Q[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = b1.axes[i].Dot(b2.axes[j]);
      Q[i][j] = std::fabs(R[i][j]);
    }
  float s[15];
  // The other box's projected radius on each face axis, kept for the containment check.
  float reach[6], offset[6];
  for (int i = 0; i < 3; ++i) {
    reach[i] = h2[0] * Q[i][0] + h2[1] * Q[i][1] + h2[2] * Q[i][2];
    offset[i] = std::fabs(t.Dot(b1.axes[i]));
    s[i] = offset[i] - h1[i] - reach[i];
    if (s[i] > 0.0f) return 0;
  }
  for (int j = 0; j < 3; ++j) {
    reach[3 + j] = h1[0] * Q[0][j] + h1[1] * Q[1][j] + h1[2] * Q[2][j];
    offset[3 + j] = std::fabs(t.Dot(b2.axes[j]));
    s[3 + j] = offset[3 + j] - h2[j] - reach[3 + j];
    if (s[3 + j] > 0.0f) return 0;
  }
  int best = MostSeparatedFaceAxis(s);

  // The other box lies within the reference box's slabs across the best
  // axis: the incident face is wholly over the reference face.
  {
    const OrientedBox& ref = best < 3 ? b1 : b2;
    int base = best < 3 ? 0 : 3;
    bool contained = true;
    for (int k = 0; k < 3 && contained; ++k)
      contained = base + k == best || ref.half[k] > offset[base + k] + reach[base + k];
    if (contained) {
      int r = best % 3;
      float3 axis = ref.axes[r];
      // n runs from box 1 towards box 2; the face turns towards the other box.
      float3 n = t.Dot(axis) < 0.0f ? -axis : axis;
      float3 faceNormal = best < 3 ? n : -n;
      return best < 3 ? QuickFaceContact(b1, b2, r, faceNormal, -n, out)
                      : QuickFaceContact(b2, b1, r, faceNormal, -n, out);
    }
  }

  // The edge axes, kept for the normalisation below, and which were skipped.
  // Plain floats: an array of float3 would be zeroed on every call first.
  float edgeAxes[9][3];
  bool skipped[9] = {};
  for (int i = 0; i < 3; ++i) {
    int i1 = kOther[i][0], i2 = kOther[i][1];
    for (int j = 0; j < 3; ++j) {
      int e = 6 + 3 * i + j;
      if (Q[i][j] >= kParallelEdges) {
        s[e] = kSkippedAxis;
        skipped[e - 6] = true;
        continue;
      }
      int j1 = kOther[j][0], j2 = kOther[j][1];
      float3 axis = b1.axes[i].Cross(b2.axes[j]);
      edgeAxes[e - 6][0] = axis.x, edgeAxes[e - 6][1] = axis.y, edgeAxes[e - 6][2] = axis.z;
      s[e] = std::fabs(t.Dot(axis)) - (h1[i1] * Q[i2][j] + h1[i2] * Q[i1][j]) -
             (h2[j1] * Q[i][j2] + h2[j2] * Q[i][j1]);
      if (s[e] > 0.0f) return 0;
    }
  }

  if (b1.face != 0 || b2.face != 0) {
    ApplyFaceBias(b1, b2, b1, s);
    ApplyFaceBias(b1, b2, b2, s);
  }
  best = MostSeparatedFaceAxis(s);
  float3 n = CandidateAxis(b1, b2, best);
  // Unrolled, so that every index below is a constant (the early skip
  // would otherwise keep it a loop).
#pragma GCC unroll 9
  for (int e = 6; e < 15; ++e) {
    // A skipped axis can never win: its separation stays far below any other.
    if (skipped[e - 6]) continue;
    const float3 axis(edgeAxes[e - 6][0], edgeAxes[e - 6][1], edgeAxes[e - 6][2]);
    // Separations are not positive here, so an axis whose separation over
    // its length is surely deeper than the best's over 1.05 cannot win: it
    // skips the square root and division, as its separation is not read again.
    float lengthSquared = axis.LengthSquared();
    if (lengthSquared > 0.0f && kEdgePreference * kEdgePreference * s[e] * s[e] >
                                    kSurelyDeeper * s[best] * s[best] * lengthSquared)
      continue;
    float L = std::sqrt(lengthSquared);
    if (L != 0.0f) s[e] /= L;
    if (s[best] < kEdgePreference * s[e] && s[e] < kEdgeMinimumOverlap) {
      best = e;
      n = axis / L;
    }
  }
  float depth = -s[best];
  if (t.Dot(n) < 0.0f) n = -n;

  if (best >= 6) {
    int i = (best - 6) / 3, j = (best - 6) % 3;
    float3 pa = b1.centre, pb = b2.centre;
    for (int k = 0; k < 3; ++k) {
      pa += b1.axes[k] * (n.Dot(b1.axes[k]) > 0.0f ? h1[k] : -h1[k]);
      pb += b2.axes[k] * (n.Dot(b2.axes[k]) > 0.0f ? -h2[k] : h2[k]);
    }
    float alpha, beta;
    LineClosestApproach(pa, b1.axes[i], pb, b2.axes[j], alpha, beta);
    pa += b1.axes[i] * alpha;
    pb += b2.axes[j] * beta;
    return WriteContact(out, (pa + pb) * 0.5f, -n, depth);
  }
  int r = best % 3;
  return best < 3 ? ClippedFaceContact(b1, b2, r, n, -n, out) : ClippedFaceContact(b2, b1, r, -n, -n, out);
}

OrientedBox MirroredOrientedBox(CollisionVolume* volume) {
  auto* box = static_cast<CollisionBox*>(volume);
  OrientedBox o;
  const Matrix4& world = *box->GetWorldMatrix();
  o.centre = -world.GetRow(3);
  float3 half = box->GetHalfSize();
  o.half[0] = half.x, o.half[1] = half.y, o.half[2] = half.z;
  for (int i = 0; i < 3; ++i) o.axes[i] = world.GetRow(i);
  o.face = box->GetFace();
  return o;
}

int CollideBoxBox(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  return CollideOrientedBoxes(MirroredOrientedBox(a), MirroredOrientedBox(b), out);
}
