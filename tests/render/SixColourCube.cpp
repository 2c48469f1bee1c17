/*
 * Writes a DDS cube file whose six faces are each filled with one of kCubeFaceColours, face after
 * face after the header.
 */
#include "SixColourCube.h"

#include <vector>

#include "device/DdsTestWriter.h"

void WriteSixColourCube(const TempFolder& folder, const std::string& name, uint32_t side) {
  DdsSpec spec;
  spec.width = spec.height = side;
  spec.cube = true;
  std::vector<uint8_t> bytes = WriteDdsHeader(spec);
  // Each texel is pushed low byte first, so 0xAARRGGBB lands in the file as B, G, R, A.
  for (uint32_t colour : kCubeFaceColours)
    for (uint32_t i = 0; i < side * side; ++i)
      for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(colour >> (8 * k)));
  folder.Write(name, std::string(bytes.begin(), bytes.end()));
}
