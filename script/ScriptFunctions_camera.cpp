// Camera, line test and resources in the built-in function library, through
// the rendering seam (RenderServices): the current camera, projection of
// world points to screen pixels and back, the line test against drawables,
// a shader's property vector and hot reload of one resource.
#include "core/ValidityCheck.h"
#include "resources/ResourceRef.h"
#include "scene/Node.h"
#include "scene/Pivot.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"
#include "script/ScriptFunctions.h"

namespace script_library {

namespace {

// The line test asks drawables for collision and geometry hits of what is
// visible.
constexpr uint32 kLineTestFlags = COLINFO_COLLISION | COLINFO_GEOMETRY | COLINFO_VISIBLE_ONLY;

// Drawables this faint are looked through.
constexpr float kMinimumOpacity = 0.95f;

bool TakesPartInLineTest(RenderServices& render, Node* node) {
  return node->HasFlag(NODE_IS_RENDEROBJECT) && render.GetOpacity(node) > kMinimumOpacity && node->IsEnabled() &&
         render.IsVisible(node);
}

}  // namespace

// Reads and writes its block itself: its result type names the Camera class,
// which the renderer registers, so until then the parsed result is void and a
// typed body would not fit the signature.
void GetCurrentCamera(Word* block) { block[0] = Word(CurrentCamera ? uint32(CurrentCamera->GetId()) : 0u); }

float3 WorldToScreen(float3 point) {
  if (!CurrentCamera) return {};
  float3 screen = GetRenderServices().ProjectAlsoBehind(CurrentCamera, CurrentCamera->WorldToLocal(point));
  constexpr float kLargest = 3.40281e38f;
  if (!ValidityCheck(!(screen.x > kLargest) && !(screen.y > kLargest), "WorldToScreen was given unreasonable input"))
    return {};
  return screen;
}

float3 ScreenToWorld(float2 position, float depth) {
  if (!CurrentCamera) return float3(0.0f, 0.0f, depth);
  float3 local = GetRenderServices().Unproject(CurrentCamera, position.x, position.y);
  float3 direction = CurrentCamera->LocalDirToWorld(local).GetNormalized();
  // Scaled so that its z step is one: depth is measured along world z.
  float3 step(direction.x / direction.z, direction.y / direction.z, 1.0f);
  return CurrentCamera->GetWorldPos() + step * depth;
}

void SetShaderVector(const char* name, float x, float y, float z, float w) {
  ResourceRef* resource = ResourceRef::Find(name, nullptr);
  if (!resource) return;
  GetRenderServices().SetShaderVector(resource, float4(x, y, z, w));
  resource->Release();
}

void ReloadResource(const char* name) {
  ResourceRef* resource = ResourceRef::Find(name, nullptr);
  if (!resource) return;
  resource->CheckReload();
  resource->Release();
}

float LineIntersectObject(float3 start, float3 direction, ObjectId rootId) {
  Entity* found = FindEntityById(rootId);
  Node* root = found && Node::ClassRecord ? static_cast<Node*>(found->CastToClass(Node::ClassRecord)) : nullptr;
  if (!root) return -1.0f;
  RenderServices& render = GetRenderServices();
  // A fresh record per call: a hit of an earlier call is never the answer.
  RayQuery query;
  query.Init(1e24f, kLineTestFlags, 0, 0);
  // The root's descendants in pre-order; the first drawable hit ends the walk.
  for (Node* node = root->GetFirstChild(); node; node = node->GetNextInSubtree(root, true)) {
    if (!TakesPartInLineTest(render, node)) continue;
    query.candidate = RayHit();
    query.candidate.tested = node;
    query.candidate.picked = node;
    if (!render.LineIntersect(node, start, direction, query)) continue;
    query.AcceptCandidate();
    return query.best.distance;
  }
  return -1.0f;
}

}  // namespace script_library
