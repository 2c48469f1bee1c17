#include "render/BorderSprite.h"

#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/VertexFormat.h"

ClassType* BorderSprite::ClassRecord = nullptr;

namespace {

constexpr int kGridLines = 4;
constexpr int kGridVertices = kGridLines * kGridLines;
constexpr int kGridIndices = 54;  // 9 cells of two triangles
// How far along the texture each grid line lies: the inner lines both at its middle.
constexpr float kTextureFraction[kGridLines] = {0.0f, 0.5f, 0.5f, 1.0f};

Entity* CreateBorderSprite() { return new BorderSprite; }

}  // namespace

ClassType* BorderSprite::GetClass() const { return ClassRecord; }

void BorderSprite::SetBorderSize(float2 value) {
  if (value.x == bordersize_.x && value.y == bordersize_.y) return;
  bordersize_ = value;
  ClearCaches(RENDER_CACHE_VERTICES);
}

void BorderSprite::UpdateRenderState() { RefreshDeviceMesh(true, false); }

void BorderSprite::BuildGeometry() {
  const bool screen = GetMatrixMode() == MATRIX_SCREEN;
  const uint32 format = VertexFormat(kSpriteVertexFormat, screen);
  const uint32 colour = GetColorARGB();
  bool newIndices = false;
  if (!CreateBuffers(kGridVertices, format, kGridIndices, &newIndices)) return;
  const float2 range = GetEffectiveUVRect().max;
  const float hx = size_.x * 0.5f, hy = size_.y * 0.5f;
  const float columns[kGridLines] = {hx + bordersize_.x, hx, -hx, -hx - bordersize_.x};
  const float rows[kGridLines] = {hy + bordersize_.y, hy, -hy, -hy - bordersize_.y};
  const SpriteScreenPlacement placement = screen ? GetScreenPlacement() : SpriteScreenPlacement();
  for (int r = 0; r < kGridLines; ++r) {
    for (int c = 0; c < kGridLines; ++c) {
      const int i = r * kGridLines + c;
      if (screen) {
        const float2 p = placement.Apply(columns[c], -rows[r]);
        vertexBuffer_->SetPosition(i, p.x, p.y, 0.0f);
      } else {
        vertexBuffer_->SetPosition(i, columns[c], rows[r], 0.0f);
      }
      if (format & VERTEX_NORMAL) vertexBuffer_->SetNormal(i, 0.0f, 0.0f, 1.0f);
      vertexBuffer_->SetDiffuse(i, 0, colour);
      vertexBuffer_->SetUV(i, 0, kTextureFraction[c] * range.x, kTextureFraction[r] * range.y);
    }
  }
  SetClampBits(VERTEX_USAGE_CLAMP_U0, VERTEX_USAGE_CLAMP_V0, maxuv_);
  if (!newIndices) return;
  for (int r = 0; r < kGridLines - 1; ++r) {
    for (int c = 0; c < kGridLines - 1; ++c) {
      const uint32 k = uint32(kGridLines * r + c);
      const int triangle = 2 * (3 * r + c);
      indexBuffer_->SetTriangle(triangle, k, k + 1, k + 4);
      indexBuffer_->SetTriangle(triangle + 1, k + 1, k + 5, k + 4);
    }
  }
}

void RegisterBorderSpriteClass() {
  if (BorderSprite::ClassRecord) return;
  RegisterSpriteClass();
  auto* type = new ClassType("BorderSprite", &CreateBorderSprite, &BorderSprite::ClassRecord);
  BorderSprite::ClassRecord = type;
  type->SetParent(Sprite::ClassRecord);
  type->SetCategory("Gfx");
  type->AddProperty("bordersize", new Vector2fProperty, Getter<&BorderSprite::GetBorderSize>,
                    Setter<&BorderSprite::SetBorderSize>)
      ->SetDefault(float2(0.5f, 0.5f));
}
