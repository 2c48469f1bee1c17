// SolveLCP's edge cases, its faults and its messages, the problem swap and the
// work arena.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "SolverTestSupport.h"
#include "common/LogRecorder.h"
#include "common/SmallStack.h"
#include "physics/solver/LCP.h"
#include "physics/solver/Matrix.h"
#include "physics/solver/SolverArena.h"

namespace {

constexpr float kInf = kLcpInfinity;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A small problem written out in full; the solver reads A's lower triangle.
struct SmallLcp {
  int n;
  std::vector<float> A;  // n×n, row-major, full
  std::vector<float> b, lo, hi;
  std::vector<int> findex;
  int nub = 0;
  // what the solve gives back

  std::vector<float> x{}, w{};
  std::vector<float> lastLo{}, lastHi{};  // lo and hi as the solver left them (permuted)

  void Solve() {
    int nskip = PaddedStride(n);
    std::vector<float> padded(size_t(n) * nskip, 0.0f);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) padded[size_t(r) * nskip + c] = A[size_t(r) * n + c];
    std::vector<float> bb = b;
    lastLo = lo;
    lastHi = hi;
    std::vector<int> ff = findex;
    x.assign(n, -99.0f);
    w.assign(n, -99.0f);
    SolveLCP(n, padded.data(), x.data(), bb.data(), w.data(), nub, lastLo.data(), lastHi.data(),
             ff.empty() ? nullptr : ff.data());
  }
};

SmallLcp RandomUnbounded(std::mt19937& rng, int n) {
  DMatrix M = RandomSpd(rng, n, 100.0);
  SmallLcp lcp{n, {}, {}, std::vector<float>(n, -kInf), std::vector<float>(n, kInf), {}};
  for (double e : M.v) lcp.A.push_back(float(e));
  std::normal_distribution<float> gauss;
  for (int i = 0; i < n; ++i) lcp.b.push_back(gauss(rng));
  return lcp;
}

void ExpectSolves(const SmallLcp& lcp) {
  for (int r = 0; r < lcp.n; ++r) {
    float Ax = 0.0f;
    for (int c = 0; c < lcp.n; ++c) Ax += lcp.A[size_t(r) * lcp.n + c] * lcp.x[c];
    EXPECT_NEAR(Ax, lcp.b[r], 1e-4f) << "row " << r;
    EXPECT_EQ(lcp.w[r], 0.0f) << "row " << r;
  }
}

// All rows unbounded through nub, or through infinite bounds after a small
// nub: either way one factor and solve, w = 0.
TEST(SolveLcp, UnboundedRowsAreSolvedExactly) {
  std::mt19937 rng(1);
  for (int nub : {9, 2, 0}) {
    SCOPED_TRACE(testing::Message() << "nub " << nub);
    SolverMessageRecorder recorder;
    SmallLcp lcp = RandomUnbounded(rng, 9);
    lcp.nub = nub;
    lcp.Solve();
    ExpectSolves(lcp);
    EXPECT_TRUE(recorder.Messages().empty());
  }
}

// Row 0 has lo = hi = 0 and w < 0 there: it stays at 0 while row 1 is solved.
TEST(SolveLcp, ZeroBoundRowJoinsNAndStaysThere) {
  SmallLcp lcp{2, {2, 1, 1, 2}, {5, 3}, {0, -kInf}, {0, kInf}, {}};
  lcp.Solve();
  EXPECT_EQ(lcp.x[0], 0.0f);
  EXPECT_FLOAT_EQ(lcp.x[1], 1.5f);
  EXPECT_FLOAT_EQ(lcp.w[0], 1.5f - 5.0f);
  EXPECT_EQ(lcp.w[1], 0.0f);
}

// The friction row comes first in the caller's order and names the normal
// row; the two are uncoupled, so the normal force is final when the bound is
// taken from it.
TEST(SolveLcp, FrictionBoundsFollowTheNormalForce) {
  const float mu = 0.5f;
  SmallLcp lcp{2, {1, 0, 0, 1}, {5, 2}, {-mu, 0}, {mu, kInf}, {1, -1}};
  lcp.Solve();
  EXPECT_FLOAT_EQ(lcp.x[1], 2.0f);
  EXPECT_FLOAT_EQ(lcp.x[0], 1.0f);   // at |mu × 2|
  EXPECT_FLOAT_EQ(lcp.w[0], -4.0f);  // pushing past its upper bound
  EXPECT_EQ(lcp.w[1], 0.0f);
  // The friction row was moved last; its bounds are left scaled there.
  EXPECT_FLOAT_EQ(lcp.lastHi[1], 1.0f);
  EXPECT_FLOAT_EQ(lcp.lastLo[1], -1.0f);
}

