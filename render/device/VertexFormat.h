#pragma once
// The VERTEX_* format bits of device vertex buffers and the layout a format gives:
// the stride in 32-bit words, the word offset of every element, the vertex
// declaration and the flexible-vertex-format code.
//
// Array layout, in words: position (3 for VERTEX_POS, then 4 for VERTEX_POSRHW),
// normal (3), diffuse (1), specular (1), texture coordinates (2 per set, every set up
// to the highest one asked), VERTEX_FLOAT1 (1), one word per weight, then the
// world-view columns (12). The
// declaration lists its elements in that same order at those same offsets, so a
// declaration never disagrees with the bytes, whatever bits are combined.
//
// The FVF code only describes buffers whose bytes it can describe (FvfMatchesStride);
// weights and the extra float have no FVF form.
#include <cstdint>
#include <vector>

#include "platform/gfx/GfxTypes.h"

// The mesh resource registers these as script constants; the values are stored in
// mesh files.
enum VertexFormatBit : uint32_t {
  VERTEX_POS = 1,
  VERTEX_POSRHW = 2,
  VERTEX_NORMAL = 4,
  VERTEX_DIFFUSE = 8,
  VERTEX_SPECULAR = 16,
  VERTEX_UV1 = 32,
  VERTEX_UV2 = 64,
  VERTEX_UV3 = 128,
  VERTEX_UV4 = 256,
  VERTEX_WEIGHT1 = 512,
  VERTEX_WEIGHT2 = 1024,
  VERTEX_FLOAT1 = 2048,
  // Not a file format: the three columns of the world-view matrix, after every other
  // element (GfxDeclUsage::WorldView), which runs of drawables with differing worlds
  // write for each vertex.
  VERTEX_WORLDVIEW = 4096,
  VERTEX_FORMAT_MASK = 0xFFFF,
};

// Offset of an element the format lacks.
constexpr int kNoVertexElement = -1;

struct VertexLayout {
  uint32_t format = 0;
  int stride = 0;  // words
  int position = kNoVertexElement;
  int normal = kNoVertexElement;
  int diffuse = kNoVertexElement;
  int specular = kNoVertexElement;
  int uv = kNoVertexElement;  // first word of set 0
  int uvSets = 0;
  int float1 = kNoVertexElement;
  int weight1 = kNoVertexElement;
  int weight2 = kNoVertexElement;
  int worldView = kNoVertexElement;
  uint32_t fvf = 0;
  std::vector<platform::GfxVertexElement> elements;

  // True when the FVF code's vertex size is the layout's, so the code may be handed
  // to the device with the buffer.
  bool FvfMatchesStride() const;
};

VertexLayout MakeVertexLayout(uint32_t format);
