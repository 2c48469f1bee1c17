#pragma once
// The one decoder of 4x4 DXT blocks (kinds 1-5) to 0xAARRGGBB, shared by texture
// pixel reads, the tests and the benchmark. DXT1 with its first colour not above the
// second has a three-colour palette and a transparent index that reads 0x00000000,
// as the device samples it; DXT2-DXT5 always use four colours.
#include <cstddef>
#include <cstdint>

// Bytes of one block of the kind: 8 for DXT1, 16 otherwise.
inline uint32_t DxtBlockBytes(int kind) { return kind == 1 ? 8u : 16u; }

// R5G6B5 to 0xFFRRGGBB, widening each channel by repeating its top bits.
uint32_t ExpandR5G6B5(uint16_t color);

// The block's 16 pixels, row by row.
void DecodeDxtBlock(int kind, const uint8_t* block, uint32_t out[16]);
// One pixel (0-3, 0-3) of a block.
uint32_t DecodeDxtPixel(int kind, const uint8_t* block, int x, int y);
// A whole image (`pitch` bytes between block rows) into width x height pixels.
void DecodeDxtImage(int kind, const uint8_t* blocks, size_t pitch, int width, int height, uint32_t* out);
