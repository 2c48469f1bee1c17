#pragma once
// The one implementation base of GfxDevice that both backends share. It owns what
// does not depend on how pixels are made:
// - the state shadow behind every getter, and the dirty marks a backend reads at
//   draw time to send only what changed (GfxDirty);
// - state-block recording, Apply and Capture;
// - the objects' reference counts and the list of live objects by pool;
// - the frame rules (scenes, viewport-limited clears, present rectangles) and
//   device loss: SimulateDeviceLoss, the cooperative level, Reset;
// - every check of what the imitated device leaves undefined;
// - the call log (a text line per call) when one is attached.
// A backend implements the On* hooks and may make its own object classes through
// the New* factories. Files: GfxDeviceBase.cpp (frame, targets, loss),
// _states.cpp (setters, getters, state blocks), _objects.cpp (creation),
// _draw.cpp (draw checks).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxStateBlock.h"

namespace platform {

struct ShaderProgram;

class GfxCallLog;

// Parts of the state changed since the backend last took the marks.
enum GfxDirty : uint32_t {
  GfxDirtyRenderStates = 1u << 0,
  GfxDirtyStageStates = 1u << 1,
  GfxDirtySamplerStates = 1u << 2,
  GfxDirtyTransforms = 1u << 3,
  GfxDirtyLights = 1u << 4,
  GfxDirtyMaterial = 1u << 5,
  GfxDirtyTextures = 1u << 6,
  GfxDirtyStreams = 1u << 7,
  GfxDirtyIndices = 1u << 8,
  GfxDirtyVertexFormat = 1u << 9,
  GfxDirtyShaders = 1u << 10,
  GfxDirtyVertexConstants = 1u << 11,
  GfxDirtyPixelConstants = 1u << 12,
  GfxDirtyViewport = 1u << 13,
  GfxDirtyTargets = 1u << 14,
  // A transform other than the world changed (view, projection, a texture matrix),
  // beside GfxDirtyTransforms: most draws of a scene change only the world, and a
  // backend need not compare the camera's matrices with what it sent then.
  GfxDirtyCameraTransforms = 1u << 15,
  GfxDirtyAll = 0xFFFF,
};

// One checked draw as the backend receives it. Indexed draws read the bound index
// buffer; the others read `vertices` (DrawPrimitiveUP) with `stride`.
struct GfxDrawCall {
  GfxPrimitive type = GfxPrimitive::TriangleList;
  bool indexed = false;
  int32_t baseVertex = 0;
  uint32_t minIndex = 0, vertexCount = 0, startIndex = 0, primitiveCount = 0;
  const void* vertices = nullptr;
  uint32_t stride = 0;
};

// Vertices or indices a draw of `primitiveCount` primitives reads (inline: every
// draw asks).
inline uint32_t GfxPrimitiveVertexCount(GfxPrimitive type, uint32_t primitiveCount) {
  switch (type) {
    case GfxPrimitive::TriangleList: return primitiveCount * 3;
    case GfxPrimitive::TriangleStrip: return primitiveCount + 2;
    case GfxPrimitive::LineList: return primitiveCount * 2;
    case GfxPrimitive::LineStrip: return primitiveCount + 1;
  }
  return 0;
}

class GfxDeviceBase : public GfxDevice {
 public:
  ~GfxDeviceBase() override;

  // --- GfxDevice ---
  GfxResult TestCooperativeLevel() override;
  GfxResult Reset(GfxPresentParameters* parameters) override;
  void SimulateDeviceLoss() override;
  GfxResult GetDeviceCaps(GfxCaps* caps) override;
  GfxResult GetDisplayMode(GfxDisplayMode* mode) override;
  uint32_t GetAvailableTextureMem() override;

  GfxResult BeginScene() override;
  GfxResult EndScene() override;
  GfxResult Clear(uint32_t rectCount, const GfxRect* rects, uint32_t flags, uint32_t color, float z,
                  uint32_t stencil) override;
  GfxResult Present(const GfxRect* source, const GfxRect* destination) override;
  GfxResult SetViewport(const GfxViewport& viewport) override;
  GfxResult GetViewport(GfxViewport* viewport) override;

  GfxResult SetRenderTarget(uint32_t index, GfxSurface* surface) override;
  GfxResult GetRenderTarget(uint32_t index, GfxSurface** surface) override;
  GfxResult SetDepthStencilSurface(GfxSurface* surface) override;
  GfxResult GetDepthStencilSurface(GfxSurface** surface) override;
  GfxResult GetBackBuffer(uint32_t swapChain, uint32_t index, GfxSurface** surface) override;
  GfxResult StretchRect(GfxSurface* source, const GfxRect* sourceRect, GfxSurface* destination,
                        const GfxRect* destinationRect, GfxTextureFilter filter) override;
  GfxResult GetRenderTargetData(GfxSurface* renderTarget, GfxSurface* destination) override;

