#pragma once
// PathPivot: one point of a path that a PathController runs along (category
// "Animation"). Its place and orientation are its Pivot transform; "pathspeed"
// scales the controller's speed near it (the rate is blended between the two
// pivots of a section); its one output, "reached", is signalled (value 1.0,
// caller the controller) each time a controller arrives at it.
#include <array>

#include "core/ObjectRef.h"
#include "scene/Pivot.h"
#include "scene/Witnesses.h"

class ClassType;

// Node flag set by the PathPivot constructor: the node is a PathPivot. Path
// walks test it on every sibling they pass, so it saves a class look-up each.
constexpr uint32 NODE_IS_PATHPIVOT = 0x100000;

class PathPivot : public Pivot {
 public:
  static ClassType* ClassRecord;

  PathPivot() { flags |= NODE_IS_PATHPIVOT | NODE_HEARS_TRANSFORM; }
  // Counted as a path change (see GetPathChangeCount).
  ~PathPivot() override;

  ClassType* GetClass() const override;
  // Counted as a path change, then as Pivot.
  void OnTransformChanged() override;
  int GetNumOutputs() override { return 1; }
  const char* GetOutputName(int pin) override;
  ObjectRef GetOutputTarget(int pin) override { return GetWitnessTarget(witnesses, pin); }
  void SetOutputTarget(int pin, const ObjectRef& target) override { SetWitnessTarget(witnesses, pin, target); }

  float GetPathSpeed() const { return pathSpeed; }
  // A different value is counted as a path change.
  void SetPathSpeed(float value);
  ObjectId GetWitnessId() const { return witnesses[0].GetId(); }
  template <int I>
  ObjectId GetWitnessAt() const { return witnesses[I].GetId(); }
  template <int I>
  void SetWitnessAt(ObjectId id) { witnesses[I].Set(id); }

 private:
  float pathSpeed = 1.0f;
  std::array<ObjectRef, 1> witnesses = MakeWitnesses<1>(this);
};

// The node as a PathPivot (by its node flag), or null.
inline PathPivot* AsPathPivot(Node* node) {
  return node && node->HasFlag(NODE_IS_PATHPIVOT) ? static_cast<PathPivot*>(node) : nullptr;
}
// A pivot's relative speed on a path: its "pathspeed" when it is a PathPivot,
// 1.0 for any other pivot (a "pathpivot" set by hand to a plain Pivot).
float GetRelativePathSpeed(Pivot* pivot);

// Counts the changes that alter a path without a change of the tree's links
// (GetLinkChangeCount): a path pivot's world transform marked stale (by its
// own transform or an ancestor's), a new pathspeed, a path pivot dying. While
// both counts stand still, what a path controller computed of its section
// (places, orientations, tangents, relative speeds) still holds.
uint64 GetPathChangeCount();

// Registers class PathPivot (parent Pivot, category "Animation").
void RegisterPathPivotClass();
