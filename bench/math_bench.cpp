// Matrix product, matrix inverse, quaternion rotation and slerp: ours next to
// glm doing the same work, compiled with the same flags. Each pair runs over
// the same inputs (a pool of random transforms), one operation per iteration.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

#include "core/Random.h"
#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "core/math/RandomHelpers.h"

namespace {

constexpr int kPoolSize = 256;

struct Inputs {
  std::vector<Matrix4> matrices;
  std::vector<quaternion> rotations;
  std::vector<float3> vectors;
  std::vector<float> fractions;
  std::vector<glm::mat4> glmMatrices;
  std::vector<glm::quat> glmRotations;
  std::vector<glm::vec3> glmVectors;
};

// Random rotation, scale and translation, so every matrix is invertible.
Matrix4 RandomTransform(const quaternion& rotation) {
  float rows[12];
  rotation.ToMatrix(rows);
  Matrix4 m;
  m.FromRotation(rows);
  float scale = RandomRange(0.5f, 2.0f);
  for (int i = 0; i < 12; ++i) m.m[i] *= scale;
  m.m[12] = RandomRange(-10, 10);
  m.m[13] = RandomRange(-10, 10);
  m.m[14] = RandomRange(-10, 10);
  return m;
}

const Inputs& GetInputs() {
  static const Inputs inputs = [] {
    Inputs in;
    SeedRandom(12345);
    for (int i = 0; i < kPoolSize; ++i) {
      float3 axis(RandomRange(-1, 1), RandomRange(-1, 1), RandomRange(-1, 1));
      axis = axis == float3() ? float3(0, 1, 0) : axis.GetNormalized();
      quaternion q;
      q.FromAxisAngle(RandomRange(-3, 3), axis);
      in.rotations.push_back(q);
      in.matrices.push_back(RandomTransform(q));
      in.vectors.push_back({RandomRange(-5, 5), RandomRange(-5, 5), RandomRange(-5, 5)});
      in.fractions.push_back(RandomUnit());

      // glm is column-major with column vectors: our row-major p M is its
      // M' p with the same sixteen floats, and our product A x B is its B * A.
      glm::mat4 g;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) g[r][c] = in.matrices.back()(r, c);
      in.glmMatrices.push_back(g);
      in.glmRotations.push_back(glm::quat(q.w, q.x, q.y, q.z));
      const float3& v = in.vectors.back();
      in.glmVectors.push_back(glm::vec3(v.x, v.y, v.z));
    }
    return in;
  }();
  return inputs;
}

void Kavel_MatrixMultiply(benchmark::State& state) {
  const Inputs& in = GetInputs();
  Matrix4 out;
  int i = 0;
  for (auto _ : state) {
    in.matrices[i].Multiply(in.matrices[(i + 1) & (kPoolSize - 1)], out);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kPoolSize - 1);
  }
}

void Glm_MatrixMultiply(benchmark::State& state) {
  const Inputs& in = GetInputs();
  glm::mat4 out;
  int i = 0;
  for (auto _ : state) {
    out = in.glmMatrices[(i + 1) & (kPoolSize - 1)] * in.glmMatrices[i];
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kPoolSize - 1);
  }
}

void Kavel_MatrixInverse(benchmark::State& state) {
  const Inputs& in = GetInputs();
  Matrix4 out;
  int i = 0;
  for (auto _ : state) {
    in.matrices[i].GetInverse(out);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kPoolSize - 1);
  }
}

void Glm_MatrixInverse(benchmark::State& state) {
  const Inputs& in = GetInputs();
  glm::mat4 out;
  int i = 0;
  for (auto _ : state) {
    out = glm::inverse(in.glmMatrices[i]);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kPoolSize - 1);
  }
}

void Kavel_QuaternionRotate(benchmark::State& state) {
  const Inputs& in = GetInputs();
  int i = 0;
  for (auto _ : state) {
    float3 out = in.rotations[i].Rotate(in.vectors[i]);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kPoolSize - 1);
  }
}

void Glm_QuaternionRotate(benchmark::State& state) {
  const Inputs& in = GetInputs();
  int i = 0;
  for (auto _ : state) {
    glm::vec3 out = in.glmRotations[i] * in.glmVectors[i];
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kPoolSize - 1);
  }
}

void Kavel_QuaternionSlerp(benchmark::State& state) {
  const Inputs& in = GetInputs();
  int i = 0;
  for (auto _ : state) {
    int j = (i + 1) & (kPoolSize - 1);
    quaternion out = QuaternionSlerp(in.rotations[i], in.rotations[j], in.fractions[i]);
    benchmark::DoNotOptimize(out);
    i = j;
  }
}

void Glm_QuaternionSlerp(benchmark::State& state) {
  const Inputs& in = GetInputs();
  int i = 0;
  for (auto _ : state) {
    int j = (i + 1) & (kPoolSize - 1);
    glm::quat out = glm::slerp(in.glmRotations[i], in.glmRotations[j], in.fractions[i]);
    benchmark::DoNotOptimize(out);
    i = j;
  }
}

}  // namespace

BENCHMARK(Kavel_MatrixMultiply);
BENCHMARK(Glm_MatrixMultiply);
BENCHMARK(Kavel_MatrixInverse);
BENCHMARK(Glm_MatrixInverse);
BENCHMARK(Kavel_QuaternionRotate);
BENCHMARK(Glm_QuaternionRotate);
BENCHMARK(Kavel_QuaternionSlerp);
BENCHMARK(Glm_QuaternionSlerp);