TEST(SolveLcp, FrictionRowOfAZeroNormalForceGetsZeroBounds) {
  SmallLcp lcp{2, {1, 0.5f, 0.5f, 1}, {-1, 2}, {0, -1}, {kInf, 1}, {-1, 0}};
  lcp.Solve();
  EXPECT_EQ(lcp.x[0], 0.0f);  // separating: the normal force is 0
  EXPECT_EQ(lcp.x[1], 0.0f);
  EXPECT_FLOAT_EQ(lcp.w[0], 1.0f);
  EXPECT_FLOAT_EQ(lcp.w[1], -2.0f);
  EXPECT_EQ(lcp.lastLo[1], 0.0f);
  EXPECT_EQ(lcp.lastHi[1], 0.0f);
}

// Row 1 has a negative diagonal: driving it moves w the wrong way (s <= 0).
TEST(SolveLcp, DegenerateSystemZeroesTheUndrivenRowsAndReportsOnce) {
  SolverMessageRecorder recorder;
  SmallLcp lcp{3, {2, 0, 0, 0, -1, 0, 0, 0, 1}, {1, 1, 1}, {-10, -10, -10}, {10, 10, 10}, {}};
  lcp.Solve();
  EXPECT_FLOAT_EQ(lcp.x[0], 0.5f);
  EXPECT_EQ(lcp.w[0], 0.0f);
  for (int i : {1, 2}) {
    EXPECT_EQ(lcp.x[i], 0.0f);
    EXPECT_EQ(lcp.w[i], 0.0f);
  }
  ASSERT_EQ(recorder.Messages().size(), 1u);
  EXPECT_EQ(recorder.Messages()[0].kind, SOLVER_MESSAGE_ERROR);
  EXPECT_EQ(recorder.Messages()[0].format, "LCP internal error, s <= 0 (%s:%d)");
  EXPECT_NE(recorder.Messages()[0].file.find("LCP.cpp"), std::string::npos);
}

// Indefinite, singular and rank-deficient systems with every kind of row: each
// call returns (the pivot bound), nothing non-finite comes out, and a failure
// is reported once.
TEST(SolveLcp, BrokenSystemsReturnFiniteResultsWithOneReportAtMost) {
  std::mt19937 rng(122);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::normal_distribution<float> gauss;
  SolverMessageRecorder recorder;
  int reported = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    int n = 1 + trial % 24;
    SmallLcp lcp{n, std::vector<float>(size_t(n) * n), {}, {}, {}, {}};
    int kind = trial % 3;
    int rank = 1 + trial % std::max(1, n / 2);
    std::vector<float> J(size_t(rank) * n);
    for (float& e : J) e = gauss(rng);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c <= r; ++c) {
        float value = 0.0f;
        if (kind == 0) value = gauss(rng);                     // indefinite
        if (kind == 1)                                         // singular: rank < n, no cfm
          for (int k = 0; k < rank; ++k) value += J[size_t(k) * n + r] * J[size_t(k) * n + c];
        if (kind == 2) value = float(int(unit(rng) * 3) - 1);  // small integers: ties everywhere
        lcp.A[size_t(r) * n + c] = lcp.A[size_t(c) * n + r] = value;
      }
    lcp.nub = int(unit(rng) * 2) ? 0 : int(unit(rng) * n);
    lcp.findex.assign(n, -1);
    for (int i = 0; i < n; ++i) {
      lcp.b.push_back(kind == 2 ? float(int(unit(rng) * 3) - 1) : gauss(rng));
      float choice = unit(rng);
      lcp.lo.push_back(choice < 0.3f ? -kInf : choice < 0.6f ? 0.0f : -unit(rng));
      lcp.hi.push_back(choice < 0.3f ? kInf : unit(rng) < 0.2f ? 0.0f : unit(rng));
      if (i > 0 && unit(rng) < 0.3f) lcp.findex[i] = int(unit(rng) * i);
    }
    recorder.Clear();
    lcp.Solve();
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(lcp.x[i]) && std::isfinite(lcp.w[i])) << "row " << i;
    ASSERT_LE(recorder.Messages().size(), 1u);
    // The count includes the one attempt the bound refuses.
    ASSERT_LE(GetLastLcpPivotCount(), kLcpPivotsPerRow * n + kLcpPivotsBase + 1);
    reported += int(recorder.Messages().size());
  }
  EXPECT_GT(reported, 0);  // the failure path was taken
}

