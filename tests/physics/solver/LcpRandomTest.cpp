// SolveLCP on thousands of seeded random well-posed problems built like the
// island step builds them: A = J M⁻¹ Jᵀ + cfm over random bodies and rows.
// Every result is checked for bounds, w = A·x - b and complementarity; small
// problems without friction are also held against a brute-force enumeration
// of every row's state, which finds the unique solution in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SolverTestSupport.h"
#include "physics/solver/LCP.h"
#include "physics/solver/Matrix.h"

namespace {

constexpr double kTolerance = 1e-4;
constexpr int kBruteForceMaxRows = 8;

struct Problem {
  int n = 0;
  int nub = 0;
  DMatrix A;                // the float matrix, in double
  std::vector<float> b, lo, hi;
  std::vector<int> findex;  // empty: none
};

struct Body {
  double inverseMass;
  DMatrix inverseInertia;
};

// Rows over random bodies; each row has its kind drawn after the first nub.
Problem RandomProblem(std::mt19937& rng, int n, bool withFriction) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> gauss;
  Problem problem;
  problem.n = n;
  problem.nub = std::uniform_int_distribution<int>(0, n)(rng);
  if (unit(rng) < 0.5) problem.nub = std::min(problem.nub, n / 4);  // mostly bounded problems

  int bodyCount = std::max(1, n / 3 + std::uniform_int_distribution<int>(0, 3)(rng));
  std::vector<Body> bodies;
  for (int k = 0; k < bodyCount; ++k) bodies.push_back({std::exp(gauss(rng) * 0.5), RandomSpd(rng, 3, 10.0)});

  struct Row {
    int body[2];
    double J[2][6];
  };
  std::vector<Row> rows(n);
  std::uniform_int_distribution<int> anyBody(0, bodyCount - 1);
  for (Row& row : rows) {
    row.body[0] = anyBody(rng);
    row.body[1] = unit(rng) < 0.3 ? -1 : anyBody(rng);
    if (row.body[1] == row.body[0]) row.body[1] = -1;
    for (auto& half : row.J)
      for (double& e : half) e = gauss(rng);
  }
  // M⁻¹ Jᵀ per row and body side, then A = J M⁻¹ Jᵀ + cfm.
  auto product = [&](const Row& a, const Row& c) {
    double sum = 0.0;
    for (int s = 0; s < 2; ++s)
      for (int t = 0; t < 2; ++t) {
        if (a.body[s] < 0 || a.body[s] != c.body[t]) continue;
        const Body& body = bodies[a.body[s]];
        for (int k = 0; k < 3; ++k) sum += a.J[s][k] * body.inverseMass * c.J[t][k];
        for (int k = 0; k < 3; ++k)
          for (int m = 0; m < 3; ++m) sum += a.J[s][3 + k] * body.inverseInertia(k, m) * c.J[t][3 + m];
      }
    return sum;
  };
  problem.A = DMatrix(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double value = product(rows[i], rows[j]);
      if (i == j) value += (0.05 + 0.2 * unit(rng)) * value + 0.01;
      problem.A(i, j) = problem.A(j, i) = float(value);
    }

  problem.b.resize(n);
  problem.lo.assign(n, -kLcpInfinity);
  problem.hi.assign(n, kLcpInfinity);
  if (withFriction) problem.findex.assign(n, -1);
  std::vector<int> normals;
  for (int i = 0; i < n; ++i) {
    problem.b[i] = float(gauss(rng) * 3.0);
    if (i < problem.nub) continue;
    double kind = unit(rng);
    if (kind < 0.1) continue;  // unbounded after nub
    if (kind < 0.2) {
      problem.lo[i] = problem.hi[i] = 0.0f;
    } else if (withFriction && kind < 0.6 && !normals.empty()) {
      problem.findex[i] = normals[std::uniform_int_distribution<size_t>(0, normals.size() - 1)(rng)];
      problem.hi[i] = float(0.1 + 1.4 * unit(rng));
      problem.lo[i] = -problem.hi[i];
    } else if (kind < 0.6) {
      problem.lo[i] = 0.0f;  // a contact's normal row
      normals.push_back(i);
    } else {
      if (unit(rng) < 0.8) problem.lo[i] = float(-3.0 * unit(rng));
      if (unit(rng) < 0.8) problem.hi[i] = float(3.0 * unit(rng));
    }
  }
  return problem;
}

