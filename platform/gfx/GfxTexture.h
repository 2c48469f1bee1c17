#pragma once
// Images of the device layer: textures (2D, cube, volume) with their mip levels, and
// surfaces (a texture level, an offscreen plain surface, a depth-stencil surface, the
// back buffer). Locks hand out the bytes of one level in the format's layout (rows
// from the top, GfxRowPitch apart).
//
// An image keeps its bytes in memory when its backend asks for it (the recording
// backend always; the OpenGL backend for managed and system-memory images). Without
// kept bytes a lock gets a temporary copy read back from the backend, written back
// at unlock. Locks outside a level, of a level already locked, or of an image the
// imitated device does not let the CPU touch (render targets, depth, default-pool
// textures without dynamic usage) are refused.
#include <memory>
#include <vector>

#include "platform/gfx/GfxResource.h"

namespace platform {

class GfxTexture;

// Layout of one subresource (a level of a face) inside an image.
struct GfxSubresource {
  uint32_t width = 0, height = 0, depth = 1;
  uint32_t rowPitch = 0, slicePitch = 0;
  size_t offset = 0, bytes = 0;
};

// Shape of an image: its format, usage, top-level size, levels and faces; whether it
// keeps its bytes in memory and whether the CPU may lock it.
struct GfxImageDesc {
  GfxFormat format = GfxFormat::Unknown;
  uint32_t usage = 0;
  uint32_t width = 1, height = 1, depth = 1, levels = 1, faces = 1;
  bool keepBytes = true;
  bool lockable = true;
};

// What surfaces and textures share: the format, the level layout, the kept bytes
// and the lock bookkeeping. Subresource numbers run face by face, level by level.
class GfxImageResource : public GfxResource {
 public:
  GfxFormat GetFormat() const { return format_; }
  uint32_t GetUsage() const { return usage_; }
  uint32_t SubresourceCount() const { return static_cast<uint32_t>(subs_.size()); }
  const GfxSubresource& GetSubresource(uint32_t sub) const { return subs_[sub]; }
  // The kept bytes of a subresource; null when the image keeps none.
  uint8_t* KeptBytes(uint32_t sub);
  bool KeepsBytes() const { return keepBytes_; }
  bool IsLocked(uint32_t sub) const { return locks_[sub].locked; }

  // The lock of one subresource, shared by the texture calls and the surfaces of
  // its levels. `call` names the refused call in messages.
  GfxResult LockSubresource(const char* call, uint32_t sub, const GfxBox* box, uint32_t flags, GfxLockedBox* out);
  GfxResult UnlockSubresource(const char* call, uint32_t sub);

 protected:
  GfxImageResource(GfxDeviceBase* device, GfxResourceKind kind, GfxPool pool, const GfxImageDesc& desc);

  // Backend hooks: bytes written through a lock reach the backend's copy; an image
  // without kept bytes fills a lock's temporary copy from the backend.
  virtual void OnUpload(uint32_t /*sub*/, const GfxBox& /*area*/, const uint8_t* /*bytes*/) {}
  virtual void OnReadBack(uint32_t /*sub*/, uint8_t* /*bytes*/) {}

  uint32_t levels_ = 1;

 private:
  struct LockState {
    bool locked = false;
    uint32_t flags = 0;
    GfxBox box;
    std::vector<uint8_t> temporary;
  };

  GfxFormat format_;
  uint32_t usage_;
  bool keepBytes_;
  bool lockable_;
  std::vector<GfxSubresource> subs_;
  std::vector<uint8_t> bytes_;
  std::vector<LockState> locks_;
};

class GfxSurface : public GfxImageResource {
 public:
  GfxResult GetDesc(GfxSurfaceDesc* desc) const;
  GfxResult LockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t flags);
  GfxResult UnlockRect();

  // The texture this surface is a level of; null for a surface of its own.
  GfxTexture* GetContainer() const { return container_; }
  // Where the pixels live: the container's image and subresource, or this one's.
  GfxImageResource* Image();
  uint32_t Subresource() const { return sub_; }
  uint32_t Width() const;
  uint32_t Height() const;
  GfxFormat Format() const;
  bool IsRenderTarget() const;

  // A surface of its own (offscreen plain, depth-stencil, back buffer).
  GfxSurface(GfxDeviceBase* device, GfxPool pool, const GfxImageDesc& desc);

 protected:
  friend class GfxTexture;
  // A level of a texture; counted on the texture.
  GfxSurface(GfxTexture* container, uint32_t sub);

 private:
  GfxTexture* container_ = nullptr;
  uint32_t sub_ = 0;
};

class GfxTexture : public GfxImageResource {
 public:
  struct Desc {
    GfxResourceKind kind = GfxResourceKind::Texture;
    uint32_t width = 1, height = 1, depth = 1, levels = 1;
    uint32_t usage = 0;
    GfxFormat format = GfxFormat::A8R8G8B8;
    GfxPool pool = GfxPool::Managed;
    bool keepBytes = true;
  };
  GfxTexture(GfxDeviceBase* device, const Desc& desc);

  uint32_t GetLevelCount() const { return levels_; }
  uint32_t FaceCount() const { return GetKind() == GfxResourceKind::CubeTexture ? 6 : 1; }
  GfxResult GetLevelDesc(uint32_t level, GfxSurfaceDesc* desc) const;
  // New caller reference on the level's surface (2D textures).
  GfxResult GetSurfaceLevel(uint32_t level, GfxSurface** surface);
  GfxResult GetCubeMapSurface(GfxCubeFace face, uint32_t level, GfxSurface** surface);

  GfxResult LockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect, uint32_t flags);
  GfxResult UnlockRect(uint32_t level);
  GfxResult LockRect(GfxCubeFace face, uint32_t level, GfxLockedRect* locked, const GfxRect* rect, uint32_t flags);
  GfxResult UnlockRect(GfxCubeFace face, uint32_t level);
  GfxResult LockBox(uint32_t level, GfxLockedBox* locked, const GfxBox* box, uint32_t flags);
  GfxResult UnlockBox(uint32_t level);

  // Fills the levels below the top from it, for textures made with AutoGenMipmap.
  void GenerateMipSubLevels();

  uint32_t SubresourceOf(uint32_t face, uint32_t level) const { return face * levels_ + level; }

 protected:
  ~GfxTexture() override;
  // Backend hook: the levels below the top were rebuilt from it.
  virtual void OnMipLevelsGenerated() {}

 private:
  GfxResult SurfaceOf(const char* call, uint32_t face, uint32_t level, GfxSurface** surface);
  GfxResult LockLevelRect(const char* call, uint32_t face, uint32_t level, GfxLockedRect* locked,
                          const GfxRect* rect, uint32_t flags);

  std::vector<GfxSurface*> levelSurfaces_;
};

}  // namespace platform
