#include "platform/gfx/GfxTexture.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/GfxDeviceBase.h"
#include "platform/gfx/GfxFormats.h"
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxStateInfo.h"

namespace platform {

// ---------------------------------------------------------------------------
// GfxImageResource

GfxImageResource::GfxImageResource(GfxDeviceBase* device, GfxResourceKind kind, GfxPool pool, const GfxImageDesc& desc)
    : GfxResource(device, kind, pool),
      levels_(desc.levels),
      format_(desc.format),
      usage_(desc.usage),
      keepBytes_(desc.keepBytes),
      lockable_(desc.lockable) {
  size_t offset = 0;
  for (uint32_t face = 0; face < desc.faces; ++face) {
    for (uint32_t level = 0; level < desc.levels; ++level) {
      GfxSubresource sub;
      sub.width = GfxLevelSize(desc.width, level);
      sub.height = GfxLevelSize(desc.height, level);
      sub.depth = GfxLevelSize(desc.depth, level);
      sub.rowPitch = GfxRowPitch(format_, sub.width);
      sub.slicePitch = sub.rowPitch * GfxRowCount(format_, sub.height);
      sub.offset = offset;
      sub.bytes = size_t(sub.slicePitch) * sub.depth;
      offset += sub.bytes;
      subs_.push_back(sub);
    }
  }
  locks_.resize(subs_.size());
  if (keepBytes_) bytes_.assign(offset, 0);
}

uint8_t* GfxImageResource::KeptBytes(uint32_t sub) {
  if (!keepBytes_ || sub >= subs_.size()) return nullptr;
  return bytes_.data() + subs_[sub].offset;
}

GfxResult GfxImageResource::LockSubresource(const char* call, uint32_t sub, const GfxBox* box, uint32_t flags,
                                            GfxLockedBox* out) {
  if (!CheckDevice(call)) return GfxResult::InvalidCall;
  if (!out) return Refuse(call, "no place for the locked bits");
  if (sub >= subs_.size()) return Refuse(call, "no such level");
  if (!lockable_) return Refuse(call, "this image cannot be locked by the CPU");
  LockState& lock = locks_[sub];
  if (lock.locked) return Refuse(call, "the level is locked already");
  const GfxSubresource& layout = subs_[sub];
  GfxBox area{0, 0, layout.width, layout.height, 0, layout.depth};
  if (box) {
    if (box->left >= box->right || box->top >= box->bottom || box->front >= box->back ||
        box->right > layout.width || box->bottom > layout.height || box->back > layout.depth)
      return Refuse(call, "the area lies outside the level");
    if (IsGfxCompressedFormat(format_) && ((box->left | box->top) & 3))
      return Refuse(call, "a compressed area must start on a 4x4 block");
    area = *box;
  }
  GfxResult injected = GetDevice()->InjectedResult(call);
  if (!Succeeded(injected)) return injected;

  uint8_t* base = KeptBytes(sub);
  if (!base) {
    lock.temporary.assign(layout.bytes, 0);
    if (!(flags & GfxLockDiscard)) OnReadBack(sub, lock.temporary.data());
    base = lock.temporary.data();
  }
  const GfxFormatInfo& info = GetGfxFormatInfo(format_);
  size_t rowOffset = IsGfxCompressedFormat(format_) ? size_t(area.left / 4) * info.blockBytes
                                                     : size_t(area.left) * info.bitsPerPixel / 8;
  out->rowPitch = static_cast<int32_t>(layout.rowPitch);
  out->slicePitch = static_cast<int32_t>(layout.slicePitch);
  out->bits = base + size_t(area.front) * layout.slicePitch + size_t(GfxRowCount(format_, area.top)) * layout.rowPitch +
              rowOffset;
  lock.locked = true;
  lock.flags = flags;
  lock.box = area;
  return GfxResult::Ok;
}

GfxResult GfxImageResource::UnlockSubresource(const char* call, uint32_t sub) {
  if (sub >= subs_.size() || !locks_[sub].locked) return Refuse(call, "the level is not locked");
  LockState& lock = locks_[sub];
  lock.locked = false;
  const uint8_t* bytes = keepBytes_ ? KeptBytes(sub) : lock.temporary.data();
  if (!(lock.flags & GfxLockReadOnly) && GetDevice()) OnUpload(sub, lock.box, bytes);
  std::vector<uint8_t>().swap(lock.temporary);
  return GfxResult::Ok;
}

// ---------------------------------------------------------------------------
// GfxSurface

GfxSurface::GfxSurface(GfxDeviceBase* device, GfxPool pool, const GfxImageDesc& desc)
    : GfxImageResource(device, GfxResourceKind::Surface, pool, desc) {}

GfxSurface::GfxSurface(GfxTexture* container, uint32_t sub)
    : GfxImageResource(container->GetDevice(), GfxResourceKind::Surface, container->GetPool(),
                       GfxImageDesc{container->GetFormat(), container->GetUsage(), 1, 1, 1, 0, 0, false, false}),
      container_(container),
      sub_(sub) {
  CountOn(container);
}

GfxImageResource* GfxSurface::Image() {
  return container_ ? static_cast<GfxImageResource*>(container_) : this;
}

uint32_t GfxSurface::Width() const {
  return container_ ? container_->GetSubresource(sub_).width : GetSubresource(0).width;
}

uint32_t GfxSurface::Height() const {
  return container_ ? container_->GetSubresource(sub_).height : GetSubresource(0).height;
}

GfxFormat GfxSurface::Format() const { return GetFormat(); }

bool GfxSurface::IsRenderTarget() const { return (GetUsage() & GfxUsageRenderTarget) != 0; }

GfxResult GfxSurface::GetDesc(GfxSurfaceDesc* desc) const {
  if (!desc) return Refuse("GetDesc", "no place for the description");
  *desc = GfxSurfaceDesc{GetFormat(), GfxResourceKind::Surface, GetUsage(), GetPool(), Width(), Height(), 1};
  return GfxResult::Ok;
}

namespace {

// A rectangle as a box of depth one; false when it cannot lie inside any image.
bool RectToBox(const GfxRect* rect, GfxBox* box) {
  if (!rect) return true;
  if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top) return false;
  *box = GfxBox{uint32_t(rect->left), uint32_t(rect->top), uint32_t(rect->right), uint32_t(rect->bottom), 0, 1};
  return true;
}

std::string TextureRectText(const GfxRect* rect) {
  if (!rect) return "all";
  return std::to_string(rect->left) + "," + std::to_string(rect->top) + "," + std::to_string(rect->right) + "," +
         std::to_string(rect->bottom);
}

}  // namespace

