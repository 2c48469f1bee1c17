#pragma once
// One call that returns every process-wide table of the engine to its empty
// start: test fixtures run it between tests. Each subsystem keeps its own reset;
// this calls them all, in an order that lets later ones rely on earlier ones.
// Whoever adds a global table adds its reset here.
void ResetGlobalState();

// Subsystems above core (which core cannot name) add their resets here once,
// typically from a static initializer in the file that owns the state, so the
// reset comes with the code. ResetGlobalState runs them first, the latest added
// first, then core's own resets.
void AddGlobalStateReset(void (*reset)());
