#include "render/device/DeviceShader.h"

#include <strings.h>

#include <cstring>

#include "core/Log.h"
#include "platform/gfx/GfxDevice.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

namespace {

std::vector<DeviceShader*> g_shaders;

// Engine constant number -> first register. 0: world x view x projection (4
// registers), 1: world (4), 2: shader property, 3: the mesh's shader vector, 4: the
// texture factor colour, 5-7 and 8-10: two lights (position, direction, colour
// each), 11-16: the registers after them.
constexpr int kConstantRegisters[kShaderConstantCount] = {0, 7, 6, 4, 5, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

// Fixed registers of the scalar and colour setters.
constexpr int kScalarRegister = 6;
constexpr int kColorRegister = 4;

// EffectTokens: a pre-compiled program beside an effect file, vertex or pixel
// as its version token says.
enum class ShaderFile { Effect, VertexSource, VertexTokens, PixelSource, PixelTokens, EffectTokens, Unknown };

ShaderFile FileOfExtension(const char* extension) {
  struct Entry {
    const char* extension;
    ShaderFile file;
  };
  static const Entry kEntries[] = {
      {"fx", ShaderFile::Effect},        {"vsh", ShaderFile::VertexSource}, {"vsh_raw", ShaderFile::VertexTokens},
      {"psh", ShaderFile::PixelSource},  {"psh_raw", ShaderFile::PixelTokens}, {"fx_raw", ShaderFile::EffectTokens},
  };
  for (const Entry& entry : kEntries)
    if (strcasecmp(extension, entry.extension) == 0) return entry.file;
  return ShaderFile::Unknown;
}

}  // namespace

DeviceShader::DeviceShader() {
  listIndex_ = g_shaders.size();
  g_shaders.push_back(this);
}

DeviceShader::~DeviceShader() {
  DeviceShader* last = g_shaders.back();
  g_shaders[listIndex_] = last;
  last->listIndex_ = listIndex_;
  g_shaders.pop_back();
  ReleasePrograms();
}

size_t DeviceShader::LiveCount() { return g_shaders.size(); }

void DeviceShader::ReleaseAllForGoneDevice() {
  for (DeviceShader* shader : g_shaders) shader->ReleasePrograms();
}

void DeviceShader::ReleasePrograms() {
  if (vertexShader_) vertexShader_->Release();
  if (pixelShader_) pixelShader_->Release();
  vertexShader_ = pixelShader_ = nullptr;
}

int DeviceShader::RegisterOfConstant(int number) {
  return number >= 0 && number < kShaderConstantCount ? kConstantRegisters[number] : -1;
}

bool DeviceShader::IsShaderExtension(const char* extension) {
  if (!extension) return false;
  ShaderFile file = FileOfExtension(extension);
  return file == ShaderFile::VertexSource || file == ShaderFile::PixelSource;
}

bool DeviceShader::Refuse(const std::string& text) {
  error_ = text;
  LogPrintf("DeviceShader::Load: %s", text.c_str());
  return false;
}

bool DeviceShader::Load(const void* data, size_t size, const char* name, const char* extra) {
  name_ = name ? name : "";
  extra_ = extra ? extra : "";
  // Token words, so the bytes reach the device aligned whatever memory they came in.
  program_.assign((size + 3) / 4, 0);
  if (size && data) std::memcpy(program_.data(), data, size);
  programSize_ = data ? size : 0;
  ReleasePrograms();
  size_t dot = name_.rfind('.');
  if (dot == std::string::npos) return false;
  ShaderFile file = FileOfExtension(name_.c_str() + dot + 1);
  switch (file) {
    case ShaderFile::Effect:
      return Refuse("Shader fx format is not allowed in this editor version.");
    case ShaderFile::VertexSource:
      return Refuse("Vertex-shader vsh format is not allowed in this editor version (shader compiler not present).");
    case ShaderFile::PixelSource:
      return Refuse("Pixel-shader psh format is not allowed in this editor version (shader compiler not present).");
    case ShaderFile::Unknown:
      return Refuse("Unknown file format");
    default:
      break;
  }
  if (file == ShaderFile::EffectTokens)
    file = programSize_ >= 4 && (program_[0] >> 16) == 0xFFFE ? ShaderFile::VertexTokens : ShaderFile::PixelTokens;
  GfxDevice* gfx = GetCurrentGfxDevice();
  uint32_t bytes = static_cast<uint32_t>(programSize_);
  GfxResult result = GfxResult::InvalidCall;
  if (gfx && bytes) {
    result = file == ShaderFile::VertexTokens ? gfx->CreateVertexShader(program_.data(), bytes, &vertexShader_)
                                              : gfx->CreatePixelShader(program_.data(), bytes, &pixelShader_);
  }
  if (!Succeeded(result)) {
    vertexShader_ = pixelShader_ = nullptr;
    return Refuse("Failed to load pre-compiled shader: '" + name_ + "'");
  }
  error_.clear();
  return true;
}

int DeviceShader::Begin() {
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!gfx) return 0;
  if (pixelShader_) {
    gfx->SetPixelShader(pixelShader_);
    return 1;
  }
  if (vertexShader_) {
    gfx->SetVertexShader(vertexShader_);
    return 1;
  }
  return 0;
}

