#include "render/device/DeviceTexture.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Log.h"
#include "core/math/PowerOfTwo.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSystem.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceTextureFormats.h"
#include "render/device/DirectX9Device.h"
#include "render/device/RenderFormats.h"

using namespace platform;

namespace {

std::vector<DeviceTexture*> g_textures;

DirectX9Device* CurrentDevice() { return static_cast<DirectX9Device*>(GetRenderDevice()); }
GfxDevice* CurrentGfx() {
  DirectX9Device* device = CurrentDevice();
  return device ? device->GetGfxDevice() : nullptr;
}

GfxSurface* AsSurface(GfxResource* object) { return static_cast<GfxSurface*>(object); }
GfxTexture* AsTexture(GfxResource* object) { return static_cast<GfxTexture*>(object); }

// The first format of the asked code's fallback list the device offers as a texture.
GfxFormat ChooseFormat(int formatCode, uint32_t usage) {
  DirectX9Device* device = CurrentDevice();
  if (!device || !device->GetGfxSystem()) return GfxFormat::Unknown;
  for (int code : TextureFormatFallbacks(formatCode)) {
    GfxFormat format = GetGfxFormat(code);
    if (Succeeded(device->GetGfxSystem()->CheckDeviceFormat(GfxDeviceType::Hardware, device->GetDisplayGfxFormat(), usage,
                                                             GfxResourceKind::Texture, format)))
      return format;
  }
  return GfxFormat::Unknown;
}

}  // namespace

DeviceTexture::DeviceTexture() {
  listIndex_ = g_textures.size();
  g_textures.push_back(this);
}

DeviceTexture::~DeviceTexture() {
  // Mesh layers naming this texture would read freed memory at their next draw.
  if (auto gone = GetDeviceTextureServices().textureGone) gone(this);
  DeviceTexture* last = g_textures.back();
  g_textures[listIndex_] = last;
  last->listIndex_ = listIndex_;
  g_textures.pop_back();
  ReleaseObject();
}

size_t DeviceTexture::LiveCount() { return g_textures.size(); }

void DeviceTexture::ReleaseObject() {
  if (lockMode_ != TEXTURE_UNLOCKED && object_) Lock(TEXTURE_UNLOCKED, lockedLevel_);
  if (staging_) staging_->Release();
  staging_ = nullptr;
  if (object_) object_->Release();
  object_ = nullptr;
  lockMode_ = TEXTURE_UNLOCKED;
  bits_ = nullptr;
  pitch_ = 0;
}

void DeviceTexture::SetAllocatedSize(uint32_t width, uint32_t height) {
  allocatedWidth_ = static_cast<int>(width);
  allocatedHeight_ = static_cast<int>(height);
  uvScale_ = float2(1.0f / width, 1.0f / height);
  uvOffset_ = float2(0, 0);
  maxUV_ = float2(static_cast<float>(width_) / width, static_cast<float>(height_) / height);
}

bool DeviceTexture::Create(int width, int height, int formatCode, int kind, uint32_t flags, int levelsOrDepth) {
  ReleaseObject();
  kind_ = kind;
  GfxDevice* gfx = CurrentGfx();
  bool made = false;
  if (gfx && width > 0 && height > 0 && kind >= TEXTURE_KIND_SURFACE && kind <= TEXTURE_KIND_VOLUME) {
    width_ = width;
    height_ = height;
    SetAllocatedSize(NextPowerOfTwo(static_cast<uint32_t>(width)), NextPowerOfTwo(static_cast<uint32_t>(height)));
    bool renderTarget = flags & TEXTURE_FLAG_RENDER_TARGET;
    GfxPool pool = renderTarget ? GfxPool::Default : GfxPool::Managed;
    uint32_t levels = flags & (TEXTURE_FLAG_MIPMAPS | TEXTURE_FLAG_MIPMAPS_ALT) ? 0 : 1;
    uint32_t usage = renderTarget ? GfxUsageRenderTarget : GfxUsageNone;
    // A full chain is rebuilt from its top level when that is written, so minifying
    // never samples lower levels nobody filled.
    if (levels == 0 && kind == TEXTURE_KIND_2D && !renderTarget) usage |= GfxUsageAutoGenMipmap;
    GfxFormat format = ChooseFormat(formatCode, usage);
    uint32_t aw = static_cast<uint32_t>(allocatedWidth_), ah = static_cast<uint32_t>(allocatedHeight_);
    GfxTexture* texture = nullptr;
    if (format != GfxFormat::Unknown) {
      if (kind == TEXTURE_KIND_SURFACE) {
        uint32_t surfaceLevels = levelsOrDepth > 0 ? static_cast<uint32_t>(levelsOrDepth) : 1;
        if (Succeeded(gfx->CreateTexture(aw, ah, surfaceLevels, GfxUsageNone, format, GfxPool::SystemMem, &texture))) {
          GfxSurface* surface = nullptr;
          if (Succeeded(texture->GetSurfaceLevel(0, &surface))) object_ = surface;
          texture->Release();
        }
      } else if (kind == TEXTURE_KIND_2D) {
        if (Succeeded(gfx->CreateTexture(aw, ah, levels, usage, format, pool, &texture))) object_ = texture;
      } else if (kind == TEXTURE_KIND_CUBE) {
        if (Succeeded(gfx->CreateCubeTexture(aw, levels, GfxUsageNone, format, pool, &texture))) object_ = texture;
      } else {
        uint32_t depth = NextPowerOfTwo(static_cast<uint32_t>(levelsOrDepth > 0 ? levelsOrDepth : 1));
        if (Succeeded(gfx->CreateVolumeTexture(aw, ah, depth, levels, usage, format, pool, &texture))) object_ = texture;
      }
    }
    made = object_ != nullptr;
  }
  if (!made) {
    kind_ = TEXTURE_KIND_NONE;
    width_ = height_ = allocatedWidth_ = allocatedHeight_ = 0;
    formatCode_ = 0;
    levels_ = 0;
    return false;
  }
  flags_ = flags;
  depthAsked_ = levelsOrDepth;
  GfxSurfaceDesc desc;
  if (kind_ == TEXTURE_KIND_SURFACE) {
    AsSurface(object_)->GetDesc(&desc);
    levels_ = 1;
  } else {
    AsTexture(object_)->GetLevelDesc(0, &desc);
    levels_ = static_cast<int>(AsTexture(object_)->GetLevelCount());
  }
  formatCode_ = GetFormatCode(desc.format);
  // The allocated size is what the device gave, so coordinates follow the real level.
  SetAllocatedSize(desc.width, desc.height);
  return true;
}

