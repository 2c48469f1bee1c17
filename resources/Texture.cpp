#include "resources/Texture.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/TextHelpers.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourceRegistry.h"
#include "resources/TextureAtlas.h"
#include "resources/TextureDevice.h"

ClassType* Texture::ClassRecord = nullptr;

namespace {

// The texture that owns the device texture of each atlas image file; only
// atlas loads enter it.
std::map<std::string, Texture*, NoCaseLess>& Owners() {
  static std::map<std::string, Texture*, NoCaseLess> owners;
  return owners;
}

FileSystem* Files() { return ResourceRef::GetFileSystem(); }

bool FileExists(const char* path) {
  FileSystem* files = Files();
  return files && files->Exists(path);
}

uint64_t FileTime(const char* path) {
  FileSystem* files = Files();
  return files ? files->GetFileTime(path) : 0;
}

uint32 ReadDevicePixel(int x, int y, void* texture) {
  return GetTextureDevice().GetPixel(static_cast<DeviceTexture*>(texture), x, y);
}

}  // namespace

Texture::Texture(const char* name, const char* options) : ResourceRef(name, options) {
  if (options && std::strstr(options, "MIPMAP")) usage |= TEXTURE_USAGE_MIPMAPS;
  if (name && *name) LoadTexture(GetPath(), kTextureFormatLoaded, createMode, usage);
}

Texture* Texture::TextureBlank(int width, int height, int format, int mode, uint32 usage) {
  auto* texture = new Texture("", nullptr);
  texture->createMode = mode;
  texture->usage = usage;
  texture->format = format;
  TextureDevice& device = GetTextureDevice();
  texture->deviceTexture = device.CreateTexture(width, height, format, mode, usage);
  texture->width = width;
  texture->height = height;
  texture->flags = TEXTURE_TRANSLUCENT;
  if (texture->deviceTexture && device.GetAllocatedSize(texture->deviceTexture) == int2(width, height))
    texture->flags |= TEXTURE_FULL_WIDTH | TEXTURE_FULL_HEIGHT;
  return texture;
}

Texture::~Texture() {
  LeaveFileMap();
  DropDeviceTexture();
}

ClassType* Texture::GetClass() const { return ClassRecord ? ClassRecord : ResourceRef::GetClass(); }

void Texture::LeaveFileMap() {
  auto found = Owners().find(file.text);
  if (found != Owners().end() && found->second == this) Owners().erase(found);
}

void Texture::DropDeviceTexture() {
  if (owner) {
    Texture* formerOwner = owner;
    owner = nullptr;
    formerOwner->Release();
  }
  if (deviceTexture) GetTextureDevice().DeleteTexture(deviceTexture);
  deviceTexture = nullptr;
}

void Texture::CreateDefaultContent() {
  DropDeviceTexture();
  TextureDevice& device = GetTextureDevice();
  deviceTexture = device.CreateTexture(kCheckerSide, kCheckerSide, kTextureFormatPlaceholder, kTextureCreateMode, 0);
  if (deviceTexture && device.Lock(deviceTexture, ACCESS_WRITE)) {
    for (int py = 0; py < kCheckerSide; ++py)
      for (int px = 0; px < kCheckerSide; ++px)
        device.SetPixel(deviceTexture, px, py, (((px & ~1) + py) & 2) ? 0xFFFF00FF : 0xFFFFFF00);
    device.Lock(deviceTexture, ACCESS_NONE);
  }
  width = height = kCheckerSide;
  x = y = 0;
  SendResourceChanged();
}

void Texture::SetErrorState(uint32 newState) {
  DropDeviceTexture();
  SetState(newState);
  CreateDefaultContent();
}

void Texture::ShareOwner(Texture* newOwner) {
  owner = newOwner;
  owner->AddRef();
  SetState(RESOURCE_CONTENT_SET);
  flags = owner->flags & ~uint32(TEXTURE_FULL_WIDTH | TEXTURE_FULL_HEIGHT);
}

