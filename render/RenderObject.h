#pragma once
// RenderObject: the Pivot every drawable node, collision volume and collision
// space derives from. It says in which render list the node is drawn
// (rendertype), how it blends, its colour, opacity and brightness, a word of
// render flags, an optional effect shader and its cached bounding boxes.
//
// Render state is cached lazily: setters only clear cache bits in the upper
// part of renderflags (never visible to scripts or files); the render target
// calls UpdateRenderState while one of bits 24-26 is clear and then sets them.
// Boxes are recomputed on the next read after a transform change.
//
// Subclasses configure their device meshes with PrepareDeviceMesh and draw them
// only through SubmitMesh. Main thread only.
#include "core/Types.h"
#include "core/math/AABB.h"
#include "core/math/Vector.h"
#include "render/RenderPass.h"
#include "scene/Pivot.h"
#include "scene/RenderServices.h"

class DeviceIndexBuffer;
class DeviceMesh;
class DeviceTexture;
class DeviceVertexBuffer;
class EffectShader;
class Property;
class RayQuery;

// Render lists a node can be drawn in.
enum RenderType : uint32 {
  RT_INVISIBLE = 0,
  RT_BACKDROP = 1,
  RT_BACKDROP2 = 2,
  RT_SOLID = 3,
  RT_DECAL = 4,
  RT_DECAL2 = 5,
  RT_NONSOLID = 6,
  RT_NONSOLID2 = 7,
  RT_SHADOWVOLUME = 8,
  RT_STENCIL = 9,
  RT_JB2D = 10,
  RT_POSTPROCESS = 11,
  RT_2D = 12,
  RT_3DON2D_SOLID = 13,
  RT_3DON2D_DECAL = 14,
  RT_3DON2D_DECAL2 = 15,
  RT_3DON2D_NONSOLID = 16,
  RT_OSD = 17,
  RT_COUNT = 18,
};

// Blend modes; the value is also texture layer 0's blend operation.
enum BlendMode : uint32 {
  BLEND_NORMAL = 0,
  BLEND_ADD = 1,
  BLEND_FILTER = 2,
  BLEND_MULTIPLY = 3,
  BLEND_LIGHTEN = 4,
  BLEND_DARKEN = 5,
  BLEND_INVERT = 6,
  BLEND_OPAQUE = 7,
  BLEND_INVISIBLE = 8,
  BLEND_NEGATIVE = 9,
  BLEND_COLORASALPHA = 10,
  BLEND_ADDSIGNED = 11,
  BLEND_POWER2 = 12,
  BLEND_SUBTRACT = 13,
  BLEND_NORMAL_INVALPHA = 14,
  BLEND_ADD_INVALPHA = 15,
  BLEND_SUB_INVALPHA = 16,
  BLEND_FILTER_INVALPHA = 17,
  BLEND_COUNT = 18,
};

// Render flags (bits 0-19 of renderflags). RENDER_ZBIAS and RENDER_CLICKABLE
// come from the rendering seam.
inline constexpr uint32 RENDER_GEOMETRY = 0x1;
inline constexpr uint32 RENDER_WIREFRAME = 0x2;
inline constexpr uint32 RENDER_GIZMO = 0x4;
inline constexpr uint32 RENDER_ZWRITE = 0x8;
inline constexpr uint32 RENDER_DOUBLESIDED = 0x10;
inline constexpr uint32 RENDER_LIGHTING = 0x20;
inline constexpr uint32 RENDER_SPECULAR = 0x40;
inline constexpr uint32 RENDER_FOG = 0x80;
inline constexpr uint32 RENDER_CUBEMAP = 0x100;
inline constexpr uint32 RENDER_BILINEAR = 0x200;
inline constexpr uint32 RENDER_ZTEST = 0x800;
inline constexpr uint32 RENDER_CASTSHADOWS = 0x1000;
inline constexpr uint32 RENDER_HARDALPHA = 0x2000;
inline constexpr uint32 RENDER_STENCILWRITE = 0x4000;
inline constexpr uint32 RENDER_STENCILREAD = 0x8000;
inline constexpr uint32 RENDER_SORTINGGROUP = 0x20000;
inline constexpr uint32 RENDER_SORTINGPLANE = 0x40000;
inline constexpr uint32 RENDER_SORTINGBIAS = 0x80000;
inline constexpr uint32 RENDER_FLAG_MASK = 0xFFFFF;
inline constexpr uint32 RENDER_DEFAULT_FLAGS = 0x102A9;

