// The capsule's pair tests against ODE's dCollide on seeded random cases
// (capsule-sphere, capsule-capsule, capsule-plane, ray-capsule), the mass
// properties against dMassSetCapsule and dMassSetCylinder, and the generic
// path on cylinder pairs against libccd's MPR. Our stored records, with
// position and normal negated back to world terms, must be ODE's contacts
// (ODE's normal points from the second geom into the first). Cases within
// rounding of a tie (touching, or axes at the parallel threshold) are
// skipped: either answer is right there.
#include <gtest/gtest.h>
#include <ccd/ccd.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "CapsuleTestKit.h"
#include "CollisionFixture.h"
#include "OracleCases.h"
#include "collision/shapes/CollisionCapsule.h"
#include "collision/shapes/CollisionCylinder.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionRay.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/narrowphase/SegmentHelpers.h"
#include "collision/narrowphase/ShapePairTable.h"

namespace {

constexpr int kCapsuleCases = 5000;
constexpr double kTouching = 1e-4;
// Centres or segments closer than this (x size) leave the normal's direction
// to float rounding: a tie of direction.
constexpr double kCoincident = 1e-2;
// A ray this close (x size) to grazing the capsule has a hit distance that
// float rounding moves by more than 1e-5 x size.
constexpr double kGrazing = 1e-3;

struct OdeContacts {
  int count = 0;
  dContactGeom contacts[4] = {};
};

OdeContacts CollideOde(dGeomID a, dGeomID b, int limit) {
  OdeContacts result;
  result.count = dCollide(a, b, limit, result.contacts, sizeof(dContactGeom));
  return result;
}

bool CapsuleMatches(const ContactGeom& ours, const dContactGeom& ode, double size, int index) {
  double position[3] = {ode.pos[0], ode.pos[1], ode.pos[2]};
  double normal[3] = {ode.normal[0], ode.normal[1], ode.normal[2]};
  return ContactMatches(ours, position, normal, ode.depth, size, index);
}

// Our one-contact answer against ODE's: the same count, and then the same contact.
bool SameSingleContact(int count, const ContactGeom& ours, const OdeContacts& ode, double size, int index) {
  if (count != ode.count) {
    ADD_FAILURE() << "case " << index << ": " << count << " contacts, ODE " << ode.count;
    return false;
  }
  return count == 0 || CapsuleMatches(ours, ode.contacts[0], size, index);
}

// Our records against ODE's in either order (two contacts: one per cap or
// per end of an overlap, which the two may list differently); the failure
// names the order that came closer.
bool MatchesInAnyOrder(const ContactGeom* ours, const dContactGeom* ode, int count, double size, int index) {
  auto close = [&](int i, int j) {
    double worst = 0.0;
    for (int k = 0; k < 3; ++k) {
      const float p[3] = {-ours[i].position.x, -ours[i].position.y, -ours[i].position.z};
      worst = std::fmax(worst, std::fabs(p[k] - ode[j].pos[k]));
    }
    return worst;
  };
  bool swap = count == 2 && close(0, 1) + close(1, 0) < close(0, 0) + close(1, 1);
  for (int i = 0; i < count; ++i)
    if (!CapsuleMatches(ours[i], ode[swap ? 1 - i : i], size, index)) return false;
  return true;
}

// Places an ODE geom at our volume's world position with its Z axis along ours.
void PlaceOde(dGeomID geom, CollisionVolume* volume) {
  float3 p = volume->GetWorldPos(), a = volume->GetShapeAxis();
  dGeomSetPosition(geom, p.x, p.y, p.z);
  dMatrix3 rotation;
  dRFromZAxis(rotation, a.x, a.y, a.z);
  dGeomSetRotation(geom, rotation);
}

double SegmentGap(const float3& a1, const float3& a2, const float3& b1, const float3& b2);

// --- libccd shapes ------------------------------------------------------------------

struct CcdShape {
  enum Kind { SPHERE, CAPSULE, CYLINDER } kind = SPHERE;
  double centre[3] = {};
  double axis[3] = {0, 0, 1};
  double radius = 0.0, half = 0.0;
};

void CcdSupport(const void* object, const ccd_vec3_t* direction, ccd_vec3_t* result) {
  const auto& s = *static_cast<const CcdShape*>(object);
  const double d[3] = {direction->v[0], direction->v[1], direction->v[2]};
  double k = d[0] * s.axis[0] + d[1] * s.axis[1] + d[2] * s.axis[2];
  double end = s.kind == CcdShape::SPHERE ? 0.0 : (k > 0 ? s.half : -s.half);
  double out[3];
  if (s.kind == CcdShape::CYLINDER) {
    double across[3] = {d[0] - k * s.axis[0], d[1] - k * s.axis[1], d[2] - k * s.axis[2]};
    double m = std::sqrt(across[0] * across[0] + across[1] * across[1] + across[2] * across[2]);
    for (int i = 0; i < 3; ++i) out[i] = s.centre[i] + end * s.axis[i] + (m > 0 ? s.radius * across[i] / m : 0.0);
  } else {
    double m = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) out[i] = s.centre[i] + end * s.axis[i] + (m > 0 ? s.radius * d[i] / m : 0.0);
  }
  ccdVec3Set(result, out[0], out[1], out[2]);
}

