#pragma once
// Test fake of the rendering seam: a projection matrix a test chooses (the
// identity by default), world boxes for the nodes a test marks as drawable
// (unmarked nodes get the null implementation's answer), screen positions from
// a function a test sets (zero when unset), and a record of the debug drawing
// calls in the order they came.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/math/AABB.h"
#include "core/math/Matrix4.h"
#include "scene/RenderServices.h"

struct DebugDrawCall {
  std::string kind;  // "world", "line" or "diamond"
  float3 from;       // the line's start, the diamond's point
  float3 to;
  uint32 colour = 0;
  float size = 0.0f;
  Matrix4 world;
};

class FakeRenderServices : public RenderServices {
 public:
  Matrix4 projection;
  std::map<const Pivot*, AABB> boxes;
  std::function<float2(const float3&)> toScreen;
  std::vector<DebugDrawCall> drawn;

  Matrix4 GetProjectionMatrix(Pivot*) override { return projection; }
  AABB GetRenderObjectAABB(Pivot* node) override {
    auto found = boxes.find(node);
    return found != boxes.end() ? found->second : RenderServices::GetRenderObjectAABB(node);
  }
  float2 WorldToScreen(const float3& point) override { return toScreen ? toScreen(point) : float2(); }
  void SetWorldTransform(const Matrix4& matrix) override { drawn.push_back({"world", {}, {}, 0, 0.0f, matrix}); }
  void DrawDebugLine(const float3& from, const float3& to, uint32 colour) override {
    drawn.push_back({"line", from, to, colour, 0.0f, {}});
  }
  void DrawDebugDiamond(const float3& point, float size, uint32 colour) override {
    drawn.push_back({"diamond", point, {}, colour, size, {}});
  }
};