struct Solution {
  std::vector<float> x, w;
  std::vector<float> usedLo, usedHi;  // the bounds the solver applied, in the caller's order
};

Solution Solve(const Problem& problem) {
  int n = problem.n, nskip = PaddedStride(n);
  std::vector<float> A = ToFloatLower(problem.A, nskip);
  std::vector<float> b = problem.b, lo = problem.lo, hi = problem.hi;
  std::vector<int> findex = problem.findex;
  Solution solution;
  solution.x.assign(n, -99.0f);
  solution.w.assign(n, -99.0f);
  SolveLCP(n, A.data(), solution.x.data(), b.data(), solution.w.data(), problem.nub, lo.data(), hi.data(),
           findex.empty() ? nullptr : findex.data());
  // b is only permuted (when some rows are bounded), so its values give back
  // the permutation, and with it the bounds the solver applied.
  solution.usedLo = problem.lo;
  solution.usedHi = problem.hi;
  if (problem.nub < n) {
    for (int k = 0; k < n; ++k) {
      int found = -1;
      for (int i = 0; i < n; ++i)
        if (problem.b[i] == b[k]) found = found < 0 ? i : -2;
      if (found < 0) continue;  // an ambiguous value: keep the caller's bounds
      solution.usedLo[found] = lo[k];
      solution.usedHi[found] = hi[k];
    }
  }
  return solution;
}

// Bounds, w and complementarity. A friction row is held to the bounds the
// solver applied: they come from the normal forces found before the first
// friction row is driven, and driving the friction rows may still move a
// clamped normal force, so the final normal forces need not give them.
void CheckSolution(const Problem& problem, const Solution& solution) {
  int n = problem.n;
  for (int i = 0; i < n; ++i) {
    double x = solution.x[i];
    ASSERT_TRUE(std::isfinite(x) && std::isfinite(solution.w[i])) << "row " << i;
    double lo = problem.lo[i], hi = problem.hi[i];
    if (i < problem.nub) lo = -kLcpInfinity, hi = kLcpInfinity;
    if (!problem.findex.empty() && problem.findex[i] >= 0) {
      lo = solution.usedLo[i];
      hi = solution.usedHi[i];
    }
    double Ax = 0.0, scale = std::fabs(problem.b[i]);
    for (int j = 0; j < n; ++j) {
      Ax += problem.A(i, j) * solution.x[j];
      scale += std::fabs(problem.A(i, j) * solution.x[j]);
    }
    double tolerance = kTolerance * std::max(1.0, scale);
    double w = solution.w[i];
    EXPECT_NEAR(w, Ax - problem.b[i], tolerance) << "row " << i;
    double boundTolerance = kTolerance * std::max(1.0, std::fabs(x));
    EXPECT_GE(x, lo - boundTolerance) << "row " << i;
    EXPECT_LE(x, hi + boundTolerance) << "row " << i;
    bool atLo = x <= lo + boundTolerance, atHi = x >= hi - boundTolerance;
    if (atLo && !atHi) {
      EXPECT_GE(w, -tolerance) << "row " << i << " at lo";
    }
    if (atHi && !atLo) {
      EXPECT_LE(w, tolerance) << "row " << i << " at hi";
    }
    if (!atLo && !atHi) {
      EXPECT_NEAR(w, 0.0, tolerance) << "row " << i << " inside";
    }
  }
}

// Solves M x = r in double by Gaussian elimination with partial pivoting.
bool SolveDense(std::vector<double> M, std::vector<double>& r, int n) {
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int k = c + 1; k < n; ++k)
      if (std::fabs(M[k * n + c]) > std::fabs(M[pivot * n + c])) pivot = k;
    if (M[pivot * n + c] == 0.0) return false;
    for (int k = 0; k < n; ++k) std::swap(M[c * n + k], M[pivot * n + k]);
    std::swap(r[c], r[pivot]);
    for (int k = c + 1; k < n; ++k) {
      double f = M[k * n + c] / M[c * n + c];
      for (int m = c; m < n; ++m) M[k * n + m] -= f * M[c * n + m];
      r[k] -= f * r[c];
    }
  }
  for (int c = n - 1; c >= 0; --c) {
    for (int m = c + 1; m < n; ++m) r[c] -= M[c * n + m] * r[m];
    r[c] /= M[c * n + c];
  }
  return true;
}

