// The cylinder-box and cylinder-cylinder cells as the narrow phase calls them
// (CollideVolumes through the shape-pair table: the dedicated test, then the
// hold to the pair's least penetration) against ODE 0.16's dCollide on the
// same pairs (its own cylinder-box test; cylinder-cylinder through libccd).
// 1,000 overlapping pairs of each kind: cylinders of radius and half length
// 0.2 to 2, boxes of sides 0.2 to 4, random orientations, the second shape
// placed along a random direction so that the two overlap by 0.005 to 0.05
// (a resting or a just-landed pair). Variants:
//   cold: the volumes stand in no space, so every call starts without a
//         cached axis (a pair's first step);
//   warm: the volumes stand in a space whose pair cache holds the axis of
//         the last call (a resting pair's next step).
// Both sides write at most 16 contacts a pair; the "contacts" counters show
// that both found the overlaps.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <random>
#include <vector>

#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionCylinder.h"
#include "collision/spaces/CollisionSpaceSweepnPrune.h"
#include "collision/CollisionSubsystem.h"
#include "collision/narrowphase/ContactGeom.h"
#include "collision/narrowphase/ConvexPath.h"
#include "collision/narrowphase/ShapePairTable.h"
#include "core/GlobalState.h"

namespace {

constexpr int kPairs = 1000;
constexpr int kMostContacts = 16;
// Pairs stand this far apart in the space, so that only the pair's own two meet.
constexpr float kPairSpacing = 100.0f;

enum Cell { CYLINDER_BOX, CYLINDER_CYLINDER };
enum Start { COLD, WARM };

struct Pair {
  CollisionVolume* a;
  CollisionVolume* b;
  dGeomID odeA;
  dGeomID odeB;
};

struct PairSet {
  std::vector<Pair> pairs;
  CollisionSpace* space = nullptr;
};

class Maker {
 public:
  explicit Maker(unsigned seed) : random_(seed) {}
  float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random_); }
  // Uniform over all rotations: a normalised 4D Gaussian.
  quaternion Orient() {
    std::normal_distribution<float> normal;
    float x = normal(random_), y = normal(random_), z = normal(random_), w = normal(random_);
    float length = std::sqrt(x * x + y * y + z * z + w * w);
    return quaternion(x / length, y / length, z / length, w / length);
  }

 private:
  std::mt19937 random_;
};

// ODE's geom posed as the volume stands.
void PoseOde(dGeomID geom, CollisionVolume* volume) {
  float3 p = volume->GetWorldPos();
  dGeomSetPosition(geom, p.x, p.y, p.z);
  float3 x = volume->GetWorldAxis(0), y = volume->GetWorldAxis(1), z = volume->GetWorldAxis(2);
  dMatrix3 R = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0};
  dGeomSetRotation(geom, R);
}

CollisionVolume* RandomCylinder(Maker& maker, dGeomID& geom, const float3& centre) {
  auto* cylinder = new CollisionCylinder;
  float radius = maker.Uniform(0.2f, 2.0f), half = maker.Uniform(0.2f, 2.0f);
  cylinder->SetRadius(radius);
  cylinder->SetLength(2.0f * half);
  cylinder->SetOrient(maker.Orient());
  cylinder->SetPos(centre);
  geom = dCreateCylinder(nullptr, radius, 2.0f * half);
  PoseOde(geom, cylinder);
  return cylinder;
}

CollisionVolume* RandomBox(Maker& maker, dGeomID& geom, const float3& centre) {
  auto* box = new CollisionBox;
  float3 size(maker.Uniform(0.2f, 4.0f), maker.Uniform(0.2f, 4.0f), maker.Uniform(0.2f, 4.0f));
  box->SetSize(size);
  box->SetOrient(maker.Orient());
  box->SetPos(centre);
  geom = dCreateBox(nullptr, size.x, size.y, size.z);
  PoseOde(geom, box);
  return box;
}

// Moves b away from a along a random direction until the two overlap by a
// little (0.005 to 0.05 along their least penetration), as a resting or a
// just-landed pair does.
void PlaceTouching(Maker& maker, Pair& pair) {
  float3 direction(maker.Uniform(-1.0f, 1.0f), maker.Uniform(-1.0f, 1.0f), maker.Uniform(-1.0f, 1.0f));
  direction = direction.GetNormalized();
  float target = maker.Uniform(0.005f, 0.05f);
  float3 home = pair.a->GetWorldPos();
  float near = 0.0f, far = 10.0f;
  for (int i = 0; i < 40; ++i) {
    float middle = 0.5f * (near + far);
    pair.b->SetPos(home + direction * middle);
    float3 axis;
    float overlap = 0.0f;
    if (FindLeastPenetration(pair.a, pair.b, axis, overlap) && overlap > target)
      near = middle;
    else
      far = middle;
  }
  pair.b->SetPos(home + direction * near);
  PoseOde(pair.odeB, pair.b);
}

