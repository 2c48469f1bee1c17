#pragma once
// The device-side image behind texture resources, render targets and screenshots: a
// plain system-memory surface (kind 1), a 2D texture (2), a cube map (3) or a volume
// texture (4). It keeps the logical size asked for, the power-of-two size allocated,
// the coordinate scale between them, CPU access through Lock, per-pixel access in
// every engine format, and a DDS reader.
//
// Pixels are touched only while locked: outside a lock GetPixel gives 0 and SetPixel
// does nothing. A render target is locked through a staging surface. Every live
// texture sits in one process-wide list so render targets can be released before a
// device reset and made again after it (InstallDeviceTextureHooks wires that, the
// factory and the texture services into the render device). Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/math/Vector.h"
#include "platform/gfx/GfxTexture.h"

enum DeviceTextureKind : int {
  TEXTURE_KIND_NONE = 0,
  TEXTURE_KIND_SURFACE = 1,
  TEXTURE_KIND_2D = 2,
  TEXTURE_KIND_CUBE = 3,
  TEXTURE_KIND_VOLUME = 4,
};

enum DeviceTextureFlags : uint32_t {
  TEXTURE_FLAG_MIPMAPS = 1,
  TEXTURE_FLAG_MIPMAPS_ALT = 2,
  TEXTURE_FLAG_RENDER_TARGET = 4,
};

enum DeviceTextureLockMode : int { TEXTURE_UNLOCKED = 0, TEXTURE_LOCK_READ = 1, TEXTURE_LOCK_WRITE = 2 };

// Reads up to `count` bytes into `buffer`; returns the bytes read.
using DdsReadFunction = size_t (*)(void* buffer, size_t count, void* context);
// How a DDS file's pixels become the texture's (DeviceTexture_dds.cpp).
struct DdsLayout;

class DeviceTexture {
 public:
  DeviceTexture();
  ~DeviceTexture();
  DeviceTexture(const DeviceTexture&) = delete;
  DeviceTexture& operator=(const DeviceTexture&) = delete;

  // `levelsOrDepth`: levels of a plain surface, depth of a volume texture.
  bool Create(int width, int height, int formatCode, int kind, uint32_t flags, int levelsOrDepth);
  // Mode 1 read, 2 write, 0 unlock; for a cube map `level` names the face. True
  // when the texture is in the asked mode afterwards (an unlock always is).
  bool Lock(int mode, int level);
  // While locked in a format of one 0xAARRGGBB word per pixel (A8R8G8B8,
  // X8R8G8B8), the first row's bytes and the pitch between rows, so decoders can
  // fill whole rows; null in any other format or when not locked.
  uint8_t* GetLockedArgbRows(int* pitch) const;
  int GetLevelCount() const { return levels_; }
  // Whether the pixels can be read or written now (see Lock).
  bool IsLocked() const { return Locked(); }
  bool LoadDDS(DdsReadFunction read, void* context);
  const std::string& GetLastError() const { return error_; }

  void SetPixel(int x, int y, uint32_t argb);
  uint32_t GetPixel(int x, int y) const;
  void SetPixelFloat(int x, int y, float r, float g, float b, float a);
  float4 GetPixelFloat(int x, int y) const;

  float2 UVToPixelF(float u, float v) const;
  int2 UVToPixel(float u, float v) const;
  float2 PixelToUV(float x, float y) const;
  int2 GetSize() const { return int2(width_, height_); }
  void SetSize(int width, int height) { width_ = width, height_ = height; }
  int2 GetAllocatedSize() const { return int2(allocatedWidth_, allocatedHeight_); }
  int GetFormat() const { return formatCode_; }
  int GetType() const { return kind_; }
  uint32_t TestFlags(uint32_t mask) const { return flags_ & mask; }
  float2 GetUVOffset() const { return uvOffset_; }
  float2 GetMaxUV() const { return maxUV_; }
  float2 GetUVScale() const { return uvScale_; }
  size_t GetMemorySize() const;
  // Draws the texture's (sx0, sy0)-(sx1, sy1) pixels over the target's (dx0, dy0)-(dx1,
  // dy1); 2D textures only.
  bool DrawQuad(int sx0, int sy0, int sx1, int sy1, int dx0, int dy0, int dx1, int dy1);
  // Level 0 into the target's level 0: a render target into system memory is
  // read back; between two render targets the copy stays on the device.
  bool CopyTo(DeviceTexture* target);

  // A new reference on a level's surface (kind 1: the surface; kind 2: the level;
  // kind 3: level 0 of face `level`); null otherwise. The caller releases it.
  platform::GfxSurface* GetLevelSurface(int level) const;
  // The platform texture (not referenced); null for plain surfaces and when empty.
  platform::GfxTexture* GetGfxTexture() const;
  // Becomes a plain surface holding a new reference on `surface`.
  void MakeFromSurface(platform::GfxSurface* surface);

  // Render targets drop their platform object before a reset and are made again after.
  static void ReleaseRenderTargets();
  static bool RestoreRenderTargets();
  // Every texture's platform object goes (the device went first).
  static void ReleaseAllForGoneDevice();
  static size_t LiveCount();

 private:
  void ReleaseObject();
  platform::GfxTexture* AsGfxTexture() const { return GetGfxTexture(); }
  void SetAllocatedSize(uint32_t width, uint32_t height);
  bool LockFailed(platform::GfxResult result);
  bool Locked() const { return lockMode_ != TEXTURE_UNLOCKED && bits_ != nullptr; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  bool ReadDDSLevels(DdsReadFunction read, void* context, const DdsLayout& layout, uint32_t faces, uint32_t mips);
  void Fail(const std::string& text);

  int kind_ = TEXTURE_KIND_NONE;
  platform::GfxResource* object_ = nullptr;  // GfxSurface for kind 1, else GfxTexture
  int levels_ = 0;
  int width_ = 0, height_ = 0;
  int allocatedWidth_ = 0, allocatedHeight_ = 0;
  float2 uvScale_, uvOffset_, maxUV_;
  uint32_t flags_ = 0;
  int formatCode_ = 0;
  int lockMode_ = TEXTURE_UNLOCKED;
  int lockedLevel_ = 0;
  int pitch_ = 0;
  uint8_t* bits_ = nullptr;
  std::string error_;
  size_t listIndex_ = 0;
  platform::GfxSurface* staging_ = nullptr;
  int depthAsked_ = 1;
};

// Entry i of the extensions the device texture reads itself ("dds", then "").
const char* GetNativeTextureExtension(int index);

// Fills the texture factory, the texture services and the texture row of the reset
// table, and installs the texture resources' seam (InstallTextureResourceDevice).
void InstallDeviceTextureHooks();
// Makes texture resources (resources/TextureDevice.h) use the current render device.
void InstallTextureResourceDevice();
