// The material states a mesh sets (render flags, alpha test, texture stages,
// framebuffer blend) and the stencil passes, with the tables of the 18 blend modes.
#include "platform/gfx/GfxDevice.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

namespace {

constexpr int kBlendModeCount = 18;
// Modes from this one on treat the source alpha as inverted.
constexpr int kFirstInvertedAlphaMode = 14;

struct FramebufferBlend {
  GfxBlendOp op;
  GfxBlend source, destination;
};

// By blend mode (the blend op of layer 0).
constexpr FramebufferBlend kFramebufferBlends[kBlendModeCount] = {
    {GfxBlendOp::Add, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha},          // 0 normal
    {GfxBlendOp::Add, GfxBlend::SrcAlpha, GfxBlend::One},                  // 1 add
    {GfxBlendOp::RevSubtract, GfxBlend::SrcAlpha, GfxBlend::One},          // 2 filter
    {GfxBlendOp::Add, GfxBlend::DestColor, GfxBlend::Zero},                // 3 multiply
    {GfxBlendOp::Max, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha},          // 4 lighten
    {GfxBlendOp::Min, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha},          // 5 darken
    {GfxBlendOp::Subtract, GfxBlend::SrcAlpha, GfxBlend::SrcAlpha},        // 6 invert
    {GfxBlendOp::Add, GfxBlend::One, GfxBlend::Zero},                      // 7 opaque
    {GfxBlendOp::Add, GfxBlend::Zero, GfxBlend::One},                      // 8 invisible
    {GfxBlendOp::Add, GfxBlend::InvSrcColor, GfxBlend::InvSrcAlpha},       // 9 negative
    {GfxBlendOp::Add, GfxBlend::SrcColor, GfxBlend::InvSrcColor},          // 10 colour as alpha
    {GfxBlendOp::Add, GfxBlend::DestColor, GfxBlend::SrcColor},            // 11 add signed
    {GfxBlendOp::Add, GfxBlend::SrcColor, GfxBlend::Zero},                 // 12 power 2
    {GfxBlendOp::RevSubtract, GfxBlend::SrcAlpha, GfxBlend::One},          // 13 subtract
    {GfxBlendOp::Add, GfxBlend::InvSrcAlpha, GfxBlend::SrcAlpha},          // 14 normal, inverted alpha
    {GfxBlendOp::Add, GfxBlend::InvSrcAlpha, GfxBlend::One},               // 15 add, inverted alpha
    {GfxBlendOp::RevSubtract, GfxBlend::InvSrcAlpha, GfxBlend::One},       // 16 subtract, inverted alpha
    {GfxBlendOp::RevSubtract, GfxBlend::InvSrcAlpha, GfxBlend::One},       // 17 filter, inverted alpha
};

struct StageOps {
  GfxTextureOp colour, alpha;
};

// How layers 1-3 combine with what is below them, by their blend op.
constexpr StageOps kLayerOps[kBlendModeCount] = {
    {GfxTextureOp::Modulate, GfxTextureOp::Modulate},      // 0
    {GfxTextureOp::Add, GfxTextureOp::Add},                // 1
    {GfxTextureOp::Subtract, GfxTextureOp::SelectArg2},    // 2
    {GfxTextureOp::Modulate, GfxTextureOp::Modulate},      // 3
    {GfxTextureOp::Modulate, GfxTextureOp::Modulate},      // 4
    {GfxTextureOp::Modulate, GfxTextureOp::Modulate},      // 5
    {GfxTextureOp::Modulate, GfxTextureOp::Modulate},      // 6
    {GfxTextureOp::SelectArg2, GfxTextureOp::SelectArg2},  // 7
    {GfxTextureOp::SelectArg1, GfxTextureOp::SelectArg1},  // 8
    {GfxTextureOp::Modulate, GfxTextureOp::Modulate},      // 9
    {GfxTextureOp::Modulate, GfxTextureOp::Modulate},      // 10
    {GfxTextureOp::AddSigned, GfxTextureOp::AddSigned},    // 11
    {GfxTextureOp::Modulate, GfxTextureOp::Modulate},      // 12
    {GfxTextureOp::Subtract, GfxTextureOp::SelectArg2},    // 13
    {GfxTextureOp::Modulate, GfxTextureOp::Modulate},      // 14
    {GfxTextureOp::Add, GfxTextureOp::Add},                // 15
    {GfxTextureOp::Subtract, GfxTextureOp::SelectArg2},    // 16
    {GfxTextureOp::Subtract, GfxTextureOp::SelectArg2},    // 17
};

bool IsBlendMode(int mode) { return mode >= 0 && mode < kBlendModeCount; }

// Layers 0 and 1 take their address modes from the stream-0 usage bits 20-23 (U
// clamp, V clamp per layer); the bits above hold the buffer's change marks, so
// layers 2 and 3 always wrap.
constexpr int kLayersWithAddressBits = 2;
constexpr int kAddressBitsShift = 20;

Matrix4 Transposed(const Matrix4& matrix) {
  Matrix4 result;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) result(row, column) = matrix(column, row);
  return result;
}

