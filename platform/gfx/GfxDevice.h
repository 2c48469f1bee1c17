#pragma once
// The 3D device: an interface of our own shaped after the Direct3D 9 calls the engine's
// render device makes. One implementation base (GfxDeviceBase) serves the OpenGL
// backend and the recording backend the tests use.
//
// Contract, as on the imitated device:
// - Objects are counted (GfxResource): Create* hands out one caller reference; Get*
//   that return objects add one; bindings and state blocks hold their own.
// - Setters change a shadow of the state that the getters read back; nothing is asked
//   of the backend to answer a getter. Between BeginStateBlock and EndStateBlock the
//   setters record into the block instead.
// - States start at the imitated device's documented defaults, after creation and
//   after every Reset.
// - A lost device reports DeviceLost from Present; TestCooperativeLevel answers
//   DeviceLost while it cannot be reset, then DeviceNotReset; Reset is refused while a
//   caller holds a default-pool object or a state block. Managed and system-memory
//   objects keep their contents over a reset.
// - What the imitated device leaves undefined is refused with a logged error and
//   InvalidCall: locks outside an object, draws reaching past the bound buffers (vertex
//   range, index range, index values), shader streams without an end token.
#include <cstdint>

#include "platform/gfx/GfxTypes.h"

namespace platform {

class GfxSurface;
class GfxTexture;
class GfxVertexBuffer;
class GfxIndexBuffer;
class GfxVertexDeclaration;
class GfxShader;
class GfxStateBlock;

class GfxDevice {
 public:
  virtual ~GfxDevice() = default;

  // Lifetime and loss.
  virtual GfxResult TestCooperativeLevel() = 0;
  virtual GfxResult Reset(GfxPresentParameters* parameters) = 0;
  // From now on the device is lost: the next Present reports it (a test and debug aid).
  virtual void SimulateDeviceLoss() = 0;
  virtual GfxResult GetDeviceCaps(GfxCaps* caps) = 0;
  virtual GfxResult GetDisplayMode(GfxDisplayMode* mode) = 0;
  virtual uint32_t GetAvailableTextureMem() = 0;

  // Frame.
  virtual GfxResult BeginScene() = 0;
  virtual GfxResult EndScene() = 0;
  // rects null (rectCount 0): the whole viewport.
  virtual GfxResult Clear(uint32_t rectCount, const GfxRect* rects, uint32_t flags, uint32_t color, float z,
                          uint32_t stencil) = 0;
  // null rectangles: the whole back buffer into the whole window.
  virtual GfxResult Present(const GfxRect* source, const GfxRect* destination) = 0;
  virtual GfxResult SetViewport(const GfxViewport& viewport) = 0;
  virtual GfxResult GetViewport(GfxViewport* viewport) = 0;

  // Targets and copies.
  virtual GfxResult SetRenderTarget(uint32_t index, GfxSurface* surface) = 0;
  virtual GfxResult GetRenderTarget(uint32_t index, GfxSurface** surface) = 0;
  virtual GfxResult SetDepthStencilSurface(GfxSurface* surface) = 0;
  virtual GfxResult GetDepthStencilSurface(GfxSurface** surface) = 0;
  virtual GfxResult GetBackBuffer(uint32_t swapChain, uint32_t index, GfxSurface** surface) = 0;
  virtual GfxResult StretchRect(GfxSurface* source, const GfxRect* sourceRect, GfxSurface* destination,
                                const GfxRect* destinationRect, GfxTextureFilter filter) = 0;
  virtual GfxResult GetRenderTargetData(GfxSurface* renderTarget, GfxSurface* destination) = 0;

  // States.
  virtual GfxResult SetRenderState(GfxRenderState state, uint32_t value) = 0;
  virtual GfxResult GetRenderState(GfxRenderState state, uint32_t* value) = 0;
  virtual GfxResult SetTextureStageState(uint32_t stage, GfxStageState state, uint32_t value) = 0;
  virtual GfxResult GetTextureStageState(uint32_t stage, GfxStageState state, uint32_t* value) = 0;
  virtual GfxResult SetSamplerState(uint32_t sampler, GfxSamplerState state, uint32_t value) = 0;
  virtual GfxResult GetSamplerState(uint32_t sampler, GfxSamplerState state, uint32_t* value) = 0;
  virtual GfxResult SetTransform(GfxTransformState state, const GfxMatrix& matrix) = 0;
  virtual GfxResult GetTransform(GfxTransformState state, GfxMatrix* matrix) = 0;
  virtual GfxResult SetLight(uint32_t index, const GfxLight& light) = 0;
  virtual GfxResult GetLight(uint32_t index, GfxLight* light) = 0;
  virtual GfxResult LightEnable(uint32_t index, bool enable) = 0;
  virtual GfxResult GetLightEnable(uint32_t index, bool* enabled) = 0;
  virtual GfxResult SetMaterial(const GfxMaterial& material) = 0;
  virtual GfxResult GetMaterial(GfxMaterial* material) = 0;
  // A number that moves whenever a render, stage or sampler state changes (and on a
  // whole-state reset), never the same on two devices: a caller that set states may
  // skip setting the same again while it stands. 0 while calls are logged or a state
  // block records, when every set must be made.
  virtual uint64_t PlainStateVersion() const = 0;

