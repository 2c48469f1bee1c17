#pragma once
// A cube texture file for the cube-map tests: a DDS cube of 32-bit texels (made
// by device/DdsTestWriter.h's header), each face one colour, in the file's face
// order +x, -x, +y, -y, +z, -z.
#include <cstdint>
#include <string>

#include "common/TempFolder.h"

// The face colours (0xAARRGGBB): red, cyan, green, magenta, blue, yellow.
inline constexpr uint32_t kCubeFaceColours[6] = {0xFFE02020, 0xFF20E0E0, 0xFF20C020,
                                                 0xFFE020E0, 0xFF2040E0, 0xFFE0E020};

// Writes the cube of side x side texels per face into the folder.
void WriteSixColourCube(const TempFolder& folder, const std::string& name, uint32_t side = 8);
