#pragma once
// Matrix33: a 3x3 matrix of three float3 rows, the inertia tensors of the
// rigid bodies. Rows and columns follow the engine's row-vector habit where it
// matters (a rotation's rows are its axes, see Matrix4.h); the tensors
// themselves are symmetric, so their products with vectors read the same
// either way.
#include "core/math/Matrix4.h"
#include "core/math/Vector.h"

struct Matrix33 {
  float3 row[3];

  static Matrix33 Zero() { return {}; }
  static Matrix33 Diagonal(float a, float b, float c) {
    Matrix33 m;
    m.row[0].x = a;
    m.row[1].y = b;
    m.row[2].z = c;
    return m;
  }
  // The upper 3x3 of a world matrix with each row scaled to unit length: the
  // rotation alone (a zero row stays zero).
  static Matrix33 RotationOf(const Matrix4& matrix) {
    Matrix33 m;
    for (int i = 0; i < 3; ++i) m.row[i] = matrix.GetRow(i).GetNormalized();
    return m;
  }

  // The column vector product M v.
  float3 Apply(const float3& v) const { return {row[0].Dot(v), row[1].Dot(v), row[2].Dot(v)}; }
  Matrix33 Transposed() const {
    Matrix33 t;
    t.row[0] = {row[0].x, row[1].x, row[2].x};
    t.row[1] = {row[0].y, row[1].y, row[2].y};
    t.row[2] = {row[0].z, row[1].z, row[2].z};
    return t;
  }
  Matrix33 operator*(const Matrix33& b) const {
    Matrix33 out;
    Matrix33 bt = b.Transposed();
    for (int i = 0; i < 3; ++i) out.row[i] = {row[i].Dot(bt.row[0]), row[i].Dot(bt.row[1]), row[i].Dot(bt.row[2])};
    return out;
  }
  Matrix33 operator+(const Matrix33& b) const {
    Matrix33 out;
    for (int i = 0; i < 3; ++i) out.row[i] = row[i] + b.row[i];
    return out;
  }
  Matrix33 operator*(float s) const {
    Matrix33 out;
    for (int i = 0; i < 3; ++i) out.row[i] = row[i] * s;
    return out;
  }
  bool IsFinite() const;
  // The inverse through the adjugate; a zero determinant counts as 1, so a
  // singular matrix gives its adjugate.
  Matrix33 Inverse() const;
};

// The inertia of a point mass at offset r about the origin (the parallel-axis
// term): m (|r|² E - r rᵀ).
Matrix33 PointMassInertia(float mass, const float3& r);
