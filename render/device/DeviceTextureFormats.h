#pragma once
// What device textures know of each engine format code: the fallback list tried when
// the device does not offer a format, bits per pixel (DXT counted per pixel: 4 for
// DXT1, 8 for DXT2-DXT5) and the block-compression kind (0 none, 1-5 DXT1-DXT5).
#include <cstdint>
#include <span>

std::span<const int> TextureFormatFallbacks(int formatCode);
uint32_t TextureFormatBitsPerPixel(int formatCode);
int TextureFormatCompression(int formatCode);
