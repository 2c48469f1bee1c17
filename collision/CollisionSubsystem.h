#pragma once
// The collision subsystem's registration: start-up and the collision test
// fixtures call it once before using collision (it registers the scene, and
// through it the layers below, first). It adds collision's reset to the
// global reset: the shape-pair and feature collider tables, the support
// feature rings, the last results of the volume queries, and the physics
// seam's null services. Calling it again does nothing. Classes are registered
// by RegisterCollisionClasses, in the start-up class list.
void RegisterCollisionSubsystem();

// Collision's part of the global reset.
void ResetCollisionGlobals();
