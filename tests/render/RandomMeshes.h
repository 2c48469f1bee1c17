#pragma once
// Seeded random meshes for property tests of the mesh lists and the mesh
// editing operations: closed icospheres and boxes (optionally with every
// triangle on vertices of its own at shared points), and soups over a small
// pool of points (grid points so that planes and edges repeat, duplicated
// positions, triangles that repeat a corner). Triangle flags are mostly 0.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "core/math/Vector.h"

struct MeshData {
  std::vector<float3> points;
  std::vector<int3> triangles;
  std::vector<int> flags;
};

namespace random_meshes {

inline float Uniform(std::mt19937& rng, float low, float high) {
  return std::uniform_real_distribution<float>(low, high)(rng);
}
inline int Pick(std::mt19937& rng, int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng); }
inline bool Chance(std::mt19937& rng, double p) { return std::bernoulli_distribution(p)(rng); }

// Every triangle gets three vertices of its own at the same points.
inline MeshData SplitVertices(const MeshData& mesh) {
  MeshData split;
  for (const int3& t : mesh.triangles) {
    const int base = int(split.points.size());
    for (int corner : {t.x, t.y, t.z}) split.points.push_back(mesh.points[size_t(corner)]);
    split.triangles.emplace_back(base, base + 1, base + 2);
  }
  split.flags = mesh.flags;
  return split;
}

inline void RandomFlags(std::mt19937& rng, MeshData& mesh) {
  mesh.flags.assign(mesh.triangles.size(), 0);
  if (!Chance(rng, 0.3)) return;
  for (int& flag : mesh.flags) flag = Chance(rng, 0.5) ? 1 + Pick(rng, 3) : 0;
}

inline MeshData Icosphere(std::mt19937& rng, int subdivisions) {
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  MeshData mesh;
  mesh.points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                 {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  mesh.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                    {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                    {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int level = 0; level < subdivisions; ++level) {
    std::map<std::pair<int, int>, int> middles;
    auto middle = [&](int a, int b) {
      auto key = std::minmax(a, b);
      auto [it, added] = middles.try_emplace(key, int(mesh.points.size()));
      if (added) mesh.points.push_back((mesh.points[size_t(a)] + mesh.points[size_t(b)]) * 0.5f);
      return it->second;
    };
    std::vector<int3> finer;
    for (const int3& tri : mesh.triangles) {
      const int ab = middle(tri.x, tri.y), bc = middle(tri.y, tri.z), ca = middle(tri.z, tri.x);
      finer.insert(finer.end(), {{tri.x, ab, ca}, {tri.y, bc, ab}, {tri.z, ca, bc}, {ab, bc, ca}});
    }
    mesh.triangles = std::move(finer);
  }
  const float3 centre(Uniform(rng, -5, 5), Uniform(rng, -5, 5), Uniform(rng, -5, 5));
  for (float3& p : mesh.points) p = centre + p.GetNormalized() * Uniform(rng, 0.9f, 1.1f);
  RandomFlags(rng, mesh);
  return mesh;
}

inline MeshData Box(std::mt19937& rng) {
  MeshData mesh;
  const float3 size(Uniform(rng, 0.1f, 3), Uniform(rng, 0.1f, 3), Uniform(rng, 0.1f, 3));
  for (int i = 0; i < 8; ++i) {
    mesh.points.emplace_back((i & 1) ? size.x : 0.0f, (i & 2) ? size.y : 0.0f, (i & 4) ? size.z : 0.0f);
    if (Chance(rng, 0.2)) mesh.points.back() += float3(Uniform(rng, -0.05f, 0.05f), 0, 0);
  }
  const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& q : quads) {
    mesh.triangles.emplace_back(q[0], q[1], q[2]);
    mesh.triangles.emplace_back(q[0], q[2], q[3]);
  }
  RandomFlags(rng, mesh);
  return mesh;
}

// A soup over `pool` points; grid points (when allowed, half the time) make
// coincident planes and shared edges likely. Corners repeat with probability
// `degenerate`.
inline MeshData Soup(std::mt19937& rng, int pool, int triangles, double degenerate, bool duplicatePositions,
                     bool allowGrid = true) {
  MeshData mesh;
  const bool grid = allowGrid && Chance(rng, 0.5);
  for (int i = 0; i < pool; ++i) {
    if (duplicatePositions && i > 0 && Chance(rng, 0.3)) {
      mesh.points.push_back(mesh.points[size_t(Pick(rng, i))]);
    } else if (grid) {
      mesh.points.emplace_back(float(Pick(rng, 3)), float(Pick(rng, 3)), float(Pick(rng, 2)));
    } else {
      mesh.points.emplace_back(Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1));
    }
  }
  for (int t = 0; t < triangles; ++t) {
    int a = Pick(rng, pool), b = Pick(rng, pool), c = Pick(rng, pool);
    if (!Chance(rng, degenerate)) {
      while (b == a) b = Pick(rng, pool);
      while (c == a || c == b) c = Pick(rng, pool);
    }
    mesh.triangles.emplace_back(a, b, c);
  }
  RandomFlags(rng, mesh);
  return mesh;
}

// One of the kinds above, chosen by the generator.
inline MeshData AnyMesh(std::mt19937& rng) {
  switch (Pick(rng, 6)) {
    case 0:
      return Icosphere(rng, Pick(rng, 3));
    case 1:
      return SplitVertices(Icosphere(rng, Pick(rng, 2)));
    case 2:
      return Box(rng);
    case 3:
      return SplitVertices(Box(rng));
    case 4:
      return Soup(rng, 3 + Pick(rng, 10), 1 + Pick(rng, 20), 0.1, true);
    default:
      return Soup(rng, 3 + Pick(rng, 6), 1 + Pick(rng, 12), 0.0, false);
  }
}

}  // namespace random_meshes
