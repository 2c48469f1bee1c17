#pragma once
// What a joint needs of the anchors it joins. Anchors and modules live in the
// layer above physics; they fill these in when their classes are registered.
// The null services know no anchors: every body is null, erp and cfm are 0,
// snapping, merging and splitting do nothing.
class Pivot;
class RigidBody;

struct AnchorServices {
  // The rigid body of the module that owns anchor (null when either is missing).
  RigidBody* (*bodyOf)(Pivot* anchor);
  float (*erpOf)(Pivot* anchor);
  float (*cfmOf)(Pivot* anchor);
  // Moves anchor's module (or its body) so that anchor meets target.
  void (*snap)(Pivot* anchor, Pivot* target);
  // Welds source's modules into target (a NullJoint was attached).
  void (*merge)(RigidBody* source, RigidBody* target);
};

const AnchorServices& GetAnchorServices();
void SetAnchorServices(const AnchorServices& services);
// Back to the null services (part of the global reset).
void ResetAnchorServices();
