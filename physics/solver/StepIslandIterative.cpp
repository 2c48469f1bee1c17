#include "physics/solver/StepIslandIterative.h"

#include <algorithm>
#include <cmath>

#include "core/math/Matrix33.h"
#include "physics/RigidBody.h"
#include "physics/joints/Joint.h"
#include "physics/solver/IslandBodies.h"
#include "physics/solver/Matrix.h"
#include "physics/solver/SolverArena.h"
#include "physics/solver/SolverMessage.h"

namespace {

// A row: J1l, J1a, J2l, J2a, three floats each.
constexpr int kRowFloats = 12;
// Warm-start damping: last step's forces are a guess, not a promise.
constexpr float kWarmStartScale = 0.9f;
// Sweeps between reshuffles of the visiting order.
constexpr int kShuffleEvery = 8;

uint32 g_seed = 0;

float3 Read3(const float* p) { return {p[0], p[1], p[2]}; }
typedef float Four __attribute__((vector_size(16), aligned(4)));
typedef int FourInts __attribute__((vector_size(16)));

// Summed in pairs: the sweeps are one long chain of dependent row updates, and
// three short sums halve the chain's latency against one running sum. The
// first four products are one vector multiply, and the two pair sums one
// vector add against the products swapped in pairs; every sum is the scalar
// one (each lane adds the same two products), so the result is too.
float Dot6(const float* a, const float* b) {
  Four x, y;
  __builtin_memcpy(&x, a, sizeof x);
  __builtin_memcpy(&y, b, sizeof y);
  const Four products = x * y;
#if defined(__clang__)
  const Four swapped = __builtin_shufflevector(products, products, 1, 0, 3, 2);
#else
  const Four swapped = __builtin_shuffle(products, FourInts{1, 0, 3, 2});
#endif
  const Four pairs = products + swapped;
  return (pairs[0] + pairs[2]) + (a[4] * b[4] + a[5] * b[5]);
}

// out += scale × v over six floats, the first four as one vector operation
// (the compiler's vector extension): each row update waits on the last one's
// fc, and one wide load, multiply, add and store shortens that wait. Each
// lane rounds as the scalar code would.
void AddScaled6(float* out, const float* v, float scale) {
  Four a, b;
  __builtin_memcpy(&a, out, sizeof a);
  __builtin_memcpy(&b, v, sizeof b);
  a += b * scale;
  __builtin_memcpy(out, &a, sizeof a);
  out[4] += scale * v[4];
  out[5] += scale * v[5];
}

struct JointSlice {
  Joint* joint = nullptr;
  int m = 0;
  int offset = 0;
  int body1 = -1;  // island indices; body 2 is -1 unless it is a dynamic member
  int body2 = -1;
};

// Everything a sweep reads of one row, in one place: the rows are visited in
// shuffled order, and one row's data in two cache lines is what keeps the
// sweeps from waiting on memory. The joints write J1l, J1a, J2l, J2a straight
// into J (row stride kRowStride floats).
//
// The bounds come in one form for both kinds of row, so that the shuffled mix
// of normal and friction rows needs neither a jump nor a choice: with
// bound = |scale × λ[boundRow]| the row's λ lies in
// [min(lo, -bound), max(hi, bound)]. A friction row has the coefficient as
// scale, its normal row as boundRow and the bounds -0 and +0, which give
// exactly ∓bound; any other row has scale 0, so bound is +0 (or NaN, which
// neither min nor max picks) and its own lo and hi, which hold 0 between them.
struct alignas(16) Row {
  float J[kRowFloats];    // scaled by Ad in the sweeps' set-up
  float iMJ[kRowFloats];  // M⁻¹Jᵀ; a missing body 2's half is zero
  float rhs = 0.0f;
  float Ad = 0.0f;
  float lo = 0.0f;
  float hi = 0.0f;
  float scale = 0.0f;
  int boundRow = 0;
  int fc1 = 0;  // offsets into fc of body 1's and body 2's sums (the spare slot without body 2)
  int fc2 = 0;
};
constexpr int kRowStride = int(sizeof(Row) / sizeof(float));
static_assert(sizeof(Row) == 128 && kRowStride * sizeof(float) == sizeof(Row));

// The sweeps: λ and fc (Σ λ M⁻¹Jᵀ per body) in, better λ and fc out.
struct Sweeps {
  int nb;
  int m;
  int iterations;
  float w;
  Row* rows;
  const float* cfm;
  float* lambda;
  float* fc;  // 6 per body, and a spare slot that stays zero
  int* order;
  const int* findex;  // per row: its normal row (island index), or -1
  const int* body2;   // per row: body 2's island index, or -1

