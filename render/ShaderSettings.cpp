/*
 * Implements the ShaderSettings node. It holds a pixel shader resource whose four-component
 * property is kept both in the shader's own property and in vector constant 2. It also measures
 * the last frame's average colour on demand. The measurement creates a small render target and
 * loads a copy shader once. It then draws the device's TEMP target into that small target inside
 * KeptRenderTarget's scope, so the previous render target and viewport return afterwards. Finally
 * it locks the target and averages its texels. RegisterShaderSettingsClass exposes the shader
 * name, the components and the measurement to scripts.
 */
#include "render/ShaderSettings.h"

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Log.h"
#include "core/ResourceProperty.h"
#include "core/ScriptFunction.h"
#include "platform/gfx/GfxDevice.h"
#include "render/EffectShader.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DirectX9Device.h"
#include "render/device/RenderDevice.h"

ClassType* ShaderSettings::ClassRecord = nullptr;

namespace {

// Creation arguments of a lockable render target.
constexpr int kTargetKind = 2;
constexpr uint32 kTargetFlags = 4;

// The render target set when the measure starts, set again when it ends.
class KeptRenderTarget {
 public:
  // Captures render target 0 from the graphics device, plus the RenderDevice viewport. Without a
  // graphics device, or when the query fails, surface_ stays null and the destructor falls back to
  // the RenderDevice's own target.
  explicit KeptRenderTarget(RenderDevice& device) : device_(device) {
    gfx_ = GetCurrentGfxDevice();
    if (gfx_ && !platform::Succeeded(gfx_->GetRenderTarget(0, &surface_))) surface_ = nullptr;
    viewportPos_ = device.GetViewportPos();
    viewportSize_ = device.GetViewportSize();
  }
  ~KeptRenderTarget() {
    // The surface reference obtained in the constructor is released only after it has been set
    // back.
    if (gfx_ && surface_) {
      gfx_->SetRenderTarget(0, surface_);
      surface_->Release();
    } else {
      device_.SetRenderTarget(nullptr, true);
    }
    device_.SetViewport(viewportPos_.x, viewportPos_.y, viewportSize_.x, viewportSize_.y);
  }
  // Copying is disabled so the surface is restored and released exactly once.
  KeptRenderTarget(const KeptRenderTarget&) = delete;
  KeptRenderTarget& operator=(const KeptRenderTarget&) = delete;

 private:
  RenderDevice& device_;
  platform::GfxDevice* gfx_ = nullptr;
  platform::GfxSurface* surface_ = nullptr;
  int2 viewportPos_;
  int2 viewportSize_;
};

}  // namespace

ShaderSettings::~ShaderSettings() {
  ReleaseResource(shader_);
  ReleaseResource(copyShader_);
  delete averageTexture_;
}

ClassType* ShaderSettings::GetClass() const { return ClassRecord; }

const char* ShaderSettings::GetPixelShaderName() const { return GetEffectShaderFileName(shader_); }

void ShaderSettings::SetPixelShaderName(const char* name) {
  // A missing file gives the registry's placeholder; an empty name, no shader.
  if (!ReplaceResource(shader_, (name && *name) ? GetEffectShaderResource(name, "") : nullptr)) return;
  // The new shader receives the node's current property in constant 2. When ReplaceResource
  // returns false, nothing is pushed.
  if (DeviceShader* program = shader_ ? shader_->GetDeviceShader() : nullptr)
    program->SetVectorConstant(2, property_);
}

void ShaderSettings::SetComponent(int index, float value) {
  // Taking the shader's property first keeps the other three components as the shader has them.
  // Without a shader, only the local copy changes. index comes from SetX through SetW, so it is 0
  // to 3.
  DeviceShader* program = shader_ ? shader_->GetDeviceShader() : nullptr;
  if (program) property_ = program->GetShaderProperty();
  float* components[4] = {&property_.x, &property_.y, &property_.z, &property_.w};
  *components[index] = value;
  if (!program) return;
  program->SetShaderProperty(property_);
  program->SetVectorConstant(2, property_);
}

