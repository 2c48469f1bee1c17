#pragma once
// StepIslandLCP: advances one island (StepWorld.h) by one step with the direct
// method. Every joint's rows go into one dense system A·λ = b + w, SolveLCP
// finds the constraint forces, and they are applied with the bodies' force
// sums to the velocities; then every body is integrated and its sums cleared.
//
// Layouts the products below and SolveLCP rely on: a Jacobian row is 8 floats
// l l l 0 a a a 0 (linear, a zero, angular, a zero); a joint at row offset o
// with m rows owns J[16 o .. 16 (o + m)), its m rows of body 1 first, then its
// m rows of body 2. A is row-major with stride PaddedStride(m_total), only its
// lower triangle is read.
//
// A joint side takes part only when its body is dynamic and a member of this
// island (its island mark indexes the island's body array and names it):
// anything else - absent, static, kinematic, or a dynamic body outside the
// island - is immovable and gets no force and no feedback. A joint takes part
// only when its tag indexes the island's joint list and names it.
//
// Faults: broken row counts are reported through the solver's message hook
// and the joint is dropped; a non-finite LCP result drops the island's
// constraint forces for the step (reported); a body whose state turns
// non-finite goes back to its pre-step position and orientation with speeds
// and sums zeroed (logged once per body). All scratch comes from the solver
// arena: nothing is allocated per step once it has grown. Main thread only.
#include "core/math/Vector.h"

class Joint;
class RigidBody;

void StepIslandLCP(RigidBody** bodies, int nb, Joint** joints, int nj, float h, float cfm, float erp);

// --- the block products (rows of 8 floats; entries 3 and 7 are not read) ---

// A (p×r block, row stride s) := B·Cᵀ: B has p rows, C has r rows.
void MultiplyBlock(float* A, const float* B, const float* C, int p, int r, int s);
// A += B·Cᵀ.
void MultiplyAddBlock(float* A, const float* B, const float* C, int p, int r, int s);
// A[i] := row_i(B) · C for p rows against one 8-float body vector C.
void MultiplyRows(float* A, const float* B, const float* C, int p);
// A[i] += row_i(B) · C.
void MultiplyAddRows(float* A, const float* B, const float* C, int p);
// force := Σ λ_i × linear part of row i, torque := Σ λ_i × angular part, over m rows.
void SumRowsTransposed(float3& force, float3& torque, const float* J, const float* lambda, int m);
