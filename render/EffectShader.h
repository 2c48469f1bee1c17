#pragma once
// EffectShader: the resource kind of vertex and pixel shaders. Render objects
// name a shader file ("fx", "vsh" or "psh"); the resource hands the file's
// bytes to a device shader of the render device. The device takes only
// pre-compiled programs, which lie beside the named file with "_raw"
// appended ("glow.psh" loads "glow.psh_raw"), for a load and a reload alike.
//
// A shader that fails keeps the built-in "res://missing.psh" program (flat
// magenta), shows the "Effect shader error" box and goes to state
// RESOURCE_LOAD_ERROR; an unknown extension is only logged (no box). Without a render
// device nothing is loaded (state RESOURCE_LOADED, no program). The kind lives
// beside the render device it hands its bytes to. Main thread only.
#include "resources/ResourceRef.h"

class DeviceShader;

class EffectShader : public ResourceRef {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  EffectShader(const char* name, const char* options);
  ~EffectShader() override;

  // Reads the "_raw" program again; a failure shows the box, state 3 and the
  // built-in program.
  void Load() override;
  // The built-in "res://missing.psh" program.
  void CreateDefaultContent() override;
  uint32_t GetMemoryUsage() override { return 0; }

  // State 0, then the "_raw" program of name into the device shader; false
  // (logged, or with the device's text) when the extension is unknown, no
  // file opens or the device refuses the program.
  bool LoadEffectShader(const char* name, const char* options);

  DeviceShader* GetDeviceShader() const { return shader_; }

 private:
  // After a failed load of name: the error box (not for an unknown
  // extension), the built-in program and state 3.
  void Fail(const char* name);

  DeviceShader* shader_ = nullptr;
  bool fileOpened_ = false;  // the last load found a file to hand over
};

// The shader of that name through the one get-or-create sequence; null for an
// empty name. The caller owns one reference.
EffectShader* GetEffectShaderResource(const char* name, const char* options);

// The shader's file name as properties show it: without the file system's
// base path; "" for none.
const char* GetEffectShaderFileName(const EffectShader* shader);

// Registers the class "EffectShader" (after ResourceRef) and the resource
// extensions "psh" and "vsh".
void RegisterEffectShaderClass();
