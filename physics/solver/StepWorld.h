#pragma once
// StepWorld: advances the dynamics of one PhysicsMaster by one fixed step,
// after the collision pass of that step has made its contact joints. It adds
// gravity to the force sums, splits the awake, enabled dynamic bodies (ghosts
// count) into islands - bodies connected through joints - and hands each to
// the stepper "method" selects, wakes every island body, moves the kinematic
// bodies, and last clears every force sum no stepper consumed (idle, disabled,
// static and kinematic bodies), so forces do not pile up and strike at once
// when a body wakes.
//
// Island order follows the body list; within an island, bodies come in the
// order they leave a last-in-first-out visit stack and joints in the order
// they are first met, which fixes the row order of the island's system. A
// joint whose two bodies are one (modules re-attached after a weld) would give
// a doubled, contradictory block: it is left out (reported through the solver's
// message hook). Scratch comes from the solver arena. Main thread only.
class PhysicsMaster;

void StepWorld(PhysicsMaster* master, float dt);