void CcdCentre(const void* object, ccd_vec3_t* centre) {
  const auto& s = *static_cast<const CcdShape*>(object);
  ccdVec3Set(centre, s.centre[0], s.centre[1], s.centre[2]);
}

class CapsuleOdeOracleTest : public CollisionFixture, protected SeededCases {
 protected:
  static void SetUpTestSuite() { dInitODE2(0); }
  static void TearDownTestSuite() { dCloseODE(); }

  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionSphereClass();
    RegisterCollisionRayClass();
    RegisterCollisionPlaneClass();
    RegisterCollisionCylinderClass();
    RegisterCollisionCapsuleClass();
  }

  CollisionCapsule* RandomCapsule(CollisionCapsule* capsule, float3 centre) {
    capsule->SetRadius(LogUniform(0.1f, 5.0f));
    capsule->SetLength(LogUniform(0.05f, 10.0f));
    capsule->SetOrient(RandomOrient());
    capsule->SetPos(centre);
    return capsule;
  }
  float3 RandomPoint(float extent) { return float3(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent)); }
};

TEST_F(CapsuleOdeOracleTest, CapsuleSphereMatchesOde) {
  auto* capsule = Keep(new CollisionCapsule);
  auto* sphere = Keep(new CollisionSphere);
  dGeomID geomCapsule = dCreateCapsule(nullptr, 1.0, 1.0);
  dGeomID geomSphere = dCreateSphere(nullptr, 1.0);
  int failures = 0, compared = 0, hits = 0;
  for (int i = 0; i < kCapsuleCases && failures < 5; ++i) {
    RandomCapsule(capsule, RandomPoint(5.0f));
    float r = LogUniform(0.1f, 5.0f);
    float reach = capsule->GetBoundRadius() + r;
    sphere->SetRadius(r);
    sphere->SetPos(capsule->GetWorldPos() + UnitVector() * (reach * Uniform(0.0f, 1.1f)));
    dGeomCapsuleSetParams(geomCapsule, capsule->GetRadius(), capsule->GetLength());
    PlaceOde(geomCapsule, capsule);
    dGeomSphereSetRadius(geomSphere, r);
    PlaceOde(geomSphere, sphere);
    ContactGeom record;
    ContactBuffer out(&record, 1);
    int count = CollideVolumes(capsule, sphere, 100, out);
    OdeContacts ode = CollideOde(geomCapsule, geomSphere, 1);
    float3 a = capsule->GetShapeAxis(), c = capsule->GetWorldPos();
    float h = 0.5f * capsule->GetLength();
    double centres = SegmentGap(c - a * h, c + a * h, sphere->GetWorldPos(), sphere->GetWorldPos());
    double gap = centres - capsule->GetRadius() - r;
    // A sphere centre (nearly) on the segment leaves the normal to rounding.
    if (std::fabs(gap) <= kTouching * reach || centres <= kCoincident * reach) continue;
    ++compared;
    hits += count;
    if (!SameSingleContact(count, record, ode, reach, i)) ++failures;
  }
  dGeomDestroy(geomCapsule);
  dGeomDestroy(geomSphere);
  EXPECT_GT(compared, kCapsuleCases * 9 / 10);
  EXPECT_GT(hits, compared / 4);
}

