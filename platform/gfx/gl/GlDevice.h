#pragma once
// The OpenGL backend of the 3D device, on an OpenGL 4.5 compatibility context made
// through SDL2. The window given at creation is the platform window's opaque handle
// (an SDL window made for OpenGL); without one the device draws headless into a
// hidden window of its own (the "offscreen" video driver when there is no display).
//
// Conventions of the imitated device kept here:
// - everything is drawn into framebuffer objects; the back buffer is one, Present
//   blits its source rectangle into the window (headless: only counted);
// - clip space has depth 0 to 1 and an upper-left origin (glClipControl), so row 0 of
//   every surface is its top, in locks and read-backs alike;
// - pixel centres lie on whole coordinates (the generated vertex stage shifts by half
//   a pixel); a clear covers only the viewport and ignores the write masks.
// State reaches GL at draw time, for the parts marked changed.
#include <array>
#include <memory>

#include "platform/gfx/GfxDeviceBase.h"

namespace platform {

struct GlFunctions;
class GlPrograms;
class GlShaderPrograms;
struct GlProgram;
struct GlProgramKey;
struct GlShaderProgram;
struct GlVertexArray;
// What a program key reads of the render states (GlDevice::KeyRenderStatesOfState).
using GlKeyRenderStates = std::array<uint32_t, 16>;

class GlDevice : public GfxDeviceBase {
 public:
  // Makes the context and the device; on failure (logged) *device stays null.
  static GfxResult Create(const GfxCaps& caps, const GfxDisplayMode& displayMode, void* window,
                          GfxPresentParameters* parameters, GlDevice** device);
  ~GlDevice() override;

  // The context's entry points (GlFunctions.h, for the backend's own files only).
  const GlFunctions& Gl() const { return *gl_; }
  bool IsHeadless() const { return ownWindow_; }
  // Called when a texture or buffer object is deleted: the bindings the device
  // remembers are sent again at the next draw.
  void ForgetBindings();
  // Test seams: the depth and stencil values of the current depth-stencil surface at
  // a pixel (row 0 at the top).
  float ReadDepth(int x, int y);
  uint32_t ReadStencil(int x, int y);

 protected:
  GfxResult OnReset(const GfxPresentParameters& parameters) override;
  GfxResult OnPresent(const GfxRect& source, const GfxRect& destination) override;
  void OnClear(const GfxRect& area, uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
  GfxResult OnDraw(const GfxDrawCall& draw) override;
  GfxResult OnStretchRect(GfxSurface* source, const GfxRect& sourceRect, GfxSurface* destination,
                          const GfxRect& destinationRect, GfxTextureFilter filter) override;
  GfxResult OnGetRenderTargetData(GfxSurface* renderTarget, GfxSurface* destination) override;
  bool KeepsBytes(GfxPool pool, uint32_t usage) const override;
  bool SupportsFormat(GfxResourceKind kind, uint32_t usage, GfxFormat format) const override;
  GfxTexture* NewTexture(const GfxTexture::Desc& desc) override;
  GfxSurface* NewSurface(GfxPool pool, const GfxImageDesc& desc) override;
  GfxVertexBuffer* NewVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool) override;
  GfxIndexBuffer* NewIndexBuffer(uint32_t length, uint32_t usage, GfxFormat format, GfxPool pool) override;
  // The program's GLSL translation must compile here (GlDevice_shaders.cpp).
  bool AcceptsShaderProgram(const ShaderProgram& program, std::string& why) override;

