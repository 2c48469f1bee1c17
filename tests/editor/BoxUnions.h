#pragma once
// Closed meshes of unions of grid cells (boxes, L, T, U, stairs) over given
// cell boundaries for the convex piece and convex collision tests: one shared
// vertex per lattice point, every face wound so that (c - a) x (b - a) points
// out of the solid.
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "core/math/Vector.h"
#include "render/Mesh.h"

struct Solid {
  std::vector<float3> points;
  std::vector<int3> triangles;
};

// Appends the quad with (c - a) x (b - a) of its triangles along outward.
inline void AddQuad(Solid& solid, int p0, int p1, int p2, int p3, const float3& outward) {
  const float3 a = solid.points[size_t(p0)], b = solid.points[size_t(p1)], c = solid.points[size_t(p2)];
  if ((c - a).Cross(b - a).Dot(outward) < 0) std::swap(p1, p3);
  solid.triangles.emplace_back(p0, p1, p2);
  solid.triangles.emplace_back(p0, p2, p3);
}

// The surface of a set of grid cells over the given cell boundaries, one
// shared vertex per lattice point.
inline Solid Voxels(const std::vector<std::tuple<int, int, int>>& cells, const std::vector<float> (&lines)[3]) {
  Solid solid;
  std::map<std::tuple<int, int, int>, int> lattice;
  auto vertex = [&](int i, int j, int k) {
    auto [it, added] = lattice.try_emplace({i, j, k}, int(solid.points.size()));
    if (added) solid.points.emplace_back(lines[0][size_t(i)], lines[1][size_t(j)], lines[2][size_t(k)]);
    return it->second;
  };
  const std::map<std::tuple<int, int, int>, bool> filled = [&] {
    std::map<std::tuple<int, int, int>, bool> m;
    for (const auto& c : cells) m[c] = true;
    return m;
  }();
  for (const auto& [x, y, z] : cells) {
    for (int axis = 0; axis < 3; ++axis)
      for (int side = 0; side < 2; ++side) {
        int n[3] = {x, y, z};
        n[axis] += side ? 1 : -1;
        if (filled.count({n[0], n[1], n[2]})) continue;
        int lo[3] = {x, y, z};
        lo[axis] += side;
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        auto corner = [&](int du, int dw) {
          int c[3] = {lo[0], lo[1], lo[2]};
          c[u] += du;
          c[w] += dw;
          return vertex(c[0], c[1], c[2]);
        };
        float3 outward(0, 0, 0);
        (axis == 0 ? outward.x : axis == 1 ? outward.y : outward.z) = side ? 1.0f : -1.0f;
        const int q0 = corner(0, 0), q1 = corner(1, 0), q2 = corner(1, 1), q3 = corner(0, 1);
        AddQuad(solid, q0, q1, q2, q3, outward);
      }
  }
  return solid;
}

inline double SignedVolume(const Mesh& mesh) {
  double volume = 0;
  for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
    const int3 c = mesh.GetTriangle(t);
    const float3 a = mesh.GetVertexPoint(c.x), b = mesh.GetVertexPoint(c.y), d = mesh.GetVertexPoint(c.z);
    volume += double(a.x) * (double(b.y) * d.z - double(b.z) * d.y) - double(a.y) * (double(b.x) * d.z - double(b.z) * d.x) +
              double(a.z) * (double(b.x) * d.y - double(b.y) * d.x);
  }
  return volume / 6;
}

