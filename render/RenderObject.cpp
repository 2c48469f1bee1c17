/*
 * Implements the drawable base class. Drawables that fit a slot are placed in a huge-page slot
 * arena, and the default drawing interface hits nothing, samples opaque white and reports itself
 * ready. Setters change a field only when the value differs, then clear the cache bits of
 * renderflags that the render target refills through UpdateRenderState; the colour, blend mode and
 * flag setters also notify the registered listener properties. Boxes are recomputed on read while
 * their cache bit is clear. PrepareDeviceMesh and SubmitMesh turn this state into a configured
 * device mesh and a draw or batch hand-off, and UpdateVersion rewrites the fields of nodes loaded
 * from older file versions one step at a time.
 */
#include "render/RenderObject.h"

#include <cfloat>
#include <cmath>

#include "core/ClassType.h"
#include "core/Log.h"
#include "core/Property.h"
#include "platform/gfx/GfxSlotArena.h"
#include "render/EffectShader.h"
#include "render/SpriteRun.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "scene/NamedEvents.h"
#include "scene/RayQuery.h"

// Stays null until RegisterRenderObjectClass sets it, and that function returns early once it is
// set.
ClassType* RenderObject::ClassRecord = nullptr;

namespace {

// Listeners of these properties hear their changes; set at registration.
Property* g_blendModeProperty = nullptr;
// All three are null before registration and after its clean-up hook, and each setter checks for
// null before notifying.
Property* g_colorProperty = nullptr;
Property* g_renderFlagsProperty = nullptr;

// Any one of the four UV bits in a vertex format counts as texture coordinates, which
// PrepareDeviceMesh requires before it binds a texture layer.
constexpr uint32 kTextureCoordinateBits = VERTEX_UV1 | VERTEX_UV2 | VERTEX_UV3 | VERTEX_UV4;

// What a script's line test asks of a drawable: every kind of geometry,
// 3D and 2D, as far as a ray can reach.
constexpr uint32 kScriptLineTestQuery =
    COLINFO_COLLISION | COLINFO_GEOMETRY | COLINFO_GIZMO | COLINFO_2D | COLINFO_CURSOR;
constexpr float kScriptLineTestDistance = 1e24f;

// Opacity as the alpha byte. Outside 0-1 the byte would overflow into the
// colour, so the value is clamped here while the property keeps its own.
uint32 AlphaByte(float opacity) {
  // Written as !(opacity > 0) so that NaN, zero and negative values all give 0.
  if (!(opacity > 0.0f)) return 0;
  if (opacity >= 1.0f) return 255;
  // Values in between are truncated, so 0.5 gives 127 (127.5 cut down).
  return static_cast<uint32>(opacity * 255.0f);
}

bool IsOpaqueBlendMode(uint32 mode) { return mode == BLEND_NORMAL || mode == BLEND_OPAQUE; }

}  // namespace

// Registration calls this with its three properties and its clean-up hook calls it with nulls.
void SetRenderObjectListenedProperties(Property* color, Property* blendMode, Property* renderFlags) {
  g_colorProperty = color;
  g_blendModeProperty = blendMode;
  g_renderFlagsProperty = renderFlags;
}

namespace {
// Made on first use and never destroyed, so drawables deleted during static
// destruction still find it.
platform::GfxSlotArena& RenderObjectArena() {
  static auto* arena = new platform::GfxSlotArena(
      RenderObject::kArenaSlotBytes, platform::GfxSlotArena::SlotsPerHugePage(RenderObject::kArenaSlotBytes));
  return *arena;
}
}  // namespace

// Subclasses inherit this operator, so bytes is the size of the most-derived object, and per the
// header anything over kArenaSlotBytes goes to the global heap.
void* RenderObject::operator new(size_t bytes) { return NewInArena(RenderObjectArena(), bytes); }

// Because the destructor is virtual, this sized delete receives the same most-derived size that
// operator new was given.
void RenderObject::operator delete(void* object, size_t bytes) {
  platform::FreeToArena(RenderObjectArena(), object, bytes);
}

size_t RenderObject::LiveInArena() { return RenderObjectArena().LiveSlots(); }

// The assertion needs renderflags and the end of the base object to fall in the line that starts
// at PassLineOffset. For example, if rendertype sat at offset 120 and the object were 128 bytes
// long, the line would start at 64 but 128/64*64 is 128, and the build would fail.
RenderObject::RenderObject() {
  // Slots start cache lines, so a pass reads two lines of a settled drawable
  // besides its links: the first (vtable pointer, id) and the one where the
  // render type and flag word meet the first fields of its subclass.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static_assert(offsetof(RenderObject, renderflags) / 64 * 64 == PassLineOffset() &&
                sizeof(RenderObject) / 64 * 64 == PassLineOffset());
