// The matrix routines against plain double-precision versions on random
// symmetric positive definite matrices (condition below 1e3), every size from
// 1 to 64 at its padded row stride and at a wider one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SolverTestSupport.h"
#include "physics/solver/Matrix.h"

namespace {

constexpr double kCondition = 1e3;
constexpr double kMatrixTolerance = 1e-4;
constexpr int kMaxSize = 64;

// The matrix rounded to float, so that both sides start from the same numbers.
DMatrix RandomFloatSpd(std::mt19937& rng, int n) {
  DMatrix M = RandomSpd(rng, n, kCondition);
  for (double& e : M.v) e = float(e);
  return M;
}

std::vector<double> RandomMatrixVector(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> range(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& e : v) e = float(range(rng));
  return v;
}

// The strict lower triangle of L and the diagonal D, as flat lists.
std::vector<double> FloatFactorParts(const std::vector<float>& L, const std::vector<float>& d, int n, int nskip) {
  std::vector<double> parts;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < r; ++c) parts.push_back(L[size_t(r) * nskip + c]);
  for (int r = 0; r < n; ++r) parts.push_back(1.0 / d[r]);
  return parts;
}
std::vector<double> DoubleFactorParts(const DMatrix& L, const std::vector<double>& D) {
  std::vector<double> parts;
  for (int r = 0; r < L.n; ++r)
    for (int c = 0; c < r; ++c) parts.push_back(L(r, c));
  parts.insert(parts.end(), D.begin(), D.end());
  return parts;
}

std::vector<double> ToDouble(const float* a, int n) { return std::vector<double>(a, a + n); }
std::vector<float> ToFloat(const std::vector<double>& a) { return std::vector<float>(a.begin(), a.end()); }

struct Factored {
  DMatrix M, L;
  std::vector<double> D;
  int nskip;
  std::vector<float> fL, fd;  // the float factor
};

Factored MakeFactored(std::mt19937& rng, int n, int nskip) {
  Factored f{RandomFloatSpd(rng, n), DMatrix(), {}, nskip, {}, {}};
  FactorLdltDouble(f.M, f.L, f.D);
  f.fL = ToFloatLower(f.M, nskip);
  f.fd.assign(n, 0.0f);
  FactorLDLT(f.fL.data(), f.fd.data(), n, nskip);
  return f;
}

// Runs body for every size and both strides.
template <typename Body>
void ForEverySizeAndStride(int first, Body body) {
  std::mt19937 rng(8122);
  for (int n = first; n <= kMaxSize; ++n)
    for (int nskip : {PaddedStride(n), PaddedStride(n) + 4}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " nskip " << nskip);
      body(rng, n, nskip);
    }
}

TEST(SolverMatrix, PaddedStrideRoundsUpToFour) {
  const int expected[][2] = {{0, 0}, {1, 1}, {2, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}, {63, 64}, {64, 64}, {65, 68}};
  for (const auto& [n, nskip] : expected) EXPECT_EQ(PaddedStride(n), nskip) << n;
}

TEST(SolverMatrix, FactorMatchesDoubleFactor) {
  ForEverySizeAndStride(1, [](std::mt19937& rng, int n, int nskip) {
    Factored f = MakeFactored(rng, n, nskip);
    EXPECT_LT(RelativeError(FloatFactorParts(f.fL, f.fd, n, nskip), DoubleFactorParts(f.L, f.D)), kMatrixTolerance);
  });
}

TEST(SolverMatrix, SubstitutionsMatchDouble) {
  ForEverySizeAndStride(1, [](std::mt19937& rng, int n, int nskip) {
    Factored f = MakeFactored(rng, n, nskip);
    // Both substitutions run on the exact (double) factor rounded to float.
    std::vector<float> L(size_t(n) * nskip, 1e30f);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < r; ++c) L[size_t(r) * nskip + c] = float(f.L(r, c));
    std::vector<double> b = RandomMatrixVector(rng, n);

    std::vector<double> forward = b;  // L y = b
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < i; ++k) forward[i] -= double(L[size_t(i) * nskip + k]) * forward[k];
    std::vector<float> y = ToFloat(b);
    SolveL1(L.data(), y.data(), n, nskip);
    EXPECT_LT(RelativeError(ToDouble(y.data(), n), forward), kMatrixTolerance);

    std::vector<double> backward = b;  // Lᵀ z = b
    for (int i = n - 1; i >= 0; --i)
      for (int k = i + 1; k < n; ++k) backward[i] -= double(L[size_t(k) * nskip + i]) * backward[k];
    std::vector<float> z = ToFloat(b);
    SolveL1T(L.data(), z.data(), n, nskip);
    EXPECT_LT(RelativeError(ToDouble(z.data(), n), backward), kMatrixTolerance);
  });
}