TEST_F(CapsuleOdeOracleTest, CapsuleCapsuleMatchesOdeParallelOrNot) {
  auto* a = Keep(new CollisionCapsule);
  auto* b = Keep(new CollisionCapsule);
  dGeomID geomA = dCreateCapsule(nullptr, 1.0, 1.0);
  dGeomID geomB = dCreateCapsule(nullptr, 1.0, 1.0);
  int failures = 0, compared = 0, pairs = 0;
  for (int i = 0; i < kCapsuleCases && failures < 5; ++i) {
    RandomCapsule(a, RandomPoint(5.0f));
    float reach = a->GetBoundRadius();
    RandomCapsule(b, {});
    reach += b->GetBoundRadius();
    bool parallel = i % 3 == 0;
    if (parallel) {
      // The same axis, or the reversed one, side by side within reach.
      float3 axis = a->GetShapeAxis();
      b->SetOrient(OrientZTo(i % 2 ? axis : -axis));
      float3 across = AnyPerpendicular(axis);
      b->SetPos(a->GetWorldPos() + axis * (reach * Uniform(-1.0f, 1.0f)) +
                across * ((a->GetRadius() + b->GetRadius()) * Uniform(0.0f, 1.2f)));
    } else {
      b->SetPos(a->GetWorldPos() + UnitVector() * (reach * Uniform(0.0f, 1.0f)));
    }
    float3 aA = a->GetShapeAxis(), aB = b->GetShapeAxis();
    float k = aA.Dot(aB);
    double det = 1.0 - double(k) * k;
    // Axes near the parallel threshold may take either path.
    if (!parallel && det < 1e-3) continue;
    for (CollisionCapsule* capsule : {a, b}) {
      dGeomID geom = capsule == a ? geomA : geomB;
      dGeomCapsuleSetParams(geom, capsule->GetRadius(), capsule->GetLength());
      PlaceOde(geom, capsule);
    }
    float hA = 0.5f * a->GetLength(), hB = 0.5f * b->GetLength();
    double gap = SegmentGap(a->GetWorldPos() - aA * hA, a->GetWorldPos() + aA * hA, b->GetWorldPos() - aB * hB,
                            b->GetWorldPos() + aB * hB) -
                 a->GetRadius() - b->GetRadius();
    if (std::fabs(gap) <= kTouching * reach) continue;
    // Crossing or coincident segments leave the normal's direction to rounding.
    if (gap + a->GetRadius() + b->GetRadius() <= kCoincident * reach) continue;
    ContactGeom records[4];
    ContactBuffer out(records);
    int count = CollideVolumes(a, b, 2, out);
    OdeContacts ode = CollideOde(geomA, geomB, 2);
    ++compared;
    if (count != ode.count) {
      // Two contacts need both ends of the overlap to touch: a tie at the far end may go either way.
      if (parallel && count > 0 && ode.count > 0) continue;
      ADD_FAILURE() << "case " << i << ": " << count << " contacts, ODE " << ode.count << (parallel ? " (parallel)" : "");
      ++failures;
      continue;
    }
    pairs += count == 2;
    if (!MatchesInAnyOrder(records, ode.contacts, count, reach, i)) ++failures;
  }
  dGeomDestroy(geomA);
  dGeomDestroy(geomB);
  EXPECT_GT(compared, kCapsuleCases * 8 / 10);
  EXPECT_GT(pairs, 100) << "parallel overlaps give two contacts";
}

TEST_F(CapsuleOdeOracleTest, CapsulePlaneMatchesOdeOnePointPerCap) {
  auto* capsule = Keep(new CollisionCapsule);
  auto* plane = Keep(new CollisionPlane);
  dGeomID geomCapsule = dCreateCapsule(nullptr, 1.0, 1.0);
  int failures = 0, compared = 0, twos = 0;
  for (int i = 0; i < kCapsuleCases && failures < 5; ++i) {
    plane->SetOrient(RandomOrient());
    plane->SetPos(RandomPoint(3.0f));
    float3 n = plane->GetNormal();
    RandomCapsule(capsule, {});
    float reach = capsule->GetBoundRadius();
    if (i % 4 == 0) capsule->SetOrient(OrientZTo(AnyPerpendicular(n)));  // lying flat
    capsule->SetPos(plane->GetWorldPos() + n * (reach * Uniform(-0.5f, 1.2f)) + UnitVector().Cross(n) * 3.0f);
    double d = double(n.x) * plane->GetWorldPos().x + double(n.y) * plane->GetWorldPos().y +
               double(n.z) * plane->GetWorldPos().z;
    dGeomID geomPlane = dCreatePlane(nullptr, n.x, n.y, n.z, d);
    dGeomCapsuleSetParams(geomCapsule, capsule->GetRadius(), capsule->GetLength());
    PlaceOde(geomCapsule, capsule);
    ContactGeom records[4];
    ContactBuffer out(records);
    int count = CollideVolumes(capsule, plane, 2, out);
    OdeContacts ode = CollideOde(geomCapsule, geomPlane, 2);
    dGeomDestroy(geomPlane);
    // A cap within rounding of the plane, or an axis across the normal, is a tie.
    float3 a = capsule->GetShapeAxis(), c = capsule->GetWorldPos();
    float h = 0.5f * capsule->GetLength();
    bool tie = false;
    for (float end : {-h, h}) {
      double height = double(n.Dot(c + a * end)) - d - capsule->GetRadius();
      if (std::fabs(height) <= kTouching * reach) tie = true;
    }
    if (tie) continue;
    ++compared;
    if (count != ode.count) {
      ADD_FAILURE() << "case " << i << ": " << count << " contacts, ODE " << ode.count;
      ++failures;
      continue;
    }
    twos += count == 2;
    if (!MatchesInAnyOrder(records, ode.contacts, count, reach, i)) ++failures;
  }
  dGeomDestroy(geomCapsule);
  EXPECT_GT(compared, kCapsuleCases * 9 / 10);
  EXPECT_GT(twos, 100);
}