void DeviceTexture::Fail(const std::string& text) {
  error_ = text;
  LogPrintf("DeviceTexture: %s", text.c_str());
}

bool DeviceTexture::LockFailed(GfxResult result) {
  char code[16];
  std::snprintf(code, sizeof code, "%x", static_cast<uint32_t>(result));
  Fail(std::string("Texture lock failed. D3D error code is ") + code);
  return false;
}

bool DeviceTexture::Lock(int mode, int level) {
  if (mode == lockMode_) return mode == TEXTURE_UNLOCKED || Locked();
  if (!object_) return mode == TEXTURE_UNLOCKED;
  bool renderTarget = flags_ & TEXTURE_FLAG_RENDER_TARGET;
  GfxDevice* gfx = CurrentGfx();
  if (mode == TEXTURE_UNLOCKED) {
    bool wroteLevelZero = lockMode_ == TEXTURE_LOCK_WRITE && lockedLevel_ == 0;
    if (renderTarget && staging_) {
      staging_->UnlockRect();
      if (lockMode_ == TEXTURE_LOCK_WRITE && gfx) {
        GfxSurface* target = GetLevelSurface(0);
        if (target) {
          gfx->StretchRect(staging_, nullptr, target, nullptr, GfxTextureFilter::Point);
          target->Release();
        }
      }
      staging_->Release();
      staging_ = nullptr;
    } else if (kind_ == TEXTURE_KIND_SURFACE) {
      AsSurface(object_)->UnlockRect();
    } else if (kind_ == TEXTURE_KIND_CUBE) {
      AsTexture(object_)->UnlockRect(static_cast<GfxCubeFace>(lockedLevel_), 0);
    } else if (kind_ == TEXTURE_KIND_VOLUME) {
      AsTexture(object_)->UnlockBox(static_cast<uint32_t>(lockedLevel_));
    } else {
      AsTexture(object_)->UnlockRect(static_cast<uint32_t>(lockedLevel_));
    }
    // Lower levels nobody writes would be sampled undefined when minified: they are
    // made from the written top level.
    if (wroteLevelZero && kind_ == TEXTURE_KIND_2D && levels_ > 1 && !renderTarget)
      AsTexture(object_)->GenerateMipSubLevels();
    lockMode_ = TEXTURE_UNLOCKED;
    bits_ = nullptr;
    pitch_ = 0;
    return true;
  }
  if (mode != TEXTURE_LOCK_READ && mode != TEXTURE_LOCK_WRITE) return false;
  if (lockMode_ != TEXTURE_UNLOCKED) Lock(TEXTURE_UNLOCKED, lockedLevel_);
  uint32_t lockFlags = mode == TEXTURE_LOCK_READ ? GfxLockReadOnly : GfxLockNone;
  GfxLockedRect rect;
  GfxResult result = GfxResult::Ok;
  if (renderTarget && kind_ != TEXTURE_KIND_SURFACE) {
    if (!gfx) return false;
    if (staging_) staging_->Release();
    staging_ = nullptr;
    GfxSurfaceDesc desc;
    AsTexture(object_)->GetLevelDesc(0, &desc);
    result = gfx->CreateOffscreenPlainSurface(static_cast<uint32_t>(allocatedWidth_), static_cast<uint32_t>(allocatedHeight_),
                                              desc.format, mode == TEXTURE_LOCK_READ ? GfxPool::SystemMem : GfxPool::Default,
                                              &staging_);
    if (Succeeded(result) && mode == TEXTURE_LOCK_READ) {
      GfxSurface* target = GetLevelSurface(0);
      result = target ? gfx->GetRenderTargetData(target, staging_) : GfxResult::InvalidCall;
      if (target) target->Release();
    }
    if (Succeeded(result)) result = staging_->LockRect(&rect, nullptr, lockFlags);
    if (!Succeeded(result) && staging_) {
      staging_->Release();
      staging_ = nullptr;
    }
  } else if (kind_ == TEXTURE_KIND_SURFACE) {
    result = AsSurface(object_)->LockRect(&rect, nullptr, lockFlags);
  } else if (kind_ == TEXTURE_KIND_CUBE) {
    result = AsTexture(object_)->LockRect(static_cast<GfxCubeFace>(level), 0, &rect, nullptr, lockFlags);
  } else if (kind_ == TEXTURE_KIND_VOLUME) {
    GfxLockedBox box;
    result = AsTexture(object_)->LockBox(static_cast<uint32_t>(level), &box, nullptr, lockFlags);
    rect.pitch = box.rowPitch;
    rect.bits = box.bits;
  } else {
    result = AsTexture(object_)->LockRect(static_cast<uint32_t>(level), &rect, nullptr, lockFlags);
  }
  if (!Succeeded(result)) return LockFailed(result);
  lockMode_ = mode;
  lockedLevel_ = level;
  pitch_ = rect.pitch;
  bits_ = static_cast<uint8_t*>(rect.bits);
  return true;
}