#pragma GCC diagnostic pop
  // Sets the node flag that AsRenderObject tests before its static_cast, so callers such as
  // RenderList can tell a drawable without a virtual call.
  flags |= NODE_IS_RENDEROBJECT | NODE_HEARS_TRANSFORM;
}

// Drops the reference to the current shader, the one SetShader stored.
RenderObject::~RenderObject() { ReleaseResource(shader); }

ClassType* RenderObject::GetClass() const { return ClassRecord; }

// Clears the box bits so the next GetAABB or GetOBB recomputes, and the placement bit so the
// render target runs UpdateRenderState again, then lets Pivot handle the change.
void RenderObject::OnTransformChanged() {
  renderflags &= ~(RENDER_CACHE_OBB | RENDER_CACHE_AABB | RENDER_CACHE_PLACEMENT);
  Pivot::OnTransformChanged();
}

// --- default drawing interface ------------------------------------------------

bool RenderObject::IsVisible() { return opacity > 0.0f && rendertype != RT_INVISIBLE; }
bool RenderObject::LineIntersect(const float3&, const float3&, RayQuery&) { return false; }
bool RenderObject::HitTestPixel(int, int) { return false; }
// Opaque white, both as a packed word and as floats, for subclasses that have no colour to sample.
uint32 RenderObject::GetColorAtPoint(Word, Word, Word, Word) { return 0xFFFFFFFF; }
float4 RenderObject::GetColorAtPointF(Word, Word, Word, Word) { return float4(1.0f, 1.0f, 1.0f, 1.0f); }
bool RenderObject::IsOpaque() { return IsOpaqueBlendMode(blendmode) && opacity == 1.0f; }
int RenderObject::GetNumHitPoints() { return 1; }
float3 RenderObject::GetHitPoint(int) { return {}; }
void RenderObject::ComputeOBB() {}
void RenderObject::ComputeAABB() {
  float3 position = GetWorldPos();
  aabb = AABB{position, position};
}
bool RenderObject::AcceptsWord(Word) { return true; }
int RenderObject::RenderNow() {
  // Now means now: after what a pending sprite run holds, and not into the run.
  RenderPassState& pass = CurrentRenderPass();
  SpriteRun* run = pass.spriteRun;
  if (run) run->Flush();
  // With no run in the pass state during Render, the node has no run to add its mesh to.
  pass.spriteRun = nullptr;
  const int next = Render();
  // The flushed run is put back so that nodes drawn later in the pass can batch into it again;
  // Render's result is returned unchanged.
  pass.spriteRun = run;
  return next;
}
void RenderObject::UpdateRenderState() {}
DeviceMesh* RenderObject::GetDeviceMesh() { return nullptr; }
bool RenderObject::IsReady() { return true; }

// --- setters -------------------------------------------------------------------

void RenderObject::SetRenderType(uint32 value) {
  if (value == rendertype) return;
  uint32 old = rendertype;
  rendertype = value;
  renderflags &= ~RENDER_CACHE_STATE;
  // Moving to BACKDROP clears zwrite, zbias and ztest. Moving to DECAL or DECAL2 gives zbias and
  // ztest without zwrite. Moving to SOLID, or from one of those three to any other type, gives
  // zwrite and ztest without zbias, so DECAL to NONSOLID restores zwrite. Other moves leave the
  // depth bits alone, and render-flag listeners hear none of these changes.
  bool oldWasDepthSpecial = old == RT_BACKDROP || old == RT_DECAL || old == RT_DECAL2;
  if (value == RT_BACKDROP) {
    renderflags &= ~(RENDER_ZWRITE | RENDER_ZBIAS | RENDER_ZTEST);
  } else if (value == RT_DECAL || value == RT_DECAL2) {
    renderflags = (renderflags & ~RENDER_ZWRITE) | RENDER_ZBIAS | RENDER_ZTEST;
  } else if (value == RT_SOLID || oldWasDepthSpecial) {
    renderflags = (renderflags & ~RENDER_ZBIAS) | RENDER_ZWRITE | RENDER_ZTEST;
  }
}

void RenderObject::SetBlendMode(uint32 value) {
  if (value == blendmode) return;
  uint32 old = blendmode;
  blendmode = value;
  renderflags &= ~RENDER_CACHE_STATE;
  if (value == BLEND_FILTER || old == BLEND_FILTER) renderflags &= ~RENDER_CACHE_VERTICES;
  // Listeners are told after the field holds the new value, so a listener that reads the node back
  // sees that value.
  if (g_blendModeProperty) g_blendModeProperty->NotifyChangeOf(this, old, value);
}