bool Texture::CheckPartInside() {
  int2 image = GetTextureDevice().GetSize(GetDeviceTexture());
  if (x >= 0 && y >= 0 && width >= 0 && height >= 0 && int64_t(x) + width <= image.x &&
      int64_t(y) + height <= image.y)
    return true;
  LogPrintf("Texture atlas part '%s' (%d, %d, %d x %d) lies outside its image '%s' (%d x %d)", GetPath(), x, y,
            width, height, file.text, image.x, image.y);
  SetErrorState(RESOURCE_LOAD_ERROR);
  return false;
}

void Texture::LoadTexture(const char* name, int newFormat, int mode, uint32 newUsage) {
  LeaveFileMap();
  DropDeviceTexture();
  SetState(RESOURCE_LOADED);

  const TextureAtlasPart* part = FindTextureAtlasPart(name);
  if (part) {
    file = ChooseTextureFile(part->atlasName.text);
    x = part->x;
    y = part->y;
    width = part->width;
    height = part->height;
  } else {
    file = ChooseTextureFile(name);
  }

  if (!FileExists(file.text)) {
    SetState(RESOURCE_FILE_MISSING);
    CreateDefaultContent();
    ReportMissingResource(name);
    return;
  }

  if (part) {
    auto found = Owners().find(file.text);
    if (found != Owners().end() && found->second != this) {
      ShareOwner(found->second);
      if (!CheckPartInside()) return;
      StoreFileTime();
      SendResourceChanged();
      ComputeMeanColour();
      BuildClickMask();
      return;
    }
    Owners()[file.text] = this;
  }

  std::string error;
  deviceTexture = GetTextureDevice().DecodeTexture(file.text, newFormat, mode, newUsage, error);
  if (!deviceTexture) {
    // Other parts of this image decode it again and report for themselves.
    LeaveFileMap();
    SetErrorState(RESOURCE_LOAD_ERROR);
    LogPrintf("Error while loading texture '%s': %s", file.text, error.c_str());
    return;
  }

  TextureDevice& device = GetTextureDevice();
  if (part) {
    flags |= TEXTURE_ATLAS_PART;
    if (!CheckPartInside()) {
      LeaveFileMap();
      return;
    }
  } else {
    flags &= ~uint32(TEXTURE_ATLAS_PART);
    x = y = 0;
    int2 size = device.GetSize(deviceTexture);
    width = size.x;
    height = size.y;
  }
  if (device.GetAllocatedSize(deviceTexture) == int2(width, height))
    flags |= TEXTURE_FULL_WIDTH | TEXTURE_FULL_HEIGHT;
  else
    flags &= ~uint32(TEXTURE_FULL_WIDTH | TEXTURE_FULL_HEIGHT);
  StoreFileTime();
  SendResourceChanged();
  ComputeMeanColour();
  BuildClickMask();
}

void Texture::Load() {
  DeviceTexture* old = GetDeviceTexture();
  LoadTexture(GetPath(), format, createMode, usage);
  if (old) GetTextureDevice().ReplaceTexture(old, GetDeviceTexture());
}

uint64_t Texture::GetFileTime() { return GetSourceImageTime(file.text); }

bool Texture::SaveAs(const char* fileName) {
  return GetTextureDevice().SaveTextureToFile(fileName, GetDeviceTexture(), x, y, width, height);
}

uint32_t Texture::GetMemoryUsage() {
  DeviceTexture* shown = GetDeviceTexture();
  return shown ? GetTextureDevice().GetMemorySize(shown) : 0;
}

void Texture::GetInfoValues(int2* values) {
  DeviceTexture* shown = GetDeviceTexture();
  *values = shown ? GetTextureDevice().GetSize(shown) : int2(0, 0);
}

const char* Texture::GetInfoFieldName(int index) {
  if (index == 0) return "width";
  if (index == 1) return "height";
  return "";
}