TEST_F(CapsuleOdeOracleTest, RayCapsuleMatchesOde) {
  auto* capsule = Keep(new CollisionCapsule);
  auto* ray = Keep(new CollisionRay);
  dGeomID geomCapsule = dCreateCapsule(nullptr, 1.0, 1.0);
  dGeomID geomRay = dCreateRay(nullptr, 1.0);
  int failures = 0, compared = 0, hits = 0;
  for (int i = 0; i < kCapsuleCases && failures < 5; ++i) {
    RandomCapsule(capsule, RandomPoint(5.0f));
    float reach = capsule->GetBoundRadius();
    // Starts around the capsule (some inside), aimed near it.
    float3 start = capsule->GetWorldPos() + UnitVector() * (reach * Uniform(0.0f, 3.0f));
    float3 target = capsule->GetWorldPos() + UnitVector() * (reach * Uniform(0.0f, 1.2f));
    float3 direction = (target - start).GetNormalized();
    if (i % 5 == 0) direction = UnitVector();
    ray->SetPos(start);
    ray->SetOrient(OrientZTo(direction));
    ray->SetLength(reach * LogUniform(0.2f, 6.0f));
    float3 u = ray->GetShapeAxis();
    dGeomCapsuleSetParams(geomCapsule, capsule->GetRadius(), capsule->GetLength());
    PlaceOde(geomCapsule, capsule);
    dGeomRaySetLength(geomRay, ray->GetLength());
    dGeomRaySet(geomRay, start.x, start.y, start.z, u.x, u.y, u.z);
    ContactGeom record;
    ContactBuffer out(&record, 1);
    int count = CollideVolumes(ray, capsule, 100, out);
    OdeContacts ode = CollideOde(geomRay, geomCapsule, 1);
    // Ties: a start on the surface, a ray grazing it, or a hit at the ray's end.
    float3 a = capsule->GetShapeAxis(), c = capsule->GetWorldPos();
    float h = 0.5f * capsule->GetLength();
    double surface = SegmentGap(c - a * h, c + a * h, start, start) - capsule->GetRadius();
    double graze = SegmentGap(c - a * h, c + a * h, start, start + u * ray->GetLength()) - capsule->GetRadius();
    // The ray's length is part of the pair's size: hit distances, and how far
    // rounding moves a grazing hit, scale with it.
    const double size = std::max(reach, ray->GetLength());
    bool tie = std::fabs(surface) <= kTouching * reach || std::fabs(graze) <= kGrazing * size;
    if (count == 1 && std::fabs(record.depth - ray->GetLength()) <= kTouching * reach) tie = true;
    if (ode.count == 1 && std::fabs(ode.contacts[0].depth - ray->GetLength()) <= kTouching * reach) tie = true;
    if (tie) continue;
    ++compared;
    hits += count;
    if (!SameSingleContact(count, record, ode, size, i)) ++failures;
  }
  dGeomDestroy(geomCapsule);
  dGeomDestroy(geomRay);
  EXPECT_GT(compared, kCapsuleCases * 9 / 10);
  EXPECT_GT(hits, compared / 4);
}

