#pragma once
// Test fake of the rendering seam: a projection matrix a test chooses (the
// identity by default), world boxes for the nodes a test marks as drawable
// (unmarked nodes get the null implementation's answer), screen positions from
// a function a test sets (zero when unset), a record of the debug drawing
// calls in the order they came, and for picking: per-node ray hits (distance
// and part word), render flags, render types and hidden drawables, a far
// distance and the world point that ScreenToWorld answers. Anything a test
// did not set gets the null implementation's answer.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/math/AABB.h"
#include "core/math/Matrix4.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

struct DebugDrawCall {
  std::string kind;  // "world", "line", "diamond" or "string" (an annotation text)
  float3 from;       // the line's start, the diamond's point
  float3 to;
  uint32 colour = 0;
  float size = 0.0f;
  Matrix4 world;
  std::string text;  // the annotation text, at from's x and y
};

class FakeRenderServices : public RenderServices {
 public:
  struct Hit {
    float distance;
    uint32 part = RayQuery::NoPart;
  };

  Matrix4 projection;
  std::map<const Pivot*, AABB> boxes;
  std::function<float2(const float3&)> toScreen;
  std::vector<DebugDrawCall> drawn;
  std::map<const Node*, Hit> hits;
  std::map<const Node*, uint32> renderFlags;
  std::map<const Node*, int> renderTypes;
  std::set<const Node*> hidden;
  float farDistance = 500.0f;
  std::optional<float3> screenPoint;  // ScreenToWorld's answer when set
  int lineTests = 0;

  Matrix4 GetProjectionMatrix(Pivot*) override { return projection; }
  AABB GetRenderObjectAABB(Pivot* node) override {
    auto found = boxes.find(node);
    return found != boxes.end() ? found->second : RenderServices::GetRenderObjectAABB(node);
  }
  float2 WorldToScreen(const float3& point) override { return toScreen ? toScreen(point) : float2(); }
  void SetWorldTransform(const Matrix4& matrix) override { drawn.push_back({"world", {}, {}, 0, 0.0f, matrix, {}}); }
  void DrawDebugLine(const float3& from, const float3& to, uint32 colour) override {
    drawn.push_back({"line", from, to, colour, 0.0f, {}, {}});
  }
  void DrawDebugDiamond(const float3& point, float size, uint32 colour) override {
    drawn.push_back({"diamond", point, {}, colour, size, {}, {}});
  }
  void AddAnnotationString(float x, float y, const char* text, uint32 colour, float) override {
    drawn.push_back({"string", float3(x, y, 0.0f), {}, colour, 0.0f, {}, text});
  }
  bool LineIntersect(Node* node, const float3& start, const float3& direction, RayQuery& query) override {
    ++lineTests;
    auto found = hits.find(node);
    if (found == hits.end()) return false;
    query.candidate.distance = found->second.distance;
    query.candidate.part = found->second.part;
    query.candidate.point = start + direction * found->second.distance;
    return true;
  }
  bool IsVisible(Node* node) override { return !hidden.count(node); }
  uint32 GetRenderFlags(Node* node) override {
    auto found = renderFlags.find(node);
    return found != renderFlags.end() ? found->second : 0;
  }
  int GetRenderType(Node* node) override {
    auto found = renderTypes.find(node);
    return found != renderTypes.end() ? found->second : 0;
  }
  float GetFarDistance(Pivot*) override { return farDistance; }
  float3 ScreenToWorld(float x, float y, float distance) override {
    return screenPoint ? *screenPoint : RenderServices::ScreenToWorld(x, y, distance);
  }
};
