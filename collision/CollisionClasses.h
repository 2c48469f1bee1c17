#pragma once
// The collision classes in their fixed order: CollisionVolume, the shapes
// (sphere, box, ray, point, cylinder, capsule, plane, mesh, surface,
// terrain), then the spaces (CollisionSpace, hash, sweep-and-prune,
// partition). The order decides the cells of the shape-pair table, since the
// first registration of a cell wins, and it is the first half of the physics
// classes' order. Classes not built yet have no line. Calling it again
// changes nothing.
void RegisterCollisionClasses();
