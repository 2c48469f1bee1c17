#include "physics/solver/LCP.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "physics/solver/Matrix.h"
#include "physics/solver/SolverArena.h"
#include "physics/solver/SolverMessage.h"

namespace {

int g_pivotLimit = 0;      // 0: the default bound
int g_lastPivotCount = 0;

bool IsFiniteLo(float lo) { return lo > -kLcpInfinity; }
bool IsFiniteHi(float hi) { return hi < kLcpInfinity; }
bool IsUnbounded(float lo, float hi) { return lo == -kLcpInfinity && hi == kLcpInfinity; }

void SwapRowsAndCols(float** A, int n, int i1, int i2, int nskip, bool swapContents) {
  if (!SOLVER_CHECK(A && n > 0 && i1 >= 0 && i2 >= 0 && i1 < n && i2 < n && nskip >= n && i1 < i2)) return;
  float* row1 = A[i1];
  float* row2 = A[i2];
  if (swapContents) {
    for (int k = 0; k < i1; ++k) std::swap(row1[k], row2[k]);
    for (int k = i1 + 1; k < i2; ++k) std::swap(A[k][i1], row2[k]);
    std::swap(row1[i1], row2[i2]);
  } else {
    // The row pointers carry the parts left of i1; the rest is fixed up in
    // the two rows' spare storage right of their diagonals.
    float diag1 = row1[i1];
    float cross = row2[i1];
    A[i1] = row2;
    A[i2] = row1;
    row2[i1] = row2[i2];  // new row i1's diagonal
    row1[i2] = diag1;     // new row i2's diagonal
    row1[i1] = cross;
    for (int k = i1 + 1; k < i2; ++k) {
      row1[k] = A[k][i1];
      A[k][i1] = row2[k];
    }
  }
  for (int k = i2 + 1; k < n; ++k) std::swap(A[k][i1], A[k][i2]);
}

}  // namespace

void SwapProblem(float** A, float* x, float* b, float* w, float* lo, float* hi, int* p, int* state, int* findex,
                 int n, int i1, int i2, int nskip, bool swapContents) {
  if (!SOLVER_CHECK(n>0 && i1 >=0 && i2 >= 0 && i1 < n && i2 < n && nskip >= n && i1 <= i2)) return;
  if (i1 == i2) return;
  SwapRowsAndCols(A, n, i1, i2, nskip, swapContents);
  std::swap(x[i1], x[i2]);
  std::swap(b[i1], b[i2]);
  std::swap(w[i1], w[i2]);
  std::swap(lo[i1], lo[i2]);
  std::swap(hi[i1], hi[i2]);
  std::swap(p[i1], p[i2]);
  std::swap(state[i1], state[i2]);
  if (findex) std::swap(findex[i1], findex[i2]);
}

namespace {

enum DriveCommand {
  DRIVE_W_ZERO = 1,       // w[i] reached 0: i joins C
  DRIVE_X_AT_LO = 2,      // x[i] reached lo: i joins N
  DRIVE_X_AT_HI = 3,      // x[i] reached hi: i joins N
  DRIVE_N_TO_C = 4,       // w[j] of an N row reached 0: j moves to C
  DRIVE_C_TO_LO = 5,      // x[j] of a C row reached lo: j moves to N
  DRIVE_C_TO_HI = 6,      // x[j] of a C row reached hi: j moves to N
};

// The work object of one call. Positions 0..nC-1 hold the clamped set C (w = 0,
// x solved exactly), nC..nC+nN-1 the set N (x at a bound), the rest are not yet
// driven. Row k of the factor L stands for position C[k].
class LcpWork {
 public:
  LcpWork(SolverScratch& scratch, int n, float* A, float* x, float* b, float* w, int nub, float* lo, float* hi,
          int* findex)
      : n_(n), nskip_(PaddedStride(n)), nub_(nub), x_(x), b_(b), w_(w), lo_(lo), hi_(hi), findex_(findex) {
    rows_ = scratch.Take<float*>(n);
    L_ = scratch.Take<float>(size_t(n) * nskip_);
    d_ = scratch.Take<float>(n);
    Dell_ = scratch.Take<float>(n);
    ell_ = scratch.Take<float>(n);
    deltaX_ = scratch.Take<float>(n);
    deltaW_ = scratch.Take<float>(n);
    scratch_ = scratch.Take<float>(n);
    state_ = scratch.Take<int>(n);
    p_ = scratch.Take<int>(n);
    C_ = scratch.Take<int>(n);
    for (int k = 0; k < n; ++k) {
      rows_[k] = A + size_t(k) * nskip_;
      p_[k] = k;
      state_[k] = 0;
      deltaX_[k] = 0.0f;
    }
    SetZero(x_, n);
  }

