/*
 * Implements a box collision volume whose edge lengths are size, centred on the node's world
 * position and aligned with the rows of its world matrix. The shape queries answer bounds, support
 * points, distances and faces, point depth, line hits and the submerged volume below a plane. The
 * submerged volume measures corner heights, tries a closed form chosen by the number of submerged
 * corners, and falls back to clipping the faces when that form gives a value or centre out of
 * range. SetSize accepts only positive finite edges, then refreshes mass and inertia, the space's
 * tree and the size property's listeners. RegisterCollisionBoxClass installs the pair tests
 * against sphere, plane, ray, point and box once, together with the class record and its
 * properties.
 */
#include "collision/shapes/CollisionBox.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "collision/narrowphase/BoxBoxCollider.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionRay.h"
#include "collision/spaces/CollisionSpace.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScalarProperty.h"
#include "core/VectorProperty.h"
#include "core/math/Matrix4.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

// Filled by RegisterCollisionBoxClass, which also reads it to return at once when called again.
ClassType* CollisionBox::ClassRecord = nullptr;
// Cached for SetSize's change notification and reset to null by the class's cleanup hook; while it
// is unset, SetSize notifies nobody.
Property* CollisionBox::SizeProperty = nullptr;

namespace {

// The truncated fractions of the closed submerged forms.
constexpr float kSixth = 0.1666666f;
constexpr float kThird = 0.333333f;
// The slab of a line parallel to an axis.
constexpr float kUnboundedSlab = 1e24f;
// How far a closed-form submerged centre may stray outside the box (relative
// to the half size) before the clipped form replaces it.
constexpr float kCentreSlack = 1e-3f;

// Entry i below 3 is the outward normal of the face on the negative side of axis i, and entry i +
// 3 that of the positive side; GetFaceNormal rotates them into world space.
constexpr float3 kFaceNormals[6] = {
    {-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f},
    {1.0f, 0.0f, 0.0f},  {0.0f, 1.0f, 0.0f},  {0.0f, 0.0f, 1.0f},
};

Entity* CreateCollisionBox() { return new CollisionBox; }

// Any index other than 0 or 1 reads z.
float Get(const float3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
float3 FromArray(const float (&a)[3]) { return float3(a[0], a[1], a[2]); }

// The axis of the smallest value; a later axis replaces only when strictly smaller.
int SmallestAxis(const float (&v)[3]) {
  // Slacks {0.3, 0.1, 0.1} give 1, the first of the tied axes.
  int k = 0;
  if (v[1] < v[k]) k = 1;
  if (v[2] < v[k]) k = 2;
  return k;
}

// The box in its own frame: half sizes, corner positions and the heights of
// the corners over a plane.
struct LocalBox {
  // Half the edge length per axis; the corners sit at plus or minus these values.
  float h[3];
  float size[3];

  explicit LocalBox(const float3& fullSize) {
    for (int i = 0; i < 3; ++i) {
      size[i] = Get(fullSize, i);
      h[i] = 0.5f * size[i];
    }
  }
  float Volume() const { return size[0] * size[1] * size[2]; }
  float3 Corner(int c) const {
    // Bit a of c picks the positive side of axis a: corner 0 is all negative and corner 7 all
    // positive, and c and c ^ (1 << a) are the two ends of one edge along a.
    return float3(c & 1 ? h[0] : -h[0], c & 2 ? h[1] : -h[1], c & 4 ? h[2] : -h[2]);
  }
  // The unit vector from corner c towards its neighbour along axis a.
  float3 Step(int c, int a) const {
    float3 v;
    // A set bit puts the corner on the positive side, so its neighbour lies in the negative
    // direction.
    float sign = (c >> a) & 1 ? -1.0f : 1.0f;
    if (a == 0) v.x = sign;
    if (a == 1) v.y = sign;
    if (a == 2) v.z = sign;
    return v;
  }
};

// The part of the box (local frame) where n . x + s < 0, by clipping each
// face against the plane. Every face polygon is fanned into tetrahedra with
// an apex on the plane, so the cut face itself adds nothing and needs no
// building; signed volumes make the apex's place irrelevant. Double precision,
// so that it holds where the closed forms break down.
float ClippedVolume(const LocalBox& box, const float3& n, float s, float3& centre) {
  double nn[3] = {n.x, n.y, n.z};
  double lengthSquared = nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2];
  double apex[3] = {0.0, 0.0, 0.0};
  // The apex is the plane's point nearest the local origin, -s n / |n|^2, since n . apex + s is
  // then zero; a zero normal leaves it at the origin.
  if (lengthSquared > 0.0)
    for (int i = 0; i < 3; ++i) apex[i] = -double(s) * nn[i] / lengthSquared;
  double volume = 0.0, moment[3] = {0.0, 0.0, 0.0};
  for (int axis = 0; axis < 3; ++axis) {
    int j = (axis + 1) % 3, m = (axis + 2) % 3;
    for (int side = -1; side <= 1; side += 2) {
      // The face's corners counter-clockwise seen from outside.
      double quad[4][3];
      const double js[4] = {-1, 1, 1, -1}, ms[4] = {-1, -1, 1, 1};
      for (int v = 0; v < 4; ++v) {
        // The negative face takes its corners in reverse, so its winding matches its opposite
        // outward normal and every fan tetrahedron follows the same sign convention.
        int at = side > 0 ? v : 3 - v;
        quad[v][axis] = side * double(box.h[axis]);
        quad[v][j] = js[at] * double(box.h[j]);
        quad[v][m] = ms[at] * double(box.h[m]);
      }
      // Sutherland-Hodgman against the plane: keep height <= 0.
      double poly[8][3];
      // Each edge adds at most its start vertex and one crossing, so the eight slots of poly
      // cannot overflow.
      int count = 0;
      for (int v = 0; v < 4; ++v) {
        const double* a = quad[v];
        const double* b = quad[(v + 1) % 4];
        double ha = nn[0] * a[0] + nn[1] * a[1] + nn[2] * a[2] + s;
        double hb = nn[0] * b[0] + nn[1] * b[1] + nn[2] * b[2] + s;
        if (ha <= 0.0) {
          for (int i = 0; i < 3; ++i) poly[count][i] = a[i];
          ++count;
        }
        // Only a strict sign change adds a crossing; a vertex lying exactly on the plane is kept
        // once as an ordinary vertex.
        if ((ha < 0.0 && hb > 0.0) || (ha > 0.0 && hb < 0.0)) {
          // t lies strictly between 0 and 1 here: heights -1 and 3 give t = 0.25.
          double t = ha / (ha - hb);
          for (int i = 0; i < 3; ++i) poly[count][i] = a[i] + t * (b[i] - a[i]);
          ++count;
        }
      }
      // A face entirely above the plane leaves count below 3 and adds nothing.
      for (int v = 1; v + 1 < count; ++v) {
        double p[3][3];
        for (int i = 0; i < 3; ++i) {
          p[0][i] = poly[0][i] - apex[i];
          p[1][i] = poly[v][i] - apex[i];
          p[2][i] = poly[v + 1][i] - apex[i];
        }
        // det is the triple product p0 . (p1 x p2), six times the signed volume of the tetrahedron
        // spanned from the apex.
        double det = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                     p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                     p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
        double tetra = det / 6.0;
        volume += tetra;
        // A tetrahedron's centroid is the mean of its four vertices, so these sums build the first
        // moment, and moment / volume is the centre.
        for (int i = 0; i < 3; ++i)
          moment[i] += tetra * (apex[i] + poly[0][i] + poly[v][i] + poly[v + 1][i]) / 4.0;
      }
    }
  }
  // No volume below the plane yields zero, with the centre set to a default float3.
  if (volume <= 0.0) {
    centre = float3();
    return 0.0f;
  }
  centre = float3(float(moment[0] / volume), float(moment[1] / volume), float(moment[2] / volume));
  return float(volume);
}

// The closed forms for 1 to 7 submerged corners (local frame); false when
// the corners do not form the expected figure.
bool ClosedFormVolume(const LocalBox& box, const float (&nl)[3], const float (&z)[8], int wetCount,
                      const int* wet, const int* dry, float& result, float3& p) {
  const float volume = box.Volume();
  // With more than four submerged corners the closed forms measure the dry
  // part and the result is its complement.
  const bool complement = wetCount > 4;
  // Six submerged corners, for example, give loneCount 2, with lone taken from the dry list.
  const int loneCount = complement ? 8 - wetCount : wetCount;
  const int* lone = complement ? dry : wet;
  // The box's centre is the local origin, so the moments of the two parts cancel: with the dry
  // part's centre in p, the wet centre is -part p / (volume - part).
  auto remainder = [&](float part) {
    result = volume - part;
    p = p * (-part / (volume - part));
  };
  if (loneCount == 1) {
    int l = lone[0];
    float zl = z[l];
    // Along axis i the height changes by nl[i] per unit, so the plane meets the edges from corner
    // l at displacements -zl / nl[i]. The cut-off corner is a right tetrahedron with these legs,
    // and its centroid lies a quarter of the way along e.
    float3 e(-zl / nl[0], -zl / nl[1], -zl / nl[2]);
    float tetra = (-zl) * (-zl) * (-zl) / std::fabs(6.0f * nl[0] * nl[1] * nl[2]);
    float3 tetraCentre = box.Corner(l) + e * 0.25f;
    if (!complement) {
      result = tetra;
      p = tetraCentre;
    } else {
      result = volume + tetra;
      p = tetraCentre * (tetra / (volume + tetra));
    }
    return true;
  }
  if (loneCount == 2) {
    int bits = lone[0] ^ lone[1];
    // Two lone corners must differ in one bit, that is, share an edge along axis e; any other pair
    // returns false.
    int e = bits == 1 ? 0 : bits == 2 ? 1 : bits == 4 ? 2 : -1;
    if (e < 0) return false;
    int f = lone[0], g = lone[1];
    // f becomes the corner farther from the plane, the larger end of the wedge.
    if (std::fabs(z[g]) > std::fabs(z[f])) std::swap(f, g);
    int j = (e + 1) % 3, m = 3 - e - j;
    float a1 = std::fabs(z[f]) / std::fabs(nl[j]), b1 = std::fabs(z[f]) / std::fabs(nl[m]);
    float a2 = std::fabs(z[g]) / std::fabs(nl[j]), b2 = std::fabs(z[g]) / std::fabs(nl[m]);
    float x1 = a1 * b1, x2 = a2 * b2, q = std::sqrt(x1 * x2);
    // Cross sections across edge e are right triangles whose legs a and b keep the ratio b1 / a1
    // and change linearly from f to g, so integrating 0.5 a b over the edge length gives this
    // frustum volume.
    float wedge = (b1 / a1) * box.size[e] * 0.5f * (a1 * a1 + a1 * a2 + a2 * a2) * kThird;
    // lambda is the centroid's fraction of the way from f to g: equal ends give 0.5, and a pointed
    // end at g (x2 = 0) gives 0.25.
    float lambda = (x1 + 2.0f * q + 3.0f * x2) / ((q + x1 + x2) * 4.0f);
    float3 cf = box.Corner(f), cg = box.Corner(g);
    p = cf + (cg - cf) * lambda + box.Step(f, j) * (kThird * (a1 + lambda * (a2 - a1))) +
        box.Step(f, m) * (kThird * (b1 + lambda * (b2 - b1)));
    result = wedge;
    if (complement) remainder(wedge);
    return true;
  }
  if (loneCount == 3) {
    int k = lone[0];
    for (int c = 1; c < 3; ++c) {
      int candidate = lone[c];
      // k becomes the lone corner farthest from the plane: the deepest wet one, or in the
      // complement case the highest dry one, where a later tie wins.
      bool farther = complement ? z[candidate] >= z[k] : z[candidate] < z[k];
      if (farther) k = candidate;
    }
    auto isLone = [&](int c) { return c == lone[0] || c == lone[1] || c == lone[2]; };
    int i = -1;
    // i is the first axis along which k's neighbour is not lone. The other two neighbours must
    // both be lone, so only an L made of k and its neighbours along j and m passes.
    for (int a = 0; a < 3 && i < 0; ++a)
      if (!isLone(k ^ (1 << a))) i = a;
    if (i < 0) return false;
    int j = (i + 1) % 3, m = 3 - i - j;
    int kj = k ^ (1 << j), km = k ^ (1 << m);
    if (!isLone(kj) || !isLone(km)) return false;
    float sj = box.size[j], sm = box.size[m];
    float ni = std::fabs(nl[i]);
    float t = std::fabs(z[k]) / ni, tj = std::fabs(z[kj]) / ni, tm = std::fabs(z[km]) / ni;
    float pj = tj * ni / std::fabs(nl[m]), pm = tm * ni / std::fabs(nl[j]);
    float A = pj * sj * tj, B = t * sj * pj, C = t * (sm * sj - pm * pj), D = t * sm * pm, E = tm * sm * pm;
    // v3 is the sum of the five terms A to E over six; x, y and zc are the centre's weighted
    // offsets from corner k along j, m and i.
    float v3 = (B + A + C + D + E) * kSixth;
    float x = (3.0f * A * sj + 2.0f * B * sj + C * (sj + pm) + D * pm + E * pm) / (24.0f * v3);
    float y = (A * pj + B * pj + C * (pj + sm) + 2.0f * D * sm + 3.0f * E * sm) / (24.0f * v3);
    float zc = (A * (t + tj) + B * t + C * t + D * t + E * (t + tm)) / (24.0f * v3);
    p = box.Corner(k) + box.Step(k, j) * x + box.Step(k, m) * y + box.Step(k, i) * zc;
    result = v3;
    if (complement) remainder(v3);
    return true;
  }
  // Four submerged corners: a face, or a corner and its three neighbours.
  auto isWet = [&](int c) { return z[c] < 0.0f; };
  // When the first wet corner has two wet neighbours, the four form a submerged face, and the dry
  // axis is that face's normal axis.
  int first = wet[0];
  int wetNeighbours = 0, dryAxis = -1;
  for (int a = 0; a < 3; ++a) {
    if (isWet(first ^ (1 << a)))
      ++wetNeighbours;
    else if (dryAxis < 0)
      dryAxis = a;
  }
  if (wetNeighbours == 2) {
    int i = dryAxis;
    int j = (i + 1) % 3, m = 3 - i - j;
    int k = wet[0];
    // k is the wet corner nearest the plane, the shortest of the four columns along i.
    for (int c = 1; c < 4; ++c)
      if (z[wet[c]] > z[k]) k = wet[c];
    int kj = k ^ (1 << j), km = k ^ (1 << m);
    float ni = std::fabs(nl[i]);
    // The plane is flat, so the submerged prism's volume is the face area times the mean column
    // length: columns 0.2, 0.4, 0.4 and 0.6 on a 1 x 1 face give d = 0.4 and volume 0.4.
    float d = 0.25f * -(z[wet[0]] + z[wet[1]] + z[wet[2]] + z[wet[3]]) / ni;
    float t0 = -z[k] / ni;
    float a = std::fabs(t0 + z[kj] / ni), b = std::fabs(t0 + z[km] / ni);
    // u and v are the centre's fractions along the edges from k to kj and km, and w is its
    // distance from the face along i, each a moment divided by d.
    float u = (0.5f * t0 + kThird * a + 0.25f * b) / d;
    float v = (0.5f * t0 + 0.25f * a + kThird * b) / d;
    float w = (0.5f * t0 * t0 + 0.5f * a * (t0 + kThird * a) + 0.5f * b * (t0 + 0.5f * a + kThird * b)) / d;
    float3 ck = box.Corner(k);
    p = ck + (box.Corner(kj) - ck) * u + (box.Corner(km) - ck) * v + box.Step(k, i) * w;
    result = box.size[m] * box.size[j] * d;
    return true;
  }
  int k = wet[0];
  // k is the deepest wet corner, the apex of the corner-and-neighbours figure.
  for (int c = 1; c < 4; ++c)
    if (z[wet[c]] < z[k]) k = wet[c];
  float l[3], q[3], Q[3];
  for (int a = 0; a < 3; ++a) {
    // l[a] is the leg of the full corner tetrahedron at k along axis a, q[a]^3 is the share of it
    // lying beyond the box along that axis, and f is what remains. A unit cube cut at equal legs
    // of 1.5 gives q = 1/3, f = 8/9 and volume 3.375 / 6 * 8/9 = 0.5.
    l[a] = std::fabs(z[k] / nl[a]);
    q[a] = (l[a] - box.size[a]) / l[a];
    Q[a] = q[a] * q[a] * q[a];
  }
  float f = 1.0f - Q[0] - Q[1] - Q[2];
  float d[3];
  for (int a = 0; a < 3; ++a) {
    float sum = l[a];
    for (int b = 0; b < 3; ++b) sum -= (b == a ? 3.0f * box.size[a] + l[a] : q[b] * l[a]) * Q[b];
    d[a] = 0.25f * sum / f;
  }
  p = box.Corner(k) + box.Step(k, 0) * d[0] + box.Step(k, 1) * d[1] + box.Step(k, 2) * d[2];
  result = l[0] * l[1] * l[2] * kSixth * f;
  return true;
}

}  // namespace

