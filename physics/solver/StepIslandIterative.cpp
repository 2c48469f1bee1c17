#include "physics/solver/StepIslandIterative.h"

#include <algorithm>
#include <bit>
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
typedef float Two __attribute__((vector_size(8), aligned(4)));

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

// out += scale × v over six floats, as one vector operation of four and one
// of two (the compiler's vector extension): each row update waits on the last
// one's fc, and one wide load, multiply, add and store shortens that wait.
// Each lane rounds as the scalar code would.
void AddScaled6(float* out, const float* v, float scale) {
  Four a, b;
  __builtin_memcpy(&a, out, sizeof a);
  __builtin_memcpy(&b, v, sizeof b);
  a += b * scale;
  __builtin_memcpy(out, &a, sizeof a);
  Two c, d;
  __builtin_memcpy(&c, out + 4, sizeof c);
  __builtin_memcpy(&d, v + 4, sizeof d);
  c += d * scale;
  __builtin_memcpy(out + 4, &c, sizeof c);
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
  int fc1 = 0;  // offsets into fc of body 1's and body 2's sums
  int fc2 = 0;  // without body 2: spare slot nb, or nb + 1 unless J2 is all +0
};
constexpr int kRowStride = int(sizeof(Row) / sizeof(float));
static_assert(sizeof(Row) == 128 && kRowStride * sizeof(float) == sizeof(Row));

// The sweeps: λ and fc (Σ λ M⁻¹Jᵀ per body) in, better λ and fc out. The
// rows come set up (SetUpJointRows, ScaleRows) and order holds the normal
// rows, then the friction rows, each in row order.
struct Sweeps {
  int nb;
  int m;
  int iterations;
  const Row* rows;
  float* lambda;
  float* fc;  // 6 per body, and two spare slots that stay zero
  int* order;

  void Run() {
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
        // one form of Row's bounds), without a jump.
        const float bound = std::fabs(row.scale * lambda[row.boundRow]);
        const float rowHi = std::max(row.hi, bound);
        const float rowLo = std::min(row.lo, -bound);
        // λ + δ with δ = rhs - λ Ad - J·fc: the part that does not wait for
        // fc is summed first and body 1's share taken last, which keeps the
        // chain from row to row short (most rows follow a row of their body 1).
        const float old = lambda[r];
        const float own = old + (row.rhs - old * row.Ad);
        const int fc2 = row.fc2;
        if (fc2 < spare) {
          const float next = Clamp(own - Dot6(row.J + 6, fc + fc2), row, rowLo, rowHi);
          lambda[r] = next;
          AddScaled6(fc + row.fc1, row.iMJ, next - old);
          AddScaled6(fc + fc2, row.iMJ + 6, next - old);
        } else {
          // Without body 2: a J2 of all +0 (the joint left it alone; spare
          // slot nb) would subtract J2 · 0 = +0, which changes no value, so
          // it is left out; any other J2 (written for a body outside the
          // island) is dotted with spare slot nb + 1, as zero, since the
          // sign of a zero sum can tell. The spare slots are left alone.
          const float ahead = fc2 == spare ? own : own - Dot6(row.J + 6, fc + fc2);
          const float next = Clamp(ahead, row, rowLo, rowHi);
          lambda[r] = next;
          AddScaled6(fc + row.fc1, row.iMJ, next - old);
        }
      }
    }
  }

  // Body 1's share taken last, then clamped without jumps; the change
  // applied is the clamped λ less the old one, so fc follows λ exactly.
  float Clamp(float ahead, const Row& row, float lo, float hi) const {
    return std::min(std::max(ahead - Dot6(row.J, fc + row.fc1), lo), hi);
  }
};

// One joint's per-row arrays (its Jacobian rows go straight into the island's
// rows). On the stack: each joint's rows are set up as soon as it has written
// them, while they and the joint are in cache; the island's rows are more than
// the first-level cache holds, and a pass per field over all of them missed
// it on every row.
struct JointRowArrays {
  float c[kMaxJointRows];
  float cfm[kMaxJointRows];
  float lo[kMaxJointRows];
  float hi[kMaxJointRows];
  int findex[kMaxJointRows];
};

