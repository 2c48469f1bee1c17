#pragma once
// The rendering seam: what the scene graph asks of the rendering subsystem.
// The scene defines it because the scene calls it; the renderer, built later
// and above the scene, installs its implementation. Until it does, and in tests
// that install nothing else, the null implementation answers: identity
// projection, a drawable's box is its world position, screen positions are
// zero, debug lines, markers, rectangles, text, annotation circles, points, lines and
// boxes are not drawn.
//
// The current camera is the Camera node that renders. A Camera is a Pivot, so
// scene code reads its world position, orientation and matrix through Pivot
// itself and asks the services only for what a Pivot does not know (the
// projection, the far distance). The renderer sets CurrentCamera; it is null
// when nothing renders. Deleting the camera node is the renderer's business:
// it clears the pointer first.
//
// ResetRenderServices (part of the scene's global reset) clears the camera and
// reinstalls the null services. Main thread only.
#include "core/Types.h"
#include "core/math/AABB.h"
#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class Node;
class Pivot;
class RayQuery;
class ResourceRef;

// Node flag carried by every drawable node (the renderer's RenderObject).
constexpr uint32 NODE_IS_RENDEROBJECT = 0x40000;

// Render flags of a drawable that the scene reads.
enum : uint32 {
  RENDER_ZBIAS = 0x400,        // drawn slightly in front: picks prefer it at equal distance
  RENDER_CLICKABLE = 0x10000,  // answers clickable-only picks
};
// Render types of a drawable that the scene reads.
enum : int {
  RENDERTYPE_BACKDROP = 1,  // drawn behind everything: picked only when nothing else is
};

// The camera that renders, or null.
extern Pivot* CurrentCamera;

class RenderServices {
 public:
  virtual ~RenderServices() = default;

  // The camera's projection matrix, brought up to date first.
  virtual Matrix4 GetProjectionMatrix(Pivot* camera);
  // The world-space box of a drawable node (one with NODE_IS_RENDEROBJECT),
  // recomputed when the node's own caches say it is stale.
  virtual AABB GetRenderObjectAABB(Pivot* renderObject);
  // The point's screen position in pixels through the current camera; (0, 0)
  // without one.
  virtual float2 WorldToScreen(const float3& point);
  // The device's world transform for the debug drawing that follows.
  virtual void SetWorldTransform(const Matrix4& matrix);
  // One 3D line, drawn at once; colour is 0xAARRGGBB.
  virtual void DrawDebugLine(const float3& from, const float3& to, uint32 colour);
  // A small diamond marker of the given size around a 3D point, drawn at once.
  virtual void DrawDebugDiamond(const float3& point, float size, uint32 colour);
  // A filled screen rectangle from (x0, y0) to (x1, y1) in pixels, origin at
  // the top left, drawn at once.
  virtual void DrawDebugFilledRect2D(float x0, float y0, float x1, float y1, uint32 colour);
  // One line of text in the default font, its top left at (x, y) in pixels,
  // drawn at once.
  virtual void DrawDebugText(float x, float y, const char* text, uint32 colour);
  // A circle of the given radius about a world point, added to this frame's
  // editor annotations.
  virtual void DrawAnnotationCircle(const float3& centre, float radius, uint32 colour);
  // A 3D point added to the editor annotations for seconds (0: this frame only).
  virtual void AddAnnotationPoint(const float3& point, uint32 colour, float seconds);
  // A 3D line added to the editor annotations for seconds (0: this frame only).
  virtual void AddAnnotationLine(const float3& from, const float3& to, uint32 colour, float seconds);
  // A screen text at pixel (x, y) added to the editor annotations for seconds
  // (0: this frame only).
  virtual void AddAnnotationString(float x, float y, const char* text, uint32 colour, float seconds);
  // An oriented wire box about a world point, added to this frame's editor
  // annotations.
  virtual void DrawAnnotationWireBox(const float3& centre, const float3& size, const quaternion& orientation,
                                     uint32 colour);

  // Picking and line queries ask drawables (nodes with NODE_IS_RENDEROBJECT):
  // the drawable's own ray test, which fills the query's candidate (distance,
  // part word, point, normal) and answers whether it was hit; the null
  // services hit nothing.
  virtual bool LineIntersect(Node* renderObject, const float3& start, const float3& direction, RayQuery& query);
  // Whether the drawable would be drawn now (true without a renderer).
  virtual bool IsVisible(Node* renderObject);
  virtual uint32 GetRenderFlags(Node* renderObject);
  virtual int GetRenderType(Node* renderObject);
  // The far clip distance of a camera.
  virtual float GetFarDistance(Pivot* camera);
  // The world point at distance from the current camera along the ray through
  // the screen point (pixels); without a renderer, the point straight ahead of
  // the camera (its world z axis), and the origin without a camera.
  virtual float3 ScreenToWorld(float x, float y, float distance);

  // A point in the camera's space projected to screen pixels (x, y), points
  // behind the camera included (mirrored through it), with the camera-space
  // depth as z. Without a renderer (0, 0, depth).
  virtual float3 ProjectAlsoBehind(Pivot* camera, const float3& cameraSpacePoint);
  // The camera-space point the screen pixel shows on the plane at depth 1.
  // Without a renderer the point straight ahead, (0, 0, 1).
  virtual float3 Unproject(Pivot* camera, float x, float y);
  // A drawable's opacity in [0, 1]; 1 without a renderer.
  virtual float GetOpacity(Node* renderObject);
  // Sets the property vector of a shader resource's device shader; false when
  // the resource holds no shader (always, without a renderer).
  virtual bool SetShaderVector(ResourceRef* shader, const float4& vector);
};

// The installed services; never null.
RenderServices& GetRenderServices();
// Installs services the caller keeps owning; null reinstalls the null ones.
void SetRenderServices(RenderServices* services);
// No camera, the null services.
void ResetRenderServices();
