#pragma once
// Golden-image checks of pictures drawn on the OpenGL backend (Mesa's software
// renderer): the back buffer read back as 0xAARRGGBB pixels, and the golden
// comparison (common/GoldenImageCompare.h) against the render tests' folder.
#include <cstdint>
#include <string>
#include <vector>

class DirectX9Device;

// The size x size back buffer, row by row; empty when it cannot be read.
std::vector<uint32_t> ReadBackBuffer(DirectX9Device& device, int size);
// The top-left width x height part of the back buffer, row by row.
std::vector<uint32_t> ReadBackBuffer(DirectX9Device& device, int width, int height);

// Adds a test failure unless the size x size picture matches golden image name.
void ExpectGoldenImage(const std::vector<uint32_t>& pixels, int size, const std::string& name);