TEST(SolverMatrix, SolveLdltSolvesTheSystem) {
  ForEverySizeAndStride(1, [](std::mt19937& rng, int n, int nskip) {
    Factored f = MakeFactored(rng, n, nskip);
    std::vector<double> expected = RandomMatrixVector(rng, n);
    std::vector<double> b(n, 0.0);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) b[r] += f.M(r, c) * expected[c];
    std::vector<float> x = ToFloat(b);
    SolveLDLT(f.fL.data(), f.fd.data(), x.data(), n, nskip);
    EXPECT_LT(RelativeError(ToDouble(x.data(), n), expected), kMatrixTolerance);
  });
}

// A chain of joints gives a block-tridiagonal matrix: each block of rows
// couples only with its neighbours, so most of every row is leading zeros,
// which the substitutions pass over. Block sizes that do not divide into
// fours put the band's start anywhere inside a block of four.
TEST(SolverMatrix, BandedFactorKeepsItsZerosAndSolves) {
  std::mt19937 rng(117);
  std::uniform_real_distribution<double> range(-1.0, 1.0);
  for (int block : {1, 3, 5, 6}) {
    const int n = block * 13, nskip = PaddedStride(n);
    SCOPED_TRACE(testing::Message() << "block " << block);
    // Diagonally dominant, hence positive definite; rounded to float first.
    DMatrix M(n);
    auto bandStart = [&](int r) { return std::max(0, (r / block - 1) * block); };
    for (int r = 0; r < n; ++r)
      for (int c = bandStart(r); c < r; ++c) M(r, c) = M(c, r) = float(range(rng));
    for (int r = 0; r < n; ++r) M(r, r) = float(3.0 * block + 1.0);
    DMatrix L;
    std::vector<double> D;
    FactorLdltDouble(M, L, D);
    std::vector<float> fL = ToFloatLower(M, nskip), fd(n);
    FactorLDLT(fL.data(), fd.data(), n, nskip);
    EXPECT_LT(RelativeError(FloatFactorParts(fL, fd, n, nskip), DoubleFactorParts(L, D)), kMatrixTolerance);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < bandStart(r); ++c) ASSERT_EQ(fL[size_t(r) * nskip + c], 0.0f) << r << ", " << c;

    std::vector<double> expected = RandomMatrixVector(rng, n), b(n, 0.0);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) b[r] += M(r, c) * expected[c];
    std::vector<float> x = ToFloat(b);
    SolveLDLT(fL.data(), fd.data(), x.data(), n, nskip);
    EXPECT_LT(RelativeError(ToDouble(x.data(), n), expected), kMatrixTolerance);
  }
}

TEST(SolverMatrix, AddTopLeftEqualsFreshFactor) {
  ForEverySizeAndStride(2, [](std::mt19937& rng, int n, int nskip) {
    Factored f = MakeFactored(rng, n, nskip);
    // Small enough (‖a‖ <= 0.25 against eigenvalues >= 1) to stay positive definite.
    std::vector<double> a = RandomMatrixVector(rng, n);
    double norm = 0.0;
    for (double e : a) norm += e * e;
    for (double& e : a) e = float(e * 0.25 / std::sqrt(norm));
    DMatrix changed = f.M;
    changed(0, 0) += a[0];
    for (int k = 1; k < n; ++k) {
      changed(k, 0) += a[k];
      changed(0, k) += a[k];
    }
    DMatrix L;
    std::vector<double> D;
    FactorLdltDouble(changed, L, D);
    std::vector<float> fa = ToFloat(a);
    LDLTAddTL(f.fL.data(), f.fd.data(), fa.data(), n, nskip);
    EXPECT_LT(RelativeError(FloatFactorParts(f.fL, f.fd, n, nskip), DoubleFactorParts(L, D)), kMatrixTolerance);
  });
}

TEST(SolverMatrix, AddTopLeftLeavesASingleRowAlone) {
  float L[1] = {0.0f}, d[1] = {0.5f}, a[1] = {3.0f};
  LDLTAddTL(L, d, a, 1, 1);
  EXPECT_EQ(d[0], 0.5f);
}

