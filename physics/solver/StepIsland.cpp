#include "physics/solver/StepIsland.h"

#include <cmath>

#include "core/Log.h"
#include "core/math/Matrix33.h"
#include "physics/RigidBody.h"
#include "physics/joints/Joint.h"
#include "physics/solver/IslandBodies.h"
#include "physics/solver/LCP.h"
#include "physics/solver/Matrix.h"
#include "physics/solver/SolverArena.h"
#include "physics/solver/SolverMessage.h"

namespace {

constexpr int kDenseRowFloats = 8;

void ReportBlockArguments() {
  ReportSolverMessage(SOLVER_MESSAGE_CHECK, SOLVER_CHECK_TEXT("p>0 && r>0 && A && B && C"), __FILE__, __LINE__);
}
void ReportRowArguments() {
  ReportSolverMessage(SOLVER_MESSAGE_CHECK, SOLVER_CHECK_TEXT("p>0 && A && B && C"), __FILE__, __LINE__);
}

float RowDot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[4] * b[4] + a[5] * b[5] + a[6] * b[6];
}

template <bool Accumulate>
void BlockProduct(float* A, const float* B, const float* C, int p, int r, int s) {
  if (!(p > 0 && r > 0 && A && B && C)) ReportBlockArguments();
  for (int i = 0; i < p; ++i) {
    const float* row = B + i * kDenseRowFloats;
    float* out = A + i * s;
    for (int j = 0; j < r; ++j) {
      float value = RowDot(row, C + j * kDenseRowFloats);
      if constexpr (Accumulate)
        out[j] += value;
      else
        out[j] = value;
    }
  }
}

template <bool Accumulate>
void RowProduct(float* A, const float* B, const float* C, int p) {
  if (!(p > 0 && A && B && C)) ReportRowArguments();
  for (int i = 0; i < p; ++i) {
    float value = RowDot(B + i * kDenseRowFloats, C);
    if constexpr (Accumulate)
      A[i] += value;
    else
      A[i] = value;
  }
}

float3 ReadLinear(const float* row) { return {row[0], row[1], row[2]}; }
float3 ReadAngular(const float* row) { return {row[4], row[5], row[6]}; }
void WriteRowPart(float* out, const float3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The joint's index in the kept list, or -1.
int JointIndex(Joint* joint, Joint** joints, int nj) {
  int32 tag = joint->GetTag();
  return tag >= 0 && tag < nj && joints[tag] == joint ? tag : -1;
}

// Per kept joint: its rows and where they sit, and its two sides' body indices.
struct JointRows {
  int m = 0;
  int nub = 0;
  int offset = 0;
  int side[2] = {-1, -1};
};

}  // namespace

void MultiplyBlock(float* A, const float* B, const float* C, int p, int r, int s) {
  BlockProduct<false>(A, B, C, p, r, s);
}
void MultiplyAddBlock(float* A, const float* B, const float* C, int p, int r, int s) {
  BlockProduct<true>(A, B, C, p, r, s);
}
void MultiplyRows(float* A, const float* B, const float* C, int p) { RowProduct<false>(A, B, C, p); }
void MultiplyAddRows(float* A, const float* B, const float* C, int p) { RowProduct<true>(A, B, C, p); }

void SumRowsTransposed(float3& force, float3& torque, const float* J, const float* lambda, int m) {
  float f[3] = {}, t[3] = {};
  int i = 0;
  for (; i + 4 <= m; i += 4) {
    const float* r = J + i * kDenseRowFloats;
    for (int k = 0; k < 3; ++k) {
      f[k] += lambda[i] * r[k] + lambda[i + 1] * r[8 + k] + lambda[i + 2] * r[16 + k] + lambda[i + 3] * r[24 + k];
      t[k] += lambda[i] * r[4 + k] + lambda[i + 1] * r[12 + k] + lambda[i + 2] * r[20 + k] +
              lambda[i + 3] * r[28 + k];
    }
  }
  for (; i < m; ++i) {
    const float* r = J + i * kDenseRowFloats;
    for (int k = 0; k < 3; ++k) {
      f[k] += lambda[i] * r[k];
      t[k] += lambda[i] * r[4 + k];
    }
  }
  force = {f[0], f[1], f[2]};
  torque = {t[0], t[1], t[2]};
}