  void Run(RigidBody** bodies, const Matrix33* invI) {
    for (int i = 0; i < m; ++i) lambda[i] *= kWarmStartScale;
    for (int i = 0; i < m; ++i) {
      Row& row = rows[i];
      for (int side = 0; side < 2; ++side) {
        const int b = side == 0 ? row.fc1 / 6 : body2[i];
        float* out = row.iMJ + 6 * side;
        if (b < 0) {
          for (int k = 0; k < 6; ++k) out[k] = 0.0f;
          continue;
        }
        const float* Jr = row.J + 6 * side;
        const float3 lin = Read3(Jr) * bodies[b]->GetInverseMass();
        const float3 ang = invI[b].Apply(Read3(Jr + 3));
        out[0] = lin.x, out[1] = lin.y, out[2] = lin.z;
        out[3] = ang.x, out[4] = ang.y, out[5] = ang.z;
      }
    }
    for (int i = 0; i < m; ++i) AddForce(rows[i], lambda[i]);

    for (int i = 0; i < m; ++i) {
      Row& row = rows[i];
      float sum = Dot6(row.J, row.iMJ);
      if (body2[i] >= 0) sum += Dot6(row.J + 6, row.iMJ + 6);
      row.Ad = w / (sum + cfm[i]);
    }
    for (int i = 0; i < m; ++i) {
      Row& row = rows[i];
      // Ad read once: a store to J could change the field Ad for all the
      // compiler knows, which would keep it reloading Ad one float at a time.
      const float ad = row.Ad;
      for (int k = 0; k < kRowFloats; ++k) row.J[k] *= ad;
      row.rhs *= ad;
      row.Ad = ad * cfm[i];
    }

    int j = 0;
    for (int i = 0; i < m; ++i)
      if (findex[i] < 0) order[j++] = i;
    for (int i = 0; i < m; ++i)
      if (findex[i] >= 0) order[j++] = i;
    SOLVER_CHECK(j == m);

    const int spare = 6 * nb;
    for (int sweep = 0; sweep < iterations; ++sweep) {
      if (sweep % kShuffleEvery == 0) {
        for (int i = 1; i < m; ++i) {
          const int other = RandomIndex(i + 1);
          const int swap = order[i];
          order[i] = order[other];
          order[other] = swap;
        }
      }
      for (int k = 0; k < m; ++k) {
        const int r = order[k];
        const Row& row = rows[r];
        // Friction rows take their bounds from their normal row's force (the
        // one form of Row's bounds). The rows come in shuffled order, so
        // whether a row has a second body is not asked before the update: a
        // row without one reads the spare slot nb of fc, which stays zero.
        const float bound = std::fabs(row.scale * lambda[row.boundRow]);
        const float rowHi = std::max(row.hi, bound);
        const float rowLo = std::min(row.lo, -bound);
        // λ + δ with δ = rhs - λ Ad - J·fc: the part that does not wait for
        // fc is summed first and body 1's share taken last, which keeps the
        // chain from row to row short (most rows follow a row of their body 1).
        const float old = lambda[r];
        const float ahead = old + (row.rhs - old * row.Ad) - Dot6(row.J + 6, fc + row.fc2);
        // Clamped without branches too; the change applied is the clamped λ
        // less the old one, so fc follows λ exactly.
        const float next = std::min(std::max(ahead - Dot6(row.J, fc + row.fc1), rowLo), rowHi);
        lambda[r] = next;
        // The spare slot is left alone: adding zero would keep it zero, but
        // the next row reading it would wait for the store, and the sum
        // "ahead" is what keeps such a row's chain short.
        AddScaled6(fc + row.fc1, row.iMJ, next - old);
        if (row.fc2 != spare) AddScaled6(fc + row.fc2, row.iMJ + 6, next - old);
      }
    }
  }