// Whether all six floats are +0, bit for bit.
bool IsPlusZero(const float* v) {
  uint32 bits = 0;
  for (int k = 0; k < 6; ++k) bits |= std::bit_cast<uint32>(v[k]);
  return bits == 0;
}

// M⁻¹Jᵀ of one side of a row (zero without a body).
void MassTimesRow(float* out, const float* J, int body, const float* invMass, const Matrix33* invI) {
  if (body < 0) {
    for (int k = 0; k < 6; ++k) out[k] = 0.0f;
    return;
  }
  const float3 lin = Read3(J) * invMass[body];
  const float3 ang = invI[body].Apply(Read3(J + 3));
  out[0] = lin.x, out[1] = lin.y, out[2] = lin.z;
  out[3] = ang.x, out[4] = ang.y, out[5] = ang.z;
}

// The island's per-row arrays that SetUpJointRows fills, joint by joint.
struct RowSetUp {
  int nb;
  float fps;
  float erp;
  float cfm;
  float w;
  const float* invMass;
  const Matrix33* invI;
  Row* rows;
  float* ad;      // per row: w / (J M⁻¹Jᵀ + cfm), for ScaleRows
  float* lambda;  // warm start
  float* fc;
  float* feedbackJ;  // the rows as the joints wrote them, or null
  int* normalOrder;  // rows without a friction index, in row order
  int* frictionOrder;
  int normals = 0;
  int frictions = 0;
};

// Asks the joint for its rows and sets them up for the sweeps, all but what
// waits for every joint (a limit motor at its stop pushes its bodies while
// writing its rows, which changes the right-hand side of other joints' rows):
// J M⁻¹Jᵀ, the warm start and its share of fc, the bounds, the order.
void SetUpJointRows(const JointSlice& slice, RowSetUp& s) {
  const int n = slice.m;
  Row* first = s.rows + slice.offset;
  // Only J starts at zero (a joint writes just the entries it uses); every
  // other field of a row is set below or in ScaleRows.
  for (int k = 0; k < n; ++k)
    for (float& value : first[k].J) value = 0.0f;
  JointRowArrays local;
  const RowArrays arrays{local.c, local.cfm, local.lo, local.hi, local.findex};
  ResetRowArrays(arrays, n, s.cfm);
  slice.joint->GetConstraintRows(arrays.Record(0, s.fps, s.erp, first->J, first->J + 6, kRowStride, 3));

  const int warm = std::min(n, slice.joint->GetWarmStartRows());
  const float* jointLambda = slice.joint->GetLambda();
  const int fc1 = 6 * slice.body1;
  const int fc2 = 6 * (slice.body2 < 0 ? s.nb : slice.body2);  // ScaleRows picks the spare slot
  for (int k = 0; k < n; ++k) {
    const int r = slice.offset + k;
    Row& row = first[k];
    const float* J = row.J;
    // The feedback reads the rows as the joints wrote them; ScaleRows scales them.
    if (s.feedbackJ) __builtin_memcpy(s.feedbackJ + kRowFloats * r, J, sizeof row.J);
    MassTimesRow(row.iMJ, J, slice.body1, s.invMass, s.invI);
    MassTimesRow(row.iMJ + 6, J + 6, slice.body2, s.invMass, s.invI);
    float sum = Dot6(J, row.iMJ);
    if (slice.body2 >= 0) sum += Dot6(J + 6, row.iMJ + 6);
    const float cfm = local.cfm[k] * s.fps;
    const float ad = s.w / (sum + cfm);
    s.ad[r] = ad;
    row.Ad = ad * cfm;
    row.rhs = local.c[k] * s.fps;  // the rest in ScaleRows
    if (local.findex[k] >= 0) {
      row.lo = -0.0f;
      row.hi = 0.0f;
      row.scale = local.hi[k];
      row.boundRow = local.findex[k] + slice.offset;
      s.frictionOrder[s.frictions++] = r;
    } else {
      // The bounds' one form needs 0 between them, as the dense step does.
      row.lo = local.lo[k];
      row.hi = local.hi[k];
      SOLVER_CHECK(row.lo <= 0.0f && row.hi >= 0.0f);
      row.scale = 0.0f;
      row.boundRow = r;
      s.normalOrder[s.normals++] = r;
    }
    row.fc1 = fc1;
    row.fc2 = fc2;
    // Last step's forces, damped, start the sweeps; fc holds their sum (a
    // missing second body's share lands in spare slot nb, as zero).
    const float lambda = k < warm ? jointLambda[k] * kWarmStartScale : 0.0f;
    s.lambda[r] = lambda;
    AddScaled6(s.fc + fc1, row.iMJ, lambda);
    AddScaled6(s.fc + fc2, row.iMJ + 6, lambda);
  }
}