// The face record points at this box's own four-vertex array, which GetSupportFeature refills
// along with the normal and winding.
CollisionBox::CollisionBox() : CollisionVolume(COLLISION_BOX) {
  renderflags |= RENDER_ZBIAS;
  rendertype = RT_NONSOLID;
  feature.vertices = featureVertices;
  feature.count = 4;
  feature.reversed = true;
  UpdateActiveFlags();
  UpdateShape();
}

ClassType* CollisionBox::GetClass() const { return ClassRecord; }

void CollisionBox::UpdateVersion(int versionStep) {
  CollisionVolume::UpdateVersion(versionStep);
  // Version step 7 doubles the stored edges, so (0.5, 0.5, 0.5) becomes (1, 1, 1); the call goes
  // through SetSize so that mass, space and listeners follow.
  if (versionStep == 7) SetSize(size * 2.0f);
}

void CollisionBox::SetSize(float3 value) {
  // A NaN component never compares equal, so it passes this test and is caught by the checks
  // below.
  if (value.x == size.x && value.y == size.y && value.z == size.z) return;
  // A NaN or infinite edge would fail the "not positive" test unnoticed and
  // poison every query; it is ignored like a non-positive one.
  for (int i = 0; i < 3; ++i)
    if (!(Get(value, i) > 0.0f) || !std::isfinite(Get(value, i))) return;
  // size is written before UpdateShape so that mass and inertia come from the new edges; listeners
  // get the old and new values after the space has been told.
  float3 old = size;
  size = value;
  renderflags &= ~(RENDER_CACHE_OBB | RENDER_CACHE_AABB);
  UpdateShape();
  // The space's box tree must see the new box.
  if (space) space->UpdateVolume(this);
  if (SizeProperty) SizeProperty->NotifyChangeOf(this, old, value);
}

