#pragma once
// Welded structures: modules joined by two fixed anchors share one rigid body
// instead of being held by a joint. MergeBodies welds, SplitStructure takes a
// weld apart when the modules no longer hang together through other welds.
#include "physics/RigidBody.h"

class Anchor;
class Node;

// A RigidBody made for a welded structure in a scene; nothing of its own.
class RigidStruct : public RigidBody {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override;
};

// The node a body keeps its modules below: its first child when named "CM"
// (any case), else the body.
Node* ModuleContainer(RigidBody* body);

// Moves every child of source's container below target's container keeping
// world transforms, re-attaches source's joints, makes target static when
// source is, takes the larger drags, and recomputes target's mass recentred.
// The emptied source leaves its world and is deleted at the next deletion
// pass (a merge may start in a script running below it).
void MergeBodies(RigidBody* source, RigidBody* target);

// Called before anchor's weld goes: when the modules on the two sides no
// longer hang together through other welds, the part reached from anchor's
// module moves to a new RigidBody.
void SplitStructure(Anchor* anchor);
