#include "DdsTestWriter.h"

#include <algorithm>
#include <cstring>

namespace {

void Put(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t LevelCount(const DdsSpec& spec) { return (spec.cube ? 6 : 1) * (spec.mipCount ? spec.mipCount : 1); }

uint32_t Side(uint32_t size, uint32_t level) { return std::max(1u, level < 32 ? size >> level : 0u); }

}  // namespace

size_t DdsLevelBytes(const DdsSpec& spec, uint32_t width, uint32_t height) {
  if (!spec.fourCC.empty()) return ((width + 3) / 4) * ((height + 3) / 4) * (spec.fourCC == "DXT1" ? 8u : 16u);
  return static_cast<size_t>(width) * height * (spec.rgbBits / 8);
}

std::vector<uint8_t> WriteDdsHeader(const DdsSpec& spec) {
  std::vector<uint8_t> out(128, 0);
  std::memcpy(out.data(), "DDS ", 4);
  Put(out, 4, 124);
  Put(out, 12, spec.height);
  Put(out, 16, spec.width);
  Put(out, 28, spec.mipCount);
  Put(out, 76, 32);
  if (!spec.fourCC.empty()) {
    Put(out, 80, 0x4);
    std::memcpy(out.data() + 84, spec.fourCC.data(), std::min<size_t>(4, spec.fourCC.size()));
  } else {
    Put(out, 80, spec.pixelFlags ? spec.pixelFlags : 0x40);
    Put(out, 88, spec.rgbBits);
    Put(out, 92, spec.redMask);
    Put(out, 96, spec.greenMask);
    Put(out, 100, spec.blueMask);
    Put(out, 104, spec.alphaMask);
  }
  Put(out, 108, 0x1000 | (spec.mipCount ? 0x400008 : 0));
  Put(out, 112, spec.cube ? 0xFE00 : 0);
  return out;
}

size_t DdsLevelOffset(const DdsSpec& spec, uint32_t level) {
  size_t offset = 128;
  for (uint32_t i = 0; i < level; ++i) {
    uint32_t mip = spec.mipCount ? i % spec.mipCount : 0;
    offset += DdsLevelBytes(spec, Side(spec.width, mip), Side(spec.height, mip));
  }
  return offset;
}

std::vector<uint8_t> WriteDds(const DdsSpec& spec, uint32_t seed) {
  std::vector<uint8_t> out = WriteDdsHeader(spec);
  size_t total = DdsLevelOffset(spec, LevelCount(spec));
  uint32_t state = seed * 2654435761u + 12345;
  out.reserve(total);
  while (out.size() < total) {
    state = state * 1664525u + 1013904223u;
    out.push_back(static_cast<uint8_t>(state >> 24));
  }
  return out;
}

size_t DdsMemoryReader::Read(void* buffer, size_t count, void* context) {
  auto* reader = static_cast<DdsMemoryReader*>(context);
  size_t available = reader->bytes->size() - reader->position;
  size_t taken = std::min(count, available);
  if (taken) std::memcpy(buffer, reader->bytes->data() + reader->position, taken);
  reader->position += taken;
  return taken;
}