// --- shape operations ------------------------------------------------------------

float CollisionBox::GetBoundRadius() { return 0.5f * size.Length(); }

float CollisionBox::GetVolume() { return size.x * size.y * size.z; }

float CollisionBox::GetSubmergedVolume(const float3& normal, float offset, float3* centreOut) {
  float3 c = GetWorldPos();
  // s is the centre's signed height over the plane normal . x = offset; points with negative
  // height count as submerged.
  float s = normal.Dot(c) - offset;
  float radius = GetBoundRadius();
  // The bounding sphere gives the early answers: a 2 x 2 x 1 box has radius 1.5, so s above 1.5
  // returns 0 and s below -1.5 returns the full volume centred at the world position. The zero
  // answers leave centreOut unwritten.
  if (radius < s) return 0.0f;
  if (s < -radius) {
    StoreSubmergedCentre(c, centreOut);
    return GetVolume();
  }
  LocalBox box(size);
  float3 local = WorldDirToLocal(normal);
  float nl[3] = {local.x, local.y, local.z};
  float z[8];
  int wet[8], dry[8], wetCount = 0, dryCount = 0;
  for (int corner = 0; corner < 8; ++corner) {
    // z holds each corner's height over the plane, the local normal dotted with the corner plus s;
    // the closed forms and the wet and dry lists all read it.
    z[corner] = box.Corner(corner).Dot(local) + s;
    if (z[corner] < 0.0f)
      wet[wetCount++] = corner;
    else
      dry[dryCount++] = corner;
  }
  if (wetCount == 0) return 0.0f;
  float volume = GetVolume();
  if (wetCount == 8) {
    StoreSubmergedCentre(c, centreOut);
    return volume;
  }
  float result = 0.0f;
  float3 p;
  bool valid = ClosedFormVolume(box, nl, z, wetCount, wet, dry, result, p);
  // Near a face's direction the closed forms divide by almost nothing.
  valid = valid && std::isfinite(result) && result >= 0.0f && result <= volume && std::isfinite(p.x) &&
          std::isfinite(p.y) && std::isfinite(p.z);
  // kCentreSlack lets a centre stray a thousandth of the half size past a face, for example up to
  // 0.5005 for h = 0.5, before the clipped form takes over.
  for (int i = 0; i < 3 && valid; ++i)
    valid = std::fabs(Get(p, i)) <= box.h[i] * (1.0f + kCentreSlack);
  // ClippedVolume works from the same local normal and height, so both paths report in the box's
  // frame before the centre is turned to world.
  if (!valid) result = ClippedVolume(box, local, s, p);
  StoreSubmergedCentre(LocalToWorld(p), centreOut);
  return result;
}

