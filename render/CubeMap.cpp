#include "render/CubeMap.h"

#include "core/ClassType.h"
#include "core/Log.h"
#include "core/ResourceProperty.h"
#include "platform/gfx/GfxDevice.h"
#include "render/Sprite.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DirectX9Device.h"
#include "render/device/RenderDevice.h"
#include "resources/Texture.h"
#include "scene/NamedEvents.h"

using namespace platform;

ClassType* CubeMap::ClassRecord = nullptr;

namespace {

// Stage coordinates from the camera-space reflection vector, turned back into
// world directions by the camera's rotation.
void SetReflectionCoordinates(RenderDevice& device, uint32 stage) {
  GfxDevice* gfx = GetCurrentGfxDevice();
  if (!gfx) return;
  const Matrix4 rotation = device.GetCameraRotation();
  GfxMatrix transform;
  for (int k = 0; k < 16; ++k) transform.m[k / 4][k % 4] = rotation.m[k];
  gfx->SetTransform(static_cast<GfxTransformState>(static_cast<uint32_t>(GfxTransformState::Texture0) + stage), transform);
  gfx->SetTextureStageState(stage, GfxStageState::TexCoordIndex, stage | GfxTexCoordCameraSpaceReflection);
  gfx->SetTextureStageState(stage, GfxStageState::TextureTransformFlags, GfxTextureTransform::Count3);
}

}  // namespace

CubeMap::~CubeMap() { ReleaseResource(texture_); }

ClassType* CubeMap::GetClass() const { return ClassRecord; }

const char* CubeMap::FillImplicitName(FixedString& buffer) {
  buffer.Assign(texture_ ? texture_->GetShortName() : "");
  return buffer.text;
}

ResourceRef* CubeMap::GetMainResource() { return texture_; }

const char* CubeMap::GetTextureName() const { return SpriteResourceName(texture_); }

void CubeMap::SetTextureName(const char* name) {
  Texture* texture = (name && *name) ? FindOrLoadTexture(name, "") : nullptr;
  if (texture == texture_) {
    ReleaseResource(texture);
    return;
  }
  ReleaseResource(texture_);
  texture_ = texture;
  refusalLogged_ = false;
  SendEvent("propertychange", this, true);
  renderflags &= ~RENDER_CACHE_STATE;
}

int CubeMap::Render() {
  DeviceTexture* cube = texture_ ? texture_->GetDeviceTexture() : nullptr;
  RenderDevice* device = GetRenderDevice();
  if (!cube || !device) return 0;
  if (cube->GetType() != TEXTURE_KIND_CUBE) {
    if (!refusalLogged_)
      LogPrintf("CubeMap %s: \"%s\" is not a cube texture; stage %u is left as it is", GetDisplayName().c_str(),
                texture_->GetShortName(), kCubeMapStage);
    refusalLogged_ = true;
    return 0;
  }
  device->SetTexture(cube, kCubeMapStage);
  SetReflectionCoordinates(*device, kCubeMapStage);
  return 0;
}

void RegisterCubeMapClass() {
  if (CubeMap::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType("CubeMap", [] { return static_cast<Entity*>(new CubeMap); }, &CubeMap::ClassRecord);
  CubeMap::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Gfx");
  type->AddProperty("texture:bmp", new ResourceProperty, Getter<&CubeMap::GetTextureName>,
                    Setter<&CubeMap::SetTextureName>);
}
