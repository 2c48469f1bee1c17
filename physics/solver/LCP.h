#pragma once
// SolveLCP: the mixed linear complementarity solver of the dense island step.
// A principal-pivoting (Dantzig) method with box bounds and friction-scaled
// bounds on an incrementally kept LDLT factor of the clamped rows.
//
// Solves A·x = b + w with lo <= x <= hi and, per row, x at lo with w >= 0, x at
// hi with w <= 0, or x strictly between with w = 0. A is n×n, symmetric
// (only its lower triangle is read), with row stride PaddedStride(n). Rows
// 0..nub-1 are unbounded; so is any later row without findex whose lo and hi
// are exactly -kLcpInfinity and +kLcpInfinity. findex[i] >= 0 makes row i a
// friction row: its bounds become ±|hi[i] × x[findex[i]]| from the normal
// forces found before the first friction row is driven. findex may be null.
//
// x and w come back in the caller's order; A, b, lo, hi and findex are left
// permuted and partly overwritten. Work memory comes from the solver arena.
//
// Faults are reported through the message hook (SolverMessage.h) and never
// thrown: non-finite entries in A, b, lo or hi give x = w = 0; a findex outside
// 0..n-1 counts as none; a pivoting failure, or more than 20·n + 100 pivots,
// leaves the rows not yet driven at x = w = 0 and returns the partial result.
#include <limits>

// The solver's infinity: the largest finite float.
inline constexpr float kLcpInfinity = std::numeric_limits<float>::max();

// The most pivots one call makes: a × n + b.
inline constexpr int kLcpPivotsPerRow = 20;
inline constexpr int kLcpPivotsBase = 100;

void SolveLCP(int n, float* A, float* x, float* b, float* w, int nub, float* lo, float* hi, int* findex);

// --- pieces of the solver, open for its tests ---

// Replaces the pivot bound of every call by limit (0 restores 20·n + 100).
void SetLcpPivotLimit(int limit);
// The pivots the last call made.
int GetLastLcpPivotCount();

// Exchanges rows and columns i1 and i2 (i1 <= i2) of the lower triangle of the
// row-pointer matrix A, by swapping the two row pointers or, with
// swapContents, the rows' contents; and the entries i1 and i2 of x, b, w, lo,
// hi, p, state and findex (findex may be null). i1 = i2 does nothing.
void SwapProblem(float** A, float* x, float* b, float* w, float* lo, float* hi, int* p, int* state, int* findex,
                 int n, int i1, int i2, int nskip, bool swapContents);
