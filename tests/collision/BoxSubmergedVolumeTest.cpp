// The box's submerged volume and centre against an exact reference written
// here: the box clipped by the plane as a convex polyhedron (the clipped
// faces plus the cut face), its volume and centroid by the divergence
// theorem, in double. Seeded planes cover every count of submerged corners,
// planes nearly along a face included.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "CollisionFixture.h"
#include "OracleCases.h"
#include "collision/shapes/CollisionBox.h"
#include "core/math/Quaternion.h"

namespace {

using Vec = std::array<double, 3>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double SubmergedDot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct Reference {
  double volume = 0.0;
  Vec centre{};
};

// The part of the box of half sizes h (centred at the origin) where
// n . x + s < 0.
Reference ClipReference(const Vec& h, const Vec& n, double s) {
  std::vector<std::vector<Vec>> faces;
  std::vector<Vec> cut;
  auto height = [&](const Vec& p) { return SubmergedDot(n, p) + s; };
  for (int axis = 0; axis < 3; ++axis) {
    int j = (axis + 1) % 3, m = (axis + 2) % 3;
    for (double side : {-1.0, 1.0}) {
      // Counter-clockwise seen from outside: (j, m) for +, (m, j) for -.
      const double js[4] = {-1, 1, 1, -1}, ms[4] = {-1, -1, 1, 1};
      std::vector<Vec> quad(4);
      for (int v = 0; v < 4; ++v) {
        int at = side > 0 ? v : 3 - v;
        quad[v][axis] = side * h[axis];
        quad[v][j] = js[at] * h[j];
        quad[v][m] = ms[at] * h[m];
      }
      std::vector<Vec> kept;
      for (int v = 0; v < 4; ++v) {
        const Vec& a = quad[v];
        const Vec& b = quad[(v + 1) % 4];
        double ha = height(a), hb = height(b);
        if (ha <= 0.0) kept.push_back(a);
        if ((ha < 0.0) != (hb < 0.0) && ha != hb) {
          double t = ha / (ha - hb);
          Vec p = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
          kept.push_back(p);
          cut.push_back(p);
        }
      }
      if (kept.size() >= 3) faces.push_back(kept);
    }
  }
  // The cut face: its points in order of angle about their mean, wound so
  // that its normal is +n (outward from the submerged part).
  if (cut.size() >= 3) {
    Vec mean{};
    for (const Vec& p : cut)
      for (int i = 0; i < 3; ++i) mean[i] += p[i] / double(cut.size());
    Vec u = Cross(n, std::fabs(n[0]) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0});
    Vec w = Cross(n, u);
    std::sort(cut.begin(), cut.end(), [&](const Vec& a, const Vec& b) {
      Vec da = Sub(a, mean), db = Sub(b, mean);
      return std::atan2(SubmergedDot(da, w), SubmergedDot(da, u)) < std::atan2(SubmergedDot(db, w), SubmergedDot(db, u));
    });
    faces.push_back(cut);
  }
  // Divergence theorem over the closed surface: signed tetrahedra from the
  // origin to each face triangle.
  Reference result;
  Vec moment{};
  for (const auto& face : faces) {
    for (size_t v = 1; v + 1 < face.size(); ++v) {
      double tetra = SubmergedDot(face[0], Cross(face[v], face[v + 1])) / 6.0;
      result.volume += tetra;
      for (int i = 0; i < 3; ++i) moment[i] += tetra * (face[0][i] + face[v][i] + face[v + 1][i]) / 4.0;
    }
  }
  if (result.volume > 0.0)
    for (int i = 0; i < 3; ++i) result.centre[i] = moment[i] / result.volume;
  return result;
}

class BoxSubmergedVolumeTest : public CollisionFixture, protected SeededCases {
 protected:
  BoxSubmergedVolumeTest() : SeededCases(20261214) {}
  void SetUp() override {
    CollisionFixture::SetUp();
    RegisterCollisionBoxClass();
    box = Keep(new CollisionBox);
  }