TEST_F(CapsuleOdeOracleTest, MassAndInertiaMatchOde) {
  auto* capsule = Keep(new CollisionCapsule);
  auto* cylinder = Keep(new CollisionCylinder);
  for (int i = 0; i < 200; ++i) {
    float density = LogUniform(0.1f, 10.0f), r = LogUniform(0.1f, 5.0f), length = LogUniform(0.05f, 10.0f);
    for (CollisionVolume* volume : {static_cast<CollisionVolume*>(capsule), static_cast<CollisionVolume*>(cylinder)}) {
      dMass mass;
      if (volume == capsule) {
        capsule->SetRadius(r);
        capsule->SetLength(length);
        dMassSetCapsule(&mass, density, 3, r, length);
      } else {
        cylinder->SetRadius(r);
        cylinder->SetLength(length);
        dMassSetCylinder(&mass, density, 3, r, length);
      }
      volume->SetDensity(density);
      const char* name = volume == capsule ? "capsule" : "cylinder";
      EXPECT_NEAR(volume->GetMass(), mass.mass, 1e-5 * mass.mass) << name << " " << i;
      const float3* inertia = volume->GetInertia();
      EXPECT_NEAR(inertia[0].x, mass.I[0], 1e-5 * mass.I[0]) << name << " " << i;
      EXPECT_NEAR(inertia[1].y, mass.I[5], 1e-5 * mass.I[5]) << name << " " << i;
      EXPECT_NEAR(inertia[2].z, mass.I[10], 1e-5 * mass.I[10]) << name << " " << i;
      EXPECT_EQ(inertia[0].y, 0.0f);
      EXPECT_EQ(inertia[1].z, 0.0f);
    }
  }
}

