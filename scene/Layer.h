#pragma once
// Layer: a ContainerBox with no behaviour of its own; the editor groups a scene
// into layers with it. Only its class and its editor tree icon differ.
#include "scene/ContainerBox.h"

class ClassType;

class Layer : public ContainerBox {
 public:
  static ClassType* ClassRecord;

  ClassType* GetClass() const override;
  int GetTreeIcon() override { return HasFlag(NODE_EXPANDED) ? 16 : 17; }
};

// Registers class Layer (after ContainerBox).
void RegisterLayerClass();