// Cache bits in the upper part of renderflags.
inline constexpr uint32 RENDER_CACHE_OBB = 1u << 21;
inline constexpr uint32 RENDER_CACHE_AABB = 1u << 22;
inline constexpr uint32 RENDER_CACHE_STATE = 1u << 24;
inline constexpr uint32 RENDER_CACHE_VERTICES = 1u << 25;
inline constexpr uint32 RENDER_CACHE_PLACEMENT = 1u << 26;
inline constexpr uint32 RENDER_CACHE_DRAW_BITS = RENDER_CACHE_STATE | RENDER_CACHE_VERTICES | RENDER_CACHE_PLACEMENT;

class RenderObject : public Pivot {
 public:
  static ClassType* ClassRecord;

  RenderObject();
  ~RenderObject() override;
  // Drawables of up to kArenaSlotBytes live in one arena of equal slots on huge
  // pages, like plain pivots: a pass reads a few lines of every node it draws, and
  // nodes scattered over the general heap cost an address translation each besides
  // their cache lines. Larger subclasses take the global heap.
  static constexpr size_t kArenaSlotBytes = 512;
  static void* operator new(size_t bytes);
  static void operator delete(void* object, size_t bytes);
  // Arena slots in use (drawables alive that fit a slot).
  static size_t LiveInArena();
  ClassType* GetClass() const override;
  void UpdateVersion(int versionStep) override;
  // Clears the OBB, AABB and placement cache bits, then as Pivot.
  void OnTransformChanged() override;

  // --- the drawing interface ---
  // Opacity above 0 and a rendertype other than INVISIBLE.
  virtual bool IsVisible();
  // On a hit fills the query's hit distance; the base hits nothing.
  virtual bool LineIntersect(const float3& start, const float3& direction, RayQuery& query);
  virtual bool HitTestPixel(int x, int y);
  virtual uint32 GetColorAtPoint(Word a, Word b, Word c, Word d);
  virtual float4 GetColorAtPointF(Word a, Word b, Word c, Word d);
  // NORMAL or OPAQUE blending at opacity exactly 1.
  virtual bool IsOpaque();
  virtual int GetNumHitPoints();
  virtual float3 GetHitPoint(int index);
  virtual void ComputeOBB();
  // A zero-size box at the world position.
  virtual void ComputeAABB();
  virtual bool AcceptsWord(Word word);
  virtual int RenderNow();
  // Draws the node; a result above the list being drawn draws it once more in
  // that later list. 0 when done.
  virtual int Render() = 0;
  virtual void UpdateRenderState();
  virtual DeviceMesh* GetDeviceMesh();
  // Whether Render only hands its mesh to the pass's sprite run (or flushes the
  // run itself before drawing anything else).
  virtual bool JoinsSpriteRun() const { return false; }
  virtual bool IsReady();

  // --- properties ---
  uint32 GetRenderType() const { return rendertype; }
  void SetRenderType(uint32 value);
  uint32 GetBlendMode() const { return blendmode; }
  void SetBlendMode(uint32 value);
  uint32 GetColor() const { return color; }
  void SetColor(uint32 value);
  float GetOpacity() const { return opacity; }
  void SetOpacity(float value);
  float GetBrightness() const { return brightness; }
  void SetBrightness(float value);
  // Bits 0-19 only.
  uint32 GetRenderFlags() const { return renderflags & RENDER_FLAG_MASK; }
  // The whole word, cache bits included.
  uint32 GetRenderFlagWord() const { return renderflags; }
  void SetRenderFlags(uint32 value);
  void SetRenderFlagBits(uint32 mask, bool on);
  // Sets the cache bits given (the render target after UpdateRenderState).
  void SetCacheBits(uint32 bits) { renderflags |= bits; }
  const char* GetShaderName() const;
  void SetShader(const char* name);
  EffectShader* GetShader() const { return shader; }

