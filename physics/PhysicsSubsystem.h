#pragma once
// The physics subsystem's registration: start-up and the physics test
// fixtures call it once (it registers collision, and through it the layers
// below, first). It adds physics' reset to the global reset: the global
// master, the contact pool and the counters. Calling it again does nothing.
// Classes are registered by RegisterPhysicsClasses.
void RegisterPhysicsSubsystem();

// Puts physics' services into collision's seam (PhysicsSeam.h): the global
// master and its spaces, the step number, and the bodies' mass properties;
// and installs the dense island step as the world step (WorldStepSeam.h).
// The global reset puts the null services back; RegisterPhysicsClasses
// installs them again.
void InstallPhysicsServices();

// Physics' part of the global reset.
void ResetPhysicsGlobals();