// Cylinder pairs through CollideVolumes (the generic path for
// cylinder-capsule) against libccd's MPR. Where libccd sees the pair clearly
// apart, nothing is written (but for 1 in 1000); where it sees a clear
// overlap, a contact is (all but 1 in 1000), also for a capsule lying side by
// side along the cylinder, where the feature colliders give none and the
// support spans do. MPR's depth is measured along its portal's direction,
// not the least one, so how often the deepest contact agrees with it within
// 2% + 1e-4 x size is printed only (the exact references of
// CapsuleBoxOracleTest and CylinderOdeOracleTest hold the depths).
TEST_F(CapsuleOdeOracleTest, GenericPathOnCylinderPairsAgreesWithLibccd) {
  ccd_t ccd;
  CCD_INIT(&ccd);
  ccd.support1 = ccd.support2 = &CcdSupport;
  ccd.center1 = ccd.center2 = &CcdCentre;
  ccd.max_iterations = 1000;
  ccd.mpr_tolerance = 1e-9;
  auto* cylinder = Keep(new CollisionCylinder);
  auto* capsule = Keep(new CollisionCapsule);
  auto* sphere = Keep(new CollisionSphere);
  auto* other = Keep(new CollisionCylinder);
  for (CcdShape::Kind kind : {CcdShape::SPHERE, CcdShape::CAPSULE, CcdShape::CYLINDER}) {
    int failures = 0, compared = 0, overlaps = 0, missed = 0, withinBand = 0, falseContacts = 0;
    double worstAbove = 0.0, worstBelow = 0.0;
    for (int i = 0; i < kCapsuleCases && failures < 5; ++i) {
      cylinder->SetRadius(LogUniform(0.1f, 5.0f));
      cylinder->SetLength(LogUniform(0.1f, 10.0f));
      cylinder->SetOrient(RandomOrient());
      cylinder->SetPos(RandomPoint(5.0f));
      CollisionVolume* b = kind == CcdShape::CAPSULE ? static_cast<CollisionVolume*>(capsule)
                           : kind == CcdShape::SPHERE ? static_cast<CollisionVolume*>(sphere)
                                                      : static_cast<CollisionVolume*>(other);
      float rB = LogUniform(0.1f, 5.0f), lengthB = LogUniform(0.1f, 10.0f);
      capsule->SetRadius(rB);
      capsule->SetLength(lengthB);
      sphere->SetRadius(rB);
      other->SetRadius(rB);
      other->SetLength(lengthB);
      b->SetOrient(RandomOrient());
      float reach = cylinder->GetBoundRadius() + b->GetBoundRadius();
      b->SetPos(cylinder->GetWorldPos() + UnitVector() * (reach * Uniform(0.0f, 0.9f)));
      double size = std::max(cylinder->GetBoundRadius(), b->GetBoundRadius());
      auto describe = [](CollisionVolume* volume, CcdShape::Kind shapeKind, float r, float length, double grow) {
        CcdShape s;
        s.kind = shapeKind;
        float3 p = volume->GetWorldPos(), a = volume->GetShapeAxis();
        const float centre[3] = {p.x, p.y, p.z}, axis[3] = {a.x, a.y, a.z};
        for (int j = 0; j < 3; ++j) {
          s.centre[j] = centre[j];
          s.axis[j] = axis[j];
        }
        s.radius = r + grow;
        s.half = shapeKind == CcdShape::SPHERE ? 0.0 : 0.5 * length + grow;
        return s;
      };
      auto shapesGrownBy = [&](double grow) {
        return std::pair{describe(cylinder, CcdShape::CYLINDER, cylinder->GetRadius(), cylinder->GetLength(), grow),
                         describe(b, kind, rB, lengthB, grow)};
      };
      double margin = kTouching * size;
      auto [grownA, grownB] = shapesGrownBy(margin);
      auto [shrunkA, shrunkB] = shapesGrownBy(-margin);
      bool clearlyApart = ccdMPRIntersect(&grownA, &grownB, &ccd) == 0;
      bool clearlyOverlapping = ccdMPRIntersect(&shrunkA, &shrunkB, &ccd) != 0;
      if (!clearlyApart && !clearlyOverlapping) continue;
      ContactGeom records[16];
      ContactBuffer out(records);
      int count = CollideVolumes(cylinder, b, 100, out);
      ++compared;
      if (clearlyApart) {
        if (count != 0) ++falseContacts;
        continue;
      }
      ++overlaps;
      if (count == 0) {
        ++missed;
        continue;
      }
      auto [sa, sb] = shapesGrownBy(0.0);
      ccd_real_t depth = 0;
      ccd_vec3_t direction, position;
      if (ccdMPRPenetration(&sa, &sb, &ccd, &depth, &direction, &position) != 0) continue;
      float deepest = 0.0f;
      for (int j = 0; j < count; ++j) deepest = std::max(deepest, records[j].depth);
      double band = 0.02 * depth + kTouching * size;
      if (std::fabs(deepest - depth) <= band) ++withinBand;
      worstAbove = std::fmax(worstAbove, (deepest - depth) / size);
      worstBelow = std::fmax(worstBelow, (depth - deepest) / size);
      if (!(deepest >= 0.0f)) {
        ADD_FAILURE() << "kind " << kind << " case " << i << ": deepest " << deepest;
        ++failures;
      }
    }
    std::printf("cylinder against kind %d: %d compared, %d overlaps, %d missed, %d contacts on pairs apart, "
                "%d deepest within 2%% of MPR, worst above %.4f, below %.4f x size\n",
                kind, compared, overlaps, missed, falseContacts, withinBand, worstAbove, worstBelow);
    // Pairs libccd sees apart get no contacts and overlaps get some (but for
    // a few within MPR's own tolerance of touching).
    EXPECT_LE(falseContacts, compared / 1000) << kind;
    EXPECT_LE(missed, overlaps / 1000) << kind;
    EXPECT_GT(compared, kCapsuleCases * 9 / 10) << kind;
    EXPECT_GT(overlaps, kCapsuleCases / 4) << kind;
  }
}

// The distance of two segments in double: the clamped closest points of the
// textbook method (a degenerate segment is a point).
double SegmentGap(const float3& a1, const float3& a2, const float3& b1, const float3& b2) {
  const double p1[3] = {a1.x, a1.y, a1.z}, q1[3] = {a2.x, a2.y, a2.z};
  const double p2[3] = {b1.x, b1.y, b1.z}, q2[3] = {b2.x, b2.y, b2.z};
  double d1[3], d2[3], r[3];
  for (int i = 0; i < 3; ++i) {
    d1[i] = q1[i] - p1[i];
    d2[i] = q2[i] - p2[i];
    r[i] = p1[i] - p2[i];
  }
  auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
  double s = 0.0, t = 0.0;
  if (a <= 1e-30 && e <= 1e-30) {
  } else if (a <= 1e-30) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    double c = dot(d1, r);
    if (e <= 1e-30) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      double b = dot(d1, d2), denom = a * e - b * b;
      s = denom > 0.0 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      if (t < 0.0) {
        t = 0.0;
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1.0) {
        t = 1.0;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    double d = p1[i] + d1[i] * s - (p2[i] + d2[i] * t);
    sum += d * d;
  }
  return std::sqrt(sum);
}

}  // namespace