// What the plain states of a mesh's material (all it sets but the texture bindings)
// are made from: equal keys set equal values.
struct MaterialKey {
  uint32_t flags = 0, textureFactor = 0, addressBits = 0;
  int layerCount = 0;
  int blendOps[kMeshLayerCount] = {};
  bool textured[kMeshLayerCount] = {};
  bool operator==(const MaterialKey&) const = default;
};

// The material a mesh last gave the device, with the device's plain-state version
// right after: meshes drawn one after another mostly share their material, and while
// the version stands the next of the same need only bind its textures.
struct HeldMaterial {
  uint64_t version = 0;
  MaterialKey key;
};

HeldMaterial g_heldMaterial;

}  // namespace

void DeviceMesh::ApplyMaterialStates() {
  GfxDevice& gfx = *GetCurrentGfxDevice();
  uint32_t flags = renderFlags_;
  // A cube-map mesh follows the camera, so its recorded stages would go stale, and
  // its texture transform is no plain state.
  bool cubeMap = flags & MESH_FLAG_CUBE_MAP;
  if (cubeMap) stateFrames_ = 0;
  MaterialKey key;
  key.flags = flags;
  key.textureFactor = textureFactor_;
  key.addressBits = streams_[0] ? streams_[0]->TestUsage(0xF00000) : 0;
  key.layerCount = layerCount_;
  for (int i = 0; i < layerCount_; ++i) {
    key.blendOps[i] = layers_[i].blendOp;
    key.textured[i] = layers_[i].texture != nullptr;
    cubeMap = cubeMap || layers_[i].kind == LAYER_CUBE_MAP;
  }
  uint64_t version = gfx.PlainStateVersion();
  if (!cubeMap && version != 0 && version == g_heldMaterial.version && key == g_heldMaterial.key) {
    RenderDevice* device = GetRenderDevice();
    for (int i = 0; i < layerCount_; ++i) device->SetTexture(layers_[i].texture, static_cast<uint32_t>(i));
    return;
  }
  gfx.SetRenderState(GfxRenderState::TextureFactor, textureFactor_);
  gfx.SetRenderState(GfxRenderState::AlphaBlendEnable, (flags & MESH_FLAG_BLEND) != 0);
  gfx.SetRenderState(GfxRenderState::FillMode, flags & MESH_FLAG_WIREFRAME ? GfxFill::Wireframe : GfxFill::Solid);
  gfx.SetRenderState(GfxRenderState::ZWriteEnable, (flags & MESH_FLAG_ZWRITE) != 0);
  gfx.SetRenderState(GfxRenderState::CullMode, flags & MESH_FLAG_DOUBLE_SIDED ? GfxCull::None : GfxCull::CW);
  gfx.SetRenderState(GfxRenderState::Lighting, (flags & MESH_FLAG_LIGHTING) != 0);
  gfx.SetRenderState(GfxRenderState::SpecularEnable, (flags & MESH_FLAG_SPECULAR) != 0);
  gfx.SetRenderState(GfxRenderState::FogEnable, (flags & MESH_FLAG_FOG) != 0);

  int mode = layers_[0].blendOp;
  bool hardAlpha = flags & MESH_FLAG_HARD_ALPHA;
  if (IsBlendMode(mode)) {
    bool inverted = mode >= kFirstInvertedAlphaMode;
    gfx.SetRenderState(GfxRenderState::AlphaFunc, inverted ? GfxCompare::Less : GfxCompare::Greater);
    gfx.SetRenderState(GfxRenderState::AlphaRef, hardAlpha ? 128u : inverted ? 254u : 1u);
  }

  ApplyTextureStages();

  if (IsBlendMode(mode)) {
    const FramebufferBlend& blend = kFramebufferBlends[mode];
    gfx.SetRenderState(GfxRenderState::BlendOp, blend.op);
    gfx.SetRenderState(GfxRenderState::SrcBlend, blend.source);
    gfx.SetRenderState(GfxRenderState::DestBlend, blend.destination);
  }
  g_heldMaterial = {cubeMap ? 0 : gfx.PlainStateVersion(), key};
}

