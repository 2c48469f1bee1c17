/*
 * This file runs the PostProcess full-screen passes and the class-wide render targets they share.
 * Render makes the targets again when the viewport outgrows them. It rebuilds the quad and mesh
 * state when the target generation or the viewport size changed. It then picks the target it draws
 * into and the image it reads from the shared table. RESULT passes alternate between entries 1 and
 * 2 through resultIndex, so each RESULT pass reads what the one before it wrote. A BACKBUFFER
 * source only grabs the screen and draws nothing. The setters clear the cache bits that mark state
 * or vertices stale. Registration adds the properties, the list hooks and a cleanup hook that
 * frees the targets.
 */
#include "render/PostProcess.h"

#include <algorithm>
#include <cstring>

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Log.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/VectorProperty.h"
#include "render/EffectShader.h"
#include "render/Sprite.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "resources/Texture.h"
#include "scene/NamedEvents.h"
#include "scene/ShellServices.h"

ClassType* PostProcess::ClassRecord = nullptr;

namespace {

// Quads without a picture carry position, colour and one UV set. Quads with a picture add a second
// UV set for layer 1.
constexpr uint32 kQuadFormat = uint32(VERTEX_POS) | uint32(VERTEX_DIFFUSE) | uint32(VERTEX_UV1);
constexpr uint32 kQuadFormatWithTexture = kQuadFormat | uint32(VERTEX_UV2);
constexpr uint32 kClampLayers01 = 0xF00000;
// Texture creation mode and usage of a render target.
constexpr int kTargetMode = 2;
constexpr uint32 kTargetUsage = 4;
// Corners (x, y) and their (u, v), counter-clockwise from the lower left.
constexpr float kCorner[4][4] = {{-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 1, 1}, {0.5f, 0.5f, 1, 0}, {-0.5f, 0.5f, 0, 0}};

// textures owns the targets, and deviceTextures holds what passes bind. generation starts at 1, so
// a node's builtGeneration_ of 0 never matches and its first Render always builds its quad.
struct SharedTargets {
  Texture* textures[4] = {};            // entry 0 stays empty
  DeviceTexture* deviceTextures[4] = {};  // entry 0: the device's RESULT target after a grab
  // Stays 0 until the first RESULT pass or screen grab, then holds 1 or 2.
  int resultIndex = 0;
  uint32 generation = 1;  // counts the sets of targets made
  // A copy of the image of a pass that draws into the texture it reads (a
  // texture cannot be sampled while it is drawn into); made when first needed.
  Texture* selfReadCopy = nullptr;
};
SharedTargets g_targets;

// Both list hooks do nothing. Begin reports false.
bool BeginPostProcessList() { return false; }
void EndPostProcessList() {}

// Returns true with no targets yet, or when the viewport is wider or taller than entry 1. For
// example, a 1920x1080 viewport over 1600x1200 targets is too wide, so the targets are made again.
bool TargetsTooSmall(RenderDevice& device) {
  DeviceTexture* first = g_targets.deviceTextures[1];
  if (!first) return true;
  const int2 viewport = device.GetViewportSize();
  const int2 size = first->GetSize();
  return viewport.x > size.x || viewport.y > size.y;
}

// The image copied into the class's spare target of its size and format;
// null when no such target can be made or the copy fails.
DeviceTexture* CopyOfImage(DeviceTexture& image) {
  // This is a reference to the shared slot, so releasing and replacing the copy updates the
  // class-wide pointer.
  Texture*& spare = g_targets.selfReadCopy;
  DeviceTexture* copy = spare ? spare->GetDeviceTexture() : nullptr;
  // The spare is reused only when its size and format both match the image; otherwise it is
  // replaced.
  if (!copy || copy->GetSize() != image.GetSize() || copy->GetFormat() != image.GetFormat()) {
    ReleaseResource(spare);
    const int2 size = image.GetSize();
    spare = Texture::TextureBlank(size.x, size.y, image.GetFormat(), kTargetMode, kTargetUsage);
    copy = spare ? spare->GetDeviceTexture() : nullptr;
  }
  return copy && image.CopyTo(copy) ? copy : nullptr;
}

}  // namespace

DeviceTexture* GetPostProcessTarget(int index) {
  return index >= 0 && index < 4 ? g_targets.deviceTextures[index] : nullptr;
}

int GetPostProcessResultIndex() { return g_targets.resultIndex; }