  // --- boxes (recomputed when their cache bit is clear) ---
  const AABB& GetAABB();
  const AABB& GetOBB();
  float3 GetMinAABB() { return GetAABB().min; }
  float3 GetMaxAABB() { return GetAABB().max; }
  float3 GetMinOBB() { return GetOBB().min; }
  float3 GetMaxOBB() { return GetOBB().max; }

  // --- helpers for subclasses ---
  // Alpha from the opacity (clamped to 0-1) over the 24-bit colour, the colour
  // inverted for FILTER and FILTER_INVALPHA.
  uint32 GetColorARGB() const;
  // The device mesh's render-state word made from the render flags.
  uint32 GetDeviceRenderFlags();
  int GetStencilMode() const;
  bool PrepareDeviceMesh(DeviceMesh* mesh, DeviceVertexBuffer* vertices, DeviceIndexBuffer* indices,
                         DeviceTexture* texture, uint32 submeshMask);
  float GetRenderTypeFactor() const { return GetRenderTypeFactor(rendertype); }
  static float GetRenderTypeFactor(uint32 type);

  // The script method: the hit distance of a line from start along direction,
  // -1 without a hit.
  float ScriptLineIntersect(float3 start, float3 direction);
  // The empty "releasevideomemory" and "restorevideomemory" handlers that
  // subclasses replace.
  void OnVideoMemoryEvent(Word* block);

 protected:
  // What a settled draw never reads comes first. The render type (read by the
  // walk) and the render flag word (read by every draw for its cache bits) come
  // last, on the cache line that the first fields of a subclass share, which a
  // subclass's Render reads anyway (see PassLineOffset).
  uint32 blendmode = BLEND_NORMAL;
  uint32 color = 0xFFFFFFFF;
  float opacity = 1.0f;
  float brightness = 1.0f;
  EffectShader* shader = nullptr;
  AABB aabb{};
  AABB obb{};
  uint32 rendertype = RT_SOLID;
  uint32 renderflags = RENDER_DEFAULT_FLAGS;

 public:
  // The start of the cache line of a drawable in the arena that holds its render
  // type and flag word and the first fields of its subclass: with its first line
  // (vtable pointer and id) and its links and node flags, all a pass reads of it.
  static constexpr size_t PassLineOffset();
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t RenderObject::PassLineOffset() { return offsetof(RenderObject, rendertype) / 64 * 64; }
#pragma GCC diagnostic pop

// The node as a RenderObject (by its node flag), or null.
inline RenderObject* AsRenderObject(Node* node) {
  return node && node->HasFlag(NODE_IS_RENDEROBJECT) ? static_cast<RenderObject*>(node) : nullptr;
}

// Takes the meshes of the SOLID list while the render target batches;
// installed by static batching (null: every mesh is drawn at once).
void SetStaticBatchSubmitter(bool (*submit)(DeviceMesh* mesh));

// Creates through the render device whichever of the two buffers is still
// missing; true when both exist afterwards.
bool EnsureDeviceBuffers(DeviceVertexBuffer*& vertices, DeviceIndexBuffer*& indices);

// Draws a device mesh now, or, while a batching render target draws the SOLID
// list (CurrentRenderPass), hands it to static batching. The result is the
// draw's or the batch's.
bool SubmitMesh(DeviceMesh* mesh);

// The properties whose listeners the setters notify (null: none); set by the
// registration and cleared by its clean-up hook.
void SetRenderObjectListenedProperties(Property* color, Property* blendMode, Property* renderFlags);

// Registers class RenderObject (after Pivot): properties, script methods, the
// video-memory handlers and the RENDERTYPE_, BLEND_ and RENDER_ constants.
void RegisterRenderObjectClass();