float CollisionBox::GetProjectedArea(const float3& direction) {
  float3 l = WorldDirToLocal(direction);
  float3 h = GetHalfSize();
  return std::fabs(l.x) * h.y * h.z + std::fabs(l.y) * h.x * h.z + std::fabs(l.z) * h.x * h.y;
}

// Like the cylinder's, the support queries read the world matrix brought up
// to date once per query.
// The corner farthest along d, from a start point: the world position or
// (relative to it) the origin.
float3 CollisionBox::CornerAlong(const float3& d, const float3& start) {
  const Matrix4& world = *GetWorldMatrix();
  float3 result = start;
  for (int i = 0; i < 3; ++i) {
    float3 axis = world.GetRow(i);
    float h = 0.5f * Get(size, i);
    // A zero dot product takes the negative half, so a direction along a face normal still yields
    // one definite corner.
    result += axis * (axis.Dot(d) > 0.0f ? h : -h);
  }
  return result;
}

float3 CollisionBox::GetSupportPoint(const float3& d) { return CornerAlong(d, GetWorldMatrix()->GetRow(3)); }

float CollisionBox::GetSupportDistance(const float3& d) {
  const Matrix4& world = *GetWorldMatrix();
  float3 l = world.RotateVectorTransposed(d);
  float3 h = GetHalfSize();
  // The farthest corner's projection is the centre's plus the sum of |d . axis_i| h_i: a unit d
  // along axis 0 of a 2 x 1 x 1 box gives the centre's value plus 1.
  return std::fabs(l.x) * h.x + std::fabs(l.y) * h.y + std::fabs(l.z) * h.z + world.GetRow(3).Dot(d);
}