void CreateSharedTargets() {
  RenderDevice* device = GetRenderDevice();
  // Does nothing without a device, without pixel shader 2.0, or while entry 1 already holds a
  // texture.
  if (!device || !device->SupportsPixelShader(2, 0) || g_targets.textures[1]) return;
  DeviceTexture* result = device->GetResultTarget();
  const int format = result ? result->GetFormat() : device->GetBackBufferFormat();
  int2 size = GetShellServices().GetClientSize();
  const int2 viewport = device->GetViewportSize();
  // Each axis grows to at least the viewport. A 1280x720 client with a 1600x900 viewport gives
  // 1600x900. A 1600x700 client with a 1280x900 viewport also gives 1600x900.
  if (size.x < viewport.x || size.y < viewport.y) size = int2(std::max(size.x, viewport.x), std::max(size.y, viewport.y));
  if (size.x <= 0 || size.y <= 0) return;
  // If any of entries 1 to 3 fails, everything made so far is released, so the table is either
  // full or empty.
  for (int i = 1; i <= 3; ++i) {
    Texture* texture = Texture::TextureBlank(size.x, size.y, format, kTargetMode, kTargetUsage);
    DeviceTexture* deviceTexture = texture ? texture->GetDeviceTexture() : nullptr;
    if (!deviceTexture) {
      LogPrintf("PostProcess: no %d x %d render target could be made", size.x, size.y);
      ReleaseResource(texture);
      ReleaseSharedTargets();
      return;
    }
    g_targets.textures[i] = texture;
    g_targets.deviceTextures[i] = deviceTexture;
  }
  // Entry 0 is cleared because it is set again by the next grab on a device with a RESULT target.
  g_targets.deviceTextures[0] = nullptr;
  // Bumping the generation makes every node's builtGeneration_ stale, so each one rebuilds its
  // quad for the new allocation.
  ++g_targets.generation;
}

void ReleaseSharedTargets() {
  // Frees all four entries and the self-read copy. resultIndex is left alone here; the cleanup
  // hook resets it.
  for (int i = 0; i < 4; ++i) {
    ReleaseResource(g_targets.textures[i]);
    g_targets.textures[i] = nullptr;
    g_targets.deviceTextures[i] = nullptr;
  }
  ReleaseResource(g_targets.selfReadCopy);
  g_targets.selfReadCopy = nullptr;
}

// --- the node ----------------------------------------------------------------------

PostProcess::PostProcess() {
  SetMatrixMode(MATRIX_VIEWSPACE);
  rendertype = RT_POSTPROCESS;
  renderflags = RENDER_GEOMETRY | RENDER_FOG | RENDER_BILINEAR;
}

PostProcess::~PostProcess() {
  // The mesh and buffers are deleted here; the texture and shader are released as shared
  // resources.
  delete mesh_;
  delete vertices_;
  delete indices_;
  ReleaseResource(texture_);
  ReleaseResource(pixelShader_);
}

ClassType* PostProcess::GetClass() const { return ClassRecord; }

const char* PostProcess::FillImplicitName(FixedString& buffer) {
  buffer.Assign(texture_ ? texture_->GetShortName() : "");
  return buffer.text;
}

ResourceRef* PostProcess::GetMainResource() { return texture_; }

// texscale can be edited (mode 3) only with CUSTOM_SCALE set, and minuv/maxuv only with CUSTOM_UV
// set. Otherwise their mode is 0.
int PostProcess::GetPropertyEditMode(Property* property) {
  if (!property) return RenderObject::GetPropertyEditMode(property);
  const char* name = property->GetName();
  if (std::strcmp(name, "matrixmode") == 0) return 128;
  if (std::strcmp(name, "rendertype") == 0) return 2048;
  if (std::strcmp(name, "texscale") == 0) return (flags_ & POSTPROCESS_CUSTOM_SCALE) ? 3 : 0;
  if (std::strcmp(name, "minuv") == 0 || std::strcmp(name, "maxuv") == 0)
    return (flags_ & POSTPROCESS_CUSTOM_UV) ? 3 : 0;
  return RenderObject::GetPropertyEditMode(property);
}

bool PostProcess::IsVisible() {
  // The node's own bit and its parents' (kept in the node's flags).
  return IsEnabled();
}

const char* PostProcess::GetTextureName() const { return SpriteResourceName(texture_); }

