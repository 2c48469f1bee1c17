#pragma once
// The engine's texture format codes (1-17), shared by the device, textures and
// render targets, and their conversion to and from the device layer's formats.
// One table of 29 pairs is searched front to back in both directions, so several
// formats share code 17 and code 17 converts back to the first of them (R3G3B2).
#include "platform/gfx/GfxTypes.h"

enum TextureFormatCode : int {
  FORMAT_R8G8B8 = 1,
  FORMAT_A8R8G8B8 = 2,
  FORMAT_X8R8G8B8 = 3,
  FORMAT_R5G6B5 = 4,
  FORMAT_A1R5G5B5 = 5,
  FORMAT_X1R5G5B5 = 6,
  FORMAT_A4R4G4B4 = 7,
  FORMAT_X4R4G4B4 = 8,
  FORMAT_P8 = 9,
  FORMAT_DXT1 = 10,
  FORMAT_DXT2 = 11,
  FORMAT_DXT3 = 12,
  FORMAT_DXT4 = 13,
  FORMAT_DXT5 = 14,
  FORMAT_A16B16G16R16F = 15,
  FORMAT_A16B16G16R16 = 16,
  FORMAT_OTHER = 17,
};

// The code of a format: the first row with it, else FORMAT_OTHER.
int GetFormatCode(platform::GfxFormat format);
// The format of a code: the first row with it, else Unknown.
platform::GfxFormat GetGfxFormat(int code);