float CollisionBox::GetPointDepth(const float3& point, float3* normalOut) {
  float3 q = WorldToLocal(point);
  float qa[3] = {q.x, q.y, q.z};
  float slack[3];
  bool inside = true;
  // slack is the distance inside each pair of faces; a point on the surface has zero slack and
  // counts as inside.
  for (int i = 0; i < 3; ++i) {
    slack[i] = 0.5f * Get(size, i) - std::fabs(qa[i]);
    inside = inside && slack[i] >= 0.0f;
  }
  if (inside) {
    // Inside, the depth is the least slack and the normal points out through that face; a point at
    // the middle of that axis takes the positive face.
    int k = SmallestAxis(slack);
    if (normalOut) {
      float3 axis = GetWorldAxis(k);
      *normalOut = qa[k] < 0.0f ? -axis : axis;
    }
    return slack[k];
  }
  // Outside, diff is the point minus its clamp onto the box. Some component is nonzero, so
  // distance is positive and the division is defined.
  float diff[3];
  for (int i = 0; i < 3; ++i) {
    float h = 0.5f * Get(size, i);
    diff[i] = qa[i] - std::fmax(-h, std::fmin(h, qa[i]));
  }
  float3 offset = FromArray(diff);
  float distance = offset.Length();
  if (normalOut) *normalOut = LocalDirToWorld(offset / distance);
  return -distance;
}

float3 CollisionBox::GetSupportOffset(const float3& d) { return CornerAlong(d, float3()); }

// Inside only (the proof of a least penetration asks no more): the least
// slack, negative outside.
float CollisionBox::GetOffsetDepth(const float3& offset) {
  // The offset is rotated by the inverse world matrix only, so it is taken relative to the box's
  // centre.
  Matrix4 inverse;
  GetWorldMatrix()->GetInverse(inverse);
  float3 q = inverse.RotateVector(offset);
  float slack = FLT_MAX;
  for (int i = 0; i < 3; ++i) slack = std::fmin(slack, 0.5f * Get(size, i) - std::fabs(Get(q, i)));
  return slack;
}