const PairSet& GetPairs(Cell cell, Start start) {
  static PairSet* sets[2][2] = {};
  PairSet*& set = sets[cell][start];
  if (set) return *set;
  static bool ready = [] {
    dInitODE2(0);
    RegisterCollisionSubsystem();
    ResetGlobalState();
    RegisterCollisionBoxClass();
    RegisterCollisionCylinderClass();
    RegisterCollisionSpaceSweepnPruneClass();
    return true;
  }();
  (void)ready;
  set = new PairSet;
  if (start == WARM) {
    auto* space = new CollisionSpaceSweepnPrune;
    space->SetMaxVolumes(2 * kPairs);
    set->space = space;
  }
  Maker maker(cell == CYLINDER_BOX ? 116u : 117u);
  ContactGeom records[kMostContacts];
  dContactGeom contacts[kMostContacts];
  while (int(set->pairs.size()) < kPairs) {
    float3 home(kPairSpacing * float(set->pairs.size()), 0.0f, 0.0f);
    Pair pair{};
    pair.a = RandomCylinder(maker, pair.odeA, home);
    pair.b = cell == CYLINDER_BOX ? RandomBox(maker, pair.odeB, home) : RandomCylinder(maker, pair.odeB, home);
    PlaceTouching(maker, pair);
    ContactBuffer out(records);
    // Only pairs both sides find overlapping are timed.
    if (CollideVolumes(pair.a, pair.b, kMostContacts, out) > 0 &&
        dCollide(pair.odeA, pair.odeB, kMostContacts, contacts, sizeof(dContactGeom)) > 0) {
      if (set->space) {
        set->space->AddVolume(pair.a);
        set->space->AddVolume(pair.b);
      }
      set->pairs.push_back(pair);
    } else {
      dGeomDestroy(pair.odeA);
      dGeomDestroy(pair.odeB);
      pair.a->Destroy();
      pair.b->Destroy();
    }
  }
  // A warm pair's cache holds the axis of its last step.
  for (const Pair& pair : set->pairs) {
    ContactBuffer out(records);
    CollideVolumes(pair.a, pair.b, kMostContacts, out);
  }
  return *set;
}

void BM_KavelCylinderCell(benchmark::State& state, Cell cell, Start start) {
  const PairSet& set = GetPairs(cell, start);
  ContactGeom records[kMostContacts];
  int64_t contacts = 0;
  for (auto _ : state) {
    for (const Pair& pair : set.pairs) {
      ContactBuffer out(records);
      contacts += CollideVolumes(pair.a, pair.b, kMostContacts, out);
    }
  }
  state.counters["contacts"] = double(contacts) / double(state.iterations() * kPairs);
  state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_OdeCylinderCollide(benchmark::State& state, Cell cell, Start start) {
  const PairSet& set = GetPairs(cell, start);
  dContactGeom contacts[kMostContacts];
  int64_t written = 0;
  for (auto _ : state)
    for (const Pair& pair : set.pairs)
      written += dCollide(pair.odeA, pair.odeB, kMostContacts, contacts, sizeof(dContactGeom));
  state.counters["contacts"] = double(written) / double(state.iterations() * kPairs);
  state.SetItemsProcessed(state.iterations() * kPairs);
}

BENCHMARK_CAPTURE(BM_KavelCylinderCell, box_cold, CYLINDER_BOX, COLD);
BENCHMARK_CAPTURE(BM_KavelCylinderCell, box_warm, CYLINDER_BOX, WARM);
BENCHMARK_CAPTURE(BM_OdeCylinderCollide, box, CYLINDER_BOX, COLD);
BENCHMARK_CAPTURE(BM_KavelCylinderCell, cylinder_cold, CYLINDER_CYLINDER, COLD);
BENCHMARK_CAPTURE(BM_KavelCylinderCell, cylinder_warm, CYLINDER_CYLINDER, WARM);
BENCHMARK_CAPTURE(BM_OdeCylinderCollide, cylinder, CYLINDER_CYLINDER, COLD);

}  // namespace
