#pragma once
// One pre-compiled shader program, vertex or pixel, made from the bytes of a file
// whose extension says which ("vsh_raw", "psh_raw"). There is no shader compiler:
// effect and source files are refused with fixed texts, and a token stream the
// device cannot run fails with "Failed to load pre-compiled shader: '<name>'".
// Failures leave the shader empty and keep their text for GetLastError; a name
// without an extension fails without touching the text.
//
// Meshes bind it around their draw (Begin, End) and pass their transforms, colours
// and lights through the constant setters, which map the engine's constant numbers
// 0-16 to fixed registers and reach only a pixel program; SetRegisterMatrix and
// SetRegisterVector write registers directly into whichever program it holds.
// Programs live in the managed pool, so a shader keeps them over a device reset.
// Every live shader sits in one process-wide list (InstallDeviceShaderHooks).
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "platform/gfx/GfxShader.h"

class DeviceTexture;

// Engine constant numbers below this have a register.
constexpr int kShaderConstantCount = 17;

class DeviceShader {
 public:
  DeviceShader();
  ~DeviceShader();                                                                        // 0
  DeviceShader(const DeviceShader&) = delete;
  DeviceShader& operator=(const DeviceShader&) = delete;

  // `extra` may be null.
  bool Load(const void* data, size_t size, const char* name, const char* extra);         // 1
  static bool IsShaderExtension(const char* extension);                                   // 2
  // Whether source files may be handed to Load: never, there is no compiler.
  bool AcceptsSource() const { return false; }                                           // 3
  const char* GetLastError() const { return error_.c_str(); }                            // 4
  // The number of passes: 1 with a program, 0 for an empty shader.
  int Begin();                                                                            // 5
  void End();                                                                             // 6
  void BeginPass(int /*pass*/) {}                                                         // 7
  void EndPass() {}                                                                       // 8
  bool Bind() { return Begin() != 0; }                                                    // 9
  // The reset steps: programs survive a reset, so there is nothing to do.
  void ReleaseVideoMemory() {}                                                            // 10
  bool RestoreVideoMemory() { return true; }                                              // 11
  // Whether the shader is an effect with techniques: never, only single programs load.
  bool IsEffect() const { return false; }                                                 // 12
  void SetMatrixConstant(int number, const Matrix4& matrix);                             // 13
  void SetVectorConstant(int number, const float4& vector);                              // 14
  void SetScalarConstant(int number, float value);                                       // 15
  void SetColorConstant(int number, uint32_t argb, float alpha);                         // 16
  void SetTexture(int /*stage*/, DeviceTexture* /*texture*/) {}                           // 17
  void SetRegisterMatrix(int firstRegister, const Matrix4& matrix);                      // 18
  void SetRegisterVector(int firstRegister, const float4& vector);                       // 19
  void SetShaderProperty(const float4& property) { property_ = property; }               // 20
  float4 GetShaderProperty() const { return property_; }                                 // 21
  // Constants reach the device as they are set; there is nothing to commit.
  void CommitConstants() {}                                                               // 22

  const std::string& GetName() const { return name_; }
  const std::string& GetExtra() const { return extra_; }
  platform::GfxShader* GetVertexShader() const { return vertexShader_; }
  platform::GfxShader* GetPixelShader() const { return pixelShader_; }
  // The register of an engine constant number; -1 outside 0-16.
  static int RegisterOfConstant(int number);

  // Every shader's programs go (the device went first).
  static void ReleaseAllForGoneDevice();
  static size_t LiveCount();

 private:
  void ReleasePrograms();
  bool Refuse(const std::string& text);
  // The register of `number`, or -1 with the refusal logged.
  int MappedRegister(int number, const char* call) const;
  void SetPixelRegisters(int firstRegister, const float* values, uint32_t count);

  platform::GfxShader* vertexShader_ = nullptr;
  platform::GfxShader* pixelShader_ = nullptr;
  float4 property_{0, 0, 0, 0};
  std::string name_;
  std::string extra_;
  std::vector<uint32_t> program_;  // the bytes given to Load, as token words
  size_t programSize_ = 0;
  std::string error_;
  size_t listIndex_ = 0;
};

// Fills the shader factory and the shader row of the reset table.
void InstallDeviceShaderHooks();
