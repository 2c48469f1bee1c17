// Construction, Init (system, device, depth-stencil surface, RESULT and TEMP, the
// default states), the factory operations and the capability answers.
#include "render/device/DirectX9Device.h"

#include <cstdio>
#include <iterator>
#include <new>

#include "core/Log.h"
#include "core/math/PowerOfTwo.h"
#include "platform/gfx/GfxMessages.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/RenderFormats.h"

using namespace platform;

namespace {

// Set by each constructor, so the most recently constructed device is current. A destructor clears
// it only when it still points at that device.
RenderDevice* g_currentDevice = nullptr;

// Any level other than Error or Warning is logged as info.
void GfxMessageToLog(GfxMessageLevel level, const char* text) {
  const char* kind = level == GfxMessageLevel::Error ? "error" : level == GfxMessageLevel::Warning ? "warning" : "info";
  LogPrintf("gfx %s: %s", kind, text);
}

// Depth formats in the order they are tried; a stencil request starts at the first.
constexpr GfxFormat kDepthCandidates[] = {GfxFormat::D24S8, GfxFormat::D24X4S4, GfxFormat::D15S1,
                                          GfxFormat::D32,   GfxFormat::D24X8,   GfxFormat::D16};
// Index 3 is D32, which skips the three formats that have stencil bits. A stencil request tries
// all six, stencil formats first, and can fall back to depth only.
constexpr int kFirstDepthOnlyCandidate = 3;

}  // namespace

// nothrow returns null when allocation fails. Otherwise the constructor makes the new device
// current.
RenderDevice* CreateRenderDevice() { return new (std::nothrow) DirectX9Device(); }

RenderDevice* GetRenderDevice() { return g_currentDevice; }

GfxDevice* GetCurrentGfxDevice() {
  // The cast relies on the current device being a DirectX9Device.
  return g_currentDevice ? static_cast<DirectX9Device*>(g_currentDevice)->GetGfxDevice() : nullptr;
}

// Only the system maker is stored here. The system itself is made on the first Init. The previous
// message hook is kept so the destructor can restore it.
DirectX9Device::DirectX9Device() : systemMaker_(&CreateGfxSystem) {
  g_currentDevice = this;
  previousMessageHook_ = SetGfxMessageHook(&GfxMessageToLog);
}

DirectX9Device::~DirectX9Device() {
  // Everything that holds platform objects goes while the platform device exists.
  ReleaseAllBatches();
  DeleteTargets();
  // Device objects and the depth surface are released while device_ still exists, and the system
  // goes only after the device.
  if (device_) {
    ReleaseDeviceObjectsOfGoneDevice();
    ReleaseDepthStencilSurface();
    delete device_;
    device_ = nullptr;
  }
  system_.reset();
  if (g_currentDevice == this) g_currentDevice = nullptr;
  SetGfxMessageHook(previousMessageHook_);
}

// Keeps the text as lastError_ and logs it. It returns false so that Init can end with return
// Fail(...).
bool DirectX9Device::Fail(std::string text) {
  lastError_ = std::move(text);
  LogPrintf("RenderDevice::Init: %s", lastError_.c_str());
  return false;
}

