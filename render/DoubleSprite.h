#pragma once
// DoubleSprite: a Sprite with a second texture in a second layer, multiplied
// over the first, with its own UV rectangle (category "Gfx"). In matrix modes
// SCREEN and VIEWSPACE its vertices are pre-transformed at the screen corners.
// Main thread only.
#include "render/Sprite.h"

class DoubleSprite : public Sprite {
 public:
  static ClassType* ClassRecord;

  DoubleSprite() = default;
  ~DoubleSprite() override;
  ClassType* GetClass() const override;
  bool IsOpaque() override;
  bool IsReady() override { return true; }
  void UpdateRenderState() override;
  void BuildGeometry() override;

 protected:
  void SetTextureLayers() override;

 public:

  Texture* GetTexture2() const { return texture2_; }
  const char* GetTexture2Name() const;
  // Loads the second texture; its UV range and, with transparency, RENDER_ZWRITE
  // off follow the new texture.
  void SetTexture2Name(const char* name);
  float2 GetMinUV2() const { return minuv2_; }
  void SetMinUV2(float2 value);
  float2 GetMaxUV2() const { return maxuv2_; }
  void SetMaxUV2(float2 value);

 private:
  Texture* texture2_ = nullptr;
  float2 minuv2_{0.0f, 0.0f};
  float2 maxuv2_{1.0f, 1.0f};
};

// Registers class DoubleSprite (after Sprite).
void RegisterDoubleSpriteClass();