uint8_t* DeviceTexture::GetLockedArgbRows(int* pitch) const {
  if (!Locked() || (formatCode_ != FORMAT_A8R8G8B8 && formatCode_ != FORMAT_X8R8G8B8)) return nullptr;
  if (pitch) *pitch = pitch_;
  return bits_;
}

GfxSurface* DeviceTexture::GetLevelSurface(int level) const {
  if (!object_) return nullptr;
  GfxSurface* surface = nullptr;
  if (kind_ == TEXTURE_KIND_SURFACE) {
    surface = AsSurface(object_);
    surface->AddRef();
  } else if (kind_ == TEXTURE_KIND_2D) {
    AsTexture(object_)->GetSurfaceLevel(static_cast<uint32_t>(level), &surface);
  } else if (kind_ == TEXTURE_KIND_CUBE) {
    AsTexture(object_)->GetCubeMapSurface(static_cast<GfxCubeFace>(level), 0, &surface);
  }
  return surface;
}

GfxTexture* DeviceTexture::GetGfxTexture() const {
  return kind_ >= TEXTURE_KIND_2D && object_ ? AsTexture(object_) : nullptr;
}

void DeviceTexture::MakeFromSurface(GfxSurface* surface) {
  ReleaseObject();
  if (!surface) return;
  surface->AddRef();
  object_ = surface;
  kind_ = TEXTURE_KIND_SURFACE;
  levels_ = 1;
  flags_ = 0;
  formatCode_ = GetFormatCode(surface->Format());
  width_ = static_cast<int>(surface->Width());
  height_ = static_cast<int>(surface->Height());
  SetAllocatedSize(surface->Width(), surface->Height());
}

float2 DeviceTexture::UVToPixelF(float u, float v) const {
  return float2(std::fmod(u, 1.0f) * allocatedWidth_ - 0.5f, std::fmod(v, 1.0f) * allocatedHeight_ - 0.5f);
}

int2 DeviceTexture::UVToPixel(float u, float v) const {
  return int2(static_cast<int>(std::fmod(u, 1.0f) * allocatedWidth_), static_cast<int>(std::fmod(v, 1.0f) * allocatedHeight_));
}

float2 DeviceTexture::PixelToUV(float x, float y) const {
  return float2(x / allocatedWidth_, y / allocatedHeight_);
}

size_t DeviceTexture::GetMemorySize() const {
  size_t levelZero = TextureFormatBitsPerPixel(formatCode_) * static_cast<size_t>(allocatedWidth_) * allocatedHeight_ / 8;
  size_t total = 0;
  for (int level = 0; level < levels_; ++level) total += level < 32 ? levelZero >> (2 * level) : 0;
  return total;
}

void DeviceTexture::ReleaseRenderTargets() {
  for (DeviceTexture* texture : g_textures)
    if (texture->TestFlags(TEXTURE_FLAG_RENDER_TARGET) && texture->object_) texture->ReleaseObject();
}

bool DeviceTexture::RestoreRenderTargets() {
  bool result = true;
  for (DeviceTexture* texture : g_textures) {
    if (!texture->TestFlags(TEXTURE_FLAG_RENDER_TARGET) || texture->object_) continue;
    int kind = texture->kind_ ? texture->kind_ : TEXTURE_KIND_2D;
    result = texture->Create(texture->width_, texture->height_, texture->formatCode_, kind, texture->flags_,
                             texture->depthAsked_);
  }
  return result;
}

void DeviceTexture::ReleaseAllForGoneDevice() {
  for (DeviceTexture* texture : g_textures) texture->ReleaseObject();
}

const char* GetNativeTextureExtension(int index) {
  static const char* const extensions[] = {"dds", ""};
  return index >= 0 && index < 2 ? extensions[index] : "";
}
