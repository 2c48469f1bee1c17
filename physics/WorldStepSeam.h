#pragma once
// The world step: gravity, islands and the solve of one fixed step of a
// world's bodies and joints. The island solver supplies it and installs it
// here when physics registers; StepPhysics calls it through RunWorldStep, so
// the step's order (integrate, damping, contacts, world step, events) holds
// whichever solver is installed. With none installed the world step does
// nothing: contacts are still made and events still delivered.
//
// Tests install a counting step. ResetWorldStep (part of physics' global
// reset) uninstalls it. Main thread only.
class PhysicsMaster;

using WorldStepFunction = void (*)(PhysicsMaster& master, float step);

// Null uninstalls.
void SetWorldStepFunction(WorldStepFunction function);
WorldStepFunction GetWorldStepFunction();
// The installed step with (master, step); nothing when none is installed.
void RunWorldStep(PhysicsMaster& master, float step);
void ResetWorldStep();
