// The box-box test against ODE's box-box collider on seeded overlapping
// pairs, asked for up to 8 contacts with no face mask. Our records, with
// position and normal negated back to world terms, must be ODE's contacts
// as a set, except where a box lies within the other's face slabs: there
// the quick face contact keeps the face axis even when ODE goes on to a
// shallower edge axis, and only that is checked. Cases within rounding of an axis tie, of the edge preference
// threshold, of touching, or with nearly parallel edges that ODE may still
// take as an axis (we never do) are left out; a point that only one side
// writes is accepted when it lies on the surface (depth about 0) or next to
// another point of the same set (a clipped corner on the rectangle's edge).
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "CollisionFixture.h"
#include "OracleCases.h"
#include "collision/narrowphase/BoxBoxCollider.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/narrowphase/ShapePairTable.h"

namespace {

constexpr int kPairs = 10000;
constexpr double kAmbiguity = 1e-4;
constexpr double kLengthTolerance = 1e-4;

double Dot(const double* a, const float3& b) { return a[0] * b.x + a[1] * b.y + a[2] * b.z; }

struct Box {
  double centre[3];
  float3 axes[3];
  double half[3];
};

Box Describe(CollisionBox* box) {
  Box b;
  float3 c = box->GetWorldPos(), h = box->GetHalfSize();
  b.centre[0] = c.x, b.centre[1] = c.y, b.centre[2] = c.z;
  b.half[0] = h.x, b.half[1] = h.y, b.half[2] = h.z;
  for (int k = 0; k < 3; ++k) b.axes[k] = box->GetWorldAxis(k);
  return b;
}

// The choice of axis, computed apart in double precision.
struct AxisChoice {
  bool ambiguous = false;  // within rounding of going another way
  bool contained = false;  // the quick face contact is taken
  bool edgeWins = false;   // an edge axis would win by the 1.05 rule
  float3 faceNormal;       // the best face axis (unsigned)
};

// Ambiguous: a tie of the best face axes, an edge axis at the 1.05
// threshold or at the overlap threshold, touching, a containment flag at its
// threshold, or a nearly parallel edge axis that would win (ODE may take it).
AxisChoice ChooseAxis(const Box& b1, const Box& b2, double tolerance) {
  AxisChoice choice;
  double t[3] = {b2.centre[0] - b1.centre[0], b2.centre[1] - b1.centre[1], b2.centre[2] - b1.centre[2]};
  double s[15], offset[6], reach[6];
  double Q[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Q[i][j] = std::fabs(double(b1.axes[i].Dot(b2.axes[j])));
  for (int i = 0; i < 3; ++i) {
    offset[i] = std::fabs(Dot(t, b1.axes[i]));
    reach[i] = b2.half[0] * Q[i][0] + b2.half[1] * Q[i][1] + b2.half[2] * Q[i][2];
    s[i] = offset[i] - b1.half[i] - reach[i];
  }
  for (int j = 0; j < 3; ++j) {
    offset[3 + j] = std::fabs(Dot(t, b2.axes[j]));
    reach[3 + j] = b1.half[0] * Q[0][j] + b1.half[1] * Q[1][j] + b1.half[2] * Q[2][j];
    s[3 + j] = offset[3 + j] - b2.half[j] - reach[3 + j];
  }
  static constexpr int kOther[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  bool parallel[15] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float3 axis = b1.axes[i].Cross(b2.axes[j]);
      double length = axis.Length();
      int e = 6 + 3 * i + j;
      int i1 = kOther[i][0], i2 = kOther[i][1], j1 = kOther[j][0], j2 = kOther[j][1];
      double raw = std::fabs(Dot(t, axis)) - (b1.half[i1] * Q[i2][j] + b1.half[i2] * Q[i1][j]) -
                   (b2.half[j1] * Q[i][j2] + b2.half[j2] * Q[i][j1]);
      s[e] = length > 1e-6 ? raw / length : -1e30;
      parallel[e] = Q[i][j] >= 0.99 - kAmbiguity;
    }
  int bestFace = int(std::max_element(s, s + 6) - s);
  choice.faceNormal = bestFace < 3 ? b1.axes[bestFace] : b2.axes[bestFace - 3];
  const Box& ref = bestFace < 3 ? b1 : b2;
  int base = bestFace < 3 ? 0 : 3;
  choice.contained = true;
  for (int k = 0; k < 3; ++k) {
    if (base + k == bestFace) continue;
    double slack = ref.half[k] - offset[base + k] - reach[base + k];
    choice.contained = choice.contained && slack > 0.0;
    if (std::fabs(slack) <= tolerance) choice.ambiguous = true;
  }
  for (int k = 0; k < 15; ++k)
    if (std::fabs(s[k]) <= tolerance) choice.ambiguous = true;
  double faces[6];
  std::copy(s, s + 6, faces);
  std::sort(faces, faces + 6);
  if (faces[5] - faces[4] <= tolerance) choice.ambiguous = true;
  double best = faces[5];
  for (int e = 6; e < 15; ++e) {
    if (std::fabs(s[e] + 0.0001) <= tolerance) choice.ambiguous = true;
    for (int c = 0; c < 15; ++c)
      if (c != e && std::fabs(s[c] - 1.05 * s[e]) <= tolerance) choice.ambiguous = true;
    if (parallel[e]) {
      if (faces[5] < 1.05 * s[e] + tolerance) choice.ambiguous = true;
      continue;
    }
    if (best < 1.05 * s[e] && s[e] < -0.0001) {
      best = s[e];
      choice.edgeWins = true;
    }
  }
  return choice;
}

// The angle between our mirrored normal, turned back, and ODE's.
double NormalAngle(const float3& mirrored, const dReal* normal) {
  double n[3] = {-mirrored.x, -mirrored.y, -mirrored.z};
  double cross[3] = {n[1] * normal[2] - n[2] * normal[1], n[2] * normal[0] - n[0] * normal[2],
                     n[0] * normal[1] - n[1] * normal[0]};
  double dot = n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2];
  return std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]), dot);
}