void DeviceShader::End() {
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!gfx) return;
  if (pixelShader_) gfx->SetPixelShader(nullptr);
  else if (vertexShader_) gfx->SetVertexShader(nullptr);
}

int DeviceShader::MappedRegister(int number, const char* call) const {
  int reg = RegisterOfConstant(number);
  if (reg < 0) LogPrintf("DeviceShader::%s: there is no shader constant %d", call, number);
  return reg;
}

void DeviceShader::SetPixelRegisters(int firstRegister, const float* values, uint32_t count) {
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (gfx) gfx->SetPixelShaderConstantF(static_cast<uint32_t>(firstRegister), values, count);
}

void DeviceShader::SetMatrixConstant(int number, const Matrix4& matrix) {
  if (!pixelShader_) return;
  int reg = MappedRegister(number, "SetMatrixConstant");
  if (reg >= 0) SetPixelRegisters(reg, matrix.m, 4);
}

void DeviceShader::SetVectorConstant(int number, const float4& vector) {
  if (!pixelShader_) return;
  int reg = MappedRegister(number, "SetVectorConstant");
  const float values[4] = {vector.x, vector.y, vector.z, vector.w};
  if (reg >= 0) SetPixelRegisters(reg, values, 1);
}

void DeviceShader::SetScalarConstant(int /*number*/, float value) {
  if (!pixelShader_) return;
  const float values[4] = {value, value, value, value};
  SetPixelRegisters(kScalarRegister, values, 1);
}

void DeviceShader::SetColorConstant(int /*number*/, uint32_t argb, float alpha) {
  if (!pixelShader_) return;
  const float values[4] = {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((argb >> 8) & 0xFF) / 255.0f, static_cast<float>(argb & 0xFF) / 255.0f,
                           alpha};
  SetPixelRegisters(kColorRegister, values, 1);
}

void DeviceShader::SetRegisterMatrix(int firstRegister, const Matrix4& matrix) {
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!gfx || firstRegister < 0) return;
  if (pixelShader_) gfx->SetPixelShaderConstantF(static_cast<uint32_t>(firstRegister), matrix.m, 4);
  if (vertexShader_) gfx->SetVertexShaderConstantF(static_cast<uint32_t>(firstRegister), matrix.m, 4);
}

void DeviceShader::SetRegisterVector(int firstRegister, const float4& vector) {
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!gfx || firstRegister < 0) return;
  const float values[4] = {vector.x, vector.y, vector.z, vector.w};
  if (pixelShader_) gfx->SetPixelShaderConstantF(static_cast<uint32_t>(firstRegister), values, 1);
  if (vertexShader_) gfx->SetVertexShaderConstantF(static_cast<uint32_t>(firstRegister), values, 1);
}

namespace {
DeviceShader* NewShader() { return new DeviceShader(); }
}  // namespace

// Programs survive a reset: the shader row has no release or restore step.
void InstallDeviceShaderHooks() {
  DeviceObjectFactories factories = GetDeviceObjectFactories();
  factories.createShader = NewShader;
  SetDeviceObjectFactories(factories);
  DeviceObjectResetSteps steps;
  steps.deviceGone = DeviceShader::ReleaseAllForGoneDevice;
  SetDeviceObjectResetSteps(DeviceObjectKind::Shader, steps);
}