void RenderObject::SetColor(uint32 value) {
  if (value == color) return;
  uint32 old = color;
  color = value;
  if (g_colorProperty) g_colorProperty->NotifyChangeOf(this, old, value);
  renderflags &= ~(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

// The value is stored unclamped and AlphaByte clamps it where it becomes a byte, so 1.5 is kept as
// 1.5 but draws as 255; opacity has no listener to notify.
void RenderObject::SetOpacity(float value) {
  if (value == opacity) return;
  opacity = value;
  renderflags &= ~(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

// Brightness reaches the mesh through the shader vector in PrepareDeviceMesh, so only the state
// bit is cleared.
void RenderObject::SetBrightness(float value) {
  if (value == brightness) return;
  brightness = value;
  renderflags &= ~RENDER_CACHE_STATE;
}

// Only bits 0-19 are compared and replaced, and the cache bits above them survive except the state
// bit. For example, 0x1000A9 stores 0xA9, and listeners receive both values masked.
void RenderObject::SetRenderFlags(uint32 value) {
  uint32 old = renderflags & RENDER_FLAG_MASK;
  uint32 next = value & RENDER_FLAG_MASK;
  if (next == old) return;
  renderflags = (renderflags & ~RENDER_FLAG_MASK & ~RENDER_CACHE_STATE) | next;
  if (g_renderFlagsProperty) g_renderFlagsProperty->NotifyChangeOf(this, old, next);
}

void RenderObject::SetRenderFlagBits(uint32 mask, bool on) {
  bool present = (renderflags & mask) != 0;
  if (present == on) return;
  if (on)
    renderflags |= mask;
  else
    renderflags &= ~mask;
  // Only bits inside the flag mask mark the render state stale; a cache bit passed as the mask
  // changes only itself, and no listener is told in either case.
  if (mask & RENDER_FLAG_MASK) renderflags &= ~RENDER_CACHE_STATE;
}

const char* RenderObject::GetShaderName() const { return GetEffectShaderFileName(shader); }

void RenderObject::SetShader(const char* name) {
  // A null or empty name means no shader. When the lookup returns the current shader, its result
  // is released at once, which leaves the held count where it was.
  EffectShader* next = (name && *name) ? GetEffectShaderResource(name, "") : nullptr;
  if (next == shader) {
    ReleaseResource(next);
    return;
  }
  ReleaseResource(shader);
  shader = next;
  // This point is reached only on a real change, so setting the same name again sends no
  // propertychange event.
  SendEvent("propertychange", this, true);
  renderflags &= ~RENDER_CACHE_STATE;
}

// --- boxes -----------------------------------------------------------------------

const AABB& RenderObject::GetAABB() {
  // The bit stays set until OnTransformChanged, or SetRenderFlagBits with this bit, clears it;
  // only then does ComputeAABB run again.
  if (!(renderflags & RENDER_CACHE_AABB)) {
    ComputeAABB();
    renderflags |= RENDER_CACHE_AABB;
  }
  return aabb;
}

const AABB& RenderObject::GetOBB() {
  // Same scheme, except that the base ComputeOBB does nothing, so obb keeps its initial box unless
  // a subclass fills it.
  if (!(renderflags & RENDER_CACHE_OBB)) {
    ComputeOBB();
    renderflags |= RENDER_CACHE_OBB;
  }
  return obb;
}

// --- helpers for subclasses ---------------------------------------------------------

uint32 RenderObject::GetColorARGB() const {
  // The colour's own top byte is ignored. For example, colour 0xFF336699 at opacity 0.5 under
  // FILTER gives rgb 0xCC9966 and alpha 127, so 0x7FCC9966.
  uint32 rgb = color & 0xFFFFFF;
  if (blendmode == BLEND_FILTER || blendmode == BLEND_FILTER_INVALPHA) rgb = 0xFFFFFF - rgb;
  return (AlphaByte(opacity) << 24) | rgb;
}

uint32 RenderObject::GetDeviceRenderFlags() {
  // Blending is requested for every mesh, and each remaining render flag maps to one mesh flag.
  uint32 out = MESH_FLAG_BLEND;
  if (renderflags & RENDER_WIREFRAME) out |= MESH_FLAG_WIREFRAME;
  if (renderflags & RENDER_BILINEAR) out |= MESH_FLAG_BILINEAR;
  if (renderflags & RENDER_ZWRITE) out |= MESH_FLAG_ZWRITE;
  if (renderflags & RENDER_DOUBLESIDED) out |= MESH_FLAG_DOUBLE_SIDED;
  // Lights and fog have no meaning for what is drawn in screen space.
  if (!IsScreenSpaceMode(GetMatrixMode())) {
    if (renderflags & RENDER_LIGHTING) {
      out |= MESH_FLAG_LIGHTING;
      // Specular is passed only together with lighting.
      if (renderflags & RENDER_SPECULAR) out |= MESH_FLAG_SPECULAR;
    }
    if (renderflags & RENDER_FOG) out |= MESH_FLAG_FOG;
  }
  if (renderflags & RENDER_CUBEMAP) out |= MESH_FLAG_CUBE_MAP;
  if (renderflags & RENDER_HARDALPHA) out |= MESH_FLAG_HARD_ALPHA;
  if (renderflags & RENDER_ZBIAS) out |= MESH_FLAG_ZBIAS;
  return out;
}

int RenderObject::GetStencilMode() const {
  // Checked in order: SHADOWVOLUME comes first, then STENCILWRITE, then the STENCIL type or
  // STENCILREAD. So an RT_STENCIL node with STENCILWRITE set gets STENCIL_WRITE.
  if (rendertype == RT_SHADOWVOLUME) return STENCIL_SHADOW_DEPTH_FAIL;
  if (renderflags & RENDER_STENCILWRITE) return STENCIL_WRITE;
  if (rendertype == RT_STENCIL || (renderflags & RENDER_STENCILREAD)) return STENCIL_DRAW_WHERE_SET;
  return STENCIL_NONE;
}

bool RenderObject::PrepareDeviceMesh(DeviceMesh* mesh, DeviceVertexBuffer* vertices, DeviceIndexBuffer* indices,
                                     DeviceTexture* texture, uint32 submeshMask) {
  // A null mesh is logged and left untouched, and the caller gets false.
  if (!mesh) {
    LogPrintf("RenderObject::PrepareDeviceMesh: no device mesh");
    return false;
  }
  mesh->SetRenderFlags(GetDeviceRenderFlags());
  mesh->SetStencilMode(static_cast<uint32_t>(GetStencilMode()));
  mesh->SetVertexBuffer(vertices, 0);
  mesh->SetIndexBuffer(indices);
  mesh->SetWorldMatrix(*GetWorldMatrix());
  // A texture is bound only when the vertices carry UV bits, with an empty second layer after it;
  // otherwise a single untextured layer still carries the blend mode.
  if (texture && vertices && (vertices->GetFormat() & kTextureCoordinateBits)) {
    mesh->SetLayerCount(2);
    mesh->SetLayer(0, texture, static_cast<int>(blendmode));
    mesh->SetLayer(1, nullptr, 0);
  } else {
    mesh->SetLayerCount(1);
    mesh->SetLayer(0, nullptr, static_cast<int>(blendmode));
  }
  // Uses the same alpha as GetColorARGB, but without the FILTER inversion of the colour.
  mesh->SetTextureFactor((AlphaByte(opacity) << 24) | (color & 0xFFFFFF));
  mesh->SetShader(shader ? shader->GetDeviceShader() : nullptr);
  // The one brightness value goes into all four components.
  mesh->SetShaderVector(brightness, brightness, brightness, brightness);
  mesh->SetSubmeshMask(submeshMask);
  mesh->SetStateBits(1, 1);
  return true;
}

bool EnsureDeviceBuffers(DeviceVertexBuffer*& vertices, DeviceIndexBuffer*& indices) {
  if (vertices && indices) return true;
  RenderDevice* device = GetRenderDevice();
  // Without a render device nothing is created and any buffer already held is kept.
  if (!device) return false;
  if (!vertices) vertices = device->CreateVertexBuffer();
  if (!indices) indices = device->CreateIndexBuffer();
  // One creation can succeed while the other fails, and the created buffer stays in its reference
  // for a later call to build on.
  return vertices && indices;
}

float RenderObject::GetRenderTypeFactor(uint32 type) {
  // Entries follow RenderType order, so RT_SOLID (3) reads the fourth entry, 1.0, and any type at
  // or past RT_COUNT gets FLT_MAX like the first entry.
  static const float kFactors[RT_COUNT] = {
      FLT_MAX, FLT_MAX, 1.0f,    1.0f,    1.0f,    1.0f,    1.0f, FLT_MAX, 1.0f,
      0.0003f, 0.0002f, 0.0002f, 0.0002f, 0.0002f, 0.0001f, 0.0f, 0.0f,    0.0f,
  };
  // Damaged files can hold any value: such a node picks behind everything.
  return type < RT_COUNT ? kFactors[type] : FLT_MAX;
}

namespace {

bool (*g_staticBatchSubmitter)(DeviceMesh*) = nullptr;

}  // namespace

void SetStaticBatchSubmitter(bool (*submit)(DeviceMesh*)) { g_staticBatchSubmitter = submit; }

bool SubmitMesh(DeviceMesh* mesh) {
  if (!mesh) return false;
  const RenderPassState& pass = CurrentRenderPass();
  // All three conditions must hold: the pass is drawing the SOLID list, the target has the
  // batching flag, and a submitter is installed. Otherwise the mesh draws itself.
  if (pass.currentList == RT_SOLID && (pass.targetFlags & RENDERTARGET_BATCHING) &&
      g_staticBatchSubmitter)
    return g_staticBatchSubmitter(mesh);
  return mesh->Draw();
}

// --- version conversion ------------------------------------------------------------

void RenderObject::UpdateVersion(int versionStep) {
  Pivot::UpdateVersion(versionStep);
  // r and f are copied after Pivot's step and before any change, and each case works from these
  // copies.
  uint32 r = rendertype;
  uint32 f = renderflags & RENDER_FLAG_MASK;
  switch (versionStep) {
    case 1:
      // Type 0 stays, 1 to 5 gain one and 6 and above gain two; for example, 5 becomes 6 and 6
      // becomes 8.
      if (r >= 1) ++r;
      if (r >= 7) ++r;
      SetRenderType(r);
      break;
    case 6:
      // The old bits 0x400, 0x200 and 0x8 pick modes 3, 2 and 1 in that order of precedence, and
      // none of them gives 0. The new flag word keeps bits 0-2 and moves bits 4-8 down into 3-7.
      SetBlendMode((f & 0x400) ? 3 : (f & 0x200) ? 2 : (f & 0x8) ? 1 : 0);
      SetRenderFlags(((f >> 1) & 0xF8) | (f & 7));
      break;
    case 8:
      SetRenderFlagBits(RENDER_BILINEAR, true);
      break;
    case 15:
      if (r >= 10) SetRenderType(r + 1);
      break;
    case 20:
      // SOLID loses zwrite and gains zbias. DECAL2 gains zbias and then becomes DECAL through
      // SetRenderType, which also sets ztest and clears zwrite. SHADOWVOLUME becomes DECAL. Other
      // types drop one past 5 and another past 8, so 9 becomes 7.
      if (r == RT_SOLID) {
        SetRenderFlags((f & ~RENDER_ZWRITE) | RENDER_ZBIAS);
      } else if (r == RT_DECAL2) {
        SetRenderFlags(f | RENDER_ZBIAS);
        SetRenderType(RT_DECAL);
      } else if (r == RT_SHADOWVOLUME) {
        SetRenderType(RT_DECAL);
      } else {
        if (r > 8) --r;
        if (r > 5) --r;
        SetRenderType(r);
      }
      break;
    case 32:
      if (r > 3) ++r;
      if (r > 11) r += 3;
      // This step and steps 34 and 37 write the field directly, so no depth flag or cache bit
      // changes. For example, 4 becomes 5 and 11 becomes 15.
      rendertype = r;
      break;
    case 34:
      if (r > 1) ++r;
      rendertype = r;
      break;
    case 36:
      SetRenderFlagBits(RENDER_CLICKABLE, true);
      break;
    case 37:
      if (r > 6) ++r;
      rendertype = r;
      break;
    case 39:
      SetRenderFlagBits(RENDER_CASTSHADOWS, true);
      break;
    case 40:
      SetRenderFlagBits(RENDER_CASTSHADOWS, false);
      break;
    default:
      break;
  }
}

// --- script line test ---------------------------------------------------------------

float RenderObject::ScriptLineIntersect(float3 start, float3 direction) {
  RayQuery query;
  query.Init(kScriptLineTestDistance, kScriptLineTestQuery, 0, 0);
  // Without a current camera the pixel is (0, 0), as WorldToScreen answers.
  float2 pixel = GetRenderServices().WorldToScreen(start + direction);
  // The pixel is that of start + direction, truncated toward zero, so 12.7 gives 12 and -3.7 gives
  // -3.
  query.screenPoint = float2(std::trunc(pixel.x), std::trunc(pixel.y));
  // A miss gives -1; on a hit the result is whatever distance LineIntersect left in
  // query.candidate.
  if (!LineIntersect(start, direction, query)) return -1.0f;
  return query.candidate.distance;
}

// The one empty handler that registration binds to both video-memory event names.
void RenderObject::OnVideoMemoryEvent(Word*) {}
