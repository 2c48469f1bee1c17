#pragma once
// The device state a draw depends on (GfxDeviceState), and state blocks: a recorded
// subset of it. Between BeginStateBlock and EndStateBlock the setters of the device
// record into a new block instead of changing the device; Apply sets what the block
// holds, Capture refreshes what it holds from the device. A block holds references
// on the objects it records, so they stay alive as long as the block may apply them.
#include <array>
#include <bitset>
#include <vector>

#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxShader.h"
#include "platform/gfx/GfxTexture.h"

namespace platform {

constexpr size_t kGfxRenderStateCount = static_cast<size_t>(GfxRenderState::Count);
constexpr size_t kGfxStageStateCount = static_cast<size_t>(GfxStageState::Count);
constexpr size_t kGfxSamplerStateCount = static_cast<size_t>(GfxSamplerState::Count);
constexpr size_t kGfxTransformCount = static_cast<size_t>(GfxTransformState::Count);

struct GfxStreamBinding {
  GfxHeld<GfxVertexBuffer> buffer;
  uint32_t offset = 0, stride = 0;
};

struct GfxLightSlot {
  GfxLight light;
  bool defined = false;  // set by SetLight, or given the default light by LightEnable
  bool enabled = false;
};

using GfxVector4 = std::array<float, 4>;

// Everything a draw reads, except the shader constants (kept apart: blocks record
// them sparsely).
struct GfxDeviceState {
  std::array<uint32_t, kGfxRenderStateCount> renderStates{};
  std::array<std::array<uint32_t, kGfxStageStateCount>, GfxMaxTextureStages> stageStates{};
  std::array<std::array<uint32_t, kGfxSamplerStateCount>, GfxMaxSamplers> samplerStates{};
  std::array<GfxMatrix, kGfxTransformCount> transforms{};
  std::array<GfxLightSlot, GfxMaxLights> lights{};
  GfxMaterial material;
  std::array<GfxHeld<GfxTexture>, GfxMaxTextureStages> textures{};
  std::array<GfxStreamBinding, GfxMaxStreams> streams{};
  GfxHeld<GfxIndexBuffer> indices;
  GfxHeld<GfxVertexDeclaration> declaration;
  uint32_t fvf = 0;
  GfxHeld<GfxShader> vertexShader, pixelShader;
  GfxViewport viewport;
};

// Which parts of a GfxDeviceState a block holds.
struct GfxStateMask {
  std::bitset<kGfxRenderStateCount> renderStates;
  std::bitset<kGfxStageStateCount * GfxMaxTextureStages> stageStates;
  std::bitset<kGfxSamplerStateCount * GfxMaxSamplers> samplerStates;
  std::bitset<kGfxTransformCount> transforms;
  std::bitset<GfxMaxLights> lights, lightEnables;
  std::bitset<GfxMaxTextureStages> textures;
  std::bitset<GfxMaxStreams> streams;
  std::bitset<GfxMaxVertexShaderConstants> vertexConstants;
  std::bitset<GfxMaxPixelShaderConstants> pixelConstants;
  bool material = false, indices = false, vertexFormat = false, vertexShader = false, pixelShader = false,
       viewport = false;
};

class GfxStateBlock : public GfxResource {
 public:
  explicit GfxStateBlock(GfxDeviceBase* device);

  // Sets every state the block holds on its device.
  GfxResult Apply();
  // Takes the device's current values of every state the block holds.
  GfxResult Capture();

  GfxDeviceState& Values() { return values_; }
  GfxStateMask& Mask() { return mask_; }
  // The recorded constants by register; allocated on first use.
  GfxVector4* VertexConstants();
  GfxVector4* PixelConstants();

 private:
  GfxDeviceState values_;
  GfxStateMask mask_;
  // Only allocated when the block records constants.
  std::vector<GfxVector4> vertexConstants_, pixelConstants_;
};

}  // namespace platform