  void SetUp();
  void Drive();
  void Unpermute();
  bool Failed() const { return failed_; }
  int GetPivotCount() const { return pivots_; }

 private:
  void Swap(int i1, int i2, bool swapContents) {
    SwapProblem(rows_, x_, b_, w_, lo_, hi_, p_, state_, findex_, n_, i1, i2, nskip_, swapContents);
  }
  bool HasFindex(int k) const { return findex_ && findex_[k] >= 0; }
  float At(int u, int v) const { return rows_[u][v]; }  // lower triangle: u >= v

  void ScaleFrictionBounds(int i);
  void DriveRow(int i, int maxPivots);
  // One step of the drive of i; true while i's drive goes on (another row
  // changed sets), false once i has joined C or N or the drive failed.
  bool Pivot(int i, int dir);

  void ComputeExtension(int i);
  void AppendExtension(int i);
  void TransferToC(int i);
  void TransferToN() { ++nN_; }
  void TransferNToC(int j);
  void TransferCToN(int j);
  void ComputeDeltaX(int i, int dir);
  void Fail(int i);

  int n_, nskip_, nub_;
  int nC_ = 0;
  int nN_ = 0;
  float** rows_;
  float *x_, *b_, *w_, *lo_, *hi_;
  int* findex_;
  float *L_, *d_, *Dell_, *ell_, *deltaX_, *deltaW_, *scratch_;
  int *state_, *p_, *C_;
  bool extensionReady_ = false;  // ell and Dell hold the extension of the driven row
  int pivots_ = 0;
  bool failed_ = false;
};

void LcpWork::SetUp() {
  // Unbounded rows without findex join the leading unbounded block.
  for (int k = nub_; k < n_; ++k) {
    if (HasFindex(k) || !IsUnbounded(lo_[k], hi_[k])) continue;
    Swap(nub_, k, true);
    ++nub_;
  }
  if (nub_ > 0) {
    for (int j = 0; j < nub_; ++j)
      for (int k = 0; k <= j; ++k) L_[size_t(j) * nskip_ + k] = rows_[j][k];
    FactorLDLT(L_, d_, nub_, nskip_);
    for (int k = 0; k < nub_; ++k) x_[k] = b_[k];
    SolveLDLT(L_, d_, x_, nub_, nskip_);
    SetZero(w_, nub_);
    for (int k = 0; k < nub_; ++k) C_[k] = k;
    nC_ = nub_;
  }
  // Friction rows go last, so that their bounds can be set from the normal
  // forces found before them.
  if (findex_) {
    int count = 0;
    for (int k = n_ - 1; k >= nub_; --k) {
      if (findex_[k] < 0) continue;
      Swap(k, n_ - 1 - count, false);
      ++count;
    }
  }
}

void LcpWork::ScaleFrictionBounds(int i) {
  for (int k = 0; k < n_; ++k) scratch_[p_[k]] = x_[k];
  for (int k = i; k < n_; ++k) {
    if (findex_[k] < 0) continue;
    float source = scratch_[findex_[k]];
    if (source == 0.0f) {
      lo_[k] = hi_[k] = 0.0f;
    } else {
      hi_[k] = std::fabs(hi_[k] * source);
      lo_[k] = -hi_[k];
    }
  }
}

void LcpWork::Drive() {
  const int maxPivots = g_pivotLimit > 0 ? g_pivotLimit : kLcpPivotsPerRow * n_ + kLcpPivotsBase;
  bool frictionScaled = false;
  for (int i = nub_; i < n_ && !failed_; ++i) {
    if (!frictionScaled && HasFindex(i)) {
      ScaleFrictionBounds(i);
      frictionScaled = true;
    }
    // Here i = nC + nN: the rows left of i are all in C or N.
    w_[i] = Dot(rows_[i], x_, i) - b_[i];
    if (lo_[i] == 0.0f && w_[i] >= 0.0f) {
      state_[i] = 0;
      TransferToN();
    } else if (hi_[i] == 0.0f && w_[i] <= 0.0f) {
      state_[i] = 1;
      TransferToN();
    } else if (w_[i] == 0.0f) {
      extensionReady_ = false;
      TransferToC(i);
    } else {
      DriveRow(i, maxPivots);
    }
  }
}

void LcpWork::DriveRow(int i, int maxPivots) {
  // A degenerate system could otherwise cycle for ever.
  do {
    if (++pivots_ > maxPivots) {
      Fail(i);
      return;
    }
  } while (Pivot(i, w_[i] > 0.0f ? -1 : 1));
}

void LcpWork::ComputeExtension(int i) {
  for (int k = 0; k < nC_; ++k) Dell_[k] = At(i, C_[k]);
  SolveL1(L_, Dell_, nC_, nskip_);
  for (int k = 0; k < nC_; ++k) ell_[k] = Dell_[k] * d_[k];
}

void LcpWork::ComputeDeltaX(int i, int dir) {
  ComputeExtension(i);
  extensionReady_ = true;
  for (int k = 0; k < nC_; ++k) scratch_[k] = ell_[k];
  SolveL1T(L_, scratch_, nC_, nskip_);
  for (int k = 0; k < nC_; ++k) deltaX_[C_[k]] = -float(dir) * scratch_[k];
}

// Row nC of the factor from the extension of position i.
void LcpWork::AppendExtension(int i) {
  float* row = L_ + size_t(nC_) * nskip_;
  for (int k = 0; k < nC_; ++k) row[k] = ell_[k];
  d_[nC_] = 1.0f / (At(i, i) - Dot(ell_, Dell_, nC_));
}

void LcpWork::TransferToC(int i) {
  if (!extensionReady_) ComputeExtension(i);
  AppendExtension(i);
  Swap(nC_, i, false);
  C_[nC_] = nC_;
  ++nC_;
  extensionReady_ = false;
}

void LcpWork::TransferNToC(int j) {
  extensionReady_ = false;  // the extension at hand is the driven row's
  TransferToC(j);
  --nN_;
}

void LcpWork::TransferCToN(int j) {
  int k = 0;
  while (k < nC_ && C_[k] != j) ++k;
  if (!SOLVER_CHECK(k < nC_)) return;
  LDLTRemove(rows_, C_, L_, d_, n_, nC_, k, nskip_);
  int last = 0;
  while (last < nC_ && C_[last] != nC_ - 1) ++last;
  if (SOLVER_CHECK(last < nC_)) C_[last] = j;
  for (int m = k; m < nC_ - 1; ++m) C_[m] = C_[m + 1];
  Swap(j, nC_ - 1, false);
  --nC_;
  ++nN_;
  extensionReady_ = false;
}

bool LcpWork::Pivot(int i, int dir) {
  ComputeDeltaX(i, dir);
  const int nEnd = nC_ + nN_;
  for (int j = nC_; j < nEnd; ++j) deltaW_[j] = Dot(rows_[j], deltaX_, nC_) + float(dir) * At(i, j);
  float deltaWi = Dot(rows_[i], deltaX_, nC_) + float(dir) * At(i, i);

  // The shortest step that changes a set; a later candidate wins only when
  // strictly smaller.
  float s = -w_[i] / deltaWi;
  int command = DRIVE_W_ZERO;
  int target = i;
  auto consider = [&](float candidate, int candidateCommand, int candidateTarget) {
    if (candidate < s) {
      s = candidate;
      command = candidateCommand;
      target = candidateTarget;
    }
  };
  if (dir > 0 && IsFiniteHi(hi_[i])) consider((hi_[i] - x_[i]) / float(dir), DRIVE_X_AT_HI, i);
  if (dir < 0 && IsFiniteLo(lo_[i])) consider((lo_[i] - x_[i]) / float(dir), DRIVE_X_AT_LO, i);
  // A row of N keeps the sign of its w only up to rounding: a resting row's w
  // comes back as -1e-12 where it is 0, and its step to w = 0 as -1e-9. That
  // row is there already, so its step is zero (a degenerate pivot), never
  // negative.
  for (int j = nC_; j < nEnd; ++j) {
    if (lo_[j] == 0.0f && hi_[j] == 0.0f) continue;
    if ((state_[j] == 0 && deltaW_[j] < 0.0f) || (state_[j] == 1 && deltaW_[j] > 0.0f))
      consider(std::max(-w_[j] / deltaW_[j], 0.0f), DRIVE_N_TO_C, j);
  }
  for (int k = nub_; k < nC_; ++k) {
    if (deltaX_[k] < 0.0f && IsFiniteLo(lo_[k])) consider((lo_[k] - x_[k]) / deltaX_[k], DRIVE_C_TO_LO, k);
    if (deltaX_[k] > 0.0f && IsFiniteHi(hi_[k])) consider((hi_[k] - x_[k]) / deltaX_[k], DRIVE_C_TO_HI, k);
  }
  // A negative step, or one that is not finite (a singular clamped block, a
  // row with no pivot), cannot make progress. A step of zero is a degenerate
  // pivot - a row resting exactly at its bound joins or leaves the clamped set
  // (resting stacks give these every step) - and goes on; the pivot limit
  // bounds any cycling.
  if (!(s >= 0.0f) || !std::isfinite(s)) {
    Fail(i);
    return false;
  }

  for (int k = 0; k < nC_; ++k) x_[k] += s * deltaX_[k];
  x_[i] += s * float(dir);
  for (int j = nC_; j < nEnd; ++j) w_[j] += s * deltaW_[j];
  w_[i] += s * deltaWi;

  switch (command) {
    case DRIVE_W_ZERO:
      w_[i] = 0.0f;
      TransferToC(i);
      return false;
    case DRIVE_X_AT_LO:
      x_[i] = lo_[i];
      state_[i] = 0;
      TransferToN();
      return false;
    case DRIVE_X_AT_HI:
      x_[i] = hi_[i];
      state_[i] = 1;
      TransferToN();
      return false;
    case DRIVE_N_TO_C:
      w_[target] = 0.0f;
      TransferNToC(target);
      return true;
    case DRIVE_C_TO_LO:
      x_[target] = lo_[target];
      state_[target] = 0;
      TransferCToN(target);
      return true;
    default:
      x_[target] = hi_[target];
      state_[target] = 1;
      TransferCToN(target);
      return true;
  }
}

void LcpWork::Fail(int i) {
  ReportSolverMessage(SOLVER_MESSAGE_ERROR, kSolverPivotError, __FILE__, __LINE__);
  // The row being driven and those after it are left at rest.
  for (int k = i; k < n_; ++k) x_[k] = w_[k] = 0.0f;
  failed_ = true;
}

void LcpWork::Unpermute() {
  for (int k = 0; k < n_; ++k) scratch_[p_[k]] = x_[k];
  for (int k = 0; k < n_; ++k) x_[k] = scratch_[k];
  for (int k = 0; k < n_; ++k) scratch_[p_[k]] = w_[k];
  for (int k = 0; k < n_; ++k) w_[k] = scratch_[k];
}

bool AllFinite(const float* a, int n) {
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(a[k])) return false;
  return true;
}

