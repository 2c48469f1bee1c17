// The cylinder's cells of the shape-pair table: CollideVolumes on real
// volumes must give the records of the plain-geometry tests on the
// same geometry (centres mirrored, half the length), in both orders, and the
// cylinder-plane cell refuses a wrong pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "CapsuleTestKit.h"
#include "CollisionFixture.h"
#include "collision/narrowphase/BoxBoxCollider.h"
#include "collision/narrowphase/ConvexPath.h"
#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionCylinder.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/narrowphase/CylinderCollision.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "common/LogRecorder.h"

namespace {

class CylinderPairCellsTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
    RegisterCollisionBoxClass();
    RegisterCollisionPlaneClass();
    RegisterCollisionCylinderClass();
  }

  CollisionCylinder* MakeCylinder(float3 pos, float3 axis, float radius, float length) {
    auto* cylinder = Keep(new CollisionCylinder);
    cylinder->SetRadius(radius);
    cylinder->SetLength(length);
    cylinder->SetPos(pos);
    cylinder->SetOrient(OrientZTo(axis.GetNormalized()));
    return cylinder;
  }

  // The geometry written out by hand from the cylinder's settings (the
  // volume's axis comes from its orientation, hence the tolerance below).
  static CylinderShape Shape(float3 pos, float3 axis, float radius, float length) {
    return CylinderShape{-pos, axis.GetNormalized(), radius, 0.5f * length};
  }

  // Runs CollideVolumes(a, b) and the reference, and compares the records;
  // with swapped set, b is the cylinder's partner put first, so the normals
  // come out negated.
  void ExpectSameRecords(int count, int expectedCount, bool swapped = false) {
    ASSERT_GT(expectedCount, 0) << "the case must touch";
    ASSERT_EQ(count, expectedCount);
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      ExpectNear(records[i].position, expected[i].position);
      ExpectNear(records[i].normal, swapped ? -expected[i].normal : expected[i].normal);
      EXPECT_NEAR(records[i].depth, expected[i].depth, 1e-5f);
    }
  }

  ContactGeom records[16];
  ContactBuffer out{records};
  ContactGeom expected[16];
  ContactBuffer reference{expected};
};

TEST_F(CylinderPairCellsTest, TheCylinderFillsItsFourCells) {
  struct Cell {
    int other;
    PairTest test;
  } cells[] = {{COLLISION_PLANE, &CollideCylinderPlane},
               {COLLISION_SPHERE, &CollideCylinderSphere},
               {COLLISION_BOX, &CollideCylinderBox}};
  for (const Cell& cell : cells) {
    SCOPED_TRACE(cell.other);
    EXPECT_EQ(LookupCollider(COLLISION_CYLINDER, cell.other).test, cell.test);
    EXPECT_FALSE(LookupCollider(COLLISION_CYLINDER, cell.other).swapped);
    EXPECT_EQ(LookupCollider(cell.other, COLLISION_CYLINDER).test, cell.test);
    EXPECT_TRUE(LookupCollider(cell.other, COLLISION_CYLINDER).swapped);
  }
  EXPECT_EQ(LookupCollider(COLLISION_CYLINDER, COLLISION_CYLINDER).test, &CollideCylinderCylinder);
  EXPECT_FALSE(LookupCollider(COLLISION_CYLINDER, COLLISION_CYLINDER).swapped);
}

TEST_F(CylinderPairCellsTest, ATiltedCylinderOnARaisedFloorMatchesThePlaneTest) {
  const float3 pos(0.3f, 1.1f, -0.2f), axis(0.4f, 1.0f, 0.2f);
  auto* cylinder = MakeCylinder(pos, axis, 0.8f, 1.6f);
  auto* floor = Keep(new CollisionPlane);
  floor->SetWorldSide(PLANE_POSITIVE_Y);
  floor->SetPos({0, 0.5f, 0});
  int want = CollideCylinderPlaneShapes(Shape(pos, axis, 0.8f, 1.6f), {0, 1, 0}, 0.5f, reference);
  ExpectSameRecords(CollideVolumes(cylinder, floor, 100, out), want);
  out.Clear();
  ExpectSameRecords(CollideVolumes(floor, cylinder, 100, out), want, true);
}

