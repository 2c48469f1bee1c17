#include "platform/gfx/GfxShader.h"

#include <algorithm>

#include "platform/gfx/shader/ShaderReader.h"

namespace platform {

namespace {
// Every element list a declaration was made with, kept for the life of the process:
// a program uses a few layouts, however many declarations it makes of them.
uint32_t InternLayout(const std::vector<GfxVertexElement>& elements) {
  static std::vector<std::vector<GfxVertexElement>> layouts;
  auto found = std::find(layouts.begin(), layouts.end(), elements);
  if (found != layouts.end()) return uint32_t(found - layouts.begin()) + 1;
  layouts.push_back(elements);
  return uint32_t(layouts.size());
}
}  // namespace

GfxVertexDeclaration::GfxVertexDeclaration(GfxDeviceBase* device, std::vector<GfxVertexElement> elements)
    : GfxResource(device, GfxResourceKind::VertexDeclaration, GfxPool::Managed),
      elements_(std::move(elements)),
      layoutId_(InternLayout(elements_)) {
  for (const GfxVertexElement& element : elements_) {
    streamMask_ |= 1u << element.stream;
    if (element.stream < GfxMaxStreams)
      extents_[element.stream] = std::max(extents_[element.stream], element.offset + GfxDeclTypeSize(element.type));
  }
}

uint32_t GfxDeclTypeSize(GfxDeclType type) {
  switch (type) {
    case GfxDeclType::Float1: return 4;
    case GfxDeclType::Float2: return 8;
    case GfxDeclType::Float3: return 12;
    case GfxDeclType::Float4: return 16;
    case GfxDeclType::Color: return 4;
  }
  return 0;
}

bool IsValidGfxFvf(uint32_t fvf) {
  const uint32_t known = GfxFvfXyz | GfxFvfXyzRhw | GfxFvfNormal | GfxFvfDiffuse | GfxFvfSpecular | GfxFvfTexCountMask;
  if (fvf & ~known) return false;
  bool xyz = fvf & GfxFvfXyz, rhw = fvf & GfxFvfXyzRhw;
  if (xyz == rhw) return false;
  return ((fvf & GfxFvfTexCountMask) >> GfxFvfTexCountShift) <= 8;
}

std::vector<GfxVertexElement> GfxFvfElements(uint32_t fvf) {
  std::vector<GfxVertexElement> elements;
  if (!IsValidGfxFvf(fvf)) return elements;
  elements.reserve(13);  // position, normal, two colours, up to eight coordinate sets
  uint16_t offset = 0;
  auto add = [&](GfxDeclType type, GfxDeclUsage usage, uint8_t index) {
    elements.push_back(GfxVertexElement{0, offset, type, usage, index});
    offset = static_cast<uint16_t>(offset + GfxDeclTypeSize(type));
  };
  if (fvf & GfxFvfXyz) add(GfxDeclType::Float3, GfxDeclUsage::Position, 0);
  if (fvf & GfxFvfXyzRhw) add(GfxDeclType::Float4, GfxDeclUsage::PositionT, 0);
  if (fvf & GfxFvfNormal) add(GfxDeclType::Float3, GfxDeclUsage::Normal, 0);
  if (fvf & GfxFvfDiffuse) add(GfxDeclType::Color, GfxDeclUsage::Color, 0);
  if (fvf & GfxFvfSpecular) add(GfxDeclType::Color, GfxDeclUsage::Color, 1);
  uint32_t sets = (fvf & GfxFvfTexCountMask) >> GfxFvfTexCountShift;
  for (uint32_t set = 0; set < sets; ++set) add(GfxDeclType::Float2, GfxDeclUsage::TexCoord, static_cast<uint8_t>(set));
  return elements;
}

// The sum of GfxFvfElements' sizes without building the list: every draw from a
// format asks for it.
uint32_t GfxFvfStride(uint32_t fvf) {
  if (!IsValidGfxFvf(fvf)) return 0;
  uint32_t stride = 0;
  if (fvf & GfxFvfXyz) stride += GfxDeclTypeSize(GfxDeclType::Float3);
  if (fvf & GfxFvfXyzRhw) stride += GfxDeclTypeSize(GfxDeclType::Float4);
  if (fvf & GfxFvfNormal) stride += GfxDeclTypeSize(GfxDeclType::Float3);
  if (fvf & GfxFvfDiffuse) stride += GfxDeclTypeSize(GfxDeclType::Color);
  if (fvf & GfxFvfSpecular) stride += GfxDeclTypeSize(GfxDeclType::Color);
  uint32_t sets = (fvf & GfxFvfTexCountMask) >> GfxFvfTexCountShift;
  return stride + sets * GfxDeclTypeSize(GfxDeclType::Float2);
}

GfxShader::GfxShader(GfxDeviceBase* device, GfxResourceKind kind, std::vector<uint32_t> tokens)
    : GfxResource(device, kind, GfxPool::Managed), tokens_(std::move(tokens)) {}

uint32_t MeasureGfxShaderTokens(GfxResourceKind kind, const uint32_t* tokens, uint32_t sizeInBytes, std::string& why,
                                ShaderProgram* read) {
  if (!tokens || sizeInBytes / 4 < 2) {
    why = "the stream is shorter than a version and an end token";
    return 0;
  }
  uint32_t expectedKind = kind == GfxResourceKind::VertexShader ? 0xFFFE0000u : 0xFFFF0000u;
  if ((tokens[0] & 0xFFFF0000u) != expectedKind) {
    why = kind == GfxResourceKind::VertexShader ? "not a vertex shader" : "not a pixel shader";
    return 0;
  }
  ShaderProgram local;
  ShaderProgram& program = read ? *read : local;
  if (!ReadShaderProgram(tokens, sizeInBytes, program, why)) return 0;
  return program.tokenCount;
}

}  // namespace platform
