#include "scene/PathPivot.h"

#include "core/ClassType.h"
#include "core/FloatProperty.h"

ClassType* PathPivot::ClassRecord = nullptr;

ClassType* PathPivot::GetClass() const { return ClassRecord; }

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