// Tries all 3ⁿ states (0 at lo, 1 at hi, 2 free) and keeps the x that breaks
// the conditions least.
std::vector<double> BruteForce(const Problem& problem) {
  int n = problem.n;
  std::vector<double> best;
  double bestViolation = 1e300;
  int combinations = 1;
  for (int i = 0; i < n; ++i) combinations *= 3;
  std::vector<int> state(n);
  for (int code = 0; code < combinations; ++code) {
    bool possible = true;
    for (int i = 0, c = code; i < n; ++i, c /= 3) {
      state[i] = c % 3;
      bool unbounded = i < problem.nub || (problem.lo[i] == -kLcpInfinity && problem.hi[i] == kLcpInfinity);
      if (unbounded && state[i] != 2) possible = false;
      if (state[i] == 0 && problem.lo[i] == -kLcpInfinity) possible = false;
      if (state[i] == 1 && problem.hi[i] == kLcpInfinity) possible = false;
      if (problem.lo[i] == 0.0f && problem.hi[i] == 0.0f && state[i] != 0) possible = false;
    }
    if (!possible) continue;
    std::vector<double> x(n, 0.0);
    std::vector<int> free;
    for (int i = 0; i < n; ++i) {
      if (state[i] == 0) x[i] = problem.lo[i];
      if (state[i] == 1) x[i] = problem.hi[i];
      if (state[i] == 2) free.push_back(i);
    }
    int f = int(free.size());
    std::vector<double> M(size_t(f) * f), r(f);
    for (int a = 0; a < f; ++a) {
      r[a] = problem.b[free[a]];
      for (int i = 0; i < n; ++i)
        if (state[i] != 2) r[a] -= problem.A(free[a], i) * x[i];
      for (int c = 0; c < f; ++c) M[size_t(a) * f + c] = problem.A(free[a], free[c]);
    }
    if (!SolveDense(M, r, f)) continue;
    for (int a = 0; a < f; ++a) x[free[a]] = r[a];
    double violation = 0.0;
    for (int i = 0; i < n; ++i) {
      double w = -problem.b[i];
      for (int j = 0; j < n; ++j) w += problem.A(i, j) * x[j];
      if (state[i] == 2) {
        if (i >= problem.nub) violation = std::max({violation, problem.lo[i] - x[i], x[i] - problem.hi[i]});
      } else if (!(problem.lo[i] == 0.0f && problem.hi[i] == 0.0f)) {
        violation = std::max(violation, state[i] == 0 ? -w : w);
      }
    }
    if (violation < bestViolation) {
      bestViolation = violation;
      best = x;
    }
  }
  return best;
}

TEST(SolveLcpRandom, SmallProblemsEqualTheBruteForceSolution) {
  std::mt19937 rng(1987);
  SolverMessageRecorder recorder;
  for (int trial = 0; trial < 1500; ++trial) {
    int n = 1 + trial % kBruteForceMaxRows;
    Problem problem = RandomProblem(rng, n, false);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n << " nub " << problem.nub);
    Solution solution = Solve(problem);
    ASSERT_NO_FATAL_FAILURE(CheckSolution(problem, solution));
    std::vector<double> expected = BruteForce(problem);
    ASSERT_EQ(int(expected.size()), n);
    double scale = 1.0;
    for (double e : expected) scale = std::max(scale, std::fabs(e));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(solution.x[i], expected[i], kTolerance * scale) << "row " << i;
    if (HasFailure()) return;
  }
  EXPECT_TRUE(recorder.Messages().empty());
}

TEST(SolveLcpRandom, LargeProblemsWithFrictionMeetEveryCondition) {
  std::mt19937 rng(8122);
  SolverMessageRecorder recorder;
  for (int trial = 0; trial < 1200; ++trial) {
    int n = std::uniform_int_distribution<int>(1, 120)(rng);
    bool withFriction = trial % 3 != 0;
    Problem problem = RandomProblem(rng, n, withFriction);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n << " nub " << problem.nub
                                    << (withFriction ? " friction" : ""));
    Solution solution = Solve(problem);
    CheckSolution(problem, solution);
    if (HasFailure()) return;
  }
  EXPECT_TRUE(recorder.Messages().empty());
}

}  // namespace