// A = Lᵀ L with L unit lower-triangular and 2 below the diagonal, b = 1, x >= 0:
// well-posed, but each row's drive undoes and redoes the earlier ones, so the
// pivots grow much faster than the rows.
SmallLcp LongDrive(int n) {
  SmallLcp lcp{n, std::vector<float>(size_t(n) * n), std::vector<float>(n, 1.0f), std::vector<float>(n, 0.0f),
               std::vector<float>(n, kInf), {}};
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      float sum = 0.0f;
      for (int k = std::max(r, c); k < n; ++k) sum += (k == r ? 1.0f : 2.0f) * (k == c ? 1.0f : 2.0f);
      lcp.A[size_t(r) * n + c] = sum;
    }
  return lcp;
}

TEST(SolveLcp, PivotBoundEndsALongDrive) {
  SolverMessageRecorder recorder;
  SmallLcp lcp = LongDrive(14);
  lcp.Solve();
  const int needed = GetLastLcpPivotCount();
  EXPECT_GT(needed, 5 * lcp.n);
  EXPECT_TRUE(recorder.Messages().empty());

  struct LimitGuard {
    ~LimitGuard() { SetLcpPivotLimit(0); }
  } guard;
  SetLcpPivotLimit(needed / 2);
  lcp.Solve();
  EXPECT_EQ(GetLastLcpPivotCount(), needed / 2 + 1);
  ASSERT_EQ(recorder.Messages().size(), 1u);
  EXPECT_EQ(recorder.Messages()[0].format, "LCP internal error, s <= 0 (%s:%d)");
  int zeroed = 0;
  for (int i = 0; i < lcp.n; ++i) {
    ASSERT_TRUE(std::isfinite(lcp.x[i]) && std::isfinite(lcp.w[i]));
    zeroed += lcp.x[i] == 0.0f && lcp.w[i] == 0.0f;
  }
  EXPECT_GT(zeroed, 0);  // the rows not yet driven
}

TEST(SolveLcp, NonFiniteInputGivesZeroAndOneReport) {
  std::mt19937 rng(3);
  const SmallLcp base = [&] {
    SmallLcp lcp = RandomUnbounded(rng, 5);
    for (int i = 0; i < 5; ++i) lcp.lo[i] = -1.0f, lcp.hi[i] = 1.0f;
    return lcp;
  }();
  const struct {
    const char* what;
    void (*spoil)(SmallLcp&);
  } cases[] = {
      {"NaN in A", [](SmallLcp& l) { l.A[3 * 5 + 1] = kNaN; }},
      {"infinity on A's diagonal", [](SmallLcp& l) { l.A[2 * 5 + 2] = INFINITY; }},
      {"NaN in b", [](SmallLcp& l) { l.b[4] = kNaN; }},
      {"infinity in b", [](SmallLcp& l) { l.b[0] = -INFINITY; }},
      {"NaN in lo", [](SmallLcp& l) { l.lo[1] = kNaN; }},
      {"NaN in hi", [](SmallLcp& l) { l.hi[3] = kNaN; }},
      {"infinity in hi", [](SmallLcp& l) { l.hi[2] = INFINITY; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SolverMessageRecorder recorder;
    SmallLcp lcp = base;
    c.spoil(lcp);
    lcp.Solve();
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(lcp.x[i], 0.0f);
      EXPECT_EQ(lcp.w[i], 0.0f);
    }
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].format, "Bad argument(s) (%s:%d)");
  }
}

// Only the lower triangle is read: NaN above the diagonal changes nothing.
TEST(SolveLcp, UpperTriangleIsNotRead) {
  std::mt19937 rng(4);
  SolverMessageRecorder recorder;
  SmallLcp lcp = RandomUnbounded(rng, 6);
  for (int i = 0; i < 6; ++i) lcp.lo[i] = -0.2f, lcp.hi[i] = 0.2f;
  SmallLcp spoiled = lcp;
  for (int r = 0; r < 6; ++r)
    for (int c = r + 1; c < 6; ++c) spoiled.A[size_t(r) * 6 + c] = kNaN;
  lcp.Solve();
  spoiled.Solve();
  EXPECT_EQ(lcp.x, spoiled.x);
  EXPECT_EQ(lcp.w, spoiled.w);
  EXPECT_TRUE(recorder.Messages().empty());
}

