#include "UnitBox.h"

#include <cmath>

#include "core/math/Vector.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"

bool FillUnitBox(DeviceVertexBuffer& vertices, DeviceIndexBuffer& indices, bool withUV) {
  uint32_t format = VERTEX_POS | VERTEX_NORMAL | VERTEX_DIFFUSE | (withUV ? uint32_t(VERTEX_UV1) : 0u);
  if (!vertices.Create(24, format, 0) || !indices.Create(36, INDEX_TRIANGLE_LIST)) return false;
  const float3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int face = 0; face < 6; ++face) {
    float3 n = normals[face];
    float3 u = std::fabs(n.x) > 0 ? float3(0, 0, 1) : float3(1, 0, 0);
    // v = u x n: the corners below then go counter-clockwise seen from outside.
    float3 v(u.y * n.z - u.z * n.y, u.z * n.x - u.x * n.z, u.x * n.y - u.y * n.x);
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
      int i = 4 * face + k;
      float su = signs[k][0] * 0.5f, sv = signs[k][1] * 0.5f;
      vertices.SetPosition(i, n.x * 0.5f + u.x * su + v.x * sv, n.y * 0.5f + u.y * su + v.y * sv,
                           n.z * 0.5f + u.z * su + v.z * sv);
      vertices.SetNormal(i, n.x, n.y, n.z);
      vertices.SetDiffuse(i, 0, 0xFFFFFFFF);
      if (withUV) vertices.SetUV(i, 0, signs[k][0] > 0 ? 1.0f : 0.0f, signs[k][1] > 0 ? 0.0f : 1.0f);
    }
    uint32_t b = 4 * face;
    indices.SetTriangle(2 * face, b, b + 1, b + 2);
    indices.SetTriangle(2 * face + 1, b, b + 2, b + 3);
  }
  vertices.SetUsageBits(VERTEX_USAGE_CHANGED_FOR_MESHES, 0);
  return true;
}