// Serves both first creation and reset: with device_ already present, the device is Reset with new
// parameters rather than created. The display format is read before BuildPresentParameters, which
// uses it for the fullscreen back buffer and the windowed alpha check.
bool DirectX9Device::Init(uint32_t flags, void* window, int width, int height) {
  flags_ = flags;
  window_ = window;
  if (!system_) {
    if (systemMaker_) system_ = systemMaker_();
    if (!system_) return Fail("Failed to create Direct3D object.");
  }
  // Still lost: the device cannot be reset yet.
  if (device_ && device_->TestCooperativeLevel() == GfxResult::DeviceLost) return false;
  if (!Succeeded(system_->GetDeviceCaps(GfxDeviceType::Hardware, &caps_)))
    return Fail("No gfx hardware acceleration found.");
  GfxDisplayMode displayMode;
  system_->GetAdapterDisplayMode(&displayMode);
  displayFormat_ = displayMode.format;

  GfxPresentParameters parameters = BuildPresentParameters(width, height);
  uint32_t behaviour = BehaviourFlags();
  GfxResult result;
  if (!device_) {
    result = system_->CreateDevice(GfxDeviceType::Hardware, window, behaviour, &parameters, &device_);
  } else {
    result = device_->Reset(&parameters);
  }
  if (!Succeeded(result) || !device_) {
    // The error code is printed in hex. Eight hex digits and a terminator fit easily in 16 chars.
    char code[16];
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(result));
    return Fail(std::string("Failed to create direct3d device. D3D Error code is ") + code + ".");
  }

  backBufferFormat_ = parameters.backBufferFormat;
  backBufferCount_ = parameters.backBufferCount;
  // The targets are made only if one of the two flags is set and none exist yet, so a reset keeps
  // the earlier ones even if the size changed.
  if ((flags & (INIT_POW2_DEPTH | INIT_FLOAT_TARGETS)) && !resultTarget_) MakeTargets(width, height);
  viewportX_ = 0;
  viewportY_ = 0;
  viewportWidth_ = width;
  viewportHeight_ = height;
  // Auto depth is off in the present parameters, so the depth surface must be made here, after the
  // device.
  MakeDepthStencilSurface();
  ReadDepthStencilBits();
  SetDefaultStates();
  state_ = DEVICE_READY;
  return true;
}

GfxPresentParameters DirectX9Device::BuildPresentParameters(int width, int height) const {
  GfxPresentParameters parameters;
  parameters.backBufferWidth = static_cast<uint32_t>(width);
  parameters.backBufferHeight = static_cast<uint32_t>(height);
  if (flags_ & INIT_FULLSCREEN) {
    parameters.windowed = false;
    parameters.swapEffect = GfxSwapEffect::Discard;
    parameters.backBufferFormat = displayFormat_;
    // Without the flag, the back buffer count keeps GfxPresentParameters' default.
    if (flags_ & INIT_TWO_BACK_BUFFERS) parameters.backBufferCount = 2;
  } else {
    parameters.windowed = true;
    parameters.swapEffect = GfxSwapEffect::Copy;
    parameters.backBufferFormat = GfxFormat::Unknown;
    // An alpha back buffer is used only when the hardware accepts A8R8G8B8 on the display format.
    // Otherwise the format stays Unknown.
    if ((flags_ & INIT_ALPHA_BACKBUFFER) &&
        Succeeded(system_->CheckDeviceType(GfxDeviceType::Hardware, displayFormat_, GfxFormat::A8R8G8B8, true)))
      parameters.backBufferFormat = GfxFormat::A8R8G8B8;
    // VSync applies only to windowed mode and only when the caps allow interval one. Fullscreen
    // keeps the default interval.
    parameters.presentationInterval = (flags_ & INIT_VSYNC) && caps_.presentIntervalOne
                                          ? GfxPresentInterval::One
                                          : GfxPresentInterval::Immediate;
    parameters.deviceWindow = window_;
  }
  if (flags_ & INIT_LOCKABLE_BACKBUFFER) parameters.flags = GfxPresentFlagLockableBackBuffer;
  // The depth surface is made apart, at the display's size (MakeDepthStencilSurface).
  parameters.enableAutoDepthStencil = false;
  return parameters;
}

uint32_t DirectX9Device::BehaviourFlags() const {
  // Read the way SupportsVertexShader builds versions, 0xFFFE0101 is vertex shader 1.1. Mixed
  // processing needs both hardware T&L and at least that version. Otherwise software processing is
  // used.
  uint32_t behaviour = caps_.hardwareTransformAndLight && caps_.vertexShaderVersion >= 0xFFFE0101u
                           ? GfxCreateMixedVertexProcessing
                           : GfxCreateSoftwareVertexProcessing;
  if (flags_ & INIT_FPU_PRESERVE) behaviour |= GfxCreateFpuPreserve;
  return behaviour;
}

