#pragma once
// StepIslandIterative: advances one island (StepWorld.h) by one step with a
// fixed number of sweeps of projected successive over-relaxation (projected
// Gauss-Seidel with relaxation factor w) over the constraint rows, instead of
// solving the dense system exactly. Each joint starts from 0.9 times its row
// forces of the previous step (kept in the joint) and the rows are visited in
// an order reshuffled every eight sweeps. The cost is fixed per row and sweep;
// the forces are approximate.
//
// It shares with the dense step the row convention (the solver drives J·v
// towards -c and the force on a body is -Jᵀλ), the world-space handling of
// speeds held in a transform parent's frame, the feedback (each joint's own
// Jᵀλ share, four float3: body 1's force and torque, then body 2's), the
// dropping of joints with impossible row counts, and the putting back of a
// body whose state turns non-finite. Unlike the dense step it adds the
// gyroscopic torque w × (I w) of each body.
//
// The shuffle draws from one 32-bit generator for the whole program: it
// restarts at 0 at program start, at the global state reset and whenever a
// master becomes the global master, so a loaded scene replays the same.
// Scratch comes from the solver arena. Main thread only.
#include "core/Types.h"

class Joint;
class RigidBody;

void StepIslandIterative(RigidBody** bodies, int nb, Joint** joints, int nj, float h, float cfm, float erp,
                         int iterations, float w);

// The next draw of the shuffle generator scaled to 0..n-1 (n ≥ 1).
int RandomIndex(int n);
uint32 GetIterativeSeed();
void SetIterativeSeed(uint32 seed);
