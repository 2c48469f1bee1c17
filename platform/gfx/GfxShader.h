#pragma once
// Vertex declarations and shader programs.
//
// A declaration is a list of vertex elements (stream, byte offset, type, usage and
// usage index); flexible vertex formats convert to the same list. A shader holds the
// token stream of a pre-compiled vertex or pixel program: a version token, then
// instructions, then the end token. Creation reads the whole stream (ShaderReader.h)
// and refuses what no backend could run, so both backends accept the same programs.
#include <array>
#include <string>
#include <vector>

#include "platform/gfx/GfxResource.h"

namespace platform {

struct ShaderProgram;

class GfxVertexDeclaration : public GfxResource {
 public:
  GfxVertexDeclaration(GfxDeviceBase* device, std::vector<GfxVertexElement> elements);
  const std::vector<GfxVertexElement>& Elements() const { return elements_; }
  // Bit s set when an element reads stream s.
  uint32_t StreamMask() const { return streamMask_; }
  // The bytes a vertex spans in stream s: the end of the furthest element reading it
  // (0 for a stream no element reads). Every draw checks its streams against it.
  uint32_t StreamExtent(uint32_t stream) const { return stream < GfxMaxStreams ? extents_[stream] : 0; }
  // Declarations with equal element lists share this number (from 1), so a backend
  // tells a new declaration of the layout it last set up from another layout.
  uint32_t LayoutId() const { return layoutId_; }

 private:
  std::vector<GfxVertexElement> elements_;
  uint32_t streamMask_ = 0;
  uint32_t layoutId_ = 0;
  std::array<uint32_t, GfxMaxStreams> extents_{};
};

// Bytes an element of the type takes.
uint32_t GfxDeclTypeSize(GfxDeclType type);
// Bytes of one vertex of a flexible vertex format; 0 for an unusable format.
uint32_t GfxFvfStride(uint32_t fvf);
// The elements of a flexible vertex format, all in stream 0.
std::vector<GfxVertexElement> GfxFvfElements(uint32_t fvf);
// False (with the reason) for a format with both or neither position kind, or
// with unknown bits.
bool IsValidGfxFvf(uint32_t fvf);

class GfxShader : public GfxResource {
 public:
  // `kind` is VertexShader or PixelShader.
  GfxShader(GfxDeviceBase* device, GfxResourceKind kind, std::vector<uint32_t> tokens);
  const std::vector<uint32_t>& Tokens() const { return tokens_; }
  uint32_t Version() const { return tokens_.empty() ? 0 : tokens_[0]; }
  uint32_t MajorVersion() const { return (Version() >> 8) & 0xFF; }
  uint32_t MinorVersion() const { return Version() & 0xFF; }

 private:
  std::vector<uint32_t> tokens_;
};

constexpr uint32_t GfxVertexShaderVersionToken(uint32_t major, uint32_t minor) {
  return 0xFFFE0000u | major << 8 | minor;
}
constexpr uint32_t GfxPixelShaderVersionToken(uint32_t major, uint32_t minor) {
  return 0xFFFF0000u | major << 8 | minor;
}
constexpr uint32_t GfxShaderEndToken = 0x0000FFFF;

// Number of tokens up to and including the end token, or 0 when the stream is not a
// program of the kind or the shader reader refuses it (an unsupported version, an
// unknown or unavailable instruction, wrong operands, a register beyond the version's,
// no end token within `sizeInBytes`). `why` receives the reason for a refusal, naming
// the instruction and its token offset.
// `program`, when given, receives the program as read.
uint32_t MeasureGfxShaderTokens(GfxResourceKind kind, const uint32_t* tokens, uint32_t sizeInBytes, std::string& why,
                                ShaderProgram* program = nullptr);

}  // namespace platform