void PostProcess::SetTextureName(const char* name) {
  // When ReplaceResource returns false, the depth bit, the event and the cache bits are left as
  // they were.
  if (!ReplaceResource(texture_, (name && *name) ? FindOrLoadTexture(name, "") : nullptr)) return;
  // An opaque picture writes depth; one with alpha does not.
  SetRenderFlagBits(RENDER_ZWRITE, texture_ && !(texture_->GetFlags() & TEXTURE_TRANSLUCENT));
  SendEvent("propertychange", this, true);
  // Whether a picture is present decides the vertex format and the layer count, so both the state
  // and the vertices are marked stale.
  renderflags &= ~(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

const char* PostProcess::GetPixelShaderName() const { return GetEffectShaderFileName(pixelShader_); }

void PostProcess::SetPixelShaderName(const char* name) {
  if (ReplaceResource(pixelShader_, (name && *name) ? GetEffectShaderResource(name, "") : nullptr))
    renderflags &= ~RENDER_CACHE_STATE;
}

// The value is stored even without a picture. With one, the UV range is set to the used part of
// its allocation. For example, 800x600 in a 1024x1024 allocation gives maxuv (0.78125, 0.5859375).
void PostProcess::SetSource(int value) {
  source_ = value;
  DeviceTexture* shown = texture_ ? texture_->GetDeviceTexture() : nullptr;
  if (!shown) return;
  const int2 size = texture_->GetSize();
  const int2 allocated = shown->GetAllocatedSize();
  if (allocated.x <= 0 || allocated.y <= 0) return;
  minuv_ = float2(0.0f, 0.0f);
  maxuv_ = float2(float(size.x) / float(allocated.x), float(size.y) / float(allocated.y));
}

void PostProcess::SetTexOp(int value) {
  texop_ = value;
  renderflags &= ~(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

void PostProcess::SetTarget(int value) {
  target_ = value;
  renderflags &= ~(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

void PostProcess::SetShaderProperty(float value) {
  shaderproperty_ = value;
  renderflags &= ~RENDER_CACHE_STATE;
}

void PostProcess::BuildQuad() {
  RenderDevice* device = GetRenderDevice();
  DeviceTexture* shared = g_targets.deviceTextures[1];
  // The UVs depend on entry 1's allocation, so no quad is built without it. A BACKBUFFER source
  // draws nothing, so it needs no quad.
  if (!device || !shared || source_ == POSTPROCESS_BACKBUFFER) return;
  const int2 viewport = device->GetViewportSize();
  const int2 allocated = shared->GetAllocatedSize();
  if (allocated.x <= 0 || allocated.y <= 0) return;
  const bool layered = texture_ && texture_->GetDeviceTexture();
  if (!vertices_->Create(4, layered ? kQuadFormatWithTexture : kQuadFormat, 0)) return;
  const float w = float(viewport.x), h = float(viewport.y);
  const float ws = float(allocated.x), hs = float(allocated.y);
  const uint32 colour = GetColorARGB();
  DeviceTexture* picture = layered ? texture_->GetDeviceTexture() : nullptr;
  for (int k = 0; k < 4; ++k) {
    // Layer 0 covers the viewport's share of the target, shifted by half a texel. With a 1280x720
    // viewport in a 2048x1024 allocation, corner (1, 1) gets u = 0.625 + 0.5/2048 and v = 0.703125
    // + 0.5/1024.
    const float u = kCorner[k][2], v = kCorner[k][3];
    vertices_->SetPosition(k, kCorner[k][0], kCorner[k][1], 0.0f);
    vertices_->SetDiffuse(k, 0, colour);
    // Texel centres of the viewport's part of the shared target.
    vertices_->SetUV(k, 0, u * w / ws + 0.5f / ws, v * h / hs + 0.5f / hs);
    if (picture) {
      const float2 most = picture->GetMaxUV(), scale = picture->GetUVScale();
      // The second layer spans the picture's own used range, shifted by half of its UV scale.
      vertices_->SetUV(k, 1, u * most.x + 0.5f * scale.x, v * most.y + 0.5f * scale.y);
    }
  }
  vertices_->SetUsageBits(kClampLayers01, kClampLayers01);
  // Render compares these two values with the current viewport and generation to decide when to
  // rebuild.
  builtViewport_ = viewport;
  builtGeneration_ = g_targets.generation;
}

void PostProcess::UpdateState() {
  RenderDevice* device = GetRenderDevice();
  mesh_->SetRenderFlags(GetDeviceRenderFlags());
  // TEMP maps to entry 3 and RESULT to entry 1; any other source leaves layer 0 empty. Render
  // replaces layer 0 with the image it actually reads, such as entry 2.
  const int sourceEntry = source_ == POSTPROCESS_TEMP ? 3 : source_ == POSTPROCESS_RESULT ? 1 : 0;
  mesh_->SetLayer(0, sourceEntry ? g_targets.deviceTextures[sourceEntry] : nullptr, int(blendmode));
  DeviceTexture* picture = texture_ ? texture_->GetDeviceTexture() : nullptr;
  if (picture) {
    mesh_->SetLayerCount(2);
    mesh_->SetLayer(1, picture, 0);
  } else {
    mesh_->SetLayerCount(1);
  }
  mesh_->SetStateBits(1, 1);
  // Stencil mode 3 applies to stencil-type nodes and to nodes with RENDER_STENCILREAD set;
  // otherwise it is 0.
  mesh_->SetStencilMode((rendertype == RT_STENCIL || (renderflags & RENDER_STENCILREAD)) ? 3u : 0u);
  mesh_->SetStateBits(MESH_STATE_SCREEN_SPACE, MESH_STATE_SCREEN_SPACE);
  DeviceShader* program = pixelShader_ ? pixelShader_->GetDeviceShader() : nullptr;
  DeviceTexture* shared = g_targets.deviceTextures[1];
  // The shader gets the per-pixel step and the node's shaderproperty_. For a 1280x720 viewport in
  // a 2048x1024 allocation, that is (1/1280, 1/720, shaderproperty, 0), and the edge limit is
  // (1279.5/2048, 719.5/1024).
  if (program && device && shared) {
    const int2 viewport = device->GetViewportSize();
    const int2 allocated = shared->GetAllocatedSize();
    const float w = float(viewport.x), h = float(viewport.y);
    mesh_->SetShader(program);
    mesh_->SetShaderVector(1.0f / w, 1.0f / h, shaderproperty_, 0.0f);
    // The largest coordinates inside the used part, for taps near its edge.
    program->SetShaderProperty(float4((w - 0.5f) / float(allocated.x), (h - 0.5f) / float(allocated.y), 0.0f, 0.0f));
  } else {
    // Without a device or entry 1, the shader is still bound but its constants are not set.
    mesh_->SetShader(program);
  }
  mesh_->SetTextureFactor(GetColorARGB());
}

void PostProcess::UpdateRenderState() {
  // On first use, this makes the buffers and mesh and wires in a 6-index quad. If anything fails,
  // mesh_ stays null and Render calls this again on its next pass.
  if (!mesh_) {
    if (!EnsureDeviceBuffers(vertices_, indices_)) return;
    RenderDevice* device = GetRenderDevice();
    mesh_ = device ? device->CreateMesh() : nullptr;
    if (!mesh_) return;
    indices_->Create(6, INDEX_FLAG_SYSTEM_MEMORY);
    indices_->FillQuads(0, 1, 0, true);
    mesh_->SetVertexBuffer(vertices_, 0);
    mesh_->SetIndexBuffer(indices_);
    mesh_->SetUserWord2(GetId());
    renderflags &= ~RENDER_CACHE_DRAW_BITS;
  }
  // The quad is cheap: any stale bit builds it and its state again.
  BuildQuad();
  UpdateState();
  SetCacheBits(RENDER_CACHE_DRAW_BITS);
}

int PostProcess::Render() {
  RenderDevice* device = GetRenderDevice();
  if (!device) return 0;
  // Targets are made again only on a device with pixel shader 2.0, because CreateSharedTargets
  // does nothing on other devices.
  if (TargetsTooSmall(*device) && device->SupportsPixelShader(2, 0)) {
    ReleaseSharedTargets();
    CreateSharedTargets();
  }
  // The quad is rebuilt when the mesh is missing, the targets were made again, or the viewport
  // size changed.
  if (!mesh_ || builtGeneration_ != g_targets.generation || builtViewport_ != device->GetViewportSize())
    UpdateRenderState();

  DeviceTexture** targets = g_targets.deviceTextures;
  // r is read before the target switch flips resultIndex, so a RESULT-to-RESULT pass reads r and
  // writes the other entry. With r = 1, it writes 2 and reads 1. With r = 0, it writes 1 and reads
  // entry 0, which is the grabbed RESULT target or else empty.
  const int r = g_targets.resultIndex;
  DeviceTexture* drawnInto = nullptr;
  switch (target_) {
    case POSTPROCESS_RESULT:
      g_targets.resultIndex = r == 1 ? 2 : 1;
      drawnInto = targets[g_targets.resultIndex];
      break;
    case POSTPROCESS_TEMP:
      drawnInto = targets[3];
      break;
    default:
      break;
  }
  device->SetRenderTarget(drawnInto, false);
  // Without its own texture the back buffer is the device's RESULT target when it has one.
  if (!drawnInto) drawnInto = device->GetResultTarget();

  DeviceTexture* image = nullptr;
  switch (source_) {
    case POSTPROCESS_BACKBUFFER:
      // Grab the screen for the RESULT pass that follows, and draw nothing.
      if (DeviceTexture* result = device->GetResultTarget()) {
        targets[0] = result;
      } else {
        // With no device RESULT target, the screen is copied into the current RESULT entry, with 1
        // chosen when none is current yet. The next RESULT pass then reads that entry as r.
        if (g_targets.resultIndex == 0) g_targets.resultIndex = 1;
        if (targets[g_targets.resultIndex]) device->CopyBackBuffer(targets[g_targets.resultIndex]);
      }
      return 0;
    case POSTPROCESS_RESULT:
      image = targets[r];
      break;
    case POSTPROCESS_TEMP:
      image = targets[3];
      break;
    default:
      // Any other source value draws nothing.
      return 0;
  }
  if (!image || !mesh_) return 0;
  if (image == drawnInto) {
    // An in-place pass (TEMP to TEMP, or the grabbed screen back onto the
    // screen) samples a copy of what it draws over.
    image = CopyOfImage(*image);
    if (!image) {
      if (!selfReadLogged_)
        LogPrintf("PostProcess %s: the pass reads the texture it draws into, and no copy of it could be made; "
                  "nothing is drawn",
                  GetDisplayName().c_str());
      // selfReadLogged_ is never cleared, so each node logs this at most once.
      selfReadLogged_ = true;
      return 0;
    }
  }
  // Layer 0 is set on every draw because the RESULT entry a pass reads alternates from pass to
  // pass.
  if (mesh_->GetLayerTexture(0) != image) mesh_->SetLayer(0, image, int(blendmode));
  SubmitMesh(mesh_);
  return 0;
}

// --- registration ------------------------------------------------------------------

void RegisterPostProcessClass() {
  // Registration runs only once; later calls return at once.
  if (PostProcess::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType("PostProcess", [] { return static_cast<Entity*>(new PostProcess); },
                             &PostProcess::ClassRecord);
  PostProcess::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Gfx");
  // At cleanup, the hook frees the targets, resets resultIndex to 0 and removes the list hooks for
  // RT_POSTPROCESS.
  type->SetCleanupHook([] {
    ReleaseSharedTargets();
    g_targets.resultIndex = 0;
    SetRenderListHooks(RT_POSTPROCESS, nullptr, nullptr);
  });

  using P = PostProcess;
  type->AddProperty("texture:bmp", new ResourceProperty, Getter<&P::GetTextureName>, Setter<&P::SetTextureName>);
  type->AddProperty("pixelshader:fx", new ResourceProperty, Getter<&P::GetPixelShaderName>,
                    Setter<&P::SetPixelShaderName>);
  type->AddProperty("minuv", new Vector2fProperty, Getter<&P::GetMinUV>, Setter<&P::SetMinUV>)
      ->SetDefault(float2(0.0f, 0.0f));
  type->AddProperty("maxuv", new Vector2fProperty, Getter<&P::GetMaxUV>, Setter<&P::SetMaxUV>)
      ->SetDefault(float2(1.0f, 1.0f));
  type->AddProperty("texscale", new Vector2fProperty, Getter<&P::GetTexScale>, Setter<&P::SetTexScale>)
      ->SetDefault(float2(1.0f, 1.0f));
  type->AddProperty("source:BACKBUFFER,RESULT,TEMP", new EnumProperty, Getter<&P::GetSource>, Setter<&P::SetSource>)
      ->SetDefault(uint32{POSTPROCESS_RESULT});
  type->AddProperty(
          "texop:COPY,BLUR_VERTICAL,BLUR_HORIZONTAL,UNUSED,UNUSED,HIGHPASS,BRIGHTNESS,INVERT,DARKEN,GLOW,CUSTOM",
          new EnumProperty, Getter<&P::GetTexOp>, Setter<&P::SetTexOp>)
      ->SetDefault(uint32{TEXOP_GLOW});
  type->AddProperty("target:BACKBUFFER,RESULT,TEMP", new EnumProperty, Getter<&P::GetTarget>, Setter<&P::SetTarget>)
      ->SetDefault(uint32{POSTPROCESS_RESULT});
  type->AddProperty("postprocessflags:custom_scale,custom_uv", new BitfieldProperty,
                    Getter<&P::GetPostProcessFlags>, Setter<&P::SetPostProcessFlags>)
      ->SetDefault(uint32{0});
  type->AddProperty("shaderproperty", new FloatProperty, Getter<&P::GetShaderProperty>,
                    Setter<&P::SetShaderProperty>)
      ->SetDefault(1.0f);

  SetRenderListHooks(RT_POSTPROCESS, &BeginPostProcessList, &EndPostProcessList);
}