bool InputsFinite(int n, const float* A, const float* b, const float* lo, const float* hi) {
  int nskip = PaddedStride(n);
  for (int k = 0; k < n; ++k)
    if (!AllFinite(A + size_t(k) * nskip, k + 1)) return false;
  return AllFinite(b, n) && AllFinite(lo, n) && AllFinite(hi, n);
}

}  // namespace

void SolveLCP(int n, float* A, float* x, float* b, float* w, int nub, float* lo, float* hi, int* findex) {
  if (n < 1 || !A || !x || !b || !w || !lo || !hi || nub < 0 || nub > n) {
    SOLVER_BAD_ARGUMENTS();
    if (n < 1 || !A || !x || !b || !w || !lo || !hi) return;
    nub = nub < 0 ? 0 : n;
  }
  if (!InputsFinite(n, A, b, lo, hi)) {
    // A NaN solution would spread through the step to every body.
    SOLVER_BAD_ARGUMENTS();
    SetZero(x, n);
    SetZero(w, n);
    return;
  }
  if (findex) {
    for (int k = 0; k < n; ++k) {
      if (findex[k] < n) continue;
      SOLVER_BAD_ARGUMENTS();  // would read outside x
      findex[k] = -1;
    }
  }
  const int nskip = PaddedStride(n);
  bool reported = false;
  g_lastPivotCount = 0;
  if (nub >= n) {
    FactorLDLT(A, w, n, nskip);
    SolveLDLT(A, w, b, n, nskip);
    for (int k = 0; k < n; ++k) x[k] = b[k];
    SetZero(w, n);
  } else {
    for (int k = 0; k < n; ++k)
      if (!SOLVER_CHECK(lo[k] <= 0 && hi[k] >= 0)) break;
    SolverScratch scratch;
    LcpWork work(scratch, n, A, x, b, w, nub, lo, hi, findex);
    work.SetUp();
    work.Drive();
    work.Unpermute();

    reported = work.Failed();
    g_lastPivotCount = work.GetPivotCount();
  }
  if (!AllFinite(x, n) || !AllFinite(w, n)) {
    // Only a singular system gets here; a partial result would carry NaN on.
    if (!reported) ReportSolverMessage(SOLVER_MESSAGE_ERROR, kSolverPivotError, __FILE__, __LINE__);
    SetZero(x, n);
    SetZero(w, n);
  }
}

void SetLcpPivotLimit(int limit) { g_pivotLimit = limit > 0 ? limit : 0; }

int GetLastLcpPivotCount() { return g_lastPivotCount; }
