#include "render/device/VertexFormat.h"

#include "platform/gfx/GfxShader.h"

using namespace platform;

namespace {

struct LayoutBuilder {
  VertexLayout& layout;

  int Add(int words, GfxDeclType type, GfxDeclUsage usage, uint8_t usageIndex) {
    int offset = layout.stride;
    GfxVertexElement element;
    element.stream = 0;
    element.offset = static_cast<uint16_t>(offset * 4);
    element.type = type;
    element.usage = usage;
    element.usageIndex = usageIndex;
    layout.elements.push_back(element);
    layout.stride += words;
    return offset;
  }
};

int HighestUVSet(uint32_t format) {
  if (format & VERTEX_UV4) return 4;
  if (format & VERTEX_UV3) return 3;
  if (format & VERTEX_UV2) return 2;
  if (format & VERTEX_UV1) return 1;
  return 0;
}

}  // namespace

VertexLayout MakeVertexLayout(uint32_t format) {
  VertexLayout layout;
  layout.format = format & VERTEX_FORMAT_MASK;
  LayoutBuilder add{layout};
  if (format & VERTEX_POS) {
    layout.position = add.Add(3, GfxDeclType::Float3, GfxDeclUsage::Position, 0);
    layout.fvf |= GfxFvfXyz;
  }
  if (format & VERTEX_POSRHW) {
    int offset = add.Add(4, GfxDeclType::Float4, GfxDeclUsage::PositionT, 0);
    if (layout.position == kNoVertexElement) layout.position = offset;
    layout.fvf |= GfxFvfXyzRhw;
  }
  if (format & VERTEX_NORMAL) {
    layout.normal = add.Add(3, GfxDeclType::Float3, GfxDeclUsage::Normal, 0);
    layout.fvf |= GfxFvfNormal;
  }
  if (format & VERTEX_DIFFUSE) {
    layout.diffuse = add.Add(1, GfxDeclType::Color, GfxDeclUsage::Color, 0);
    layout.fvf |= GfxFvfDiffuse;
  }
  if (format & VERTEX_SPECULAR) {
    layout.specular = add.Add(1, GfxDeclType::Color, GfxDeclUsage::Color, 1);
    layout.fvf |= GfxFvfSpecular;
  }
  layout.uvSets = HighestUVSet(format);
  for (int set = 0; set < layout.uvSets; ++set) {
    int offset = add.Add(2, GfxDeclType::Float2, GfxDeclUsage::TexCoord, static_cast<uint8_t>(set));
    if (set == 0) layout.uv = offset;
  }
  if (format & VERTEX_FLOAT1) {
    // A colour input like the diffuse one, on the first colour index the vertex
    // leaves free: a declaration may not name one input twice.
    uint8_t index = 0;
    if (format & VERTEX_DIFFUSE) index = (format & VERTEX_SPECULAR) ? 2 : 1;
    layout.float1 = add.Add(1, GfxDeclType::Float1, GfxDeclUsage::Color, index);
  }
  if (format & VERTEX_WEIGHT1) layout.weight1 = add.Add(1, GfxDeclType::Float1, GfxDeclUsage::BlendWeight, 0);
  if (format & VERTEX_WEIGHT2) layout.weight2 = add.Add(1, GfxDeclType::Float1, GfxDeclUsage::BlendWeight, 1);
  if (format & VERTEX_WORLDVIEW) {
    layout.worldView = add.Add(4, GfxDeclType::Float4, GfxDeclUsage::WorldView, 0);
    add.Add(4, GfxDeclType::Float4, GfxDeclUsage::WorldView, 1);
    add.Add(4, GfxDeclType::Float4, GfxDeclUsage::WorldView, 2);
  }
  uint32_t texSets = static_cast<uint32_t>(layout.uvSets);
  if (texSets == 0 && (format & VERTEX_FLOAT1)) texSets = 1;
  layout.fvf |= GfxFvfTex(texSets);
  return layout;
}

bool VertexLayout::FvfMatchesStride() const {
  return fvf != 0 && IsValidGfxFvf(fvf) && GfxFvfStride(fvf) == static_cast<uint32_t>(stride) * 4;
}