TEST(SolveLcp, FindexOutsideTheRowsCountsAsNone) {
  SolverMessageRecorder recorder;
  SmallLcp lcp{3, {2, 1, 0, 1, 2, 1, 0, 1, 2}, {1, 4, -2}, {-1, -1, 0}, {1, 1, kInf}, {-1, 3, -1}};
  SmallLcp plain = lcp;
  plain.findex = {-1, -1, -1};
  lcp.Solve();
  ASSERT_EQ(recorder.Messages().size(), 1u);
  EXPECT_EQ(recorder.Messages()[0].format, "Bad argument(s) (%s:%d)");
  plain.Solve();
  EXPECT_EQ(lcp.x, plain.x);
  EXPECT_EQ(lcp.w, plain.w);
}

TEST(SolveLcp, BadArgumentsAreReported) {
  SolverMessageRecorder recorder;
  float A[1] = {2}, x[1] = {7}, b[1] = {1}, w[1] = {7}, lo[1] = {-1}, hi[1] = {1};
  SolveLCP(0, A, x, b, w, 0, lo, hi, nullptr);
  SolveLCP(1, A, nullptr, b, w, 0, lo, hi, nullptr);
  EXPECT_EQ(x[0], 7.0f);
  ASSERT_EQ(recorder.Messages().size(), 2u);
  // nub beyond n is reported and taken as n.
  SolveLCP(1, A, x, b, w, 3, lo, hi, nullptr);
  ASSERT_EQ(recorder.Messages().size(), 3u);
  for (const auto& message : recorder.Messages()) EXPECT_EQ(message.format, "Bad argument(s) (%s:%d)");
  EXPECT_FLOAT_EQ(x[0], 0.5f);
  EXPECT_EQ(w[0], 0.0f);
}

TEST(SolveLcp, BoundsThatExcludeZeroFailTheCheckAndTheSolveGoesOn) {
  SolverMessageRecorder recorder;
  SmallLcp lcp{2, {1, 0, 0, 1}, {1, 1}, {0.5f, -1}, {2, 2}, {}};
  lcp.Solve();
  ASSERT_EQ(recorder.Messages().size(), 1u);
  EXPECT_EQ(recorder.Messages()[0].kind, SOLVER_MESSAGE_CHECK);
  EXPECT_EQ(recorder.Messages()[0].format, "assertion \"lo[k] <= 0 && hi[k] >= 0\" failed in %s:%d");
  EXPECT_FLOAT_EQ(lcp.x[1], 1.0f);
}

TEST(SolverMessages, DefaultHookLogsEachDistinctMessageOnce) {
  ResetSolverMessageLog();
  SetLogMask("error");
  LogRecorder log;
  SmallLcp broken{1, {1}, {kNaN}, {-1}, {1}, {}};
  broken.Solve();
  broken.Solve();
  SmallLcp degenerate{1, {-1}, {1}, {-1}, {1}, {}};
  degenerate.Solve();
  degenerate.Solve();
  SetLogMask("");
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0].channel, "error");
  EXPECT_EQ(log.Lines()[0].text.rfind("Bad argument(s) (", 0), 0u) << log.Lines()[0].text;
  EXPECT_NE(log.Lines()[0].text.find("LCP.cpp:"), std::string::npos);
  EXPECT_EQ(log.Lines()[1].text.rfind("LCP internal error, s <= 0 (", 0), 0u) << log.Lines()[1].text;
  ResetSolverMessageLog();
}

// The full symmetric matrix of a lower-triangle row-pointer matrix.
std::vector<float> Full(float* const* rows, int n) {
  std::vector<float> full(size_t(n) * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) full[size_t(r) * n + c] = r >= c ? rows[r][c] : rows[c][r];
  return full;
}

TEST(SolverSwap, PointerAndContentSwapsExchangeRowsAndColumns) {
  const int n = 7, nskip = PaddedStride(n);
  for (bool swapContents : {false, true})
    for (int i1 = 0; i1 < n; ++i1)
      for (int i2 = i1; i2 < n; ++i2) {
        SCOPED_TRACE(testing::Message() << i1 << " " << i2 << (swapContents ? " contents" : " pointers"));
        std::vector<float> storage(size_t(n) * nskip, -1.0f);
        std::vector<float*> rows(n);
        for (int r = 0; r < n; ++r) {
          rows[r] = storage.data() + size_t(r) * nskip;
          for (int c = 0; c <= r; ++c) rows[r][c] = float(10 * r + c);  // symmetric value 10·max + min
        }
        std::vector<float> before = Full(rows.data(), n);
        float x[n], b[n], w[n], lo[n], hi[n];
        int p[n], state[n], findex[n];
        for (int k = 0; k < n; ++k) x[k] = b[k] = w[k] = lo[k] = hi[k] = float(k), p[k] = state[k] = findex[k] = k;
        SwapProblem(rows.data(), x, b, w, lo, hi, p, state, findex, n, i1, i2, nskip, swapContents);
        std::vector<float> after = Full(rows.data(), n);
        auto moved = [&](int k) { return k == i1 ? i2 : k == i2 ? i1 : k; };
        for (int r = 0; r < n; ++r)
          for (int c = 0; c < n; ++c)
            EXPECT_EQ(after[size_t(r) * n + c], before[size_t(moved(r)) * n + moved(c)]) << r << "," << c;
        for (int k = 0; k < n; ++k) {
          float expected = float(moved(k));
          EXPECT_EQ(x[k], expected);
          EXPECT_EQ(hi[k], expected);
          EXPECT_EQ(p[k], moved(k));
          EXPECT_EQ(findex[k], moved(k));
        }
      }
}