// The rest of the set-up once every joint has written its rows, with
// t = -(M⁻¹ f + v / h) per body: rhs = (c / h - J t) · ad (the dense step's
// right-hand side, scaled) and J · ad.
// The last rows set up are the ones still in cache: they go first.
void ScaleRows(Row* rows, int m, const float* ad, const float* t, int nb) {
  const int spare = 6 * nb;
  for (int r = m - 1; r >= 0; --r) {
    Row& row = rows[r];
    float sum = Dot6(row.J, t + row.fc1);
    if (row.fc2 < spare) sum += Dot6(row.J + 6, t + row.fc2);
    const float scale = ad[r];
    row.rhs = (row.rhs - sum) * scale;
    for (int k = 0; k < kRowFloats; k += 4) {
      Four j;
      __builtin_memcpy(&j, row.J + k, sizeof j);
      j *= scale;
      __builtin_memcpy(row.J + k, &j, sizeof j);
    }
    // Without body 2, the sweeps leave out a J2 of all +0 (see Sweeps).
    if (row.fc2 >= spare) row.fc2 = IsPlusZero(row.J + 6) ? spare : spare + 6;
  }
}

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
  float* invMass = scratch.Take<float>(nb);
  for (int i = 0; i < nb; ++i) {
    RigidBody* body = bodies[i];
    body->RefreshMassPropertiesIfStale();
    invMass[i] = body->GetInverseMass();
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
    float* fc = scratch.Take<float>(6 * size_t(nb + 2));
    SetZero(fc, 6 * (nb + 2));
    int* order = scratch.Take<int>(m);
    RowSetUp setUp{nb, fps, erp, cfm, w, invMass, invI, scratch.Take<Row>(size_t(m)), scratch.Take<float>(m),
                   scratch.Take<float>(m), fc, anyFeedback ? scratch.Take<float>(kRowFloats * size_t(m)) : nullptr,
                   order, scratch.Take<int>(m)};
    for (int j = 0; j < nj; ++j) SetUpJointRows(list[j], setUp);
    for (int i = 0; i < setUp.frictions; ++i) order[setUp.normals + i] = setUp.frictionOrder[i];
    SOLVER_CHECK(setUp.normals + setUp.frictions == m);

    // Every joint has written its rows (and pushed what it pushes): the bodies' sums are final.
    float* t = scratch.Take<float>(6 * size_t(nb));
    for (int i = 0; i < nb; ++i) {
      RigidBody* body = bodies[i];
      const float3 lin = -(body->GetForce() * invMass[i]) - WorldSpeed(body) * fps;
      const float3 ang = invI[i].Apply(-body->GetTorque()) - WorldAngularSpeed(body) * fps;
      float* out = t + 6 * i;
      out[0] = lin.x, out[1] = lin.y, out[2] = lin.z;
      out[3] = ang.x, out[4] = ang.y, out[5] = ang.z;
    }
    ScaleRows(setUp.rows, m, setUp.ad, t, nb);

    float* lambda = setUp.lambda;
    Sweeps{nb, m, iterations, setUp.rows, lambda, fc, order}.Run();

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
        for (int k = 0; k < 4; ++k) sums[k] += Read3(setUp.feedbackJ + kRowFloats * r + 3 * k) * lambda[r];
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
    AddWorldSpeeds(body, body->GetForce() * (invMass[i] * h), invI[i].Apply(body->GetTorque() * h));
  }
  SavePoses(bodies, nb, saved);
  IntegrateIsland(bodies, nb, saved, h);
}