struct Point {
  double p[3];
  double depth;
};

double Distance(const Point& a, const Point& b) {
  return std::max({std::fabs(a.p[0] - b.p[0]), std::fabs(a.p[1] - b.p[1]), std::fabs(a.p[2] - b.p[2])});
}

// Each point of `from` is matched in `to`, or stands on the surface, or next
// to another point of `from`.
bool Covered(const Point* from, int nFrom, const Point* to, int nTo, double tolerance) {
  for (int k = 0; k < nFrom; ++k) {
    bool ok = from[k].depth <= tolerance;
    for (int m = 0; m < nTo && !ok; ++m)
      ok = Distance(from[k], to[m]) <= tolerance && std::fabs(from[k].depth - to[m].depth) <= tolerance;
    for (int m = 0; m < nFrom && !ok; ++m) ok = m != k && Distance(from[k], from[m]) <= tolerance;
    if (!ok) return false;
  }
  return true;
}

class BoxBoxOdeOracleTest : public CollisionFixture, protected SeededCases {
 protected:
  static void SetUpTestSuite() { dInitODE2(0); }
  static void TearDownTestSuite() { dCloseODE(); }

  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionBoxClass();
    for (int k = 0; k < 2; ++k) {
      boxes[k] = Keep(new CollisionBox);
      odeBoxes[k] = dCreateBox(nullptr, 1.0, 1.0, 1.0);
    }
  }
  void TearDown() override {
    for (dGeomID geom : odeBoxes) dGeomDestroy(geom);
    CollisionFixture::TearDown();
  }

  void Place(int k, float3 size, float3 centre) {
    CollisionBox* box = boxes[k];
    box->SetSize(size);
    box->SetOrient(RandomOrient());
    box->SetPos(centre);
    dGeomBoxSetLengths(odeBoxes[k], size.x, size.y, size.z);
    dGeomSetPosition(odeBoxes[k], centre.x, centre.y, centre.z);
    dMatrix3 rotation = {};
    for (int a = 0; a < 3; ++a) {
      float3 axis = box->GetWorldAxis(a);
      rotation[0 * 4 + a] = axis.x;
      rotation[1 * 4 + a] = axis.y;
      rotation[2 * 4 + a] = axis.z;
    }
    dGeomSetRotation(odeBoxes[k], rotation);
  }

  CollisionBox* boxes[2] = {};
  dGeomID odeBoxes[2] = {};
};