  // A world normal: random, or (one case in four) a hair off one of the box's axes.
  float3 PlaneNormal(int index) {
    if (index % 4 != 0) return UnitVector();
    float3 axis = box->GetWorldAxis(index / 4 % 3) * (index % 8 == 0 ? 1.0f : -1.0f);
    float tilt = LogUniform(1e-8f, 1e-2f);
    return (axis + UnitVector() * tilt).GetNormalized();
  }

  CollisionBox* box = nullptr;
};

TEST_F(BoxSubmergedVolumeTest, EveryCornerCountMatchesTheClippedPolyhedron) {
  constexpr int kPlanes = 20000;
  int byCount[9] = {};
  int failures = 0;
  for (int i = 0; i < kPlanes && failures < 5; ++i) {
    float3 size(LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f));
    box->SetSize(size);
    box->SetOrient(RandomOrient());
    float extent = std::max(size.x, std::max(size.y, size.z));
    box->SetPos({Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent)});
    float3 normal = PlaneNormal(i);
    float3 centre = box->GetWorldPos();
    // Offsets across the box's whole extent along the normal.
    float reach = box->GetSupportDistance(normal) - normal.Dot(centre);
    float offset = normal.Dot(centre) + reach * Uniform(-1.05f, 1.05f);
    float3 ours;
    float volume = box->GetSubmergedVolume(normal, offset, &ours);

    float3 nl = box->WorldDirToLocal(normal);
    Vec n = {nl.x, nl.y, nl.z};
    double s = double(normal.Dot(centre)) - double(offset);
    Vec h = {0.5 * size.x, 0.5 * size.y, 0.5 * size.z};
    Reference reference = ClipReference(h, n, s);
    int wet = 0;
    for (int c = 0; c < 8; ++c)
      wet += SubmergedDot(n, {c & 1 ? h[0] : -h[0], c & 2 ? h[1] : -h[1], c & 4 ? h[2] : -h[2]}) + s < 0.0;
    ++byCount[wet];

    double boxVolume = double(size.x) * size.y * size.z;
    bool ok = std::fabs(volume - reference.volume) <= 1e-5 * boxVolume;
    double centreError = 0.0;
    if (reference.volume > 1e-6 * boxVolume) {
      float3 local = box->WorldToLocal(ours);
      Vec got = {local.x, local.y, local.z};
      for (int k = 0; k < 3; ++k) centreError = std::max(centreError, std::fabs(got[k] - reference.centre[k]));
      ok = ok && centreError <= 1e-4 * extent;
    }
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "plane " << i << " (" << wet << " corners under): volume " << volume << " vs "
                    << reference.volume << " of " << boxVolume << ", centre off by " << centreError
                    << " (size " << extent << ")";
    }
  }
  for (int count = 1; count <= 7; ++count) EXPECT_GT(byCount[count], 100) << count << " corners under";
}

TEST_F(BoxSubmergedVolumeTest, SinkingABoxNeverDecreasesTheVolume) {
  for (int trial = 0; trial < 50; ++trial) {
    box->SetSize({LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f), LogUniform(0.1f, 10.0f)});
    box->SetOrient(RandomOrient());
    box->SetPos({});
    float3 normal = PlaneNormal(trial);
    float reach = box->GetBoundRadius() * 1.1f;
    float previous = 0.0f;
    constexpr int kSteps = 400;
    for (int step = 0; step <= kSteps; ++step) {
      float offset = -reach + 2.0f * reach * float(step) / float(kSteps);
      float volume = box->GetSubmergedVolume(normal, offset, nullptr);
      // Float rounding of the closed forms may wobble by a few ulps.
      ASSERT_GE(volume, previous - 1e-6f * box->GetVolume()) << "trial " << trial << ", step " << step;
      previous = std::max(previous, volume);
    }
    EXPECT_FLOAT_EQ(previous, box->GetVolume());
  }
}

}  // namespace