  // Typed forms of the state setters.
  template <class E>
  GfxResult SetRenderState(GfxRenderState state, E value) { return SetRenderState(state, GfxValue(value)); }
  GfxResult SetRenderState(GfxRenderState state, bool value) { return SetRenderState(state, uint32_t(value)); }
  GfxResult SetRenderState(GfxRenderState state, float value) { return SetRenderState(state, GfxFloatValue(value)); }
  template <class E>
  GfxResult SetTextureStageState(uint32_t stage, GfxStageState state, E value) {
    return SetTextureStageState(stage, state, GfxValue(value));
  }
  template <class E>
  GfxResult SetSamplerState(uint32_t sampler, GfxSamplerState state, E value) {
    return SetSamplerState(sampler, state, GfxValue(value));
  }

  // Bindings.
  virtual GfxResult SetTexture(uint32_t stage, GfxTexture* texture) = 0;
  virtual GfxResult GetTexture(uint32_t stage, GfxTexture** texture) = 0;
  virtual GfxResult SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
  virtual GfxResult GetStreamSource(uint32_t stream, GfxVertexBuffer** buffer, uint32_t* offset, uint32_t* stride) = 0;
  virtual GfxResult SetIndices(GfxIndexBuffer* buffer) = 0;
  virtual GfxResult GetIndices(GfxIndexBuffer** buffer) = 0;
  virtual GfxResult SetVertexDeclaration(GfxVertexDeclaration* declaration) = 0;
  virtual GfxResult GetVertexDeclaration(GfxVertexDeclaration** declaration) = 0;
  virtual GfxResult SetFVF(uint32_t fvf) = 0;
  virtual GfxResult GetFVF(uint32_t* fvf) = 0;
  virtual GfxResult SetVertexShader(GfxShader* shader) = 0;
  virtual GfxResult GetVertexShader(GfxShader** shader) = 0;
  virtual GfxResult SetPixelShader(GfxShader* shader) = 0;
  virtual GfxResult GetPixelShader(GfxShader** shader) = 0;
  virtual GfxResult SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t vector4Count) = 0;
  virtual GfxResult GetVertexShaderConstantF(uint32_t start, float* values, uint32_t vector4Count) = 0;
  virtual GfxResult SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t vector4Count) = 0;
  virtual GfxResult GetPixelShaderConstantF(uint32_t start, float* values, uint32_t vector4Count) = 0;

  // State blocks.
  virtual GfxResult BeginStateBlock() = 0;
  virtual GfxResult EndStateBlock(GfxStateBlock** block) = 0;

  // Draws.
  virtual GfxResult DrawIndexedPrimitive(GfxPrimitive type, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) = 0;
  // Draws from caller memory; stream 0 is unbound afterwards.
  virtual GfxResult DrawPrimitiveUP(GfxPrimitive type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;

  // Objects.
  virtual GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, GfxFormat format,
                                  GfxPool pool, GfxTexture** texture) = 0;
  virtual GfxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, GfxFormat format, GfxPool pool,
                                      GfxTexture** texture) = 0;
  virtual GfxResult CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                        uint32_t usage, GfxFormat format, GfxPool pool, GfxTexture** texture) = 0;
  virtual GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool,
                                       GfxVertexBuffer** buffer) = 0;
  virtual GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, GfxFormat format, GfxPool pool,
                                      GfxIndexBuffer** buffer) = 0;
  virtual GfxResult CreateVertexDeclaration(const GfxVertexElement* elements, uint32_t count,
                                            GfxVertexDeclaration** declaration) = 0;
  virtual GfxResult CreateVertexShader(const uint32_t* tokens, uint32_t sizeInBytes, GfxShader** shader) = 0;
  virtual GfxResult CreatePixelShader(const uint32_t* tokens, uint32_t sizeInBytes, GfxShader** shader) = 0;
  virtual GfxResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, GfxFormat format, GfxPool pool,
                                                GfxSurface** surface) = 0;
  virtual GfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, GfxFormat format,
                                              uint32_t multisampleCount, uint32_t multisampleQuality, bool discard,
                                              GfxSurface** surface) = 0;
};

}  // namespace platform