void DirectX9Device::MakeTargets(int width, int height) {
  const DeviceTextureServices& textures = GetDeviceTextureServices();
  // This is a render format code. Float targets use FORMAT_A16B16G16R16, otherwise the back buffer
  // format's code is used.
  int code = (flags_ & INIT_FLOAT_TARGETS) ? FORMAT_A16B16G16R16 : GetFormatCode(backBufferFormat_);
  if (textures.createRenderTarget) {
    resultTarget_ = textures.createRenderTarget(width, height, code);
    tempTarget_ = textures.createRenderTarget(width, height, code);
  }
  // The targets exist as a pair or not at all: if either failed, both are destroyed.
  if (!resultTarget_ || !tempTarget_) DeleteTargets();
}

void DirectX9Device::DeleteTargets() {
  const DeviceTextureServices& textures = GetDeviceTextureServices();
  if (textures.destroy) {
    if (resultTarget_) textures.destroy(resultTarget_);
    if (tempTarget_) textures.destroy(tempTarget_);
  }
  // The pointers are cleared even when there is no destroy service.
  resultTarget_ = nullptr;
  tempTarget_ = nullptr;
}

void DirectX9Device::MakeDepthStencilSurface() {
  GfxSurface* surface = nullptr;
  if (flags_ & INIT_DEPTH) {
    GfxDisplayMode mode;
    device_->GetDisplayMode(&mode);
    int first = (flags_ & INIT_STENCIL) ? 0 : kFirstDepthOnlyCandidate;
    // The loop stops at the first format that matches the display, whether or not its creation
    // succeeds. A failed creation leaves no depth surface rather than trying the next format.
    for (int i = first; i < static_cast<int>(std::size(kDepthCandidates)); ++i) {
      GfxFormat format = kDepthCandidates[i];
      if (!Succeeded(system_->CheckDepthStencilMatch(GfxDeviceType::Hardware, mode.format, displayFormat_, format)))
        continue;
      uint32_t width = mode.width, height = mode.height;
      if (flags_ & INIT_POW2_DEPTH) {
        // Example: a 1280x720 display mode gives a 2048x1024 surface.
        width = NextPowerOfTwo(width);
        height = NextPowerOfTwo(height);
      }
      if (!Succeeded(device_->CreateDepthStencilSurface(width, height, format, 0, 0, false, &surface))) surface = nullptr;
      break;
    }
  }
  // Setting null when depth is off or creation failed also clears any surface from before a reset.
  device_->SetDepthStencilSurface(surface);
  // The device holds its own reference while the surface is set.
  if (surface) surface->Release();
}

void DirectX9Device::ReleaseDepthStencilSurface() {
  GfxSurface* surface = nullptr;
  // The Get adds a reference, which is dropped here. Setting null then drops the device's own
  // reference.
  device_->GetDepthStencilSurface(&surface);
  if (surface) surface->Release();
  device_->SetDepthStencilSurface(nullptr);
}

void DirectX9Device::ReadDepthStencilBits() {
  depthBits_ = 0;
  stencilBits_ = 0;
  GfxSurface* surface = nullptr;
  if (!Succeeded(device_->GetDepthStencilSurface(&surface)) || !surface) return;
  GfxSurfaceDesc desc;
  surface->GetDesc(&desc);
  // The reference from the Get is dropped once the description is read. Formats not in the table
  // leave both counts at 0.
  surface->Release();
  switch (desc.format) {
    case GfxFormat::D16: case GfxFormat::D16Lockable: depthBits_ = 16; break;
    case GfxFormat::D32: depthBits_ = 32; break;
    case GfxFormat::D15S1: depthBits_ = 15; stencilBits_ = 1; break;
    case GfxFormat::D24S8: depthBits_ = 24; stencilBits_ = 8; break;
    case GfxFormat::D24X8: depthBits_ = 24; break;
    case GfxFormat::D24X4S4: depthBits_ = 24; stencilBits_ = 4; break;
    default: break;
  }
}

