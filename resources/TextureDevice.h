#pragma once
// The rendering seam of textures: what a Texture asks of the render device
// and of its device texture. Textures are resources, built before the render
// device; the render device installs its own implementation
// (InstallDeviceTextureHooks). Until it does, the null device answers: it
// makes no device texture ("No render device"), reads no file format itself,
// and every operation on a device texture does nothing or answers 0, so a
// texture without a device still loads as a placeholder.
//
// A device texture made here belongs to the caller, who gives it back through
// DeleteTexture. Pixel access happens between Lock (mode 1 read, 2 write) and
// Lock (mode 0); colours are 0xAARRGGBB. Main thread only.
#include <string>

#include "core/Types.h"
#include "core/math/Vector.h"

class DeviceTexture;

class TextureDevice {
 public:
  virtual ~TextureDevice() = default;

  // Entry i of the file extensions the device texture reads itself ("dds"); ""
  // ends the list.
  virtual const char* GetNativeTextureExtension(int index);
  // The largest side a texture may have on this device.
  virtual int GetMaxTextureSide();
  // A new device texture from a file, or null with the error text.
  virtual DeviceTexture* DecodeTexture(const char* path, int format, int mode, uint32 usage, std::string& error);
  // Writes the rectangle to a file through a codec that saves its extension.
  virtual bool SaveTextureToFile(const char* path, DeviceTexture* texture, int x, int y, int width, int height);
  // A new device texture of one level, or null when the device refuses it.
  virtual DeviceTexture* CreateTexture(int width, int height, int format, int mode, uint32 usage);
  virtual void DeleteTexture(DeviceTexture* texture);

  // False when the texture cannot be locked in that mode.
  virtual bool Lock(DeviceTexture* texture, int mode);
  virtual uint32 GetPixel(DeviceTexture* texture, int x, int y);
  virtual void SetPixel(DeviceTexture* texture, int x, int y, uint32 colour);

  // The image's size, and the size of the surface that holds it (may be larger).
  virtual int2 GetSize(DeviceTexture* texture);
  virtual int2 GetAllocatedSize(DeviceTexture* texture);
  virtual int GetFormat(DeviceTexture* texture);
  virtual int GetMode(DeviceTexture* texture);
  virtual uint32 GetUsage(DeviceTexture* texture);
  virtual uint32 GetMemorySize(DeviceTexture* texture);

  // Draws the texels from texelMin to texelMax over the screen pixels from
  // screenMin to screenMax, at once.
  virtual void DrawQuad(DeviceTexture* texture, float2 texelMin, float2 texelMax, float2 screenMin, float2 screenMax);
  // Draws into the texture from now on; null: into the back buffer.
  virtual void SetRenderTarget(DeviceTexture* texture);
  // On a reload: every device mesh that showed the old texture (already
  // deleted, a key only) shows the new one.
  virtual void ReplaceTexture(DeviceTexture* oldTexture, DeviceTexture* newTexture);
};

// The installed device; never null.
TextureDevice& GetTextureDevice();
// Installs a device (not owned; it must outlive its use); null reinstalls the
// null device.
void SetTextureDevice(TextureDevice* device);