const SupportFeature* CollisionBox::GetSupportFeature(const float3& d) {
  float3 axes[3] = {GetWorldAxis(0), GetWorldAxis(1), GetWorldAxis(2)};
  float l[3] = {d.Dot(axes[0]), d.Dot(axes[1]), d.Dot(axes[2])};
  int k = 2;
  // k is the axis most aligned with d, with ties going to the lower axis; the face on d's side of
  // that axis is returned.
  if (std::fabs(l[0]) >= std::fabs(l[1]) && std::fabs(l[0]) >= std::fabs(l[2]))
    k = 0;
  else if (std::fabs(l[1]) >= std::fabs(l[2]))
    k = 1;
  bool negative = l[k] < 0.0f;
  float3 e[3];
  for (int i = 0; i < 3; ++i) e[i] = axes[i] * (0.5f * Get(size, i));
  int j = (k + 1) % 3, m = (k + 2) % 3;
  float3 centre = GetWorldPos();
  float3 f = negative ? centre - e[k] : centre + e[k];
  // e[j] and e[m] span the face, so the four vertices run once around its rim.
  featureVertices[0] = f - e[j] - e[m];
  featureVertices[1] = f - e[j] + e[m];
  featureVertices[2] = f + e[j] + e[m];
  featureVertices[3] = f + e[j] - e[m];
  // The same winding seen from outside on both faces.
  if (negative) std::swap(featureVertices[1], featureVertices[3]);
  feature.normal = negative ? -axes[k] : axes[k];
  // The record and its vertices belong to this box, so each call overwrites the face the previous
  // call returned for it.
  feature.vertices = featureVertices;
  feature.count = 4;
  // With right-handed world axes both windings give b . (a x normal) > 0, so the face comes out
  // not reversed.
  UpdatePolygonWinding(feature);
  return &feature;
}

float3 CollisionBox::GetFaceNormal(int index) {
  if (index < 0 || index >= 6) return float3();
  return LocalDirToWorld(kFaceNormals[index]);
}

void CollisionBox::ComputeOBB() {
  float3 h = GetHalfSize();
  // The local bounds are the half sizes themselves, centred on the local origin.
  obb = AABB{-h, h};
}

void CollisionBox::ComputeAABB() {
  const Matrix4& world = *GetWorldMatrix();
  float3 centre = world.GetRow(3);
  float extent[3] = {0.0f, 0.0f, 0.0f};
  for (int j = 0; j < 3; ++j) {
    // Each world extent is the sum of the absolute components of the three scaled axes: a unit
    // cube turned 45 degrees about z gives 0.707 in x and y.
    float3 axis = world.GetRow(j) * (0.5f * Get(size, j));
    extent[0] += std::fabs(axis.x);
    extent[1] += std::fabs(axis.y);
    extent[2] += std::fabs(axis.z);
  }
  float3 half = FromArray(extent);
  aabb = AABB{centre - half, centre + half};
}

void CollisionBox::UpdateShape() {
  // Mass is volume times density, and each diagonal entry is the solid box's moment, mass / 12
  // times the sum of the other two squared edges; a unit cube of mass 12 gets 2 on each axis.
  mass = GetVolume() * density;
  float sx = size.x * size.x, sy = size.y * size.y, sz = size.z * size.z;
  float twelfth = mass / 12.0f;
  inertia[0] = float3(twelfth * (sy + sz), 0.0f, 0.0f);
  inertia[1] = float3(0.0f, twelfth * (sx + sz), 0.0f);
  inertia[2] = float3(0.0f, 0.0f, twelfth * (sx + sy));
  TouchBodyInertia();
}

bool CollisionBox::HasFiniteShape() { return std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z); }

bool CollisionBox::ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  // Volumes whose collision flags do not match the query's mask and test value are skipped before
  // any geometry.
  if (!(query.flags & COLINFO_COLLISION) || (collflags & query.mask) != query.testValue) return false;
  float3 q = WorldToLocal(start);
  float entry[3], exit[3], l[3];
  for (int i = 0; i < 3; ++i) {
    l[i] = direction.Dot(GetWorldAxis(i));
    float h = 0.5f * Get(size, i);
    float qi = Get(q, i);
    // A line parallel to a slab misses when it starts outside that slab; otherwise the slab is
    // left unbounded.
    if (l[i] == 0.0f) {
      if (std::fabs(qi) > h) return false;
      entry[i] = -kUnboundedSlab;
      exit[i] = kUnboundedSlab;
      continue;
    }
    float near = (-h - qi) / l[i], far = (h - qi) / l[i];
    if (l[i] < 0.0f) std::swap(near, far);
    // A slab lying wholly behind the start rejects the line.
    if (far <= 0.0f) return false;
    entry[i] = near;
    exit[i] = far;
  }
  // The line hits only if every entry precedes every exit, that is, if the latest entry does not
  // pass the earliest exit.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j && entry[i] > exit[j]) return false;
  // The latest entry decides the hit face; part numbers it 2k when the line runs along +axis k and
  // 2k + 1 otherwise.
  int k = 0;
  if (entry[1] > entry[k]) k = 1;
  if (entry[2] > entry[k]) k = 2;
  uint32 part = l[k] >= 0.0f ? uint32(2 * k) : uint32(2 * k + 1);
  if (query.flags & COLINFO_GET_NORMAL) {
    float3 axis = GetWorldAxis(k);
    query.candidate.normal = l[k] > 0.0f ? -axis : axis;
  }
  float distance = entry[k];
  // A negative entry means the start is inside, so the hit is reported at the start with
  // BOX_HIT_INSIDE set.
  if (distance < 0.0f) {
    part |= BOX_HIT_INSIDE;
    distance = 0.0f;
  }
  query.candidate.part = part;
  query.candidate.distance = distance;
  // distance is measured in multiples of direction, as this point shows.
  query.candidate.point = start + direction * distance;
  return true;
}