void DirectX9Device::SetDefaultStates() {
  GfxDevice& d = *device_;
  // Stage 0 modulates texture colour with diffuse, and texture alpha with the texture factor. With
  // the factor set to white below, alpha passes through unchanged.
  d.SetTextureStageState(0, GfxStageState::ColorOp, GfxTextureOp::Modulate);
  d.SetTextureStageState(0, GfxStageState::ColorArg1, GfxTextureArg::Texture);
  d.SetTextureStageState(0, GfxStageState::ColorArg2, GfxTextureArg::Diffuse);
  d.SetTextureStageState(0, GfxStageState::AlphaOp, GfxTextureOp::Modulate);
  d.SetTextureStageState(0, GfxStageState::AlphaArg1, GfxTextureArg::Texture);
  d.SetTextureStageState(0, GfxStageState::AlphaArg2, GfxTextureArg::TFactor);
  // Stages 1 and 2 are disabled but already set up, on texture coordinate set 1, for use once
  // enabled.
  for (uint32_t stage = 1; stage <= 2; ++stage) {
    d.SetTextureStageState(stage, GfxStageState::ColorOp, GfxTextureOp::Disable);
    d.SetTextureStageState(stage, GfxStageState::AlphaOp, GfxTextureOp::Disable);
    d.SetTextureStageState(stage, GfxStageState::TexCoordIndex, 1u);
    d.SetTextureStageState(stage, GfxStageState::ColorArg1, GfxTextureArg::Current);
    d.SetTextureStageState(stage, GfxStageState::ColorArg2,
                           stage == 1 ? GfxTextureArg::TFactor : GfxTextureArg::Texture);
    d.SetTextureStageState(stage, GfxStageState::AlphaArg1, GfxTextureArg::Current);
    d.SetTextureStageState(stage, GfxStageState::AlphaArg2, GfxTextureArg::Current);
  }
  for (uint32_t sampler = 0; sampler <= 2; ++sampler) {
    d.SetSamplerState(sampler, GfxSamplerState::MinFilter, GfxTextureFilter::Linear);
    d.SetSamplerState(sampler, GfxSamplerState::MagFilter, GfxTextureFilter::Linear);
    d.SetSamplerState(sampler, GfxSamplerState::MipFilter, GfxTextureFilter::Linear);
  }
  d.SetRenderState(GfxRenderState::DitherEnable, true);
  d.SetRenderState(GfxRenderState::TextureFactor, 0xFFFFFFFFu);
  d.SetRenderState(GfxRenderState::LastPixel, false);
  d.SetRenderState(GfxRenderState::CullMode, GfxCull::CW);
  d.SetRenderState(GfxRenderState::ZFunc, GfxCompare::LessEqual);
  d.SetRenderState(GfxRenderState::ZEnable, true);
  SetPerspective(70, 1.0f, 0.1f, 1000);
  d.SetRenderState(GfxRenderState::AlphaBlendEnable, true);
  // alphaBlending_ mirrors the blend state just set, so it must change whenever that state does.
  alphaBlending_ = 1;
  d.SetRenderState(GfxRenderState::AlphaRef, 1u);
  // With AlphaRef 1 and Greater, pixels of alpha 0 or 1 are discarded.
  d.SetRenderState(GfxRenderState::AlphaFunc, GfxCompare::Greater);
  d.SetRenderState(GfxRenderState::AlphaTestEnable, true);
  defaultMaterial_ = GfxMaterial();
  // A white material at power 10. Vertex colour still feeds the material, while specular comes
  // from the material.
  defaultMaterial_.diffuse = defaultMaterial_.ambient = defaultMaterial_.specular = {1, 1, 1, 1};
  defaultMaterial_.power = 10;
  d.SetMaterial(defaultMaterial_);
  d.SetRenderState(GfxRenderState::SpecularMaterialSource, GfxMaterialSource::Material);
  d.SetRenderState(GfxRenderState::ColorVertex, true);
  d.SetRenderState(GfxRenderState::SpecularEnable, false);
  d.SetRenderState(GfxRenderState::LocalViewer, true);
  d.SetRenderState(GfxRenderState::Ambient, 0u);
  d.SetRenderState(GfxRenderState::Lighting, true);
  d.SetRenderState(GfxRenderState::NormalizeNormals, true);
  d.SetRenderState(GfxRenderState::SrcBlend, GfxBlend::SrcAlpha);
  d.SetRenderState(GfxRenderState::DestBlend, GfxBlend::InvSrcAlpha);
  d.SetRenderState(GfxRenderState::BlendOp, GfxBlendOp::Add);
}

