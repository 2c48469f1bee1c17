#pragma once
// One call that returns every process-wide table of the engine to its empty
// start: test fixtures run it between tests.
//
// Each subsystem has one registration function that adds its resets (and
// installs its hooks into the layers below it): RegisterCoreSubsystem here,
// RegisterSceneSubsystem in scene/, and so on up the order of building. Start-up
// and the test fixtures call them in that order before anything else; a
// registration function calls the one of the subsystem below it first and does
// nothing the second time. Nothing registers itself at static-initialisation
// time, so linking a library changes nothing until its function is called.
//
// ResetGlobalState runs the added resets, the latest added first: a
// subsystem's tables are emptied before those of the subsystems it builds on.
void ResetGlobalState();

// Adds one reset; called by registration functions only.
void AddGlobalStateReset(void (*reset)());

// Registers the foundation's resets: classes, global functions, script
// constants, the id registry, the string pool, the validity-check hook, the
// frame profiler, the settings-store pointers and the random generator's seed.
void RegisterCoreSubsystem();
