#include "scene/Layer.h"

#include "core/ClassType.h"

ClassType* Layer::ClassRecord = nullptr;

ClassType* Layer::GetClass() const { return ClassRecord; }

void RegisterLayerClass() {
  if (Layer::ClassRecord) return;
  RegisterContainerBoxClass();
  auto* type = new ClassType(
      "Layer", [] { return static_cast<Entity*>(new Layer); }, &Layer::ClassRecord);
  Layer::ClassRecord = type;
  type->SetParent(ContainerBox::ClassRecord);
  type->SetCategory("SceneTree");
}
