#pragma once
// Mesh files of simple solids for model tests and benchmarks: a box of any
// half extents (24 vertices with normals and texture coordinates spanning each
// face, 12 triangles, outward faces; with faceFlags each face's two triangles
// carry the face number 0-5 (-z, +z, -x, +x, +y, -y) as their flag), and a
// square floor on z = 0 facing +z. Each answers whether the file was saved.
#include <string>

#include "core/math/Vector.h"
#include "render/Mesh.h"

inline bool SaveBlockMesh(const std::string& path, float3 half, bool faceFlags = false) {
  Mesh mesh("", "");
  if (!mesh.Init(24, 12, VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1)) return false;
  const float3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int face = 0; face < 6; ++face) {
    const float3 n = normals[face];
    const float3 u = n.x != 0.0f ? float3(0, 0, 1) : float3(1, 0, 0);
    const float3 v = u.Cross(n);
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
      const int i = 4 * face + k;
      const float3 p = n + u * signs[k][0] + v * signs[k][1];
      mesh.SetVertexPoint(i, float3(p.x * half.x, p.y * half.y, p.z * half.z));
      mesh.SetVertexNormal(i, n);
      mesh.SetVertexUV(i, {signs[k][0] > 0 ? 1.0f : 0.0f, signs[k][1] > 0 ? 0.0f : 1.0f});
    }
    mesh.SetTriangle(2 * face, 4 * face, 4 * face + 1, 4 * face + 2);
    mesh.SetTriangle(2 * face + 1, 4 * face, 4 * face + 2, 4 * face + 3);
    if (faceFlags) {
      mesh.SetTriangleFlag(2 * face, face);
      mesh.SetTriangleFlag(2 * face + 1, face);
    }
  }
  mesh.Update();
  return mesh.SaveAs(path.c_str());
}

// cells x cells quads over a square of the given side centred on the origin,
// plus `unused` vertices at (0, 0, 1) that no triangle names.
inline bool SaveFloorMesh(const std::string& path, int cells, float size, int unused = 0) {
  const int side = cells + 1;
  Mesh mesh("", "");
  if (!mesh.Init(side * side + unused, 2 * cells * cells, VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1)) return false;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      mesh.SetVertexPoint(j * side + i, float3((float(i) / cells - 0.5f) * size, (float(j) / cells - 0.5f) * size, 0));
      mesh.SetVertexNormal(j * side + i, float3(0, 0, 1));
    }
  for (int k = 0; k < unused; ++k) {
    mesh.SetVertexPoint(side * side + k, float3(0, 0, 1));
    mesh.SetVertexNormal(side * side + k, float3(0, 0, 1));
  }
  int t = 0;
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const int a = j * side + i;
      mesh.SetTriangle(t++, a, a + 1, a + side + 1);
      mesh.SetTriangle(t++, a, a + side + 1, a + side);
    }
  mesh.Update();
  return mesh.SaveAs(path.c_str());
}
