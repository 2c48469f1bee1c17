#pragma once
// Dense matrix routines of the LCP solver. Matrices are row-major floats with a
// row stride nskip (PaddedStride); a symmetric matrix keeps only its lower
// triangle (column <= row), and only that part is read or kept consistent.
//
// An LDLT factor stores L (unit lower-triangular) below the diagonal of its
// block and the reciprocals 1/D of the diagonal in a separate vector d.
// Argument faults are reported through the solver's message hook
// (SolverMessage.h); the routine then does what it safely can.

// The row stride of an n×n solver matrix: n when n <= 1, else n rounded up to
// a multiple of 4.
inline int PaddedStride(int n) { return n > 1 ? ((n - 1) | 3) + 1 : n; }

void SetZero(float* a, int n);
void SetValue(float* a, int n, float value);
float Dot(const float* a, const float* b, int n);
// a[i] := a[i] × d[i].
void ScaleVector(float* a, const float* d, int n);

// In-place LDLT of the lower triangle of A; d receives 1/D.
void FactorLDLT(float* A, float* d, int n, int nskip);
// In place: b := L⁻¹ b (forward substitution with unit L).
void SolveL1(const float* L, float* b, int n, int nskip);
// In place: b := L⁻ᵀ b (backward substitution with unit Lᵀ).
void SolveL1T(const float* L, float* b, int n, int nskip);
// In place: b := (L D Lᵀ)⁻¹ b.
void SolveLDLT(const float* L, const float* d, float* b, int n, int nskip);

// Turns the factor of M into the factor of M + a e0ᵀ + e0 aᵀ with a[0] added
// once to M[0][0]. Leaves the factor as it is for n < 2.
void LDLTAddTL(float* L, float* d, const float* a, int n, int nskip);

// Removes row and column r from the factor of the clamped block of a
// row-pointer matrix: A[i] points at row i, C[k] is the row of A that row k of
// the factor stands for (n2 of them, each below n1).
void LDLTRemove(float** A, const int* C, float* L, float* d, int n1, int n2, int r, int nskip);

// Moves the rows below r up by one and the columns right of r left by one.
void RemoveRowCol(float* A, int n, int nskip, int r);