// --- Globals: a state block recorded with old values must not be replayed ---

void DirectX9Device::SetGlobalShader(DeviceShader* shader) {
  globalShader_ = shader;
  DropRecordedMeshState();
}

void DirectX9Device::SetGlobalVector(float x, float y, float z, float w) {
  globalVector_ = float4(x, y, z, w);
  DropRecordedMeshState();
}

void DirectX9Device::SetGlobalInt(int value) {
  globalInt_ = value;
  DropRecordedMeshState();
}

// --- Factories ---

namespace {

template <class T>
T* Make(T* (*factory)(), const char* call) {
  // A missing factory is logged and gives null, rather than calling through a null pointer.
  if (factory) return factory();
  LogPrintf("RenderDevice::%s: this kind of device object is not available", call);
  return nullptr;
}

}  // namespace

DeviceTexture* DirectX9Device::CreateTexture() { return Make(GetDeviceObjectFactories().createTexture, "CreateTexture"); }
DeviceShader* DirectX9Device::CreateShader() { return Make(GetDeviceObjectFactories().createShader, "CreateShader"); }
DeviceVertexBuffer* DirectX9Device::CreateVertexBuffer() {
  return Make(GetDeviceObjectFactories().createVertexBuffer, "CreateVertexBuffer");
}
DeviceIndexBuffer* DirectX9Device::CreateIndexBuffer() {
  return Make(GetDeviceObjectFactories().createIndexBuffer, "CreateIndexBuffer");
}
DeviceMesh* DirectX9Device::CreateMesh() { return Make(GetDeviceObjectFactories().createMesh, "CreateMesh"); }

void DirectX9Device::RefreshTextureUsers(DeviceTexture* oldTexture, DeviceTexture* newTexture) {
  if (auto refresh = GetDeviceTextureServices().refreshUsers) refresh(oldTexture, newTexture);
}

bool DirectX9Device::SetTexture(DeviceTexture* texture, uint32_t stage) {
  // Returns true even without a device or texture. A null texture or a missing gfxTexture service
  // unbinds the stage.
  if (!device_) return true;
  auto gfxTexture = GetDeviceTextureServices().gfxTexture;
  device_->SetTexture(stage, texture && gfxTexture ? gfxTexture(texture) : nullptr);
  return true;
}

// --- Capabilities ---

int DirectX9Device::GetDisplayFormat() { return GetFormatCode(displayFormat_); }
int DirectX9Device::GetBackBufferFormat() { return GetFormatCode(backBufferFormat_); }

// Reports 0 before a device exists.
uint32_t DirectX9Device::GetAvailableTextureMem() { return device_ ? device_->GetAvailableTextureMem() : 0; }

bool DirectX9Device::SupportsVertexShader(int major, int minor) {
  // The version word is 0xFFFE, then major in bits 8 to 15, then minor in the low byte. Example:
  // 2.0 gives 0xFFFE0200.
  return caps_.vertexShaderVersion >= (0xFFFE0000u | uint32_t(major) << 8 | uint32_t(minor));
}

bool DirectX9Device::SupportsPixelShader(int major, int minor) {
  if (caps_.pixelShaderVersion < (0xFFFF0000u | uint32_t(major) << 8 | uint32_t(minor))) return false;
  // Pixel versions use the 0xFFFF prefix. Only major 2 must also meet all five ps20 thresholds.
  // Any other major that reaches the version passes on the version alone.
  if (major != 2) return true;
  return caps_.ps20Caps != 0 && caps_.ps20DynamicFlowControlDepth >= 24 && caps_.ps20NumTemps >= 32 &&
         caps_.ps20StaticFlowControlDepth >= 4 && caps_.ps20NumInstructionSlots >= 256;
}
