#include "SolverTestSupport.h"

#include <cmath>

DMatrix RandomSpd(std::mt19937& rng, int n, double condition) {
  std::normal_distribution<double> gauss;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Orthonormal columns by Gram-Schmidt (twice, for accuracy).
  DMatrix Q(n);
  for (double& e : Q.v) e = gauss(rng);
  for (int c = 0; c < n; ++c) {
    for (int pass = 0; pass < 2; ++pass)
      for (int k = 0; k < c; ++k) {
        double dot = 0.0;
        for (int r = 0; r < n; ++r) dot += Q(r, c) * Q(r, k);
        for (int r = 0; r < n; ++r) Q(r, c) -= dot * Q(r, k);
      }
    double norm = 0.0;
    for (int r = 0; r < n; ++r) norm += Q(r, c) * Q(r, c);
    norm = std::sqrt(norm);
    for (int r = 0; r < n; ++r) Q(r, c) /= norm;
  }
  std::vector<double> lambda(n);
  for (double& l : lambda) l = std::pow(condition, unit(rng));
  DMatrix M(n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c <= r; ++c) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) sum += Q(r, k) * lambda[k] * Q(c, k);
      M(r, c) = M(c, r) = sum;
    }
  return M;
}

void FactorLdltDouble(const DMatrix& M, DMatrix& L, std::vector<double>& D) {
  int n = M.n;
  L = DMatrix(n);
  D.assign(n, 0.0);
  for (int j = 0; j < n; ++j) {
    double sum = M(j, j);
    for (int k = 0; k < j; ++k) sum -= L(j, k) * L(j, k) * D[k];
    D[j] = sum;
    L(j, j) = 1.0;
    for (int i = j + 1; i < n; ++i) {
      double s = M(i, j);
      for (int k = 0; k < j; ++k) s -= L(i, k) * L(j, k) * D[k];
      L(i, j) = s / D[j];
    }
  }
}

std::vector<float> ToFloatLower(const DMatrix& M, int nskip) {
  std::vector<float> A(size_t(M.n) * nskip + 1, 1e30f);
  for (int r = 0; r < M.n; ++r)
    for (int c = 0; c <= r; ++c) A[size_t(r) * nskip + c] = float(M(r, c));
  return A;
}

double RelativeError(const std::vector<double>& a, const std::vector<double>& b) {
  double diff = 0.0, norm = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    diff += (a[i] - b[i]) * (a[i] - b[i]);
    norm += b[i] * b[i];
  }
  return std::sqrt(diff) / std::max(std::sqrt(norm), 1e-30);
}