  // fc += amount × M⁻¹Jᵀ of the row, on both its bodies (a missing second
  // body's share lands in the spare slot, as zero).
  void AddForce(const Row& row, float amount) {
    AddScaled6(fc + row.fc1, row.iMJ, amount);
    AddScaled6(fc + row.fc2, row.iMJ + 6, amount);
  }
};

}  // namespace

int RandomIndex(int n) {
  g_seed = g_seed * 1664525u + 1013904223u;
  return int(double(g_seed) * (double(n) / 4294967296.0));
}

uint32 GetIterativeSeed() { return g_seed; }
void SetIterativeSeed(uint32 seed) { g_seed = seed; }

void StepIslandIterative(RigidBody** bodies, int nb, Joint** joints, int nj, float h, float cfm, float erp,
                         int iterations, float w) {
  if (nb <= 0 || !bodies) return;
  if (nj < 0 || !joints) nj = 0;
  SolverScratch scratch;
  const float fps = 1.0f / h;

  for (int i = 0; i < nb; ++i) bodies[i]->SetIslandMark(uint32(i));

  // World tensors; the gyroscopic torque joins the sums (in this system's sign
  // of angular speed it is +w × I w).
  Matrix33* invI = scratch.Take<Matrix33>(nb);
  for (int i = 0; i < nb; ++i) {
    RigidBody* body = bodies[i];
    body->RefreshMassPropertiesIfStale();
    float3 gyro;
    InverseInertiaAndGyroscopic(body, WorldAngularSpeed(body), invI[i], gyro);
    body->AddTorque(gyro.x, gyro.y, gyro.z);
  }

  JointSlice* list = scratch.Take<JointSlice>(nj);
  int kept = 0, m = 0;
  bool anyFeedback = false;
  for (int i = 0; i < nj; ++i) {
    ConstraintInfo info;
    if (!ReadRowCounts(joints[i], info) || info.m < 1) continue;
    // Body 1 is always a dynamic member (Joint::Attach); a joint without one pushes nothing.
    const int b1 = IslandIndex(joints[i]->GetBody1(), bodies, nb);
    if (!SOLVER_CHECK(b1 >= 0)) continue;
    list[kept++] = {joints[i], info.m, m, b1, IslandIndex(joints[i]->GetBody2(), bodies, nb)};
    m += info.m;
    anyFeedback = anyFeedback || joints[i]->GetFeedback();
  }
  nj = kept;

  SavedPose* saved = scratch.Take<SavedPose>(nb);
  if (m > 0) {
    // Only J starts at zero (a joint writes just the entries it uses); every
    // other field of a row is set below or in the sweeps' set-up.
    Row* rows = scratch.Take<Row>(size_t(m));
    for (int i = 0; i < m; ++i)
      for (float& value : rows[i].J) value = 0.0f;
    int* rowFindex = scratch.Take<int>(m);
    int* rowBody2 = scratch.Take<int>(m);
    const RowArrays arrays = TakeRowArrays(scratch, m, cfm);
    float *c = arrays.c, *cfmRows = arrays.cfm;

    for (int j = 0; j < nj; ++j) {
      const int o = list[j].offset;
      float* J1l = rows[o].J;
      const ConstraintRows record = arrays.Record(o, fps, erp, J1l, J1l + 6, kRowStride, 3);
      list[j].joint->GetConstraintRows(record);
      for (int r = o; r < o + list[j].m; ++r) {
        Row& row = rows[r];
        const int f = arrays.findex[r] >= 0 ? arrays.findex[r] + o : -1;
        rowFindex[r] = f;
        if (f >= 0) {
          row.lo = -0.0f;
          row.hi = 0.0f;
          row.scale = arrays.hi[r];
          row.boundRow = f;
        } else {
          // The bounds' one form needs 0 between them, as the dense step does.
          row.lo = arrays.lo[r];
          row.hi = arrays.hi[r];
          SOLVER_CHECK(row.lo <= 0.0f && row.hi >= 0.0f);
          row.scale = 0.0f;
          row.boundRow = r;
        }
        row.fc1 = 6 * list[j].body1;
        row.fc2 = 6 * (list[j].body2 < 0 ? nb : list[j].body2);
        rowBody2[r] = list[j].body2;
      }
    }
    // The feedback reads the rows as the joints wrote them; the sweeps scale them.
    float* feedbackJ = nullptr;
    if (anyFeedback) {
      feedbackJ = scratch.Take<float>(kRowFloats * size_t(m));
      for (int i = 0; i < m; ++i)
        for (int k = 0; k < kRowFloats; ++k) feedbackJ[kRowFloats * i + k] = rows[i].J[k];
    }

    // rhs = c / h - J (v / h + M⁻¹ f), the dense step's right-hand side.
    float* t = scratch.Take<float>(6 * size_t(nb));
    for (int i = 0; i < nb; ++i) {
      RigidBody* body = bodies[i];
      const float3 lin = -(body->GetForce() * body->GetInverseMass()) - WorldSpeed(body) * fps;
      const float3 ang = invI[i].Apply(-body->GetTorque()) - WorldAngularSpeed(body) * fps;
      float* out = t + 6 * i;
      out[0] = lin.x, out[1] = lin.y, out[2] = lin.z;
      out[3] = ang.x, out[4] = ang.y, out[5] = ang.z;
    }
    for (int i = 0; i < m; ++i) {
      Row& row = rows[i];
      float sum = Dot6(row.J, t + row.fc1);
      if (rowBody2[i] >= 0) sum += Dot6(row.J + 6, t + row.fc2);
      row.rhs = c[i] * fps - sum;
      cfmRows[i] *= fps;
    }

    float* lambda = scratch.Take<float>(m);
    for (int j = 0; j < nj; ++j) {
      const int warm = std::min(list[j].m, list[j].joint->GetWarmStartRows());
      for (int r = 0; r < list[j].m; ++r) lambda[list[j].offset + r] = r < warm ? list[j].joint->GetLambda()[r] : 0.0f;
    }

    float* fc = scratch.Take<float>(6 * size_t(nb + 1));
    SetZero(fc, 6 * (nb + 1));
    Sweeps sweeps{nb, m, iterations, w, rows, cfmRows, lambda, fc, scratch.Take<int>(m), rowFindex, rowBody2};
    sweeps.Run(bodies, invI);

    // A result that is not finite would wreck every body of the island: the
    // constraint forces are dropped instead, and the joints start afresh.
    bool finite = true;
    for (int i = 0; i < 6 * nb; ++i) finite = finite && std::isfinite(fc[i]);
    if (!finite) {
      ReportSolverMessage(SOLVER_MESSAGE_ERROR, kIslandForcesDropped, __FILE__, __LINE__);
      SetZero(fc, 6 * nb);
      SetZero(lambda, m);
    }
    for (int j = 0; j < nj; ++j)
      for (int r = 0; r < list[j].m; ++r) list[j].joint->GetLambda()[r] = lambda[list[j].offset + r];

    for (int i = 0; i < nb; ++i) AddWorldSpeeds(bodies[i], Read3(fc + 6 * i) * -h, Read3(fc + 6 * i + 3) * -h);

    // Each joint's own share, Σ λ Jᵀ over its rows, as the dense step reports it.
    for (int j = 0; j < nj && anyFeedback; ++j) {
      float3* feedback = list[j].joint->GetFeedback();
      if (!feedback) continue;
      float3 sums[4];
      const int o = list[j].offset;
      for (int r = o; r < o + list[j].m; ++r)
        for (int k = 0; k < 4; ++k) sums[k] += Read3(feedbackJ + kRowFloats * r + 3 * k) * lambda[r];
      feedback[0] = sums[0];
      feedback[1] = sums[1];
      if (list[j].body2 >= 0) {
        feedback[2] = sums[2];
        feedback[3] = sums[3];
      }
    }
  }

  // The bodies' own force sums, then the move.
  for (int i = 0; i < nb; ++i) {
    RigidBody* body = bodies[i];
    AddWorldSpeeds(body, body->GetForce() * (body->GetInverseMass() * h), invI[i].Apply(body->GetTorque() * h));
  }
  SavePoses(bodies, nb, saved);
  IntegrateIsland(bodies, nb, saved, h);
}