  GfxResult SetRenderState(GfxRenderState state, uint32_t value) override;
  GfxResult GetRenderState(GfxRenderState state, uint32_t* value) override;
  GfxResult SetTextureStageState(uint32_t stage, GfxStageState state, uint32_t value) override;
  GfxResult GetTextureStageState(uint32_t stage, GfxStageState state, uint32_t* value) override;
  GfxResult SetSamplerState(uint32_t sampler, GfxSamplerState state, uint32_t value) override;
  GfxResult GetSamplerState(uint32_t sampler, GfxSamplerState state, uint32_t* value) override;
  GfxResult SetTransform(GfxTransformState state, const GfxMatrix& matrix) override;
  GfxResult GetTransform(GfxTransformState state, GfxMatrix* matrix) override;
  GfxResult SetLight(uint32_t index, const GfxLight& light) override;
  GfxResult GetLight(uint32_t index, GfxLight* light) override;
  GfxResult LightEnable(uint32_t index, bool enable) override;
  GfxResult GetLightEnable(uint32_t index, bool* enabled) override;
  GfxResult SetMaterial(const GfxMaterial& material) override;
  GfxResult GetMaterial(GfxMaterial* material) override;
  using GfxDevice::SetRenderState;
  using GfxDevice::SetSamplerState;
  using GfxDevice::SetTextureStageState;

