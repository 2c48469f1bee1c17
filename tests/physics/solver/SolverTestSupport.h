#pragma once
// Shared pieces of the solver tests: a recorder of the solver's messages,
// random symmetric positive definite matrices of a chosen condition, and the
// plain double-precision LDLT the float routines are held against.
#include <random>
#include <string>
#include <vector>

#include "physics/solver/SolverMessage.h"

// Records every solver message while alive, then restores the previous hook.
class SolverMessageRecorder {
 public:
  struct Message {
    int kind;
    std::string format;
    std::string file;
    int line;
  };
  SolverMessageRecorder() : previous_(SetSolverMessageHook(&Record)) { Storage().clear(); }
  ~SolverMessageRecorder() { SetSolverMessageHook(previous_); }
  SolverMessageRecorder(const SolverMessageRecorder&) = delete;
  SolverMessageRecorder& operator=(const SolverMessageRecorder&) = delete;

  const std::vector<Message>& Messages() const { return Storage(); }
  void Clear() { Storage().clear(); }

 private:
  static std::vector<Message>& Storage() {
    static std::vector<Message> messages;
    return messages;
  }
  static void Record(int kind, const char* format, const char* file, int line) {
    Storage().push_back({kind, format, file, line});
  }
  SolverMessageHook previous_;
};

// Dense double matrix, row-major n×n.
struct DMatrix {
  int n = 0;
  std::vector<double> v;
  explicit DMatrix(int size = 0) : n(size), v(size_t(size) * size, 0.0) {}
  double& operator()(int r, int c) { return v[size_t(r) * n + c]; }
  double operator()(int r, int c) const { return v[size_t(r) * n + c]; }
};

// Q diag(λ) Qᵀ with λ log-uniform in [1, condition).
DMatrix RandomSpd(std::mt19937& rng, int n, double condition);

// Plain LDLT in double: L unit lower (diagonal 1), D the diagonal.
void FactorLdltDouble(const DMatrix& M, DMatrix& L, std::vector<double>& D);

// Writes the lower triangle of M into a float matrix of stride nskip (the
// padding filled with a marker that must never be read).
std::vector<float> ToFloatLower(const DMatrix& M, int nskip);

// ‖a - b‖ / max(‖b‖, tiny).
double RelativeError(const std::vector<double>& a, const std::vector<double>& b);