GfxResult GfxSurface::LockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t flags) {
  if (IsTracing()) Trace("LockRect(%s, %s)", TextureRectText(rect).c_str(), GfxLockText(flags).c_str());
  if (!locked) return Refuse("LockRect", "no place for the locked bits");
  GfxBox box;
  if (!RectToBox(rect, &box)) return Refuse("LockRect", "the area lies outside the surface");
  GfxLockedBox result;
  GfxResult outcome = Image()->LockSubresource("LockRect", sub_, rect ? &box : nullptr, flags, &result);
  if (Succeeded(outcome)) *locked = GfxLockedRect{result.rowPitch, result.bits};
  return outcome;
}

GfxResult GfxSurface::UnlockRect() {
  Trace("UnlockRect()");
  return Image()->UnlockSubresource("UnlockRect", sub_);
}

// ---------------------------------------------------------------------------
// GfxTexture

namespace {

GfxResourceKind CheckedKind(GfxResourceKind kind) {
  return kind == GfxResourceKind::CubeTexture || kind == GfxResourceKind::VolumeTexture ? kind
                                                                                         : GfxResourceKind::Texture;
}

}  // namespace

GfxTexture::GfxTexture(GfxDeviceBase* device, const Desc& desc)
    : GfxImageResource(device, CheckedKind(desc.kind), desc.pool,
                       GfxImageDesc{desc.format, desc.usage, desc.width,
                                 desc.kind == GfxResourceKind::CubeTexture ? desc.width : desc.height,
                                 desc.kind == GfxResourceKind::VolumeTexture ? desc.depth : 1, desc.levels,
                                 desc.kind == GfxResourceKind::CubeTexture ? 6u : 1u, desc.keepBytes,
                                 // The CPU reaches render targets and default-pool textures only
                                 // through copies, unless they were made dynamic.
                                 !(desc.usage & (GfxUsageRenderTarget | GfxUsageDepthStencil)) &&
                                     (desc.pool != GfxPool::Default || (desc.usage & GfxUsageDynamic))}) {
  levelSurfaces_.assign(SubresourceCount(), nullptr);
}

