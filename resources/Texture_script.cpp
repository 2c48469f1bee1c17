// The script class "Texture": its methods, constants and registration.
#include "core/ClassType.h"
#include "core/Log.h"
#include "core/ScriptFunction.h"
#include "resources/ImageCodec.h"
#include "resources/ResourceRegistry.h"
#include "resources/Texture.h"
#include "resources/TextureAtlas.h"
#include "resources/TextureDevice.h"

// The old device texture is dropped first, so a failed creation leaves the texture in the error
// state with no device texture at all.
void Texture::InitTexture(int2 size, int kind) {
  DropDeviceTexture();
  TextureDevice& device = GetTextureDevice();
  // Only TEX_RENDERTARGET asks for render-target usage; every other kind asks for none.
  uint32 newUsage = kind == TEX_RENDERTARGET ? uint32(TEXTURE_USAGE_RENDER_TARGET) : 0u;
  // A size no device can hold is refused before the device is asked for it.
  int maxSide = device.GetMaxTextureSide();
  // With maxSide 4096, (4096, 1) is usable and (0, 8) or (4097, 4) is refused.
  bool usable = size.x > 0 && size.y > 0 && size.x <= maxSide && size.y <= maxSide;
  deviceTexture = usable ? device.CreateTexture(size.x, size.y, kTextureFormatLoaded, kTextureCreateMode, newUsage)
                         : nullptr;
  if (!deviceTexture) {
    SetErrorState(RESOURCE_LOAD_ERROR);
    LogPrintf("Error while creating texture");
    return;
  }
  // Stores what the device reports rather than what was requested; SetRenderTarget later tests
  // this usage.
  createMode = device.GetMode(deviceTexture);
  usage = device.GetUsage(deviceTexture);
  format = device.GetFormat(deviceTexture);
  width = size.x;
  height = size.y;
  x = y = 0;
}

void Texture::FillTexture(int colour) {
  DeviceTexture* shown = GetDeviceTexture();
  TextureDevice& device = GetTextureDevice();
  // Nothing is written when there is no device texture or the lock fails, and the unlock runs only
  // after a successful lock.
  if (!shown || !device.Lock(shown, ACCESS_WRITE)) return;
  int2 size = device.GetSize(shown);
  for (int py = 0; py < size.y; ++py)
    for (int px = 0; px < size.x; ++px) device.SetPixel(shown, px, py, uint32(colour));
  device.Lock(shown, ACCESS_NONE);
}

void Texture::SetAccessMode(int mode) {
  // The mode goes straight to Lock, so a script must pass ACCESS_NONE itself to unlock.
  if (DeviceTexture* shown = GetDeviceTexture()) GetTextureDevice().Lock(shown, mode);
}

// Pixels outside the device texture's image read 0 and are not written.
int Texture::ScriptGetPixel(int2 at) {
  DeviceTexture* shown = GetDeviceTexture();
  if (!shown || !InsideDeviceTexture(at)) return 0;
  return int(GetTextureDevice().GetPixel(shown, at.x, at.y));
}

void Texture::ScriptSetPixel(int2 at, int colour) {
  DeviceTexture* shown = GetDeviceTexture();
  if (shown && InsideDeviceTexture(at)) GetTextureDevice().SetPixel(shown, at.x, at.y, uint32(colour));
}

bool Texture::InsideDeviceTexture(int2 at) const {
  // Bounds come from the device texture's image size, not from this texture's width and height
  // fields.
  int2 size = GetTextureDevice().GetSize(GetDeviceTexture());
  return at.x >= 0 && at.y >= 0 && at.x < size.x && at.y < size.y;
}

void Texture::DrawQuad(float2 texelMin, float2 texelMax, float2 screenMin, float2 screenMax) {
  if (DeviceTexture* shown = GetDeviceTexture())
    GetTextureDevice().DrawQuad(shown, texelMin, texelMax, screenMin, screenMax);
}

void Texture::SetRenderTarget(Texture* target) {
  // Only this texture's own usage is tested, not target's; a null target returns drawing to the
  // back buffer.
  if (!(usage & TEXTURE_USAGE_RENDER_TARGET)) return;
  GetTextureDevice().SetRenderTarget(target ? target->GetDeviceTexture() : nullptr);
}

namespace {

// Runs as the class clean-up hook, emptying the atlas map as well as the per-file texture table
// and the codecs.
void CleanUpTextureClass() {
  ClearTextureAtlases();
  ClearTexturesByFile();
  ReleaseImageCodecs();
}

}  // namespace

void RegisterTextureClass() {
  // A second call returns at once because the class record is already set.
  if (Texture::ClassRecord) return;
  // The parent class is registered first so ResourceRef::ClassRecord exists for SetParent.
  RegisterResourceRefClass();
  auto* type = new ClassType(
      "Texture", [] { return static_cast<Entity*>(new Texture("", "")); }, &Texture::ClassRecord);
  Texture::ClassRecord = type;
  type->SetParent(ResourceRef::ClassRecord);
  type->SetCleanupHook(&CleanUpTextureClass);

  // Every script method below gets the same flags.
  const uint32 flags = FUNCTION_SCRIPT_METHOD | FUNCTION_TAKES_BLOCK;
  type->AddMethod("InitTexture(int2,int)", Native<&Texture::InitTexture>, flags);
  type->AddMethod("FillTexture(int)", Native<&Texture::FillTexture>, flags);
  type->AddMethod("SetAccessMode(int)", Native<&Texture::SetAccessMode>, flags);
  type->AddMethod("GetSize():int2", Native<&Texture::ScriptGetSize>, flags);
  type->AddMethod("GetPixel(int2):int", Native<&Texture::ScriptGetPixel>, flags);
  type->AddMethod("SetPixel(int2,int)", Native<&Texture::ScriptSetPixel>, flags);
  type->AddMethod("DrawQuad(float2,float2,float2,float2)", Native<&Texture::DrawQuad>, flags);
  type->AddMethod("SetRenderTarget(Texture)", Native<&Texture::SetRenderTarget>, flags);

  static const NamedConstant kConstants[] = {
      {"ACCESS_NONE", ACCESS_NONE},   {"ACCESS_READ", ACCESS_READ}, {"ACCESS_WRITE", ACCESS_WRITE},
      {"TEX_NORMAL", TEX_NORMAL},     {"TEX_RENDERTARGET", TEX_RENDERTARGET},
  };
  type->AddConstants(kConstants);

  // The codecs are set up before the extensions are registered; only bmp and png are registered
  // here.
  GetImageCodecs();
  RegisterResourceExtension("bmp");
  RegisterResourceExtension("png");
}