// The twelve edges in the node's frame; the rendering seam draws lines only,
// so the solid box of GEOMETRY waits for debug triangles.
void CollisionBox::DrawShape() {
  if (!(renderflags & RENDER_WIREFRAME)) return;
  RenderServices& services = GetRenderServices();
  services.SetWorldTransform(*GetWorldMatrix());
  uint32 colour = GetDrawColor() | 0xFF000000;
  LocalBox box(size);
  // Each corner with bit a clear draws its edge along a, so each of the twelve edges is drawn
  // once; the alpha byte is forced opaque.
  for (int c = 0; c < 8; ++c)
    for (int a = 0; a < 3; ++a)
      if (!(c & (1 << a))) services.DrawDebugLine(box.Corner(c), box.Corner(c | (1 << a)), colour);
}

// --- pair tests --------------------------------------------------------------------

int CollideBoxPlane(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out) {
  auto* box = static_cast<CollisionBox*>(a);
  auto* plane = static_cast<CollisionPlane*>(b);
  // The normal and the box's world matrix read once (the plane's offset is
  // its normal · its position, as GetOffset works it): every box resting on a
  // plane comes here each step.
  float3 normal = plane->GetNormal();
  const Matrix4& world = *box->GetWorldMatrix();
  float3 c = world.GetRow(3);
  float3 size = box->GetSize();
  float3 R[3];
  float A[3], B[3];
  for (int i = 0; i < 3; ++i) {
    R[i] = world.GetRow(i);
    // A[i] is edge i's signed extent along the plane normal, and B[i] is its magnitude.
    A[i] = Get(size, i) * normal.Dot(R[i]);
    B[i] = std::fabs(A[i]);
  }
  // depth is how far the lowest corner lies below the plane: the plane's offset minus the centre's
  // height, plus half the summed extents.
  float depth = normal.Dot(plane->GetWorldPos()) + 0.5f * (B[0] + B[1] + B[2]) - normal.Dot(c);
  if (depth < 0.0f) return 0;
  // n is clamped to 1..3 contacts: the deepest corner plus up to two neighbours.
  int limit = n < 1 ? 1 : n > 3 ? 3 : n;
  float3 p = c;
  // Each axis steps against the normal to reach the lowest corner; a zero A takes the negative
  // half.
  for (int i = 0; i < 3; ++i) p += R[i] * (A[i] < 0.0f ? 0.5f * Get(size, i) : -0.5f * Get(size, i));
  int written = WriteContact(out, -p, -normal, depth);
  if (limit == 1) return written;
  int first, second;
  // first and second become the axes of the smallest and second smallest B; with B = (0, 1, 0), as
  // for a box lying flat, they are axes 0 and 2.
  if (B[0] < B[1]) {
    if (B[2] < B[0]) {
      first = 2;
      second = 0;
    } else {
      first = 0;
      second = B[1] < B[2] ? 1 : 2;
    }
  } else if (B[2] < B[1]) {
    first = 2;
    second = 1;
  } else {
    first = 1;
    second = B[0] < B[2] ? 0 : 2;
  }
  // Each extra corner is a neighbour of the deepest one, so it lies B_i
  // higher than that corner (the reductions do not add up). The shorter
  // projected edge comes first; once a neighbour is dry the next is too.
  const int sides[2] = {first, second};
  // In that flat case a box sunk 0.1 gives three contacts of depth 0.1: the lowest corner and its
  // neighbours along axes 0 and 2.
  for (int used = 0; used < limit - 1; ++used) {
    int i = sides[used];
    float cornerDepth = depth - B[i];
    if (cornerDepth < 0.0f) break;
    float3 edge = R[i] * Get(size, i);
    // A negative A means p took the positive half along i, so the neighbour lies one edge back.
    float3 corner = A[i] < 0.0f ? p - edge : p + edge;
    written += WriteContact(out, -corner, -normal, cornerDepth);
  }
  return written;
}

int CollideSphereBox(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  auto* sphere = static_cast<CollisionSphere*>(a);
  auto* box = static_cast<CollisionBox*>(b);
  float3 cA = sphere->GetWorldPos(), cB = box->GetWorldPos();
  float r = sphere->GetRadius();
  float3 p = cA - cB;
  float3 R[3] = {box->GetWorldAxis(0), box->GetWorldAxis(1), box->GetWorldAxis(2)};
  float t[3], slack[3];
  bool border = false;
  for (int i = 0; i < 3; ++i) {
    float h = 0.5f * Get(box->GetSize(), i);
    // t is the sphere centre in box coordinates, clamped onto the box; border records whether any
    // clamping happened.
    t[i] = p.Dot(R[i]);
    if (t[i] < -h) {
      t[i] = -h;
      border = true;
    } else if (t[i] > h) {
      t[i] = h;
      border = true;
    }
    slack[i] = h - std::fabs(t[i]);
  }
  // A centre inside the box is pushed out through the face of least slack, so the depth adds the
  // radius to that slack.
  if (!border) {
    int k = SmallestAxis(slack);
    float3 normal = t[k] >= 0.0f ? R[k] : -R[k];
    return WriteContact(out, -cA, -normal, slack[k] + r);
  }
  float3 q = R[0] * t[0] + R[1] * t[1] + R[2] * t[2];
  float3 v = p - q;
  float distance = v.Length();
  float depth = r - distance;
  if (depth < 0.0f) return 0;
  // Otherwise the contact is the closest box point, at a depth of the radius minus its distance
  // from the centre.
  float3 normal = distance > 0.0f ? v / distance : float3();
  return WriteContact(out, -(q + cB), -normal, depth);
}

