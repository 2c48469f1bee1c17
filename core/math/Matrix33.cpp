#include "core/math/Matrix33.h"

#include <cmath>

bool Matrix33::IsFinite() const {
  for (const float3& r : row)
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return false;
  return true;
}

Matrix33 Matrix33::Inverse() const {
  // The columns of the adjugate are the cross products of the rows.
  float3 c0 = row[1].Cross(row[2]);
  float3 c1 = row[2].Cross(row[0]);
  float3 c2 = row[0].Cross(row[1]);
  float det = row[0].Dot(c0);
  if (det == 0.0f) det = 1.0f;
  Matrix33 adjugateT;
  adjugateT.row[0] = c0;
  adjugateT.row[1] = c1;
  adjugateT.row[2] = c2;
  return adjugateT.Transposed() * (1.0f / det);
}

Matrix33 PointMassInertia(float mass, const float3& r) {
  float xx = r.x * r.x, yy = r.y * r.y, zz = r.z * r.z;
  Matrix33 m;
  m.row[0] = float3(yy + zz, -r.x * r.y, -r.x * r.z) * mass;
  m.row[1] = float3(-r.x * r.y, xx + zz, -r.y * r.z) * mass;
  m.row[2] = float3(-r.x * r.z, -r.y * r.z, xx + yy) * mass;
  return m;
}
