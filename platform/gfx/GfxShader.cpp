#include "platform/gfx/GfxShader.h"

namespace platform {

GfxVertexDeclaration::GfxVertexDeclaration(GfxDeviceBase* device, std::vector<GfxVertexElement> elements)
    : GfxResource(device, GfxResourceKind::VertexDeclaration, GfxPool::Managed), elements_(std::move(elements)) {
  for (const GfxVertexElement& element : elements_) streamMask_ |= 1u << element.stream;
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

uint32_t GfxFvfStride(uint32_t fvf) {
  uint32_t stride = 0;
  for (const GfxVertexElement& element : GfxFvfElements(fvf)) stride += GfxDeclTypeSize(element.type);
  return stride;
}

GfxShader::GfxShader(GfxDeviceBase* device, GfxResourceKind kind, std::vector<uint32_t> tokens)
    : GfxResource(device, kind, GfxPool::Managed), tokens_(std::move(tokens)) {}

uint32_t MeasureGfxShaderTokens(GfxResourceKind kind, const uint32_t* tokens, uint32_t sizeInBytes, const char** why) {
  const char* reason = nullptr;
  uint32_t count = sizeInBytes / 4;
  uint32_t measured = 0;
  if (!tokens || count < 2) {
    reason = "the stream is shorter than a version and an end token";
  } else {
    uint32_t version = tokens[0];
    uint32_t expectedKind = kind == GfxResourceKind::VertexShader ? 0xFFFE0000u : 0xFFFF0000u;
    uint32_t major = (version >> 8) & 0xFF, minor = version & 0xFF;
    if ((version & 0xFFFF0000u) != expectedKind) {
      reason = kind == GfxResourceKind::VertexShader ? "not a vertex shader" : "not a pixel shader";
    } else if (major < 1 || major > 3 || (major == 3 && minor != 0)) {
      reason = "unsupported shader version";
    } else {
      // Walk instruction by instruction so that a parameter word equal to the end
      // token is not taken for it: comments and (from model 2 on) instructions carry
      // their length; model 1 parameters have the top bit set, and 'def' carries
      // four raw constant words.
      uint32_t i = 1;
      while (i < count) {
        uint32_t token = tokens[i];
        if (token == GfxShaderEndToken) {
          measured = i + 1;
          break;
        }
        uint32_t opcode = token & 0xFFFF;
        if (opcode == 0xFFFE) {
          i += 1 + ((token >> 16) & 0x7FFF);
        } else if (major >= 2) {
          i += 1 + ((token >> 24) & 0x0F);
        } else if (opcode == 0x51) {
          i += 6;
        } else {
          ++i;
          while (i < count && (tokens[i] & 0x80000000u)) ++i;
        }
      }
      if (!measured) reason = "no end token inside the given size";
    }
  }
  if (why) *why = reason;
  return measured;
}

}  // namespace platform