TEST_F(BoxBoxOdeOracleTest, OverlappingPairsGiveOdesContacts) {
  int pairs = 0, compared = 0, failures = 0, edgeContacts = 0, clipped = 0, quickOverEdge = 0;
  for (int i = 0; pairs < kPairs && i < 20 * kPairs && failures < 5; ++i) {
    float3 size1(LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f));
    float3 size2(LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f));
    float3 centre(Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5));
    float reach = 0.5f * (size1.Length() + size2.Length());
    Place(0, size1, centre);
    Place(1, size2, centre + UnitVector() * (reach * Uniform(0.0f, 0.8f)));
    double size = std::max(size1.Length(), size2.Length());

    ContactGeom records[8];
    ContactBuffer out(records);
    int count = CollideVolumes(boxes[0], boxes[1], 8, out);
    dContactGeom ode[8] = {};
    int odeCount = dCollide(odeBoxes[0], odeBoxes[1], 8, ode, sizeof(dContactGeom));
    if (count == 0 && odeCount == 0) continue;
    ++pairs;
    AxisChoice choice = ChooseAxis(Describe(boxes[0]), Describe(boxes[1]), kAmbiguity * size);
    if (choice.ambiguous) continue;
    if (choice.contained && choice.edgeWins) {
      // The quick face contact stands by the face axis where ODE, which has
      // no such shortcut, goes on to a shallower edge axis.
      ++quickOverEdge;
      bool ok = count >= 1 && count <= 4;
      for (int k = 0; k < count && ok; ++k)
        ok = std::fabs(std::fabs(records[k].normal.Dot(choice.faceNormal)) - 1.0f) <= 1e-5f;
      if (!ok) {
        ADD_FAILURE() << "case " << i << ": " << count << " contacts off the face axis";
        ++failures;
      }
      continue;
    }
    ++compared;
    if (count == 0 || odeCount == 0) {
      ADD_FAILURE() << "case " << i << ": " << count << " contacts, ODE " << odeCount;
      ++failures;
      continue;
    }
    edgeContacts += count == 1 && odeCount == 1;
    clipped += count > 4;
    // One normal and one deepest depth for the whole set.
    double deepest = 0.0, odeDeepest = 0.0;
    Point ours[8], theirs[8];
    for (int k = 0; k < count; ++k) {
      ours[k] = {{-records[k].position.x, -records[k].position.y, -records[k].position.z}, records[k].depth};
      deepest = std::max(deepest, ours[k].depth);
    }
    for (int k = 0; k < odeCount; ++k) {
      theirs[k] = {{ode[k].pos[0], ode[k].pos[1], ode[k].pos[2]}, ode[k].depth};
      odeDeepest = std::max(odeDeepest, theirs[k].depth);
    }
    double angle = NormalAngle(records[0].normal, ode[0].normal);
    if (angle > 1e-4 || std::fabs(deepest - odeDeepest) > 1e-5 * size) {
      ADD_FAILURE() << "case " << i << ": deepest " << deepest << " vs " << odeDeepest << ", normal off by "
                    << angle << " rad (" << count << " vs " << odeCount << " contacts)";
      ++failures;
      continue;
    }
    double tolerance = kLengthTolerance * size;
    if (!Covered(ours, count, theirs, odeCount, tolerance) || !Covered(theirs, odeCount, ours, count, tolerance)) {
      ADD_FAILURE() << "case " << i << ": point sets differ (" << count << " vs " << odeCount << ")";
      ++failures;
    }
  }
  EXPECT_EQ(pairs, kPairs);
  EXPECT_GT(compared, kPairs * 8 / 10);
  EXPECT_LT(quickOverEdge, kPairs / 20);
  EXPECT_GT(edgeContacts, kPairs / 50) << "edge-edge contacts are covered";
  EXPECT_GT(clipped, kPairs / 50) << "clipped faces with more than 4 points are covered";
}

}  // namespace