 private:
  friend struct GlCallCounterAccess;  // swaps the entry points for counting ones
  GlDevice(const GfxCaps& caps, const GfxDisplayMode& displayMode, void* window);
  bool MakeContext(void* window);
  // Draw-time sending of what changed (GlDevice_draw.cpp).
  void Gather() { pending_ |= TakeDirty(); }
  // The changed parts a draw sends before its vertex input, other than the mesh's
  // own (streams, indices, world), which most draws of a scene change alone.
  __attribute__((noinline)) void SendChangedStates();
  void SendTargets();
  void SendViewport();
  void SendRenderStates();
  void SendSamplers();
  void SendTextures();
  // A program with a translated half, its constants and the uniforms of the state
  // (GlDevice_shaders.cpp).
  bool SendShaderProgram(bool pretransformed, uint32_t changed);
  // The constant registers that differ from what the program's uniforms hold.
  void SendShaderConstants(GlShaderProgram& program);
  // The generated program of the current state and its uniforms (GlDevice_program.cpp);
  // `changed` holds the dirty parts since the last draw.
  bool SendProgram(bool pretransformed, uint32_t changed);
  void KeyOfState(bool pretransformed, bool allCoordinates, GlProgramKey* key);
  GlKeyRenderStates KeyRenderStatesOfState() const;
  const GlProgram* ProgramOfState(bool pretransformed);
  // The state's uniforms that differ from what `program` has (all of them with `all`):
  // the matrices, and the rest (viewport, lights, material, render-state uniforms).
  void SendProgramUniforms(const GlProgram& program, bool pretransformed, uint32_t changed, bool all);
  void SendTransformUniforms(const GlProgram& program, bool all, uint32_t changed);
  __attribute__((noinline)) void SendStateUniforms(const GlProgram& program, bool pretransformed, uint32_t changed,
                                                   bool all);
  void SendStencil();
  // Forgets what was last sent, so that the next draw sends everything.
  void ForgetSentState();
  bool SendVertexInput(const GfxDrawCall& draw, bool* pretransformed);
  void BindArrayOfStreams(const GfxDrawCall& draw);
  void SetUpVertexArray(const GfxDrawCall& draw, GlVertexArray& array);
  // The vertex where the stream-0 ring buffer's round begins (GlDevice_draw.cpp).
  int32_t RingVertexOfStreams();
  void AttachForRead(uint32_t framebuffer, GfxSurface* surface);

  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  bool ownWindow_ = false;
  // GL names are 32-bit unsigned integers; GL types stay out of this header.
  std::unique_ptr<GlFunctions> gl_;
  uint32_t drawFramebuffer_ = 0, readFramebuffer_ = 0, copyFramebuffer_ = 0;
  uint32_t streamBuffer_ = 0;
  // The device's own vertex array, for draws from memory and draws without a
  // stream-0 buffer; indexed draws use their buffer's (GlResources.h).
  std::unique_ptr<GlVertexArray> mainArray_;
  GlVertexArray* currentArray_ = nullptr;  // the bound one; null when unknown
  // Counts ForgetBindings calls: an array's element binding of an older count is unknown.
  uint32_t bindingsGeneration_ = 1;
  uint32_t samplers_[GfxMaxSamplers] = {};
  uint32_t enabledAttributes_ = 0;
  uint8_t texCoordComponents_[8] = {2, 2, 2, 2, 2, 2, 2, 2};
  bool worldViewInput_ = false;  // the bound vertices carry the world-view matrix
  // The program key reads the three fields above: set when SendVertexInput changed them.
  bool vertexInputKeyChanged_ = true;
  // Colour attributes (by location bit) whose current value is the default sent for
  // vertices without that colour.
  uint32_t defaultColorsSet_ = 0;
  // What the last draws sent, so that a draw sends only what differs.
  const void* currentProgram_ = nullptr;  // the GlProgram whose uniforms are current
  bool vertexInputCurrent_ = false, pretransformed_ = false, masksOpened_ = true, statesSent_ = false;
  uint64_t sentLayout_ = 0;  // LayoutOfState when the vertex input was last sent
  uint32_t boundTextures_[GfxMaxTextureStages] = {};
  std::array<uint32_t, kGfxRenderStateCount> sentStates_{}, sentUniformStates_{};
  // Per sampler object: the states its parameters were last set from.
  std::array<std::array<uint32_t, kGfxSamplerStateCount>, GfxMaxSamplers> sentSamplers_{};
  bool samplersSent_ = false;
  bool sentPretransformed_ = false, keyPretransformed_ = false, programStale_ = false;
  // The program with texture-factor parts read as 1 is chosen afresh at the next key
  // (set by a clear, as a frame begins); see ProgramOfState.
  bool factorFoldAfresh_ = true;
  // The render states the program key was last made from (KeyRenderStatesOfState):
  // a render-state change that leaves them as they were leaves the key as it was.
  GlKeyRenderStates keyRenderStates_{};
  GfxMatrix sentWorldView_, sentProjection_, sentView_;
  std::array<GfxMatrix, GfxMaxTextureStages> sentTextureMatrices_;
  uint32_t pending_ = GfxDirtyAll;
  std::unique_ptr<GlPrograms> programs_;
  std::unique_ptr<GlShaderPrograms> shaderPrograms_;
  // Counts the draws that found shader constants changed since the draw before.
  uint64_t constantsSerial_ = 1;

};

}  // namespace platform