uint32 Texture::GetAverageColor() {
  if (alphaFraction == -1.0f) ComputeMeanColour();
  return meanColour;
}

bool Texture::TestClickMask(float u, float v) const {
  if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) return false;
  int column = int(u * 31.99f), row = int(v * 31.99f);
  return (clickMask[row] >> column) & 1;
}

uint32 MeanPixelColour(int width, int height, uint32 (*pixel)(int x, int y, void* user), void* user) {
  if (width <= 0 || height <= 0) return 0;
  // 64-bit sums: 32 bits wrap above 16.8 million pixels of full channels.
  uint64_t sums[4] = {};
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      uint32 colour = pixel(px, py, user);
      for (int channel = 0; channel < 4; ++channel) sums[channel] += (colour >> (8 * channel)) & 0xFF;
    }
  }
  uint64_t count = uint64_t(width) * uint64_t(height);
  uint32 mean = 0;
  for (int channel = 0; channel < 4; ++channel) mean |= uint32(sums[channel] / count) << (8 * channel);
  return mean;
}

void Texture::ComputeMeanColour() {
  if (int64_t(width) * height <= 0) {
    meanColour = 0;
    return;
  }
  TextureDevice& device = GetTextureDevice();
  DeviceTexture* shown = GetDeviceTexture();
  bool locked = device.Lock(shown, ACCESS_READ);
  meanColour = locked ? MeanPixelColour(width, height, &ReadDevicePixel, shown) : 0;
  if (locked) device.Lock(shown, ACCESS_NONE);
  alphaFraction = float(meanColour >> 24) / 255.0f;
}

void Texture::BuildClickMask() {
  std::fill(std::begin(clickMask), std::end(clickMask), 0u);
  DeviceTexture* shown = GetDeviceTexture();
  if (!shown) {
    flags = (flags & ~uint32(TEXTURE_OPAQUE)) | TEXTURE_TRANSLUCENT;
    return;
  }
  TextureDevice& device = GetTextureDevice();
  int2 allocated = device.GetAllocatedSize(shown);
  flags = (flags & ~uint32(TEXTURE_TRANSLUCENT)) | TEXTURE_OPAQUE;
  if (device.Lock(shown, ACCESS_READ)) {
    for (int row = 0; row < kClickGrid; ++row) {
      for (int column = 0; column < kClickGrid; ++column) {
        uint32 colour = device.GetPixel(shown, allocated.x * column / kClickGrid, allocated.y * row / kClickGrid);
        if ((colour >> 24) < 255) flags = (flags & ~uint32(TEXTURE_OPAQUE)) | TEXTURE_TRANSLUCENT;
      }
    }
    device.Lock(shown, ACCESS_NONE);
  }
  std::fill(std::begin(clickMask), std::end(clickMask), ~0u);
}

void ClearTexturesByFile() { Owners().clear(); }

Texture* FindOrLoadTexture(const char* name, const char* options) { return GetResource<Texture>(name, options); }

uint64_t GetSourceImageTime(const char* name) {
  uint64_t time = FileTime(name);
  std::string prefixed = InsertFileNamePrefix(name);
  if (FileExists(prefixed.c_str())) time = std::max(time, FileTime(prefixed.c_str()));
  return time;
}

FixedString ChooseTextureFile(const char* name) {
  std::string folder, title, extension;
  SplitPath(name, folder, title, extension);
  if (strcasecmp(extension.c_str(), "bmp") == 0 || strcasecmp(extension.c_str(), "png") == 0) {
    TextureDevice& device = GetTextureDevice();
    for (int i = 0;; ++i) {
      const char* native = device.GetNativeTextureExtension(i);
      if (!native || !*native) break;
      std::string candidate = folder + title + "." + native;
      if (FileExists(candidate.c_str()) && FileTime(candidate.c_str()) >= GetSourceImageTime(name))
        return FixedString(candidate.c_str());
    }
  }
  return FixedString(name);
}