GfxTexture::~GfxTexture() {
  for (GfxSurface* surface : levelSurfaces_) delete surface;
}

GfxResult GfxTexture::GetLevelDesc(uint32_t level, GfxSurfaceDesc* desc) const {
  if (!desc || level >= levels_) return Refuse("GetLevelDesc", "no such level");
  const GfxSubresource& sub = GetSubresource(level);
  *desc = GfxSurfaceDesc{GetFormat(), GetKind(), GetUsage(), GetPool(), sub.width, sub.height, sub.depth};
  return GfxResult::Ok;
}

GfxResult GfxTexture::SurfaceOf(const char* call, uint32_t face, uint32_t level, GfxSurface** surface) {
  if (!surface) return Refuse(call, "no place for the surface");
  *surface = nullptr;
  if (!CheckDevice(call)) return GfxResult::InvalidCall;
  if (GetKind() == GfxResourceKind::VolumeTexture) return Refuse(call, "a volume has no surfaces");
  if (face >= FaceCount() || level >= levels_) return Refuse(call, "no such level");
  uint32_t sub = SubresourceOf(face, level);
  if (!levelSurfaces_[sub]) levelSurfaces_[sub] = new GfxSurface(this, sub);
  *surface = levelSurfaces_[sub];
  AddRef();
  return GfxResult::Ok;
}

GfxResult GfxTexture::GetSurfaceLevel(uint32_t level, GfxSurface** surface) {
  if (GetKind() != GfxResourceKind::Texture) return Refuse("GetSurfaceLevel", "not a 2D texture");
  return SurfaceOf("GetSurfaceLevel", 0, level, surface);
}

GfxResult GfxTexture::GetCubeMapSurface(GfxCubeFace face, uint32_t level, GfxSurface** surface) {
  if (GetKind() != GfxResourceKind::CubeTexture) return Refuse("GetCubeMapSurface", "not a cube texture");
  return SurfaceOf("GetCubeMapSurface", static_cast<uint32_t>(face), level, surface);
}

GfxResult GfxTexture::LockLevelRect(const char* call, uint32_t face, uint32_t level, GfxLockedRect* locked,
                                    const GfxRect* rect, uint32_t flags) {
  if (!locked) return Refuse(call, "no place for the locked bits");
  if (face >= FaceCount() || level >= levels_) return Refuse(call, "no such level");
  GfxBox box;
  if (!RectToBox(rect, &box)) return Refuse(call, "the area lies outside the level");
  GfxLockedBox result;
  GfxResult outcome = LockSubresource(call, SubresourceOf(face, level), rect ? &box : nullptr, flags, &result);
  if (Succeeded(outcome)) *locked = GfxLockedRect{result.rowPitch, result.bits};
  return outcome;
}

GfxResult GfxTexture::LockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect, uint32_t flags) {
  if (IsTracing()) Trace("LockRect(%u, %s, %s)", level, TextureRectText(rect).c_str(), GfxLockText(flags).c_str());
  if (GetKind() != GfxResourceKind::Texture) return Refuse("LockRect", "not a 2D texture");
  return LockLevelRect("LockRect", 0, level, locked, rect, flags);
}

