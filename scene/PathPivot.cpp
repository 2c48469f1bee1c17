#include "scene/PathPivot.h"

#include "core/ClassType.h"
#include "core/FloatProperty.h"

ClassType* PathPivot::ClassRecord = nullptr;

namespace {

uint64 g_pathChanges = 0;

}  // namespace

uint64 GetPathChangeCount() { return g_pathChanges; }

PathPivot::~PathPivot() { ++g_pathChanges; }

ClassType* PathPivot::GetClass() const { return ClassRecord; }

void PathPivot::OnTransformChanged() {
  ++g_pathChanges;
  Pivot::OnTransformChanged();
}

void PathPivot::SetPathSpeed(float value) {
  if (value == pathSpeed) return;
  pathSpeed = value;
  ++g_pathChanges;
}

const char* PathPivot::GetOutputName(int pin) { return pin == 0 ? "reached" : ""; }

float GetRelativePathSpeed(Pivot* pivot) {
  PathPivot* pathPivot = AsPathPivot(pivot);
  return pathPivot ? pathPivot->GetPathSpeed() : 1.0f;
}

void RegisterPathPivotClass() {
  if (PathPivot::ClassRecord) return;
  RegisterPivotClass();
  auto* type = new ClassType(
      "PathPivot", [] { return static_cast<Entity*>(new PathPivot); }, &PathPivot::ClassRecord);
  PathPivot::ClassRecord = type;
  type->SetParent(Pivot::ClassRecord);
  type->SetCategory("Animation");
  Property* speed = type->AddProperty("pathspeed:0.0,10.0", new FloatProperty, Getter<&PathPivot::GetPathSpeed>,
                                      Setter<&PathPivot::SetPathSpeed>);
  speed->SetDefault(1.0f);
  AddWitnessProperties<PathPivot, 1>(type, "witness");
}