// The clamped block is a scattered subset of a larger row-pointer matrix; the
// factor without one of its rows must equal a fresh factor of the rest.
TEST(SolverMatrix, RemoveAtFirstMiddleAndLastEqualsFreshFactor) {
  std::mt19937 rng(87);
  for (int n1 = 2; n1 <= kMaxSize; n1 += 3) {
    int nskip = PaddedStride(n1);
    DMatrix big = RandomFloatSpd(rng, n1);
    std::vector<float> storage = ToFloatLower(big, nskip);
    std::vector<float*> rows(n1);
    for (int r = 0; r < n1; ++r) rows[r] = storage.data() + size_t(r) * nskip;
    std::vector<int> C(n1);
    for (int k = 0; k < n1; ++k) C[k] = k;
    std::shuffle(C.begin(), C.end(), rng);
    int n2 = std::max(2, n1 - n1 / 3);
    C.resize(n2);
    for (int r : {0, n2 / 2, n2 - 1}) {
      SCOPED_TRACE(testing::Message() << "n1 " << n1 << " n2 " << n2 << " r " << r);
      DMatrix clamped(n2);
      for (int i = 0; i < n2; ++i)
        for (int j = 0; j < n2; ++j) clamped(i, j) = big(C[i], C[j]);
      std::vector<float> L = ToFloatLower(clamped, nskip), d(n2);
      FactorLDLT(L.data(), d.data(), n2, nskip);
      LDLTRemove(rows.data(), C.data(), L.data(), d.data(), n1, n2, r, nskip);

      DMatrix rest(n2 - 1);
      for (int i = 0, ii = 0; i < n2; ++i) {
        if (i == r) continue;
        for (int j = 0, jj = 0; j < n2; ++j) {
          if (j == r) continue;
          rest(ii, jj++) = clamped(i, j);
        }
        ++ii;
      }
      DMatrix restL;
      std::vector<double> restD;
      FactorLdltDouble(rest, restL, restD);
      d.resize(n2 - 1);
      EXPECT_LT(RelativeError(FloatFactorParts(L, d, n2 - 1, nskip), DoubleFactorParts(restL, restD)), kMatrixTolerance);
    }
  }
}

TEST(SolverMatrix, RemoveRowColClosesTheGap) {
  const int n = 4, nskip = 4;
  float A[n * nskip];
  for (int i = 0; i < n * nskip; ++i) A[i] = float(10 * (i / nskip) + i % nskip);  // entry rc = 10r + c
  RemoveRowCol(A, n, nskip, 1);
  const float expected[3][3] = {{0, 2, 3}, {20, 22, 23}, {30, 32, 33}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(A[r * nskip + c], expected[r][c]) << r << "," << c;
}

TEST(SolverMatrix, FillsDotAndScale) {
  float a[5] = {9, 9, 9, 9, 9};
  SetZero(a, 3);
  EXPECT_EQ(a[2], 0.0f);
  EXPECT_EQ(a[3], 9.0f);
  SetValue(a, 2, 4.0f);
  EXPECT_EQ(a[1], 4.0f);
  EXPECT_EQ(a[2], 0.0f);
  const float b[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Dot(a, b, 5), 4.0f + 8.0f + 0.0f + 36.0f + 45.0f);
  ScaleVector(a, b, 5);
  EXPECT_EQ(a[4], 45.0f);
}

TEST(SolverMatrix, BadArgumentsAreReportedAndChangeNothing) {
  SolverMessageRecorder recorder;
  float a[2] = {7, 7};
  SetZero(nullptr, 2);
  SetValue(a, -1, 1.0f);
  float* rows[1] = {a};
  int C[1] = {0};
  float d[1] = {1};
  LDLTRemove(rows, C, a, d, 1, 1, 1, 1);  // r outside the clamped block
  RemoveRowCol(a, 2, 1, 0);              // stride below n
  ASSERT_EQ(recorder.Messages().size(), 4u);
  for (const auto& message : recorder.Messages()) {
    EXPECT_EQ(message.kind, SOLVER_MESSAGE_ERROR);
    EXPECT_EQ(message.format, "Bad argument(s) (%s:%d)");
    EXPECT_NE(message.file.find("Matrix.cpp"), std::string::npos);
    EXPECT_GT(message.line, 0);
  }
  EXPECT_EQ(a[0], 7.0f);
  EXPECT_EQ(a[1], 7.0f);
}

TEST(SolverMatrix, RemoveChecksEveryClampedEntry) {
  SolverMessageRecorder recorder;
  float storage[16] = {};
  float* rows[4] = {storage, storage + 4, storage + 8, storage + 12};
  int C[3] = {0, 5, 1};
  float L[16] = {}, d[3] = {1, 1, 1};
  LDLTRemove(rows, C, L, d, 4, 3, 0, 4);
  ASSERT_EQ(recorder.Messages().size(), 1u);
  EXPECT_EQ(recorder.Messages()[0].kind, SOLVER_MESSAGE_CHECK);
  EXPECT_EQ(recorder.Messages()[0].format, "assertion \"p[i] >= 0 && p[i] < n1\" failed in %s:%d");
}

}  // namespace