TEST_F(CylinderPairCellsTest, ASphereAgainstTheSideMatchesTheSphereTest) {
  const float3 pos(1, 2, 3), axis(0, 0.3f, 1);
  const float3 centre(1.9f, 2.4f, 3.1f);
  auto* cylinder = MakeCylinder(pos, axis, 0.7f, 2.0f);
  auto* sphere = Keep(new CollisionSphere);
  sphere->SetRadius(0.5f);
  sphere->SetPos(centre);
  int want = CollideCylinderSphereShapes(Shape(pos, axis, 0.7f, 2.0f), -centre, 0.5f, reference);
  ExpectSameRecords(CollideVolumes(cylinder, sphere, 100, out), want);
  out.Clear();
  ExpectSameRecords(CollideVolumes(sphere, cylinder, 100, out), want, true);
}

TEST_F(CylinderPairCellsTest, AnUprightCylinderOnATurnedBoxMatchesTheBoxTest) {
  const float3 pos(0.2f, 1.3f, 0.1f), axis(0.1f, 1, 0);
  auto* cylinder = MakeCylinder(pos, axis, 0.6f, 1.2f);
  auto* box = Keep(new CollisionBox);
  box->SetSize({3, 1, 2});
  box->SetPos({0, 0.3f, 0});
  box->SetOrient(OrientZTo(float3(0.2f, 0.1f, 1).GetNormalized()));
  box->SetFace(BOX_FACE_Y);
  int want = CollideCylinderBoxShapes(Shape(pos, axis, 0.6f, 1.2f), MirroredOrientedBox(box), reference);
  ExpectSameRecords(CollideVolumes(cylinder, box, 100, out), want);
  out.Clear();
  ExpectSameRecords(CollideVolumes(box, cylinder, 100, out), want, true);
}

// A cube on its edge across a lying cylinder's side, far from the origin
// (where world coordinates round by a hundredth): the cell keeps the test's
// one contact, its depth the overlap across both to float rounding, and its
// normal the least penetration's, as at the origin.
TEST_F(CylinderPairCellsTest, ABoxEdgeAcrossTheSideFarFromTheOriginKeepsItsExactOverlap) {
  const float3 ats[] = {{0, 0, 0}, {100000, -50000, 30000}};
  for (const float3& at : ats) {
    SCOPED_TRACE(at.x);
    auto* cylinder = MakeCylinder(at, {1, 0, 0}, 1.0f, 6.0f);
    auto* box = Keep(new CollisionBox);
    box->SetSize({1, 1, 1});
    box->SetOrient(quaternion(0, 0, std::sin(3.14159265f / 8), std::cos(3.14159265f / 8)));
    box->SetPos(at + float3(0.4f, 1 + std::sqrt(0.5f) - 0.1f, 0));
    // Far out, the position rounds: the overlap is the one of the positions held.
    float depth = 1 + std::sqrt(0.5f) - (box->GetWorldPos() - cylinder->GetWorldPos()).y;
    out.Clear();
    ASSERT_EQ(CollideVolumes(cylinder, box, 100, out), 1);
    EXPECT_NEAR(records[0].depth, depth, 1e-5f);
    ExpectNear(records[0].normal, float3(0, 1, 0));
  }
}

TEST_F(CylinderPairCellsTest, CrossingCylindersMatchTheCylinderTest) {
  const float3 posA(0, 0, 0), axisA(0, 0, 1), posB(0.3f, 1.2f, 0.2f), axisB(1, 0.2f, 0);
  auto* a = MakeCylinder(posA, axisA, 0.7f, 3.0f);
  auto* b = MakeCylinder(posB, axisB, 0.6f, 2.5f);
  int want = CollideCylinderShapes(Shape(posA, axisA, 0.7f, 3.0f), Shape(posB, axisB, 0.6f, 2.5f), reference);
  ExpectSameRecords(CollideVolumes(a, b, 100, out), want);
}

