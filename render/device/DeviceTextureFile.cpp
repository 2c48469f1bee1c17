#include "render/device/DeviceTextureFile.h"

#include <strings.h>

#include <memory>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "render/device/DeviceTexture.h"
#include "render/device/RenderDevice.h"
#include "resources/ImageFile.h"

namespace {

bool IsNativeTextureExtension(const char* extension) {
  for (int i = 0;; ++i) {
    const char* native = GetNativeTextureExtension(i);
    if (!native || !*native) return false;
    if (strcasecmp(native, extension) == 0) return true;
  }
}

size_t ReadFromStream(void* buffer, size_t count, void* stream) {
  int read = static_cast<ReaderStream*>(stream)->Read(buffer, int(count));
  return read > 0 ? size_t(read) : 0;
}

DeviceTexture* NewDeviceTexture(std::string& error) {
  RenderDevice* device = GetRenderDevice();
  DeviceTexture* texture = device ? device->CreateTexture() : nullptr;
  if (!texture) error = "Failed to create texture";
  return texture;
}

DeviceTexture* LoadNativeTexture(const char* path, std::string& error) {
  DeviceTexture* texture = NewDeviceTexture(error);
  if (!texture) return nullptr;
  FileSystem* fileSystem = FileSystem::Get();
  std::unique_ptr<ReaderStream> stream(fileSystem ? fileSystem->OpenRead(path, READ_BINARY) : nullptr);
  // A missing file reads as empty, so the reader's own error names it.
  bool loaded = texture->LoadDDS(stream ? &ReadFromStream : nullptr, stream.get());
  if (!loaded) {
    error = texture->GetLastError();
    delete texture;
    return nullptr;
  }
  return texture;
}

void SetTexturePixel(int x, int y, uint32 colour, void* texture) {
  static_cast<DeviceTexture*>(texture)->SetPixel(x, y, colour);
}

struct SaveSource {
  DeviceTexture* texture;
  int x, y;
};

uint32 ReadTexturePixel(int x, int y, void* user) {
  auto* source = static_cast<SaveSource*>(user);
  return source->texture->GetPixel(x + source->x, y + source->y);
}

}  // namespace

DeviceTexture* DecodeTexture(const char* path, int format, int kind, unsigned usage, std::string& error) {
  error.clear();
  std::string extension = GetFileExtension(path);
  if (IsNativeTextureExtension(extension.c_str())) return LoadNativeTexture(path, error);

  ImageFile image;
  if (!ReadImageFile(path, image, error)) return nullptr;
  DeviceTexture* texture = NewDeviceTexture(error);
  if (!texture) return nullptr;
  if (!texture->Create(image.format.width, image.format.height, format, kind, usage, 1)) {
    error = "Failed to create texture";
    delete texture;
    return nullptr;
  }
  bool loaded = false;
  if (texture->Lock(TEXTURE_LOCK_WRITE, 0)) {
    // A texture of one ARGB word per pixel takes whole rows from the codec.
    int pitch = 0;
    if (uint8* bits = texture->GetLockedArgbRows(&pitch)) {
      ImagePixelRows rows{bits, pitch, image.format.width, image.format.height};
      loaded = image.Load(&rows, &StoreImagePixel);
    } else {
      loaded = image.Load(texture, &SetTexturePixel);
    }
    texture->Lock(TEXTURE_UNLOCKED, 0);
  }
  if (!loaded) {
    error = "Load error";
    delete texture;
    return nullptr;
  }
  return texture;
}

bool SaveTextureToFile(const char* path, DeviceTexture* texture, int x, int y, int width, int height) {
  if (!texture || !FindImageCodec(GetFileExtension(path).c_str(), true)) return false;
  // Locked before the file is opened: a texture that cannot be read leaves the
  // file as it was.
  if (!texture->Lock(TEXTURE_LOCK_READ, 0)) {
    LogPrintf("SaveTextureToFile: the texture for %s cannot be read", path);
    return false;
  }
  SaveSource source{texture, x, y};
  bool saved = SaveImageFile(path, width, height, &source, &ReadTexturePixel);
  texture->Lock(TEXTURE_UNLOCKED, 0);
  return saved;
}
