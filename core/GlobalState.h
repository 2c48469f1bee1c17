#pragma once
// One call that returns every process-wide table of the engine to its empty
// start: test fixtures run it between tests. Each subsystem keeps its own reset;
// this calls them all, in an order that lets later ones rely on earlier ones.
// Whoever adds a global table adds its reset here.
void ResetGlobalState();
