// Capsule-box through the generic convex path, on seeded random pairs,
// against ODE's capsule-box (dCollide) and libccd's MPR, with the exact
// reference of ExactPenetration.h: a capsule is its segment grown by the
// radius, so where the segment stays outside the box the depth is the radius
// minus their distance (along the line of the closest points), and where it
// enters the box the depth is the radius plus the segment's own penetration,
// the least overlap over the separating axes of a segment and a box.
//
// Compared away from touching (the answer of MPR unchanged when both shapes
// grow or shrink by 1e-4 x size): whether the pair overlaps, against MPR and
// ODE; the deepest depth within 2% + 1e-4 x size of the reference; and that
// contact's normal within 2 degrees where the least-penetration axis is
// unique (the runner-up axis at least 5% deeper). ODE's capsule-box is exact
// only while the segment stays outside the box (its closest points); there
// our deepest contact must also be ODE's, and ODE must be the reference. A
// segment inside the box ODE answers approximately, and MPR's depth is
// measured along its portal's direction, not the least one: both counted.
#include <gtest/gtest.h>
#include <ccd/ccd.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CollisionFixture.h"
#include "ConvexPairs.h"
#include "ExactPenetration.h"
#include "OracleCases.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionCapsule.h"
#include "collision/narrowphase/ShapePairTable.h"

namespace {

constexpr int kCapsuleBoxCases = 5000;
constexpr double kPiDouble = 3.14159265358979;
// Candidate axes closer than this to the least one count as the same axis.
constexpr double kAxisApart = 2.0 * kPiDouble / 180.0;

class CapsuleBoxOracleTest : public CollisionFixture, protected SeededCases {
 protected:
  static void SetUpTestSuite() { dInitODE2(0); }
  static void TearDownTestSuite() { dCloseODE(); }

  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionBoxClass();
    RegisterCollisionCapsuleClass();
  }
};