  GfxResult SetTexture(uint32_t stage, GfxTexture* texture) override;
  GfxResult GetTexture(uint32_t stage, GfxTexture** texture) override;
  GfxResult SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
  GfxResult GetStreamSource(uint32_t stream, GfxVertexBuffer** buffer, uint32_t* offset, uint32_t* stride) override;
  GfxResult SetIndices(GfxIndexBuffer* buffer) override;
  GfxResult GetIndices(GfxIndexBuffer** buffer) override;
  GfxResult SetVertexDeclaration(GfxVertexDeclaration* declaration) override;
  GfxResult GetVertexDeclaration(GfxVertexDeclaration** declaration) override;
  GfxResult SetFVF(uint32_t fvf) override;
  GfxResult GetFVF(uint32_t* fvf) override;
  GfxResult SetVertexShader(GfxShader* shader) override;
  GfxResult GetVertexShader(GfxShader** shader) override;
  GfxResult SetPixelShader(GfxShader* shader) override;
  GfxResult GetPixelShader(GfxShader** shader) override;
  GfxResult SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t vector4Count) override;
  GfxResult GetVertexShaderConstantF(uint32_t start, float* values, uint32_t vector4Count) override;
  GfxResult SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t vector4Count) override;
  GfxResult GetPixelShaderConstantF(uint32_t start, float* values, uint32_t vector4Count) override;

  GfxResult BeginStateBlock() override;
  GfxResult EndStateBlock(GfxStateBlock** block) override;

  GfxResult DrawIndexedPrimitive(GfxPrimitive type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount) override;
  GfxResult DrawPrimitiveUP(GfxPrimitive type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;

  GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, GfxFormat format,
                          GfxPool pool, GfxTexture** texture) override;
  GfxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, GfxFormat format, GfxPool pool,
                              GfxTexture** texture) override;
  GfxResult CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                GfxFormat format, GfxPool pool, GfxTexture** texture) override;
  GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool,
                               GfxVertexBuffer** buffer) override;
  GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, GfxFormat format, GfxPool pool,
                              GfxIndexBuffer** buffer) override;
  GfxResult CreateVertexDeclaration(const GfxVertexElement* elements, uint32_t count,
                                    GfxVertexDeclaration** declaration) override;
  GfxResult CreateVertexShader(const uint32_t* tokens, uint32_t sizeInBytes, GfxShader** shader) override;
  GfxResult CreatePixelShader(const uint32_t* tokens, uint32_t sizeInBytes, GfxShader** shader) override;
  GfxResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, GfxFormat format, GfxPool pool,
                                        GfxSurface** surface) override;
  GfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, GfxFormat format, uint32_t multisampleCount,
                                      uint32_t multisampleQuality, bool discard, GfxSurface** surface) override;

  // --- Shared with the objects and the backends ---
  // Attaches a call log (not owned; null detaches).
  void SetCallLog(GfxCallLog* log) { callLog_ = log; }
  // Expected off, so the tracing branches are laid out away from the calls' own code.
  bool IsTracing() const { return __builtin_expect(callLog_ != nullptr, 0); }
  void TraceLine(const std::string& line);
  // The result a call gives instead of its own (test failure injection); Ok normally.
  virtual GfxResult InjectedResult(const char* call);

  // Objects of the pool a caller still holds (texture levels count as their texture).
  uint32_t CountHeldObjects(GfxPool pool) const;
  uint32_t CountHeldObjects(GfxResourceKind kind) const;
  // Objects not yet freed, whoever holds them.
  uint32_t LiveObjectCount() const { return static_cast<uint32_t>(live_.size()); }
  uint32_t PresentCount() const { return presentCount_; }
  bool IsRecordingStateBlock() const { return recording_ != nullptr; }
  uint64_t PlainStateVersion() const override { return SetsMayBeSkipped() ? plainStateChanges_ : 0; }
  const GfxDeviceState& State() const { return state_; }
  const GfxVector4* VertexConstants() const { return vertexConstants_.data(); }
  const GfxVector4* PixelConstants() const { return pixelConstants_.data(); }
  GfxSurface* CurrentRenderTarget() const { return renderTarget_.Get(); }
  GfxSurface* CurrentDepthStencil() const { return depthStencil_.Get(); }
  const GfxPresentParameters& PresentParameters() const { return parameters_; }
  // Returns the dirty marks gathered since the last call and clears them.
  uint32_t TakeDirty() {
    uint32_t dirty = dirty_;
    dirty_ = 0;
    return dirty;
  }

 protected:
  // The vertex layout of the state: the declaration's layout number in the high
  // half, or the flexible format. Equal layouts have equal streams and extents.
  uint64_t LayoutOfState() const { return vertexInput_.layout; }
  // The vertex input of the state (GfxVertexInput), kept current by the setters.
  const GfxVertexInput& VertexInput() const { return vertexInput_; }
  // The streams the vertex input holds: stream 0 and those the layout reads.
  uint32_t VertexInputStreams() const { return vertexInputStreams_; }
  GfxDeviceBase(const GfxCaps& caps, const GfxDisplayMode& displayMode, void* window);
  // Finishes creation: settles the present parameters (back-buffer format and count
  // written back), makes the back buffer and the automatic depth surface, calls
  // OnReset, and sets the default state.
  GfxResult Initialize(GfxPresentParameters* parameters);
  // Detaches every live object (their calls are refused from then on); the backend's
  // destructor calls it while its own objects can still be freed.
  void DetachObjects();

  // --- Backend hooks ---
  // The back buffer of `parameters` exists (as a GfxSurface): make what the backend needs.
  virtual GfxResult OnReset(const GfxPresentParameters& parameters) = 0;
  virtual GfxResult OnPresent(const GfxRect& source, const GfxRect& destination) = 0;
  // One rectangle, already limited to the viewport and the render target.
  virtual void OnClear(const GfxRect& area, uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
  virtual GfxResult OnDraw(const GfxDrawCall& draw) = 0;
  // Rectangles checked to lie inside their surfaces.
  virtual GfxResult OnStretchRect(GfxSurface* source, const GfxRect& sourceRect, GfxSurface* destination,
                                  const GfxRect& destinationRect, GfxTextureFilter filter) = 0;
  virtual GfxResult OnGetRenderTargetData(GfxSurface* renderTarget, GfxSurface* destination) = 0;
  // Whether objects of the pool and usage keep their bytes in memory.
  virtual bool KeepsBytes(GfxPool pool, uint32_t usage) const;
  // Whether objects of the kind and usage can have the format (default: all can).
  virtual bool SupportsFormat(GfxResourceKind kind, uint32_t usage, GfxFormat format) const;
  // Factories; the defaults make the shared classes.
  virtual GfxTexture* NewTexture(const GfxTexture::Desc& desc);
  virtual GfxSurface* NewSurface(GfxPool pool, const GfxImageDesc& desc);
  virtual GfxVertexBuffer* NewVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool);
  virtual GfxIndexBuffer* NewIndexBuffer(uint32_t length, uint32_t usage, GfxFormat format, GfxPool pool);
  virtual GfxVertexDeclaration* NewVertexDeclaration(std::vector<GfxVertexElement> elements);
  // `tokens` end with the end token; a backend translating programs keeps its
  // translation in its own shader class.
  virtual GfxShader* NewShader(GfxResourceKind kind, std::vector<uint32_t> tokens);
  // A backend's last word on a program the shader reader accepted (default: yes);
  // false with `why` fails the creation.
  virtual bool AcceptsShaderProgram(const ShaderProgram& program, std::string& why);

  const GfxCaps& Caps() const { return caps_; }
  void* Window() const { return window_; }
  GfxSurface* BackBuffer() const { return backBuffer_.Get(); }

 private:
  friend class GfxResource;
  friend class GfxStateBlock;

  enum class Loss { None, Lost, NotReset };

  void Track(GfxResource* object);
  void Untrack(GfxResource* object);
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Cold: the compiler moves every refusing branch out of the checked calls' hot
  // code, so a draw's checks take few instruction-cache lines.
  GfxResult Refuse(const char* call, const char* format, ...) __attribute__((cold, format(printf, 3, 4)));
  bool OffersShaderVersion(GfxResourceKind kind, uint32_t version) const;
  bool Owns(const GfxResource* object) const { return object && object->GetDevice() == this; }

  GfxResult MakeBackBuffers();
  void SetDefaultState();
  // Empties the state; every whole-state reset goes through here so that it counts as
  // a change of the plain states.
  void ClearState();
  // Makes the vertex input again from the state, after the vertex layout changed.
  void RebuildVertexInput();
  // The vertex input's entry of `stream` from its binding.
  void WriteVertexInputStream(uint32_t stream);
  GfxRect TargetRect() const;
  GfxResult CheckDraw(const char* call, const GfxDrawCall& draw);
  // The indexed draw as the bound index buffer's passed draw (GfxPassedDraw) from
  // the current bindings; SetPassedDraw on the bound index buffer records it.
  GfxPassedDraw PassedDrawOf(const GfxDrawCall& draw) const;
  // Whether the draw, from the current bindings inside an open scene, is the one
  // the bound index buffer recorded as passing the check.
  bool PassedBefore(const GfxDrawCall& draw) const;
  GfxResult CreateTextureOfKind(const char* call, GfxTexture::Desc desc, GfxTexture** texture);
  GfxResult CreateShader(const char* call, GfxResourceKind kind, const uint32_t* tokens, uint32_t sizeInBytes,
                         GfxShader** shader);

  // The state setters without the call log and block recording: Apply and the
  // setters themselves end here.
  // The three state kinds are most of what a state block sets, and a mesh's
  // block sets its world, texture, stream, indices and declaration: inline, below.
  void ApplyRenderState(GfxRenderState state, uint32_t value);
  void ApplyStageState(uint32_t stage, GfxStageState state, uint32_t value);
  void ApplySamplerState(uint32_t sampler, GfxSamplerState state, uint32_t value);
  void ApplyTransform(GfxTransformState state, const GfxMatrix& matrix);
  // The same from the 64 bytes of a matrix wherever they lie (a state block's words),
  // compared and copied in place.
  void ApplyTransformBytes(GfxTransformState state, const void* matrix);
  void ApplyLight(uint32_t index, const GfxLight& light);
  void ApplyLightEnable(uint32_t index, bool enable);
  void ApplyMaterial(const GfxMaterial& material);
  void ApplyTexture(uint32_t stage, GfxTexture* texture);
  void ApplyStream(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride);
  void ApplyIndices(GfxIndexBuffer* buffer);
  void ApplyDeclaration(GfxVertexDeclaration* declaration);
  void ApplyFvf(uint32_t fvf);
  void ApplyVertexShader(GfxShader* shader);
  void ApplyPixelShader(GfxShader* shader);
  void ApplyVertexConstant(uint32_t index, const GfxVector4& value);
  void ApplyPixelConstant(uint32_t index, const GfxVector4& value);
  void ApplyViewport(const GfxViewport& viewport);

  GfxCaps caps_;
  GfxDisplayMode displayMode_;
  void* window_;
  GfxPresentParameters parameters_;
  GfxCallLog* callLog_ = nullptr;

  std::vector<GfxResource*> live_;
  uint32_t nextSerial_ = 1;

  GfxDeviceState state_;
  // The vertex input of state_, and the streams it holds (stream 0 and those the
  // layout reads): a stream binding changes one entry, a layout change all of them.
  GfxVertexInput vertexInput_;
  uint32_t vertexInputStreams_ = 1;
  std::vector<GfxVector4> vertexConstants_, pixelConstants_;
  GfxHeld<GfxSurface> renderTarget_, depthStencil_, backBuffer_, autoDepthStencil_;
  GfxStateBlock* recording_ = nullptr;
  // A set that changes nothing may be left out unless calls are logged or a block
  // records, when every set must be seen.
  bool SetsMayBeSkipped() const { return !callLog_ && !recording_; }
  uint32_t dirty_ = GfxDirtyAll;
  // Counts the changes of render, stage and sampler states (and whole-state resets)
  // from a start of the device's own, with the shared run of plain states a state
  // block applied last and the count after it: while neither moved, the next block of
  // the same run need not walk it again. The run is held so that its address cannot
  // come back as another run.
  uint64_t plainStateChanges_ = 0;
  GfxWordRun lastSharedRun_;
  uint64_t lastSharedRunChanges_ = 0;

  bool inScene_ = false;
  Loss loss_ = Loss::None;
  uint32_t presentCount_ = 0;
};