GfxResult GfxTexture::UnlockRect(uint32_t level) {
  Trace("UnlockRect(%u)", level);
  if (GetKind() != GfxResourceKind::Texture || level >= levels_) return Refuse("UnlockRect", "no such level");
  return UnlockSubresource("UnlockRect", level);
}

GfxResult GfxTexture::LockRect(GfxCubeFace face, uint32_t level, GfxLockedRect* locked, const GfxRect* rect,
                               uint32_t flags) {
  if (IsTracing())
    Trace("LockRect(face %u, %u, %s, %s)", static_cast<uint32_t>(face), level, TextureRectText(rect).c_str(),
          GfxLockText(flags).c_str());
  if (GetKind() != GfxResourceKind::CubeTexture) return Refuse("LockRect", "not a cube texture");
  return LockLevelRect("LockRect", static_cast<uint32_t>(face), level, locked, rect, flags);
}

GfxResult GfxTexture::UnlockRect(GfxCubeFace face, uint32_t level) {
  Trace("UnlockRect(face %u, %u)", static_cast<uint32_t>(face), level);
  if (GetKind() != GfxResourceKind::CubeTexture || static_cast<uint32_t>(face) >= 6 || level >= levels_)
    return Refuse("UnlockRect", "no such level");
  return UnlockSubresource("UnlockRect", SubresourceOf(static_cast<uint32_t>(face), level));
}

GfxResult GfxTexture::LockBox(uint32_t level, GfxLockedBox* locked, const GfxBox* box, uint32_t flags) {
  if (IsTracing()) Trace("LockBox(%u, %s, %s)", level, box ? "area" : "all", GfxLockText(flags).c_str());
  if (GetKind() != GfxResourceKind::VolumeTexture) return Refuse("LockBox", "not a volume texture");
  if (level >= levels_) return Refuse("LockBox", "no such level");
  return LockSubresource("LockBox", level, box, flags, locked);
}

GfxResult GfxTexture::UnlockBox(uint32_t level) {
  Trace("UnlockBox(%u)", level);
  if (GetKind() != GfxResourceKind::VolumeTexture || level >= levels_) return Refuse("UnlockBox", "no such level");
  return UnlockSubresource("UnlockBox", level);
}

void GfxTexture::GenerateMipSubLevels() {
  Trace("GenerateMipSubLevels()");
  if (!(GetUsage() & GfxUsageAutoGenMipmap) || !GetDevice()) return;
  // Kept bytes of four-byte formats are averaged 2x2 level by level, so a reader of
  // the kept copy sees the same chain the backend builds.
  if (KeepsBytes() && GetGfxFormatInfo(GetFormat()).bitsPerPixel == 32 && GetKind() != GfxResourceKind::VolumeTexture) {
    for (uint32_t face = 0; face < FaceCount(); ++face) {
      for (uint32_t level = 1; level < levels_; ++level) {
        const GfxSubresource& above = GetSubresource(SubresourceOf(face, level - 1));
        const GfxSubresource& here = GetSubresource(SubresourceOf(face, level));
        const uint8_t* source = KeptBytes(SubresourceOf(face, level - 1));
        uint8_t* target = KeptBytes(SubresourceOf(face, level));
        for (uint32_t y = 0; y < here.height; ++y) {
          for (uint32_t x = 0; x < here.width; ++x) {
            uint32_t x0 = std::min(2 * x, above.width - 1), x1 = std::min(2 * x + 1, above.width - 1);
            uint32_t y0 = std::min(2 * y, above.height - 1), y1 = std::min(2 * y + 1, above.height - 1);
            for (uint32_t c = 0; c < 4; ++c) {
              uint32_t sum = source[y0 * above.rowPitch + x0 * 4 + c] + source[y0 * above.rowPitch + x1 * 4 + c] +
                             source[y1 * above.rowPitch + x0 * 4 + c] + source[y1 * above.rowPitch + x1 * 4 + c];
              target[y * here.rowPitch + x * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
          }
        }
      }
    }
  }
  OnMipLevelsGenerated();
}

}  // namespace platform
