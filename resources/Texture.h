#pragma once
// Texture: the resource kind for images. A texture owns one device texture of
// the render device, or shares the one of another texture of the same atlas
// image (it then holds a reference on that owner). It knows the file its
// content came from: a ".bmp" or ".png" name loads a ".dds" beside it instead
// when that file is at least as new as its source, and the name of an atlas
// part (TextureAtlas.h) loads the atlas image and views the part's rectangle.
//
// Every load computes a mean colour and a coarse 32 x 32 click mask for sprite
// picking. A missing file gives state RESOURCE_FILE_MISSING and an
// undecodable one RESOURCE_LOAD_ERROR; both show a 16 x 16 magenta and yellow
// checker. A reload makes a new device texture and tells the render device,
// so device meshes switch from the old object to the new.
//
// The device is reached only through the rendering seam (TextureDevice.h).
// Scripts see the class "Texture" with methods to create, fill, read, write and
// draw into textures. Main thread only.
#include <cstdint>

#include "core/FixedString.h"
#include "core/math/Vector.h"
#include "resources/ResourceRef.h"

class DeviceTexture;

// Bits of the flags word.
enum TextureFlag : uint32 {
  TEXTURE_TRANSLUCENT = 1,    // some sampled pixel has alpha below 255, or unknown
  TEXTURE_OPAQUE = 2,         // every sampled pixel has alpha 255
  TEXTURE_FULL_WIDTH = 4,     // with TEXTURE_FULL_HEIGHT: the size is the allocated size
  TEXTURE_FULL_HEIGHT = 8,
  TEXTURE_ATLAS_PART = 16,
};

// Usage bits of the device texture.
enum TextureUsage : uint32 {
  TEXTURE_USAGE_MIPMAPS = 2,
  TEXTURE_USAGE_RENDER_TARGET = 4,
};

// The engine format codes and the creation mode textures pass to the device.
constexpr int kTextureFormatPlaceholder = 1;
constexpr int kTextureFormatLoaded = 2;
constexpr int kTextureCreateMode = 2;

// Script constants.
enum TextureAccessMode : int { ACCESS_NONE = 0, ACCESS_READ = 1, ACCESS_WRITE = 2 };
enum TextureInitKind : int { TEX_NORMAL = 0, TEX_RENDERTARGET = 1 };

class Texture : public ResourceRef {
 public:
  static ClassType* ClassRecord;
  static constexpr int kCheckerSide = 16;
  static constexpr int kClickGrid = 32;

  // Loads the texture when the name is not empty. An options text holding
  // "MIPMAP" anywhere asks for mipmaps.
  Texture(const char* name, const char* options);
  // A texture without a file (not registered): a device texture of that size,
  // format, mode and usage (render targets, light maps, atlas pages).
  static Texture* TextureBlank(int width, int height, int format, int mode, uint32 usage);
  // Leaves the textures-by-file map; releases the owner, else deletes the
  // device texture.
  ~Texture() override;

  ClassType* GetClass() const override;
  // The 16 x 16 checker of 2 x 2 cells, magenta and yellow.
  void CreateDefaultContent() override;
  // Reloads from the path; the render device learns the old and the new device
  // texture.
  void Load() override;
  // GetSourceImageTime of the file the content came from.
  uint64_t GetFileTime() override;
  // Writes the texture's rectangle of its device texture.
  bool SaveAs(const char* fileName) override;
  uint32_t GetMemoryUsage() override;
  bool HasInfoFields() override { return true; }
  // The device texture's width and height.
  void GetInfoValues(int2* values) override;
  const char* GetInfoFieldName(int index) override;

  // Replaces the content by the file for name (an atlas part's image, or the
  // file ChooseTextureFile picks).
  void LoadTexture(const char* name, int format, int mode, uint32 usage);
  // Drops the device texture, sets the state and shows the checker.
  void SetErrorState(uint32 newState);

  // The device texture shown, the owner's when shared (may be null).
  DeviceTexture* GetDeviceTexture() const { return owner ? owner->deviceTexture : deviceTexture; }
  // The texture whose device texture this one shares, or null.
  Texture* GetOwner() const { return owner; }
  const char* GetFile() const { return file.text; }
  uint32 GetFlags() const { return flags; }
  uint32 GetUsage() const { return usage; }
  int GetFormat() const { return format; }
  int GetCreateMode() const { return createMode; }
  int2 GetSize() const { return int2(width, height); }
  // The part's offset inside the device texture; 0, 0 for a whole texture.
  int2 GetOffset() const { return int2(x, y); }

  // The mean ARGB colour over the texture's pixels, computed when not yet known.
  uint32 GetAverageColor();
  // Mean alpha / 255; -1 until the mean colour is known.
  float GetAlphaFraction() const { return alphaFraction; }
  // False outside [0, 1]; else the click-mask bit of the cell at (u, v).
  bool TestClickMask(float u, float v) const;
  uint32 GetClickMaskRow(int row) const { return clickMask[row]; }

  // --- script methods ---
  void InitTexture(int2 size, int kind);
  void FillTexture(int colour);
  void SetAccessMode(int mode);
  int2 ScriptGetSize() { return GetSize(); }
  int ScriptGetPixel(int2 at);
  void ScriptSetPixel(int2 at, int colour);
  void DrawQuad(float2 texelMin, float2 texelMax, float2 screenMin, float2 screenMax);
  void SetRenderTarget(Texture* target);

 private:
  // Deletes the own device texture or releases the owner.
  void DropDeviceTexture();
  // Shares the device texture of the texture that loaded the same atlas image.
  void ShareOwner(Texture* newOwner);
  // True when the part's rectangle lies inside the device texture's image;
  // else logged and the texture is in the error state.
  bool CheckPartInside();
  void ComputeMeanColour();
  void BuildClickMask();
  void LeaveFileMap();
  bool InsideDeviceTexture(int2 at) const;

  DeviceTexture* deviceTexture = nullptr;
  Texture* owner = nullptr;
  int createMode = kTextureCreateMode;
  uint32 usage = 0;
  int format = kTextureFormatLoaded;
  FixedString file;
  int32 width = 0, height = 0;
  int32 x = 0, y = 0;
  uint32 flags = TEXTURE_TRANSLUCENT;
  uint32 clickMask[kClickGrid] = {};
  uint32 meanColour = 0;
  float alphaFraction = -1.0f;
};

// The texture of that name and options through the one get-or-create sequence
// (shared, loaded, or a placeholder in state RESOURCE_FILE_MISSING); null for an
// empty name. The caller owns one reference.
Texture* FindOrLoadTexture(const char* name, const char* options);

// For a ".bmp" or ".png" name, the first sibling of an extension the device
// reads itself ("dds") that exists and is not older than the name's source
// image; otherwise the name itself.
FixedString ChooseTextureFile(const char* name);
// The name's last-write time, or that of "A_" + its file name in the same
// folder when that file exists and is newer.
uint64_t GetSourceImageTime(const char* name);

// The per-channel mean of width x height pixels read through pixel, summed in
// 64 bits: (A << 24) | (R << 16) | (G << 8) | B; 0 for no pixels.
uint32 MeanPixelColour(int width, int height, uint32 (*pixel)(int x, int y, void* user), void* user);

// Empties the textures-by-file map (the class clean-up).
void ClearTexturesByFile();

// Registers "Texture" (parent ResourceRef) with its script methods and
// constants, makes the image codec list and registers the resource extensions
// "bmp" and "png". The class clean-up empties the atlas map, the
// textures-by-file map and the codec list.
void RegisterTextureClass();
