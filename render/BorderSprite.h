#pragma once
// BorderSprite: a Sprite stretched over a rectangle with a border around it
// (category "Gfx"), for panels and frames. A three-by-three grid of quads: the
// border columns and rows ("bordersize", outside the "size" rectangle) show the
// texture's outer halves, the inner column and row stretch its middle texel
// line. Only the maximum of the effective UV rectangle is used (minuv is not);
// u grows from the +x side towards the -x side. Main thread only.
#include "render/Sprite.h"

class BorderSprite : public Sprite {
 public:
  static ClassType* ClassRecord;

  BorderSprite() = default;
  ClassType* GetClass() const override;
  void UpdateRenderState() override;
  void BuildGeometry() override;

  float2 GetBorderSize() const { return bordersize_; }
  void SetBorderSize(float2 value);

 private:
  float2 bordersize_{0.5f, 0.5f};
};

// Registers class BorderSprite (after Sprite).
void RegisterBorderSpriteClass();