void DeviceMesh::ApplyTextureStages() {
  RenderDevice* device = GetRenderDevice();
  GfxDevice& gfx = *GetCurrentGfxDevice();
  uint32_t addressBits = streams_[0] ? streams_[0]->TestUsage(0xF00000) >> kAddressBitsShift : 0;
  gfx.SetTextureStageState(0, GfxStageState::AlphaOp, GfxTextureOp::Modulate);
  for (int i = 0; i < layerCount_; ++i) {
    const DeviceMeshLayer& layer = layers_[i];
    uint32_t stage = static_cast<uint32_t>(i);
    if (i == 0) {
      gfx.SetTextureStageState(0, GfxStageState::ColorArg1, GfxTextureArg::Diffuse);
      gfx.SetTextureStageState(0, GfxStageState::AlphaArg1, GfxTextureArg::Diffuse);
      gfx.SetTextureStageState(0, GfxStageState::ColorOp, GfxTextureOp::Modulate);
      gfx.SetTextureStageState(0, GfxStageState::AlphaOp, GfxTextureOp::Modulate);
    } else {
      gfx.SetTextureStageState(stage, GfxStageState::ColorArg1, GfxTextureArg::Current);
      gfx.SetTextureStageState(stage, GfxStageState::AlphaArg1, GfxTextureArg::Current);
      if (IsBlendMode(layer.blendOp)) {
        gfx.SetTextureStageState(stage, GfxStageState::ColorOp, kLayerOps[layer.blendOp].colour);
        gfx.SetTextureStageState(stage, GfxStageState::AlphaOp, kLayerOps[layer.blendOp].alpha);
      }
    }
    device->SetTexture(layer.texture, stage);
    GfxTextureArg second = layer.texture ? GfxTextureArg::Texture : GfxTextureArg::TFactor;
    gfx.SetTextureStageState(stage, GfxStageState::ColorArg2, second);
    gfx.SetTextureStageState(stage, GfxStageState::AlphaArg2, second);
    if (layer.kind == LAYER_CUBE_MAP) {
      Matrix4 rotation = device->GetCameraRotation();
      GfxMatrix transform;
      for (int k = 0; k < 16; ++k) transform.m[k / 4][k % 4] = rotation.m[k];
      gfx.SetTransform(static_cast<GfxTransformState>(static_cast<uint32_t>(GfxTransformState::Texture0) + stage),
                       transform);
      gfx.SetTextureStageState(stage, GfxStageState::TexCoordIndex, stage | GfxTexCoordCameraSpaceReflection);
      gfx.SetTextureStageState(stage, GfxStageState::TextureTransformFlags, GfxTextureTransform::Count3);
      gfx.SetSamplerState(stage, GfxSamplerState::MipFilter, GfxTextureFilter::None);
    } else {
      gfx.SetTextureStageState(stage, GfxStageState::TexCoordIndex, stage);
      gfx.SetTextureStageState(stage, GfxStageState::TextureTransformFlags, GfxTextureTransform::Disable);
      gfx.SetSamplerState(stage, GfxSamplerState::MipFilter, GfxTextureFilter::Linear);
    }
    uint32_t bits = i < kLayersWithAddressBits ? addressBits >> (2 * i) : 0;
    gfx.SetSamplerState(stage, GfxSamplerState::AddressU, bits & 1 ? GfxTextureAddress::Clamp : GfxTextureAddress::Wrap);
    gfx.SetSamplerState(stage, GfxSamplerState::AddressV, bits & 2 ? GfxTextureAddress::Clamp : GfxTextureAddress::Wrap);
  }
  uint32_t next = static_cast<uint32_t>(layerCount_);
  gfx.SetTextureStageState(next, GfxStageState::ColorOp, GfxTextureOp::Disable);
  gfx.SetTextureStageState(next, GfxStageState::AlphaOp, GfxTextureOp::Disable);
}

// --- Stencil passes ---

