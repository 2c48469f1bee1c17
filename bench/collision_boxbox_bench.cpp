// The box-box test (CollideOrientedBoxes) against ODE 0.16's dBoxBox on the
// same 100,000 seeded overlapping pairs, both asked for up to 8 contacts.
// Debian's libode is the double-precision build (dDOUBLE), so ODE computes
// in double where we compute in float. Edge lengths 0.1 to 10 (log-uniform),
// random orientations, centres within 0.8 of the sum of the half diagonals;
// pairs that ODE finds apart are drawn again.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <random>
#include <vector>

#include "collision/narrowphase/BoxBoxCollider.h"

namespace {

constexpr int kPairs = 100000;

struct OdeBox {
  dVector3 centre;
  dMatrix3 rotation;
  dVector3 side;
};

struct Pairs {
  std::vector<OrientedBox> ours;  // two per pair
  std::vector<OdeBox> ode;
};

void MakeBox(std::mt19937& random, float3 centre, OrientedBox& box, OdeBox& ode) {
  std::uniform_real_distribution<float> logSide(std::log(0.1f), std::log(10.0f));
  std::normal_distribution<float> normal;
  float q[4];
  float length = 0.0f;
  while (length < 1e-3f) {
    for (float& c : q) c = normal(random);
    length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  }
  float x = q[0] / length, y = q[1] / length, z = q[2] / length, w = q[3] / length;
  box.axes[0] = float3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y));
  box.axes[1] = float3(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x));
  box.axes[2] = float3(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
  box.centre = centre;
  ode = {};
  for (int k = 0; k < 3; ++k) {
    float side = std::exp(logSide(random));
    box.half[k] = 0.5f * side;
    ode.side[k] = side;
    ode.rotation[0 * 4 + k] = box.axes[k].x;
    ode.rotation[1 * 4 + k] = box.axes[k].y;
    ode.rotation[2 * 4 + k] = box.axes[k].z;
  }
  ode.centre[0] = centre.x, ode.centre[1] = centre.y, ode.centre[2] = centre.z;
}

int OdeBoxBox(const OdeBox& a, const OdeBox& b, dContactGeom* contacts) {
  dVector3 normal;
  dReal depth;
  int code;
  return dBoxBox(a.centre, a.rotation, a.side, b.centre, b.rotation, b.side, normal, &depth, &code, 8, contacts,
                 sizeof(dContactGeom));
}

const Pairs& GetPairs() {
  static Pairs* made = [] {
    auto* p = new Pairs;
    std::mt19937 random(83);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> normal;
    while (int(p->ode.size()) < 2 * kPairs) {
      OrientedBox a, b;
      OdeBox oa, ob;
      float3 centre(10 * unit(random) - 5, 10 * unit(random) - 5, 10 * unit(random) - 5);
      MakeBox(random, centre, a, oa);
      float3 direction(normal(random), normal(random), normal(random));
      direction = direction / std::fmax(direction.Length(), 1e-6f);
      float reach = std::sqrt(a.half[0] * a.half[0] + a.half[1] * a.half[1] + a.half[2] * a.half[2]);
      MakeBox(random, centre, b, ob);
      reach += std::sqrt(b.half[0] * b.half[0] + b.half[1] * b.half[1] + b.half[2] * b.half[2]);
      b.centre = centre + direction * (0.8f * reach * unit(random));
      ob.centre[0] = b.centre.x, ob.centre[1] = b.centre.y, ob.centre[2] = b.centre.z;
      dContactGeom contacts[8];
      if (OdeBoxBox(oa, ob, contacts) == 0) continue;
      p->ours.push_back(a);
      p->ours.push_back(b);
      p->ode.push_back(oa);
      p->ode.push_back(ob);
    }
    return p;
  }();
  return *made;
}

void BM_Ours_BoxBox(benchmark::State& state) {
  const Pairs& pairs = GetPairs();
  ContactGeom records[8];
  for (auto _ : state) {
    int total = 0;
    for (int i = 0; i < kPairs; ++i) {
      ContactBuffer out(records);
      total += CollideOrientedBoxes(pairs.ours[2 * i], pairs.ours[2 * i + 1], out);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_Ours_BoxBox)->Unit(benchmark::kMillisecond);

void BM_Ode_dBoxBox(benchmark::State& state) {
  const Pairs& pairs = GetPairs();
  dContactGeom contacts[8];
  for (auto _ : state) {
    int total = 0;
    for (int i = 0; i < kPairs; ++i) total += OdeBoxBox(pairs.ode[2 * i], pairs.ode[2 * i + 1], contacts);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_Ode_dBoxBox)->Unit(benchmark::kMillisecond);

}  // namespace
