#include "physics/solver/Matrix.h"

#include <cstring>

#include "physics/solver/SolverArena.h"
#include "physics/solver/SolverMessage.h"

// The substitutions dominate the LCP solver's time: every pivot runs one
// forward and one backward substitution through the clamped block, which in a
// stack of boxes holds hundreds of rows. Both work on blocks of four rows,
// four columns at a time, so that each entry of b is loaded once per block
// rather than once per row, each row of L is read front to back, and the
// four-wide products map onto one SIMD register. The order of the additions
// differs from the plain row-by-row loops by rounding only; it is fixed, so a
// run repeats bitwise.

namespace {

typedef float Float4 __attribute__((vector_size(16)));

Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }
float Sum4(Float4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// Rows of a block: four, or what is left at the end.
constexpr int kBlock = 4;

}  // namespace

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
  Float4 lanes = {0.0f, 0.0f, 0.0f, 0.0f};
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) lanes += Load4(a + i) * Load4(b + i);
  float sum = Sum4(lanes);
  for (; i < n; ++i) sum += a[i] * b[i];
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
  // Leading zeros of b stay as they are and add nothing: each product with one
  // is a signed zero, and a sum that starts at +0 stays +0 through any number
  // of them, so starting at the block of the first nonzero gives every sum
  // bit for bit. A row of a banded matrix (a chain of joints, each row coupled
  // to its neighbours' only) is mostly such zeros.
  int start = 0;
  while (start < n && b[start] == 0.0f) ++start;
  start = start / kBlock * kBlock;
  // Rows i0..i0+3 at once: their products with the solved part b[0..i0-1]
  // share each load of b; then the small triangle inside the block.
  for (int i0 = start; i0 < n; i0 += kBlock) {
    const int rows = n - i0 < kBlock ? n - i0 : kBlock;
    const float* row[kBlock];
    for (int r = 0; r < kBlock; ++r) row[r] = L + size_t(i0 + (r < rows ? r : 0)) * nskip;
    Float4 s0 = {0.0f, 0.0f, 0.0f, 0.0f}, s1 = s0, s2 = s0, s3 = s0;
    for (int j = start; j < i0; j += kBlock) {
      const Float4 bj = Load4(b + j);
      s0 += Load4(row[0] + j) * bj;
      s1 += Load4(row[1] + j) * bj;
      s2 += Load4(row[2] + j) * bj;
      s3 += Load4(row[3] + j) * bj;
    }
    const float sums[kBlock] = {Sum4(s0), Sum4(s1), Sum4(s2), Sum4(s3)};
    for (int r = 0; r < rows; ++r) {
      float sum = sums[r];
      for (int j = i0; j < i0 + r; ++j) sum += row[r][j] * b[j];
      b[i0 + r] -= sum;
    }
  }
}

void SolveL1T(const float* L, float* b, int n, int nskip) {
  // Blocks of four rows from the bottom up. Entering a block, b of its rows
  // holds every contribution from the rows below it; the triangle inside the
  // block finishes them, and the block's rows, read front to back, are then
  // subtracted from all of b above the block in one sweep.
  const int lastBlock = n > 0 ? (n - 1) / kBlock * kBlock : 0;
  for (int k0 = lastBlock; k0 >= 0; k0 -= kBlock) {
    const int rows = n - k0 < kBlock ? n - k0 : kBlock;
    for (int k = k0 + rows - 1; k > k0; --k) {
      const float* row = L + size_t(k) * nskip;
      for (int i = k0; i < k; ++i) b[i] -= row[i] * b[k];
    }
    if (k0 == 0) break;
    const float* row[kBlock];
    float bk[kBlock];
    for (int r = 0; r < kBlock; ++r) {
      row[r] = L + size_t(k0 + (r < rows ? r : 0)) * nskip;
      bk[r] = r < rows ? b[k0 + r] : 0.0f;
    }
    for (int i = 0; i < k0; i += kBlock) {
      Float4 sum = Load4(row[0] + i) * bk[0] + Load4(row[1] + i) * bk[1];
      sum += Load4(row[2] + i) * bk[2] + Load4(row[3] + i) * bk[3];
      Store4(b + i, Load4(b + i) - sum);
    }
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