void StepIslandLCP(RigidBody** bodies, int nb, Joint** joints, int nj, float h, float cfm, float erp) {
  if (nb <= 0 || !bodies) return;
  if (nj < 0 || !joints) nj = 0;
  SolverScratch scratch;
  const float fps = 1.0f / h;

  for (int i = 0; i < nb; ++i) bodies[i]->SetIslandMark(uint32(i));

  // World inverse inertia: Rᵀ invI R, R's rows the body's axes in world space.
  Matrix33* invI = scratch.Take<Matrix33>(nb);
  for (int i = 0; i < nb; ++i) {
    RigidBody* body = bodies[i];
    body->RefreshMassPropertiesIfStale();
    invI[i] = TensorToWorld(body, body->GetInverseInertia());
  }

  // Row counts; joints without rows, or with counts no joint can have, are dropped.
  Joint** list = scratch.Take<Joint*>(nj);
  JointRows* rows = scratch.Take<JointRows>(nj);
  ConstraintInfo* info = scratch.Take<ConstraintInfo>(nj);
  int kept = 0;
  for (int i = 0; i < nj; ++i) {
    if (!ReadRowCounts(joints[i], info[i]) || info[i].m < 1) {
      joints[i]->SetTag(-1);
      continue;
    }
    joints[i]->SetTag(kept);
    list[kept] = joints[i];
    rows[kept] = JointRows{info[i].m, info[i].nub};
    ++kept;
  }
  nj = kept;
  for (int j = 0; j < nj; ++j) {
    Joint* joint = list[j];
    rows[j].side[0] = IslandIndex(joint->GetBody1(), bodies, nb);
    rows[j].side[1] = IslandIndex(joint->GetBody2(), bodies, nb);
    // A dynamic body that is not a member (disabled) must not be reached by a stale mark.
    for (RigidBody* body : {joint->GetBody1(), joint->GetBody2()})
      if (body && body->GetState() >= BODY_DYNAMIC) SOLVER_CHECK(IslandIndex(body, bodies, nb) >= 0);
  }

  // Offsets: fully unbounded joints first, then mixed ones, then bounded ones.
  int m = 0;
  for (int j = 0; j < nj; ++j)
    if (rows[j].nub == rows[j].m) rows[j].offset = m, m += rows[j].m;
  const int nub = m;
  for (int j = 0; j < nj; ++j)
    if (rows[j].nub > 0 && rows[j].nub < rows[j].m) rows[j].offset = m, m += rows[j].m;
  for (int j = 0; j < nj; ++j)
    if (rows[j].nub == 0) rows[j].offset = m, m += rows[j].m;

  float* cforce = scratch.Take<float>(6 * size_t(nb));
  SetZero(cforce, 6 * nb);

  if (m > 0) {
    const RowArrays arrays = TakeRowArrays(scratch, m, cfm);
    float *c = arrays.c, *cfmRows = arrays.cfm, *lo = arrays.lo, *hi = arrays.hi;
    int* findex = arrays.findex;
    float* J = scratch.Take<float>(16 * size_t(m));
    float* JinvM = scratch.Take<float>(16 * size_t(m));
    SetZero(J, 16 * m);

    for (int j = 0; j < nj; ++j) {
      const int o = rows[j].offset;
      float* J1l = J + 16 * o;
      const ConstraintRows record =
          arrays.Record(o, fps, erp, J1l, J1l + kDenseRowFloats * rows[j].m, kDenseRowFloats, 4);
      list[j]->GetConstraintRows(record);
      for (int r = 0; r < rows[j].m; ++r)
        if (findex[o + r] >= 0) findex[o + r] += o;
    }

    // J M⁻¹, side by side.
    SetZero(JinvM, 16 * m);
    for (int j = 0; j < nj; ++j) {
      for (int s = 0; s < 2; ++s) {
        const int b = rows[j].side[s];
        if (b < 0) continue;
        const float invMass = bodies[b]->GetInverseMass();
        const int first = 16 * rows[j].offset + s * kDenseRowFloats * rows[j].m;
        for (int r = 0; r < rows[j].m; ++r) {
          const float* in = J + first + r * kDenseRowFloats;
          float* out = JinvM + first + r * kDenseRowFloats;
          WriteRowPart(out, ReadLinear(in) * invMass);
          WriteRowPart(out + 4, invI[b].Apply(ReadAngular(in)));
        }
      }
    }

    // A = J M⁻¹ Jᵀ, lower triangle: joints meeting at a body couple through it.
    const int mskip = PaddedStride(m);
    float* A = scratch.Take<float>(size_t(m) * size_t(mskip));
    SetZero(A, m * mskip);
    auto sideRows = [&](float* base, int j, int s) { return base + 16 * rows[j].offset + s * kDenseRowFloats * rows[j].m; };
    for (int i = 0; i < nb; ++i) {
      RigidBody* body = bodies[i];
      for (JointNode* n1 = body->GetFirstJointNode(); n1; n1 = n1->next) {
        int j1 = JointIndex(n1->joint, list, nj);
        if (j1 < 0) continue;
        for (JointNode* n2 = n1->next; n2; n2 = n2->next) {
          int j2 = JointIndex(n2->joint, list, nj);
          if (j2 < 0 || j2 == j1) continue;
          int a = j1, b = j2;
          if (rows[a].offset < rows[b].offset) std::swap(a, b);
          const int sa = list[a]->GetBody2() == body ? 1 : 0;
          const int sb = list[b]->GetBody2() == body ? 1 : 0;
          if (rows[a].side[sa] != i || rows[b].side[sb] != i) continue;
          MultiplyAddBlock(A + rows[a].offset * mskip + rows[b].offset, sideRows(JinvM, a, sa), sideRows(J, b, sb),
                           rows[a].m, rows[b].m, mskip);
        }
      }
    }
    for (int j = 0; j < nj; ++j)
      for (int s = 0; s < 2; ++s)
        if (rows[j].side[s] >= 0)
          MultiplyAddBlock(A + rows[j].offset * (mskip + 1), sideRows(JinvM, j, s), sideRows(J, j, s), rows[j].m,
                           rows[j].m, mskip);
    for (int i = 0; i < m; ++i) A[i * mskip + i] += cfmRows[i] * fps;

    // b = c / h - J (v / h + M⁻¹ f), in the sign of the rows: J · t then + c fps.
    float* t = scratch.Take<float>(8 * size_t(nb));
    SetZero(t, 8 * nb);
    for (int i = 0; i < nb; ++i) {
      RigidBody* body = bodies[i];
      WriteRowPart(t + 8 * i, body->GetForce() * body->GetInverseMass() + WorldSpeed(body) * fps);
      WriteRowPart(t + 8 * i + 4, invI[i].Apply(body->GetTorque()) + WorldAngularSpeed(body) * fps);
    }
    float* rhs = scratch.Take<float>(m);
    SetZero(rhs, m);
    for (int j = 0; j < nj; ++j)
      for (int s = 0; s < 2; ++s)
        if (rows[j].side[s] >= 0)
          MultiplyAddRows(rhs + rows[j].offset, sideRows(J, j, s), t + 8 * rows[j].side[s], rows[j].m);
    for (int i = 0; i < m; ++i) rhs[i] += c[i] * fps;

    float* lambda = scratch.Take<float>(m);
    float* w = scratch.Take<float>(m);
    SolveLCP(m, A, lambda, rhs, w, nub, lo, hi, findex);

    bool finite = true;
    for (int i = 0; i < m; ++i) finite = finite && std::isfinite(lambda[i]);
    if (!finite) {
      ReportSolverMessage(SOLVER_MESSAGE_ERROR, kIslandForcesDropped, __FILE__, __LINE__);
    } else {
      for (int j = 0; j < nj; ++j) {
        float3* feedback = list[j]->GetFeedback();
        for (int s = 0; s < 2; ++s) {
          const int b = rows[j].side[s];
          if (b < 0) continue;
          float3 f, tq;
          SumRowsTransposed(f, tq, sideRows(J, j, s), lambda + rows[j].offset, rows[j].m);
          float* out = cforce + 6 * b;
          out[0] += f.x, out[1] += f.y, out[2] += f.z;
          out[3] += tq.x, out[4] += tq.y, out[5] += tq.z;
          if (feedback) {
            feedback[2 * s] = f;
            feedback[2 * s + 1] = tq;
          }
        }
      }
    }
  }

  // A result that is not finite, or forces that overflow when summed, would
  // wreck every body of the island: the constraint forces are dropped instead.
  bool forcesFinite = true;
  for (int i = 0; i < 6 * nb; ++i) forcesFinite = forcesFinite && std::isfinite(cforce[i]);
  if (!forcesFinite) {
    ReportSolverMessage(SOLVER_MESSAGE_ERROR, kIslandForcesDropped, __FILE__, __LINE__);
    SetZero(cforce, 6 * nb);
  }

  // Velocities: the constraint forces are the negative of Jᵀλ, the sums add.
  for (int i = 0; i < nb; ++i) {
    RigidBody* body = bodies[i];
    const float* f = cforce + 6 * i;
    float3 lin = (float3(f[0], f[1], f[2]) - body->GetForce()) * h;
    float3 ang = (float3(f[3], f[4], f[5]) - body->GetTorque()) * h;
    body->RefreshMassPropertiesIfStale();
    AddWorldSpeeds(body, -(lin * body->GetInverseMass()), -invI[i].Apply(ang));
  }
  SavedPose* saved = scratch.Take<SavedPose>(nb);
  SavePoses(bodies, nb, saved);
  IntegrateIsland(bodies, nb, saved, h);
}