inline void GfxDeviceBase::ApplyRenderState(GfxRenderState state, uint32_t value) {
  uint32_t& current = state_.renderStates[static_cast<size_t>(state)];
  if (current == value) return;
  current = value;
  dirty_ |= GfxDirtyRenderStates;
  ++plainStateChanges_;
}

inline void GfxDeviceBase::ApplyStageState(uint32_t stage, GfxStageState state, uint32_t value) {
  uint32_t& current = state_.stageStates[stage][static_cast<size_t>(state)];
  if (current == value) return;
  current = value;
  dirty_ |= GfxDirtyStageStates;
  ++plainStateChanges_;
}

inline void GfxDeviceBase::ApplySamplerState(uint32_t sampler, GfxSamplerState state, uint32_t value) {
  uint32_t& current = state_.samplerStates[sampler][static_cast<size_t>(state)];
  if (current == value) return;
  current = value;
  dirty_ |= GfxDirtySamplerStates;
  ++plainStateChanges_;
}

// What a mesh's state block sets at every draw, inline for Apply.
inline void GfxDeviceBase::ApplyTransform(GfxTransformState state, const GfxMatrix& matrix) {
  ApplyTransformBytes(state, matrix.m);
}

inline void GfxDeviceBase::ApplyTransformBytes(GfxTransformState state, const void* matrix) {
  GfxMatrix& current = state_.transforms[static_cast<size_t>(state)];
  if (GfxSameMatrixBytes(current.m, matrix)) return;
  std::memcpy(current.m, matrix, sizeof current.m);
  dirty_ |= state == GfxTransformState::World ? uint32_t(GfxDirtyTransforms)
                                              : uint32_t(GfxDirtyTransforms | GfxDirtyCameraTransforms);
}

