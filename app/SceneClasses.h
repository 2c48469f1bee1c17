#pragma once
// The one ordered list of every scene class. Class indexes follow the order of
// registration and feed compiled scripts and their checksums, so the order is
// data: start-up registers the classes of every subsystem here, in one fixed
// order, parents before their subclasses, and a test pins it. The list lives
// in the application library because it names the classes of all subsystems.
//
// Each registration runs once (guarded by its class record), so a class pulled
// in early by a subclass keeps its place, and calling RegisterSceneClasses
// again changes nothing.

// Registers the script group, last of all classes: Script (which declares the
// script-visible classes registered before it), ScriptDebugger, ScriptSystem.
void RegisterScriptClasses();
// Registers every scene class (start-up, after the subsystems' registration).
void RegisterSceneClasses();
// Deletes every class record from Entity down and the global script
// functions (shutdown, once the scene is gone).
void UnregisterAllClasses();