TEST_F(CapsuleBoxOracleTest, GenericPathMatchesTheExactDepthBesideOdeAndMpr) {
  ccd_t ccd;
  InitOracleCcd(ccd);
  ccd.mpr_tolerance = 1e-9;
  auto* capsule = Keep(new CollisionCapsule);
  auto* box = Keep(new CollisionBox);
  dGeomID odeCapsule = dCreateCapsule(nullptr, 1.0, 1.0);
  dGeomID odeBox = dCreateBox(nullptr, 1.0, 1.0, 1.0);
  int compared = 0, overlapping = 0, oursWrong = 0, odeWrong = 0, unique = 0;
  int depthOff = 0, normalOff = 0, mprDepthOff = 0;
  int besideOde = 0, oursOffOde = 0, odeShallowOff = 0, odeDeepOff = 0;
  for (int i = 0; i < kCapsuleBoxCases; ++i) {
    float r = LogUniform(0.1f, 5.0f), length = LogUniform(0.05f, 10.0f);
    float3 half(LogUniform(0.1f, 5.0f), LogUniform(0.1f, 5.0f), LogUniform(0.1f, 5.0f));
    capsule->SetRadius(r);
    capsule->SetLength(length);
    capsule->SetOrient(RandomOrient());
    box->SetSize(half * 2.0f);
    box->SetOrient(RandomOrient());
    float reach = capsule->GetBoundRadius() + half.Length();
    box->SetPos(UnitVector() * (reach * Uniform(0.0f, 0.9f)));
    double size = std::max(double(capsule->GetBoundRadius()), double(half.Length()));

    // The same pair as the reference, ODE and libccd see it.
    float3 axis = capsule->GetShapeAxis(), c = capsule->GetWorldPos();
    RefShape segment;
    segment.a = Vec3d(c - axis * (0.5f * length));
    segment.b = Vec3d(c + axis * (0.5f * length));
    segment.radius = r;
    Vec3d boxCentre(box->GetWorldPos()), boxAxes[3];
    OracleShape shapes[2];
    shapes[1].kind = BOX;
    for (int k = 0; k < 3; ++k) {
      float3 u = box->GetWorldAxis(k);
      boxAxes[k] = Vec3d(u);
      shapes[1].extents[k] = k == 0 ? half.x : k == 1 ? half.y : half.z;
      shapes[1].axes[k][0] = u.x, shapes[1].axes[k][1] = u.y, shapes[1].axes[k][2] = u.z;
    }
    shapes[1].centre[0] = boxCentre.x, shapes[1].centre[1] = boxCentre.y, shapes[1].centre[2] = boxCentre.z;
    RefPolytope boxPolytope = RefPolytope::Box(half, boxCentre, boxAxes);
    shapes[0].kind = HULL;
    for (int k = 0; k < 3; ++k) shapes[0].axes[k][k] = 1.0;
    shapes[0].centre[0] = c.x, shapes[0].centre[1] = c.y, shapes[0].centre[2] = c.z;
    shapes[0].points = {-axis * (0.5f * length), axis * (0.5f * length)};
    auto grownBy = [&](double grow) {
      shapes[0].grow = r + grow;
      shapes[1].grow = grow;
      return ccdMPRIntersect(&shapes[0], &shapes[1], &ccd) != 0;
    };
    double margin = 1e-4 * size;
    bool clearlyApart = !grownBy(margin);
    bool clearlyOverlapping = grownBy(-margin);
    if (!clearlyApart && !clearlyOverlapping) continue;
    shapes[0].grow = r;
    shapes[1].grow = 0.0;

    ContactGeom records[16];
    ContactBuffer out(records);
    int count = CollideVolumes(capsule, box, 100, out);
    dGeomCapsuleSetParams(odeCapsule, r, length);
    dGeomSetPosition(odeCapsule, c.x, c.y, c.z);
    dMatrix3 rotation;
    dRFromZAxis(rotation, axis.x, axis.y, axis.z);
    dGeomSetRotation(odeCapsule, rotation);
    dGeomBoxSetLengths(odeBox, 2.0 * half.x, 2.0 * half.y, 2.0 * half.z);
    dGeomSetPosition(odeBox, boxCentre.x, boxCentre.y, boxCentre.z);
    dMatrix3 boxRotation = {boxAxes[0].x, boxAxes[1].x, boxAxes[2].x, 0, boxAxes[0].y, boxAxes[1].y,
                            boxAxes[2].y, 0, boxAxes[0].z, boxAxes[1].z, boxAxes[2].z, 0};
    dGeomSetRotation(odeBox, boxRotation);
    dContactGeom contacts[16];
    int odeCount = dCollide(odeCapsule, odeBox, 16, contacts, sizeof(dContactGeom));

    ++compared;
    if ((count > 0) == clearlyApart) {
      if (oursWrong < 5) ADD_FAILURE() << "case " << i << ": " << count << " contacts, libccd overlapping " << !clearlyApart;
      ++oursWrong;
    }
    odeWrong += (odeCount > 0) == clearlyApart;
    if (clearlyApart || count == 0) continue;
    ++overlapping;

    RefPenetration exact = ExactPenetration(boxPolytope, segment, kAxisApart);
    double band = 0.02 * exact.depth + 1e-4 * size;
    // Our deepest record, with its normal negated back to world terms (from
    // the box towards the capsule, as ODE's).
    int deepest = 0;
    for (int k = 1; k < count; ++k)
      if (records[k].depth > records[deepest].depth) deepest = k;
    Vec3d ours = -Vec3d(records[deepest].normal);
    bool off = std::fabs(records[deepest].depth - exact.depth) > band;
    depthOff += off;
    if (off && depthOff <= 5)
      ADD_FAILURE() << "case " << i << ": deepest depth " << records[deepest].depth << ", exact " << exact.depth;
    // Where the segment stays outside the box, ODE's capsule-box is exact
    // (the closest points of segment and box); where it enters, ODE's
    // answer is an approximation, counted only.
    bool shallow = !boxPolytope.Meets(segment.a, segment.b);
    if (odeCount > 0) {
      int odeDeepest = 0;
      for (int k = 1; k < odeCount; ++k)
        if (contacts[k].depth > contacts[odeDeepest].depth) odeDeepest = k;
      const dReal* n = contacts[odeDeepest].normal;
      Vec3d odeNormal(n[0], n[1], n[2]);
      bool odeOff = std::fabs(contacts[odeDeepest].depth - exact.depth) > band ||
                    (exact.runnerUp >= 1.05 * exact.depth && AngleBetween(odeNormal, exact.normal) > 2.0 * kPiDouble / 180.0);
      if (shallow) {
        ++besideOde;
        oursOffOde += std::fabs(records[deepest].depth - contacts[odeDeepest].depth) > band ||
                      AngleBetween(ours, odeNormal) > 2.0 * kPiDouble / 180.0;
        odeShallowOff += odeOff;
      } else {
        odeDeepOff += odeOff;
      }
    }
    ccd_real_t mprDepth = 0;
    ccd_vec3_t direction, position;
    if (ccdMPRPenetration(&shapes[0], &shapes[1], &ccd, &mprDepth, &direction, &position) == 0)
      mprDepthOff += std::fabs(mprDepth - exact.depth) > band;
    if (exact.runnerUp < 1.05 * exact.depth) continue;
    ++unique;
    bool turned = AngleBetween(ours, exact.normal) > 2.0 * kPiDouble / 180.0;
    normalOff += turned;
    if (turned && normalOff <= 5)
      ADD_FAILURE() << "case " << i << ": deepest normal " << AngleBetween(ours, exact.normal) * 180.0 / kPiDouble
                    << " degrees off the exact one";
  }
  dGeomDestroy(odeCapsule);
  dGeomDestroy(odeBox);
  std::printf("capsule-box: %d compared, %d overlapping, overlap unlike libccd: ours %d, ODE's %d; deepest depth off "
              "the exact one: ours %d, MPR's %d; of %d with a unique axis, our normal off %d; of %d with the segment "
              "outside the box, ours off ODE's %d, ODE's off the exact one %d; segment inside: ODE's off %d\n",
              compared, overlapping, oursWrong, odeWrong, depthOff, mprDepthOff, unique, normalOff, besideOde,
              oursOffOde, odeShallowOff, odeDeepOff);
  EXPECT_GT(compared, kCapsuleBoxCases * 9 / 10);
  EXPECT_GT(overlapping, kCapsuleBoxCases / 4);
  EXPECT_EQ(oursWrong, 0);
  EXPECT_EQ(depthOff, 0);
  EXPECT_EQ(normalOff, 0);
  EXPECT_EQ(odeWrong, 0);
  EXPECT_GT(besideOde, kCapsuleBoxCases / 10);
  EXPECT_EQ(oursOffOde, 0);
  EXPECT_EQ(odeShallowOff, 0) << "the reference and ODE agree where ODE is exact";
}

}  // namespace