inline void GfxDeviceBase::ApplyTexture(uint32_t stage, GfxTexture* texture) {
  if (state_.textures[stage].Get() == texture) return;
  state_.textures[stage].Reset(texture);
  dirty_ |= GfxDirtyTextures;
}

inline void GfxDeviceBase::ApplyStream(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  GfxStreamBinding& binding = state_.streams[stream];
  if (binding.buffer.Get() == buffer && binding.offset == offset && binding.stride == stride) return;
  binding.buffer.Reset(buffer);
  binding.offset = offset;
  binding.stride = stride;
  dirty_ |= GfxDirtyStreams;
  if (vertexInputStreams_ & (1u << stream)) WriteVertexInputStream(stream);
}

inline void GfxDeviceBase::WriteVertexInputStream(uint32_t stream) {
  const GfxStreamBinding& binding = state_.streams[stream];
  uint32_t* entry = vertexInput_.streams[stream];
  entry[0] = binding.buffer ? binding.buffer->Serial() : 0;
  entry[1] = binding.offset;
  entry[2] = binding.stride;
}

inline void GfxDeviceBase::ApplyIndices(GfxIndexBuffer* buffer) {
  if (state_.indices.Get() == buffer) return;
  state_.indices.Reset(buffer);
  dirty_ |= GfxDirtyIndices;
}

inline void GfxDeviceBase::ApplyDeclaration(GfxVertexDeclaration* declaration) {
  if (state_.declaration.Get() == declaration && state_.fvf == 0) return;
  state_.declaration.Reset(declaration);
  state_.fvf = 0;
  dirty_ |= GfxDirtyVertexFormat;
  // Meshes' buffers each bring a declaration of their own, mostly of one layout:
  // another declaration of the same layout reads the same streams.
  if (!declaration || vertexInput_.layout != uint64_t(declaration->LayoutId()) << 32) RebuildVertexInput();
}

}  // namespace platform