TEST(SolverSwap, ChecksReportTheirConditions) {
  SolverMessageRecorder recorder;
  float storage[16] = {}, v[4] = {};
  float* rows[4] = {storage, storage + 4, storage + 8, storage + 12};
  int iv[4] = {};
  SwapProblem(rows, v, v, v, v, v, iv, iv, nullptr, 4, 2, 1, 4, false);
  SwapProblem(nullptr, v, v, v, v, v, iv, iv, nullptr, 4, 1, 2, 4, false);
  ASSERT_EQ(recorder.Messages().size(), 2u);
  EXPECT_EQ(recorder.Messages()[0].format,
            "assertion \"n>0 && i1 >=0 && i2 >= 0 && i1 < n && i2 < n && nskip >= n && i1 <= i2\" failed in %s:%d");
  EXPECT_EQ(recorder.Messages()[1].format,
            "assertion \"A && n > 0 && i1 >= 0 && i2 >= 0 && i1 < n && i2 < n && nskip >= n && i1 < i2\" failed in "
            "%s:%d");
  for (const auto& message : recorder.Messages()) EXPECT_EQ(message.kind, SOLVER_MESSAGE_CHECK);
}

TEST(SolverArena, BlocksAreAlignedStableAndKeptAcrossCalls) {
  SolverArena arena;
  float* outer = nullptr;
  {
    SolverScratch scratch(arena);
    outer = scratch.Take<float>(3);
    outer[0] = 1.0f;
    {
      SolverScratch inner(arena);
      for (int k = 0; k < 5; ++k) {
        char* big = inner.Take<char>(100000 + k);  // forces new blocks
        EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % SolverArena::kAlignment, 0u);
        big[0] = 1;
      }
      EXPECT_EQ(outer[0], 1.0f);  // never moved
    }
    float* again = scratch.Take<float>(1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(again) % SolverArena::kAlignment, 0u);
  }
  // All given back: one block of the largest total, used again without growing.
  size_t capacity = arena.GetCapacity();
  EXPECT_EQ(arena.GetBlockCount(), 1u);
  {
    SolverScratch scratch(arena);
    scratch.Take<char>(capacity - 64);
  }
  EXPECT_EQ(arena.GetCapacity(), capacity);
  EXPECT_EQ(arena.GetBlockCount(), 1u);
}

// L alone is n × nskip floats; a few hundred rows would not fit a small stack.
TEST(SolveLcp, WorkMemoryComesFromTheArena) {
  std::mt19937 rng(5);
  SmallLcp lcp = RandomUnbounded(rng, 200);
  for (int i = 0; i < lcp.n; ++i) lcp.lo[i] = -0.05f, lcp.hi[i] = 0.05f;
  RunOnSmallStack([&] { lcp.Solve(); });
  size_t capacity = GetSolverArena().GetCapacity();
  EXPECT_GE(capacity, sizeof(float) * 200 * PaddedStride(200));
  lcp.Solve();
  EXPECT_EQ(GetSolverArena().GetCapacity(), capacity);
  for (float value : lcp.x) EXPECT_LE(std::fabs(value), 0.05f);
}

}  // namespace

// Row 0 rests exactly at its bound (b = 0, w = 0) when row 1 is driven and
// pushes it: a degenerate step of zero moves it into the clamped set instead
// of ending the solve (resting stacks meet this every step).
TEST(SolveLcp, ZeroStepOfARowRestingAtItsBoundGoesOn) {
  SolverMessageRecorder recorder;
  SmallLcp lcp{2, {2, -1, -1, 2}, {0, 1}, {0, 0}, {kInf, kInf}, {}};
  lcp.Solve();
  EXPECT_TRUE(recorder.Messages().empty());
  EXPECT_NEAR(lcp.x[0], 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(lcp.x[1], 2.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(lcp.w[0], 0.0f, 1e-6f);
}
