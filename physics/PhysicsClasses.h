#pragma once
// The physics classes in their fixed order: the collision classes first
// (their order decides the shape-pair table), then RigidBody, RigidStruct,
// Anchor, Module and PhysicsMaster. Classes not built yet have no line. It
// installs physics' services into collision's seam. Returns 20, the length of
// the whole order. Calling it again registers nothing twice.
int RegisterPhysicsClasses();

// The construction classes (RigidStruct, Anchor, Module) live in the layer
// above; it hands in the function that registers them in their place in the
// order (and installs their services), called on every RegisterPhysicsClasses.
void SetConstructionClassRegistration(void (*registration)());
