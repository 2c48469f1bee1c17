#include "render/DoubleSprite.h"

#include "core/ClassType.h"
#include "core/ResourceProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/VertexFormat.h"
#include "resources/Texture.h"
#include "scene/NamedEvents.h"

ClassType* DoubleSprite::ClassRecord = nullptr;

namespace {

// kSpriteVertexFormat with a second UV set.
constexpr uint32 kDoubleSpriteFormat = kSpriteVertexFormat | VERTEX_UV2;

Entity* CreateDoubleSprite() { return new DoubleSprite; }

}  // namespace

DoubleSprite::~DoubleSprite() { ReleaseResource(texture2_); }

ClassType* DoubleSprite::GetClass() const { return ClassRecord; }

const char* DoubleSprite::GetTexture2Name() const { return SpriteResourceName(texture2_); }

void DoubleSprite::SetTexture2Name(const char* name) {
  Texture* texture = (name && *name) ? FindOrLoadTexture(name, "") : nullptr;
  if (texture == texture2_) {
    ReleaseResource(texture);
    return;
  }
  if (DeviceTexture* device = texture ? texture->GetDeviceTexture() : nullptr) {
    minuv2_ = device->GetUVOffset();
    maxuv2_ = device->GetMaxUV();
    // A second texture with transparency must not hide what lies behind.
    if (texture->GetFlags() & TEXTURE_TRANSLUCENT) SetRenderFlagBits(RENDER_ZWRITE, false);
  }
  ReleaseResource(texture2_);
  texture2_ = texture;
  SendEvent("propertychange", this, true);
  ClearCaches(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

void DoubleSprite::SetMinUV2(float2 value) {
  minuv2_ = value;
  ClearCaches(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

void DoubleSprite::SetMaxUV2(float2 value) {
  maxuv2_ = value;
  ClearCaches(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES);
}

bool DoubleSprite::IsOpaque() {
  if (!Sprite::IsOpaque()) return false;
  return texture2_ && texture2_->GetDeviceTexture() && !(texture2_->GetFlags() & TEXTURE_TRANSLUCENT);
}

void DoubleSprite::UpdateRenderState() { RefreshDeviceMesh(true, false); }

void DoubleSprite::SetTextureLayers() {
  deviceMesh_->SetLayerCount(2);
  deviceMesh_->SetLayer(0, texture_ ? texture_->GetDeviceTexture() : nullptr, int(blendmode));
  deviceMesh_->SetLayer(1, texture2_ ? texture2_->GetDeviceTexture() : nullptr, int(BLEND_MULTIPLY));
}

void DoubleSprite::BuildGeometry() {
  const bool preTransformed = IsScreenSpaceMode(GetMatrixMode());
  const uint32 format = VertexFormat(kDoubleSpriteFormat, preTransformed);
  const uint32 colour = GetColorARGB();
  bool newIndices = false;
  if (!CreateBuffers(4, format, 6, &newIndices)) return;
  const SpriteUVRect uv = GetEffectiveUVRect();
  const float2 firstUV[4] = {float2(uv.min.x, uv.max.y), float2(uv.max.x, uv.max.y), float2(uv.max.x, uv.min.y),
                             float2(uv.min.x, uv.min.y)};
  const float2 secondUV[4] = {float2(minuv2_.x, maxuv2_.y), float2(maxuv2_.x, maxuv2_.y),
                              float2(maxuv2_.x, minuv2_.y), float2(minuv2_.x, minuv2_.y)};
  const float hx = size_.x * 0.5f, hy = size_.y * 0.5f;
  float2 corners[4] = {float2(-hx, -hy), float2(hx, -hy), float2(hx, hy), float2(-hx, hy)};
  if (preTransformed) GetScreenCorners(corners, false);
  for (int i = 0; i < 4; ++i) {
    vertexBuffer_->SetPosition(i, corners[i].x, corners[i].y, 0.0f);
    if (format & VERTEX_NORMAL) vertexBuffer_->SetNormal(i, 0.0f, 0.0f, preTransformed ? 1.0f : -1.0f);
    vertexBuffer_->SetDiffuse(i, 0, colour);
    vertexBuffer_->SetUV(i, 0, firstUV[i].x, firstUV[i].y);
    vertexBuffer_->SetUV(i, 1, secondUV[i].x, secondUV[i].y);
  }
  SetClampBits(VERTEX_USAGE_CLAMP_U0, VERTEX_USAGE_CLAMP_V0, uv.max);
  SetClampBits(VERTEX_USAGE_CLAMP_U1, VERTEX_USAGE_CLAMP_V1, maxuv2_);
  if (newIndices) indexBuffer_->FillQuads(0, 1, 0, true);
}

void RegisterDoubleSpriteClass() {
  if (DoubleSprite::ClassRecord) return;
  RegisterSpriteClass();
  auto* type = new ClassType("DoubleSprite", &CreateDoubleSprite, &DoubleSprite::ClassRecord);
  DoubleSprite::ClassRecord = type;
  type->SetParent(Sprite::ClassRecord);
  type->SetCategory("Gfx");
  type->AddProperty("texture2:bmp", new ResourceProperty, Getter<&DoubleSprite::GetTexture2Name>,
                    Setter<&DoubleSprite::SetTexture2Name>);
  type->AddProperty("minuv2", new Vector2fProperty, Getter<&DoubleSprite::GetMinUV2>,
                    Setter<&DoubleSprite::SetMinUV2>)
      ->SetDefault(float2(0.0f, 0.0f));
  type->AddProperty("maxuv2", new Vector2fProperty, Getter<&DoubleSprite::GetMaxUV2>,
                    Setter<&DoubleSprite::SetMaxUV2>)
      ->SetDefault(float2(1.0f, 1.0f));
}