// The shadow-volume program extrudes in clip space: it takes the world and a
// view-projection pushed slightly back (depth bias -1), both transposed.
void DeviceMesh::SetShadowVolumeRegisters() {
  if (!shader_) return;
  RenderDevice* device = GetRenderDevice();
  shader_->SetRegisterMatrix(0, Transposed(world_));
  int previousBias = device->GetDepthBias();
  device->SetDepthBias(-1);
  Matrix4 viewProjection = device->GetViewMatrix() * device->GetProjection();
  device->SetDepthBias(previousBias);
  shader_->SetRegisterMatrix(4, Transposed(viewProjection));
}

int DeviceMesh::SetUpStencilPass(int pass) {
  // Most meshes draw one pass without the stencil.
  if (stencilMode_ == STENCIL_NONE) return 0;
  GfxDevice& gfx = *GetCurrentGfxDevice();
  uint32_t mode = stencilMode_;
  // Back to ordinary drawing after the shadow or the stencil write.
  auto restoreAfterStencilWrite = [&gfx] {
    gfx.SetRenderState(GfxRenderState::CullMode, GfxCull::CW);
    gfx.SetRenderState(GfxRenderState::StencilEnable, false);
    gfx.SetRenderState(GfxRenderState::ZWriteEnable, true);
    gfx.SetRenderState(GfxRenderState::ZEnable, true);
    gfx.SetRenderState(GfxRenderState::SrcBlend, GfxBlend::SrcAlpha);
    gfx.SetRenderState(GfxRenderState::DestBlend, GfxBlend::InvSrcAlpha);
  };
  switch (mode) {
    case STENCIL_SHADOW_DEPTH_PASS:
    case STENCIL_SHADOW_DEPTH_FAIL:
    case STENCIL_WRITE:
      if (pass == 0) {
        gfx.SetRenderState(GfxRenderState::StencilEnable, true);
        gfx.SetRenderState(GfxRenderState::StencilFunc, GfxCompare::Always);
        gfx.SetRenderState(GfxRenderState::StencilFail, GfxStencilOp::Keep);
        gfx.SetRenderState(GfxRenderState::StencilWriteMask, 0xFFFFFFFFu);
        gfx.SetRenderState(GfxRenderState::CullMode, GfxCull::CW);
        bool countOnFail = mode == STENCIL_SHADOW_DEPTH_FAIL;
        gfx.SetRenderState(GfxRenderState::StencilZFail, countOnFail ? GfxStencilOp::Incr : GfxStencilOp::Keep);
        gfx.SetRenderState(GfxRenderState::StencilPass, countOnFail ? GfxStencilOp::Keep : GfxStencilOp::Incr);
        // Only the stencil changes: nothing reaches the colours or the depth.
        gfx.SetRenderState(GfxRenderState::AlphaBlendEnable, true);
        gfx.SetRenderState(GfxRenderState::SrcBlend, GfxBlend::Zero);
        gfx.SetRenderState(GfxRenderState::DestBlend, GfxBlend::One);
        gfx.SetRenderState(GfxRenderState::ZWriteEnable, false);
        SetShadowVolumeRegisters();
        return mode == STENCIL_WRITE ? 1 : 2;
      }
      if (pass == 1 && mode != STENCIL_WRITE) {
        // The back faces take back what the front faces counted.
        gfx.SetRenderState(GfxRenderState::CullMode, GfxCull::CCW);
        if (mode == STENCIL_SHADOW_DEPTH_FAIL)
          gfx.SetRenderState(GfxRenderState::StencilZFail, GfxStencilOp::Decr);
        else
          gfx.SetRenderState(GfxRenderState::StencilPass, GfxStencilOp::Decr);
        return 1;
      }
      restoreAfterStencilWrite();
      return 0;
    case STENCIL_DRAW_WHERE_SET:
      if (pass == 0) {
        gfx.SetRenderState(GfxRenderState::ZEnable, false);
        gfx.SetRenderState(GfxRenderState::StencilEnable, true);
        gfx.SetRenderState(GfxRenderState::StencilFunc, GfxCompare::NotEqual);
        gfx.SetRenderState(GfxRenderState::StencilPass, GfxStencilOp::Keep);
        gfx.SetRenderState(GfxRenderState::StencilRef, 0u);
        return 1;
      }
      gfx.SetRenderState(GfxRenderState::StencilEnable, false);
      gfx.SetRenderState(GfxRenderState::ZEnable, true);
      return 0;
    default:
      return 0;
  }
}
