#pragma once
// Registers every physics class with the construction classes (RigidStruct,
// Anchor, Module) in their places, and installs the anchors' services into
// the joints' seam. Returns the length of the physics class order.
int RegisterModuleClasses();
