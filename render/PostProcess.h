#pragma once
// PostProcess: one full-screen pass (category "Gfx"). It picks where it draws
// (the back buffer, the RESULT ping-pong pair or the TEMP target), where its
// image comes from (the back buffer, the last RESULT or TEMP) and draws one
// screen-covering quad that samples the image through an optional effect
// shader, optionally with a second texture on layer 1. Nodes drawn one after
// another form a chain: a RESULT-to-RESULT pass reads what the pass before it
// wrote and writes into the other RESULT texture.
//
// The three shared targets belong to the class. They are made at the first
// Render while they are empty, at the shell's client size (the viewport's
// without one), on a device with pixel shader 2.0, and made again when the
// viewport outgrows them. Render list 11 (POSTPROCESS) is never drawn: a pass
// is drawn only when its rendertype puts it in another list.
//
// A pass whose image is the texture it draws into (TEMP to TEMP) samples a
// copy of it, kept in one more class-wide target made on first need; when no
// copy can be made it draws nothing (logged once per node). Main thread only.
#include "core/math/Vector.h"
#include "render/RenderObject.h"

class Texture;

enum PostProcessSlot : int { POSTPROCESS_BACKBUFFER = 0, POSTPROCESS_RESULT = 1, POSTPROCESS_TEMP = 2 };
enum PostProcessFlag : int { POSTPROCESS_CUSTOM_SCALE = 1, POSTPROCESS_CUSTOM_UV = 2 };
enum PostProcessTexOp : int { TEXOP_GLOW = 9 };

class PostProcess : public RenderObject {
 public:
  static ClassType* ClassRecord;

  PostProcess();
  ~PostProcess() override;
  ClassType* GetClass() const override;
  const char* FillImplicitName(FixedString& buffer) override;
  int GetPropertyEditMode(Property* property) override;
  ResourceRef* GetMainResource() override;

  // Drawn whenever it and its parents are enabled.
  bool IsVisible() override;
  int Render() override;
  void UpdateRenderState() override;
  DeviceMesh* GetDeviceMesh() override { return mesh_; }

  // --- properties ---
  const char* GetTextureName() const;
  void SetTextureName(const char* name);
  Texture* GetTexture() const { return texture_; }
  const char* GetPixelShaderName() const;
  void SetPixelShaderName(const char* name);
  float2 GetMinUV() const { return minuv_; }
  void SetMinUV(float2 value) { minuv_ = value; }
  float2 GetMaxUV() const { return maxuv_; }
  void SetMaxUV(float2 value) { maxuv_ = value; }
  float2 GetTexScale() const { return texscale_; }
  void SetTexScale(float2 value) { texscale_ = value; }
  int GetSource() const { return source_; }
  void SetSource(int value);
  int GetTexOp() const { return texop_; }
  void SetTexOp(int value);
  int GetTarget() const { return target_; }
  void SetTarget(int value);
  int GetPostProcessFlags() const { return flags_; }
  void SetPostProcessFlags(int value) { flags_ = value; }
  float GetShaderProperty() const { return shaderproperty_; }
  void SetShaderProperty(float value);

 private:
  // The vertices for the viewport and the shared targets' allocation.
  void BuildQuad();
  void UpdateState();

  Texture* texture_ = nullptr;
  EffectShader* pixelShader_ = nullptr;
  float2 minuv_{0.0f, 0.0f};
  float2 maxuv_{1.0f, 1.0f};
  float2 texscale_{1.0f, 1.0f};
  int texop_ = TEXOP_GLOW;
  int source_ = POSTPROCESS_RESULT;
  int target_ = POSTPROCESS_RESULT;
  int flags_ = 0;
  float shaderproperty_ = 1.0f;
  DeviceMesh* mesh_ = nullptr;
  DeviceVertexBuffer* vertices_ = nullptr;
  DeviceIndexBuffer* indices_ = nullptr;
  uint32 builtGeneration_ = 0;  // the shared targets the quad was built for
  int2 builtViewport_{0, 0};
  bool selfReadLogged_ = false;
};

// The class-wide targets: entry 0 the device's RESULT target once a grab ran
// on a device that has one, entries 1 and 2 the RESULT pair, 3 TEMP.
DeviceTexture* GetPostProcessTarget(int index);
// Which of entries 1 and 2 is the current RESULT (0 before the first RESULT pass).
int GetPostProcessResultIndex();
// Makes the three shared targets when they are empty (see the class comment).
void CreateSharedTargets();
void ReleaseSharedTargets();

// Registers class PostProcess (after RenderObject) with its properties and
// render list 11's hooks.
void RegisterPostProcessClass();