bool ShaderSettings::CopyIntoAverageTexture(DeviceTexture* source) {
  RenderDevice* device = GetRenderDevice();
  // The previous render target and viewport come back when kept goes out of scope, after the pass
  // below has ended.
  KeptRenderTarget kept(*device);
  device->SetRenderTarget(averageTexture_, false);
  // The copy program only when it loaded: the placeholder would paint the measure magenta.
  DeviceShader* program = nullptr;
  if (copyShader_ && copyShader_->GetState() != RESOURCE_LOAD_ERROR && !copyShader_->IsFileMissing())
    program = copyShader_->GetDeviceShader();
  // A program without a pixel shader is dropped as well, so the quad is then drawn without a
  // shader.
  if (program && !program->GetPixelShader()) program = nullptr;
  if (program) {
    program->SetTexture(0, source);
    program->Begin();
    program->BeginPass(0);
  }
  const int2 viewport = device->GetViewportSize();
  // Scripts ask between frames: the copy then draws in a scene of its own.
  platform::GfxDevice* gfx = GetCurrentGfxDevice();
  // EndScene is called only for a scene that this call began.
  const bool ownScene = gfx && platform::Succeeded(gfx->BeginScene());
  const bool drawn =
      source->DrawQuad(0, 0, viewport.x, viewport.y, 0, 0, kAverageTextureSide, kAverageTextureSide);
  if (ownScene) gfx->EndScene();
  if (program) {
    program->EndPass();
    program->End();
  }
  return drawn;
}

float3 ShaderSettings::GetAverageScreenColor() {
  RenderDevice* device = GetRenderDevice();
  if (!device) return float3(0.0f, 0.0f, 0.0f);
  // Creation is tried once per node. If it fails, averageTexture_ stays null and every later call
  // takes the failure path without retrying.
  if (!averageTried_) {
    averageTried_ = true;
    DeviceTexture* result = device->GetResultTarget();
    // The small target takes the format of the result target when there is one, otherwise the back
    // buffer's format.
    const int format = result ? result->GetFormat() : device->GetBackBufferFormat();
    averageTexture_ = device->CreateTexture();
    if (averageTexture_ &&
        !averageTexture_->Create(kAverageTextureSide, kAverageTextureSide, format, kTargetKind, kTargetFlags, 1)) {
      delete averageTexture_;
      averageTexture_ = nullptr;
    }
    copyShader_ = GetEffectShaderResource(kAverageCopyShader, "");
  }
  DeviceTexture* source = device->GetTempTarget();
  if (!source) return float3(0.0f, 0.0f, 0.0f);
  // Only the first failure of this node is logged, but every failure returns black.
  auto fail = [this](const char* why) {
    if (!failureLogged_) LogPrintf("ShaderSettings %s: GetAverageScreenColor: %s", GetDisplayName().c_str(), why);
    failureLogged_ = true;
    return float3(0.0f, 0.0f, 0.0f);
  };
  if (!averageTexture_) return fail("the 32 x 32 target could not be made");
  if (!CopyIntoAverageTexture(source)) return fail("the frame could not be drawn into the 32 x 32 target");
  // Lock(1, 0) opens the texture for reading; Lock(0, 0) below closes it.
  if (!averageTexture_->Lock(1, 0)) return fail("the 32 x 32 target could not be read");
  const int2 size = averageTexture_->GetSize();
  float3 sum(0.0f, 0.0f, 0.0f);
  int texels = 0;
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) {
      const float4 texel = averageTexture_->GetPixelFloat(x, y);
      sum += float3(texel.x, texel.y, texel.z);
      ++texels;
    }
  averageTexture_->Lock(0, 0);
  if (texels == 0) return fail("the 32 x 32 target holds no texels");
  // This is the mean over all texels: with 32 x 32 texels, the sum is scaled by 1 / 1024.
  return sum * (1.0f / float(texels));
}

void RegisterShaderSettingsClass() {
  if (ShaderSettings::ClassRecord) return;
  RegisterNodeClass();
  auto* type = new ClassType("ShaderSettings", [] { return static_cast<Entity*>(new ShaderSettings); },
                             &ShaderSettings::ClassRecord);
  ShaderSettings::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("Gfx");
  using S = ShaderSettings;
  type->AddProperty("pixelshader:fx", new ResourceProperty, Getter<&S::GetPixelShaderName>,
                    Setter<&S::SetPixelShaderName>);
  // The defaults of 1 match the initial value of property_.
  type->AddProperty("shaderpropertyx", new FloatProperty, Getter<&S::GetX>, Setter<&S::SetX>)->SetDefault(1.0f);
  type->AddProperty("shaderpropertyy", new FloatProperty, Getter<&S::GetY>, Setter<&S::SetY>)->SetDefault(1.0f);
  type->AddProperty("shaderpropertyz", new FloatProperty, Getter<&S::GetZ>, Setter<&S::SetZ>)->SetDefault(1.0f);
  type->AddProperty("shaderpropertyw", new FloatProperty, Getter<&S::GetW>, Setter<&S::SetW>)->SetDefault(1.0f);
  type->AddMethod("GetAverageScreenColor():float3", Native<&S::GetAverageScreenColor>, FUNCTION_METHOD);
}
