#pragma once
// Test fake of the rendering seam: a projection matrix a test chooses (the
// identity by default) and world boxes for the nodes a test marks as drawable;
// unmarked nodes get the null implementation's answer.
#include <map>

#include "core/math/AABB.h"
#include "core/math/Matrix4.h"
#include "scene/RenderServices.h"

class FakeRenderServices : public RenderServices {
 public:
  Matrix4 projection;
  std::map<const Pivot*, AABB> boxes;

  Matrix4 GetProjectionMatrix(Pivot*) override { return projection; }
  AABB GetRenderObjectAABB(Pivot* node) override {
    auto found = boxes.find(node);
    return found != boxes.end() ? found->second : RenderServices::GetRenderObjectAABB(node);
  }
};