int CollideBoxPoint(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  float3 point = b->GetWorldPos();
  float3 normal;
  // A point on the surface has depth zero and still makes a contact.
  float depth = a->GetPointDepth(point, &normal);
  if (depth < 0.0f) return 0;
  return WriteContact(out, -point, normal, depth);
}

int CollideRayBox(CollisionVolume* a, CollisionVolume* b, int, ContactBuffer& out) {
  auto* box = static_cast<CollisionBox*>(b);
  float3 S = a->GetWorldPos();
  float3 u = a->GetShapeAxis();
  float length = static_cast<CollisionRay*>(a)->GetLength();
  float3 d = S - box->GetWorldPos();
  float3 R[3] = {box->GetWorldAxis(0), box->GetWorldAxis(1), box->GetWorldAxis(2)};
  float s[3], v[3], sign[3], h[3];
  for (int i = 0; i < 3; ++i) {
    h[i] = 0.5f * Get(box->GetSize(), i);
    s[i] = d.Dot(R[i]);
    v[i] = u.Dot(R[i]);
    sign[i] = -1.0f;
    // Each axis is flipped so the ray runs towards positive coordinates; sign[i] remembers the
    // flip for the normal.
    if (v[i] < 0.0f) {
      s[i] = -s[i];
      v[i] = -v[i];
      sign[i] = 1.0f;
    }
    // After the flip, a start beyond +h can never enter, and one below -h with no motion along the
    // axis stays outside.
    if ((s[i] < -h[i] && v[i] <= 0.0f) || s[i] > h[i]) return 0;
  }
  if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) return 0;
  float lo = -FLT_MAX, hi = FLT_MAX;
  int nlo = 0, nhi = 0;
  for (int i = 0; i < 3; ++i) {
    if (v[i] == 0.0f) continue;
    // lo is the latest slab entry and hi the earliest exit, with nlo and nhi their axes; parallel
    // axes were already checked.
    float k = (-h[i] - s[i]) / v[i];
    if (k > lo) {
      lo = k;
      nlo = i;
    }
    k = (h[i] - s[i]) / v[i];
    if (k < hi) {
      hi = k;
      nhi = i;
    }
  }
  if (lo > hi) return 0;
  // A ray starting inside (lo < 0) reports where it leaves, and the hit must lie within the ray's
  // length.
  float alpha = lo >= 0.0f ? lo : hi;
  int f = lo >= 0.0f ? nlo : nhi;
  if (alpha < 0.0f || alpha > length) return 0;
  // The depth written is the distance along the ray to the hit.
  return WriteContact(out, -(S + u * alpha), -(R[f] * sign[f]), alpha);
}

// --- registration ------------------------------------------------------------------

void RegisterCollisionBoxClass() {
  // The class record doubles as a once-only guard, and the parent class is registered first so
  // that SetParent and the category can read it.
  if (CollisionBox::ClassRecord) return;
  RegisterCollisionVolumeClass();
  auto* type = new ClassType("CollisionBox", &CreateCollisionBox, &CollisionBox::ClassRecord);
  CollisionBox::ClassRecord = type;
  type->SetCleanupHook([] { CollisionBox::SizeProperty = nullptr; });
  type->SetParent(CollisionVolume::ClassRecord);
  type->SetCategory(CollisionVolume::ClassRecord->GetCategory().c_str());
  type->AddProperty("size", new Vector3fProperty, Getter<&CollisionBox::GetSize>, Setter<&CollisionBox::SetSize>)
      ->SetDefault(float3(1.0f, 1.0f, 1.0f));
  type->AddProperty("face:ALL,X,Y,XY,Z,XZ,YZ,XYZ", new EnumProperty, Getter<&CollisionBox::GetFace>,
                    Setter<&CollisionBox::SetFace>)
      ->SetDefault(int32{BOX_FACES_ALL});
  // The size property is looked up after it is added so that SetSize can notify it.
  CollisionBox::SizeProperty = type->FindProperty("size");
  // Each pair test casts its first argument to the first listed class, so the kinds must be
  // registered in this order.
  RegisterCollider(COLLISION_SPHERE, COLLISION_BOX, &CollideSphereBox);
  RegisterCollider(COLLISION_BOX, COLLISION_PLANE, &CollideBoxPlane);
  RegisterCollider(COLLISION_RAY, COLLISION_BOX, &CollideRayBox);
  RegisterCollider(COLLISION_BOX, COLLISION_POINT, &CollideBoxPoint);
  RegisterCollider(COLLISION_BOX, COLLISION_BOX, &CollideBoxBox);
}
