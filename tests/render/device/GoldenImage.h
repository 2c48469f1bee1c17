#pragma once
// Golden-image checks of pictures drawn on the OpenGL backend (Mesa's software
// renderer): the back buffer read back as 0xAARRGGBB pixels, and a comparison
// with a PNG in the render tests' golden folder, each channel within 3 and a
// few pixels (edges) allowed to differ. A failing or missing image writes
// "<name>_actual.png" beside the golden one, which is how a new golden image
// is made: check the actual image by eye, then rename it.
#include <cstdint>
#include <string>
#include <vector>

class DirectX9Device;

// The size x size back buffer, row by row; empty when it cannot be read.
std::vector<uint32_t> ReadBackBuffer(DirectX9Device& device, int size);

// Adds a test failure unless the size x size picture matches golden image name.
void ExpectGoldenImage(const std::vector<uint32_t>& pixels, int size, const std::string& name);