TEST_F(CylinderPairCellsTest, TheCylinderPlaneCellRefusesAWrongPairWithOneLogLine) {
  auto* cylinder = MakeCylinder({0, 0.5f, 0}, {0, 1, 0}, 1.0f, 2.0f);
  auto* sphere = Keep(new CollisionSphere);
  auto* floor = Keep(new CollisionPlane);
  floor->SetWorldSide(PLANE_POSITIVE_Y);
  LogRecorder log;
  EXPECT_EQ(CollideCylinderPlane(sphere, floor, 100, out), 0);
  // The line is written once per run, so an earlier test may have had it.
  size_t lines = log.Lines().size();
  EXPECT_LE(lines, 1u);
  EXPECT_EQ(CollideCylinderPlane(cylinder, sphere, 100, out), 0);
  EXPECT_EQ(CollideCylinderPlane(floor, cylinder, 100, out), 0);
  EXPECT_EQ(log.Lines().size(), lines) << "no second line";
  EXPECT_EQ(out.Count(), 0);
  EXPECT_GT(CollideCylinderPlane(cylinder, floor, 100, out), 0) << "the right pair still touches";
}

}  // namespace

namespace {

// A resting pair's later steps: with the pair in a space, the first call
// starts cold and caches its axis, the next ones start warm from it (and
// may keep the test's own records without the full settle). Over random
// cylinder-box and cylinder-cylinder pairs placed touching by 0.005 to 0.05
// along their least penetration, the warm deepest contact must match the
// cold one (depth within 2% + 1e-4 x size, normal within 2 degrees) but
// for a few pairs where neither the records nor the cached axis nor the
// descent settle and the warm refinement stops within its margin of a
// stationary axis (none of 400 on this seed, 7 before a warm pair kept its
// axis where the overlap rises around it; 164 when every warm pair took
// that refinement).
TEST_F(CylinderPairCellsTest, AWarmPairAnswersAsItsColdStartDid) {
  std::mt19937 random(116);
  auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
  auto unit = [&] {
    float3 v(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
    return v.Length() > 0.1f ? v.GetNormalized() : float3(0, 1, 0);
  };
  auto deepest = [](const ContactBuffer& buffer) {
    int best = 0;
    for (int i = 1; i < buffer.Count(); ++i)
      if (buffer[i].depth > buffer[best].depth) best = i;
    return buffer[best];
  };
  int compared = 0, off = 0;
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    bool boxPair = i % 2 == 0;
    CollisionCylinder* a = MakeCylinder({}, unit(), uniform(0.2f, 2), uniform(0.4f, 4));
    CollisionVolume* b;
    if (boxPair) {
      auto* box = Keep(new CollisionBox);
      box->SetSize({uniform(0.2f, 4), uniform(0.2f, 4), uniform(0.2f, 4)});
      box->SetOrient(OrientZTo(unit()));
      b = box;
    } else {
      b = MakeCylinder({}, unit(), uniform(0.2f, 2), uniform(0.4f, 4));
    }
    // Out of any space, b is moved in from afar until the overlap is small.
    float3 direction = unit();
    float target = uniform(0.005f, 0.05f), near = 0.0f, far = 10.0f;
    for (int step = 0; step < 40; ++step) {
      float middle = 0.5f * (near + far);
      b->SetPos(direction * middle);
      float3 axis;
      float overlap = 0.0f;
      (FindLeastPenetration(a, b, axis, overlap) && overlap > target ? near : far) = middle;
    }
    b->SetPos(direction * near);
    RecordingSpace* space = MakeSpace();
    space->AddVolume(a);
    space->AddVolume(b);
    out.Clear();
    if (CollideVolumes(a, b, 100, out) == 0) continue;
    ContactGeom cold = deepest(out);
    bool alike = true;
    for (int step = 0; step < 2; ++step) {
      out.Clear();
      ASSERT_GT(CollideVolumes(a, b, 100, out), 0);
      ContactGeom warm = deepest(out);
      float size = a->GetBoundRadius() + b->GetBoundRadius();
      alike = alike && std::fabs(warm.depth - cold.depth) <= 0.02f * cold.depth + 1e-4f * size &&
              warm.normal.Dot(cold.normal) >= std::cos(2.0f * 3.14159265f / 180.0f);
    }
    ++compared;
    off += !alike;
    space->RemoveVolume(a);
    space->RemoveVolume(b);
  }
  EXPECT_GT(compared, 300);
  EXPECT_LE(off, compared / 20);
  std::printf("%d resting pairs, the warm answer off the cold one in %d\n", compared, off);
}

}  // namespace
