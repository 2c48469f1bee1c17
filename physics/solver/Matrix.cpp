#include "physics/solver/Matrix.h"

#include <cstring>

#include "physics/solver/SolverArena.h"
#include "physics/solver/SolverMessage.h"

// The factor and the substitutions are the plain row-oriented algorithms; the
// solver's row counts (a few hundred at most per island) keep them in cache.

void SetZero(float* a, int n) {
  if (!a || n < 0) {
    SOLVER_BAD_ARGUMENTS();
    return;
  }
  for (int i = 0; i < n; ++i) a[i] = 0.0f;
}

void SetValue(float* a, int n, float value) {
  if (!a || n < 0) {
    SOLVER_BAD_ARGUMENTS();
    return;
  }
  for (int i = 0; i < n; ++i) a[i] = value;
}

float Dot(const float* a, const float* b, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

void ScaleVector(float* a, const float* d, int n) {
  for (int i = 0; i < n; ++i) a[i] *= d[i];
}

void FactorLDLT(float* A, float* d, int n, int nskip) {
  for (int i = 0; i < n; ++i) {
    float* row = A + size_t(i) * nskip;
    // z := L⁻¹ (row i left of the diagonal); then L[i][j] = z[j] / D[j] and
    // D[i] = A[i][i] - Σ z[j]² / D[j].
    SolveL1(A, row, i, nskip);
    float sum = 0.0f;
    for (int j = 0; j < i; ++j) {
      float z = row[j];
      float l = z * d[j];
      sum += z * l;
      row[j] = l;
    }
    d[i] = 1.0f / (row[i] - sum);
  }
}

void SolveL1(const float* L, float* b, int n, int nskip) {
  for (int i = 1; i < n; ++i) b[i] -= Dot(L + size_t(i) * nskip, b, i);
}

void SolveL1T(const float* L, float* b, int n, int nskip) {
  for (int i = n - 2; i >= 0; --i) {
    float sum = 0.0f;
    for (int k = i + 1; k < n; ++k) sum += L[size_t(k) * nskip + i] * b[k];
    b[i] -= sum;
  }
}

void SolveLDLT(const float* L, const float* d, float* b, int n, int nskip) {
  SolveL1(L, b, n, nskip);
  ScaleVector(b, d, n);
  SolveL1T(L, b, n, nskip);
}

void LDLTAddTL(float* L, float* d, const float* a, int n, int nskip) {
  if (n < 2) return;
  // a e0ᵀ + e0 aᵀ = u uᵀ - v vᵀ with u = (a' + e0)/√2, v = (a' - e0)/√2 and
  // a' = a with half of a[0]: one rank-one update and one downdate, both
  // worked column by column.
  constexpr float kHalfRoot2 = 0.70710677f;
  SolverScratch scratch;
  float* w1 = scratch.Take<float>(n);
  float* w2 = scratch.Take<float>(n);
  w1[0] = (0.5f * a[0] + 1.0f) * kHalfRoot2;
  w2[0] = (0.5f * a[0] - 1.0f) * kHalfRoot2;
  for (int j = 1; j < n; ++j) w1[j] = w2[j] = a[j] * kHalfRoot2;

  float alpha1 = 1.0f;
  float alpha2 = -1.0f;
  for (int j = 0; j < n; ++j) {
    float p1 = w1[j];
    float p2 = w2[j];
    float D = 1.0f / d[j];
    // Update with +u uᵀ.
    float D1 = D + alpha1 * p1 * p1;
    float beta1 = p1 * alpha1 / D1;
    alpha1 *= D / D1;
    // Downdate with -v vᵀ on the updated column.
    float D2 = D1 + alpha2 * p2 * p2;
    float beta2 = p2 * alpha2 / D2;
    alpha2 *= D1 / D2;
    d[j] = 1.0f / D2;
    for (int r = j + 1; r < n; ++r) {
      float& l = L[size_t(r) * nskip + j];
      w1[r] -= p1 * l;
      l += beta1 * w1[r];
      w2[r] -= p2 * l;
      l += beta2 * w2[r];
    }
  }
}

namespace {

// A(u, v) of a symmetric row-pointer matrix, read from its lower triangle.
float Symmetric(float* const* A, int u, int v) { return u >= v ? A[u][v] : A[v][u]; }

}  // namespace

void LDLTRemove(float** A, const int* C, float* L, float* d, int n1, int n2, int r, int nskip) {
  if (!A || !C || !L || !d || n1 < 1 || n2 < 1 || r < 0 || r >= n2 || n1 < n2 || nskip < n1) {
    SOLVER_BAD_ARGUMENTS();
    return;
  }
  const int* p = C;
  for (int i = 0; i < n2; ++i)
    if (!SOLVER_CHECK(p[i] >= 0 && p[i] < n1)) return;
  if (r == n2 - 1) return;  // the last row leaves without touching the rest

  // Make the factor's row and column r those of the identity by adding a
  // vector in the first row and column of the trailing block at (r, r); the
  // block's remaining part is then the factor without r.
  int tail = n2 - r;
  SolverScratch scratch;
  float* a = scratch.Take<float>(tail);
  if (r == 0) {
    for (int i = 0; i < tail; ++i) a[i] = -Symmetric(A, C[i], C[0]);
  } else {
    float* t = scratch.Take<float>(r);
    const float* rowR = L + size_t(r) * nskip;
    for (int i = 0; i < r; ++i) t[i] = rowR[i] / d[i];
    for (int i = 0; i < tail; ++i) a[i] = Dot(L + size_t(r + i) * nskip, t, r) - Symmetric(A, C[r + i], C[r]);
  }
  a[0] += 1.0f;
  LDLTAddTL(L + size_t(r) * nskip + r, d + r, a, tail, nskip);
  RemoveRowCol(L, n2, nskip, r);
  std::memmove(d + r, d + r + 1, sizeof(float) * size_t(n2 - r - 1));
}

void RemoveRowCol(float* A, int n, int nskip, int r) {
  if (!A || n < 1 || r < 0 || r >= n || nskip < n) {
    SOLVER_BAD_ARGUMENTS();
    return;
  }
  if (r == n - 1) return;
  for (int i = 0; i < r; ++i) {
    float* row = A + size_t(i) * nskip;
    std::memmove(row + r, row + r + 1, sizeof(float) * (n - r - 1));
  }
  for (int i = r; i < n - 1; ++i) {
    float* dst = A + size_t(i) * nskip;
    const float* src = dst + nskip;
    std::memcpy(dst, src, sizeof(float) * r);
    std::memcpy(dst + r, src + r + 1, sizeof(float) * (n - r - 1));
  }
}
