#pragma once
// ShaderSettings: a plain node (category "Gfx", never drawn) that holds one
// effect shader and a four-component shader property, and pushes the property
// into the shader (vector constant 2) whenever a component changes. Setting a
// component first takes the shader's current property, so the node follows
// what other users of the same shader set.
//
// "GetAverageScreenColor()" measures the average colour of the last frame:
// the TEMP target (which holds the frame drawn last, since EndScene swaps
// RESULT and TEMP) is drawn into a 32 x 32 render target and its texels are
// read back. The copy goes through "zentrobe/shaders/straight_hdr_copy.fx"
// when that loads, else without a shader. Without a TEMP target, or when the
// small target cannot be made or read, the answer is (0, 0, 0) (logged once).
// The render target found before the copy is set again after it.
// Main thread only.
#include "core/math/Vector.h"
#include "scene/Node.h"

class DeviceTexture;
class EffectShader;

class ShaderSettings : public Node {
 public:
  static ClassType* ClassRecord;

  ShaderSettings() = default;
  ~ShaderSettings() override;
  ClassType* GetClass() const override;

  const char* GetPixelShaderName() const;
  void SetPixelShaderName(const char* name);
  EffectShader* GetShader() const { return shader_; }
  float4 GetShaderProperty() const { return property_; }
  float GetX() const { return property_.x; }
  float GetY() const { return property_.y; }
  float GetZ() const { return property_.z; }
  float GetW() const { return property_.w; }
  void SetX(float value) { SetComponent(0, value); }
  void SetY(float value) { SetComponent(1, value); }
  void SetZ(float value) { SetComponent(2, value); }
  void SetW(float value) { SetComponent(3, value); }

  float3 GetAverageScreenColor();
  // The 32 x 32 target the last measure drew into (null before the first).
  DeviceTexture* GetAverageTexture() const { return averageTexture_; }

 private:
  void SetComponent(int index, float value);
  // Draws the source into the small target; false when nothing was drawn.
  bool CopyIntoAverageTexture(DeviceTexture* source);

  EffectShader* shader_ = nullptr;
  float4 property_{1.0f, 1.0f, 1.0f, 1.0f};
  DeviceTexture* averageTexture_ = nullptr;
  EffectShader* copyShader_ = nullptr;
  bool averageTried_ = false;
  bool failureLogged_ = false;
};

// The copy program's file, a game file beside the engine's built-in ones.
inline constexpr const char* kAverageCopyShader = "zentrobe/shaders/straight_hdr_copy.fx";
// The side of the small target the average is read from.
inline constexpr int kAverageTextureSide = 32;

// Registers class ShaderSettings (after Node): "pixelshader:fx", the four
// "shaderproperty" components and "GetAverageScreenColor():float3".
void RegisterShaderSettingsClass();
