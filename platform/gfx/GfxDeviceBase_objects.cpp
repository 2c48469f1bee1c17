// GfxDeviceBase: creation of objects, with the checks the imitated device makes
// (sizes, formats, pools and usages that go together, shader streams).
#include "platform/gfx/GfxDeviceBase.h"
#include "platform/gfx/GfxFormats.h"
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxStateInfo.h"
#include "platform/gfx/shader/ShaderProgram.h"

namespace platform {

// Called by CreateTextureOfKind only after every check and the injected result have passed, so the
// desc it receives already has its levels filled in and keepBytes set from the pool and usage.
GfxTexture* GfxDeviceBase::NewTexture(const GfxTexture::Desc& desc) { return new GfxTexture(this, desc); }

// Called by CreateOffscreenPlainSurface and CreateDepthStencilSurface once their checks and the
// injected result pass; the pool and image desc arrive fully built.
GfxSurface* GfxDeviceBase::NewSurface(GfxPool pool, const GfxImageDesc& desc) { return new GfxSurface(this, pool, desc); }

// Reached only from CreateVertexBuffer after the pool, usage, vertex format and length checks have
// passed.
GfxVertexBuffer* GfxDeviceBase::NewVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool) {
  return new GfxVertexBuffer(this, length, usage, fvf, pool);
}

// Reached only from CreateIndexBuffer after the format, 32-bit index and minimum length checks
// have passed.
GfxIndexBuffer* GfxDeviceBase::NewIndexBuffer(uint32_t length, uint32_t usage, GfxFormat format, GfxPool pool) {
  return new GfxIndexBuffer(this, length, usage, format, pool);
}

// Receives a copy of the caller's elements, already checked for ranges and repeats, and moves it
// into the declaration.
GfxVertexDeclaration* GfxDeviceBase::NewVertexDeclaration(std::vector<GfxVertexElement> elements) {
  return new GfxVertexDeclaration(this, std::move(elements));
}

// The tokens are cut to the count measured in CreateShader, so bytes past the program's end are
// not kept.
GfxShader* GfxDeviceBase::NewShader(GfxResourceKind kind, std::vector<uint32_t> tokens) {
  return new GfxShader(this, kind, std::move(tokens));
}

// Accepts every program and leaves the reason untouched; CreateShader refuses with that reason
// whenever this returns false.
bool GfxDeviceBase::AcceptsShaderProgram(const ShaderProgram&, std::string&) { return true; }

// Answers yes for every kind, usage and format, so at this level only the IsGfxColorFormat and
// IsGfxDepthFormat checks narrow what the creators accept.
bool GfxDeviceBase::SupportsFormat(GfxResourceKind, uint32_t, GfxFormat) const { return true; }

namespace {

// Any usage bit outside this set makes PoolUsageProblem report unknown usage bits, for textures
// and buffers alike.
constexpr uint32_t kKnownUsage =
    GfxUsageRenderTarget | GfxUsageDepthStencil | GfxUsageDynamic | GfxUsageWriteOnly | GfxUsageAutoGenMipmap;

// The pool and usage combinations the imitated device refuses.
const char* PoolUsageProblem(GfxPool pool, uint32_t usage) {
  // Relies on SystemMem being the highest pool value; any larger value is refused before usage is
  // looked at.
  if (static_cast<uint32_t>(pool) > static_cast<uint32_t>(GfxPool::SystemMem)) return "unknown pool";
  if (usage & ~kKnownUsage) return "unknown usage bits";
  // For example, a render target asked for in the managed pool or in system memory is refused
  // here, whatever else its usage holds.
  if ((usage & (GfxUsageRenderTarget | GfxUsageDepthStencil)) && pool != GfxPool::Default)
    return "render targets and depth surfaces live in the default pool";
  if ((usage & GfxUsageDynamic) && pool == GfxPool::Managed) return "a managed object cannot be dynamic";
  // A null result means the pair is acceptable; callers use the returned text directly as the
  // refusal message.
  return nullptr;
}

}  // namespace

// Takes the desc by value so levels and keepBytes can be filled in. The out pointer is cleared
// first, so any refusal after that leaves it null. Checks run in a fixed order, and the first one
// that fails decides the message.
GfxResult GfxDeviceBase::CreateTextureOfKind(const char* call, GfxTexture::Desc desc, GfxTexture** texture) {
  if (!texture) return Refuse(call, "no place for the texture");
  *texture = nullptr;
  if (const char* problem = PoolUsageProblem(desc.pool, desc.usage)) return Refuse(call, "%s", problem);
  // A depth usage in the default pool passes PoolUsageProblem, so textures must turn it away here.
  if (desc.usage & GfxUsageDepthStencil) return Refuse(call, "depth textures are not offered");
  if (!IsGfxColorFormat(desc.format)) return Refuse(call, "%s is not a texture format", GfxName(desc.format));
  // Depth is held to the same limit as width; a 2D or cube texture always passes depth 1, which
  // satisfies it.
  if (desc.width == 0 || desc.height == 0 || desc.depth == 0 || desc.width > caps_.maxTextureWidth ||
      desc.height > caps_.maxTextureHeight || desc.depth > caps_.maxTextureWidth)
    return Refuse(call, "size %ux%ux%u outside 1 to %ux%u", desc.width, desc.height, desc.depth,
                  caps_.maxTextureWidth, caps_.maxTextureHeight);
  if (desc.kind == GfxResourceKind::CubeTexture && !caps_.cubeMaps) return Refuse(call, "no cube maps on this device");
  if (desc.kind == GfxResourceKind::VolumeTexture && !caps_.volumeMaps) return Refuse(call, "no volumes on this device");
  if (!SupportsFormat(desc.kind, desc.usage, desc.format))
    return Refuse(call, "%s is not available as %s", GfxName(desc.format), GfxName(desc.kind));
  // With levels 0 the whole chain is made: if the full chain for a size were 9 levels, 0 becomes 9
  // and 10 is refused.
  uint32_t fullChain = GfxFullChainLevels(desc.width, desc.height, desc.depth);
  if (desc.levels == 0) desc.levels = fullChain;
  if (desc.levels > fullChain) return Refuse(call, "%u levels, a full chain has %u", desc.levels, fullChain);
  // The injected result is consulted only after every check passes, so an injected failure shows
  // up only on calls that would otherwise succeed, and it leaves the texture null.
  GfxResult injected = InjectedResult(call);
  if (!Succeeded(injected)) return injected;
  // Overrides the true that the public creators put in the desc.
  desc.keepBytes = KeepsBytes(desc.pool, desc.usage);
  *texture = NewTexture(desc);
  return GfxResult::Ok;
}

GfxResult GfxDeviceBase::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                       GfxFormat format, GfxPool pool, GfxTexture** texture) {
  // Fields in order: kind, width, height, depth 1, levels, usage, format, pool, and a keepBytes
  // placeholder that CreateTextureOfKind replaces.
  GfxTexture::Desc desc{GfxResourceKind::Texture, width, height, 1, levels, usage, format, pool, true};
  GfxResult result = CreateTextureOfKind("CreateTexture", desc, texture);
  // Success guarantees a non-null texture, so dereferencing it for its log name is reached only
  // when one was made; failures trace the result's name.
  if (IsTracing())
    Trace("CreateTexture(%u, %u, %u, %s, %s, %s) -> %s", width, height, levels, GfxUsageText(usage).c_str(),
          GfxName(format), GfxName(pool), Succeeded(result) ? (*texture)->LogName().c_str() : GfxName(result));
  return result;
}

GfxResult GfxDeviceBase::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, GfxFormat format,
                                           GfxPool pool, GfxTexture** texture) {
  // The edge serves as both width and height, so the one size check covers both.
  GfxTexture::Desc desc{GfxResourceKind::CubeTexture, edge, edge, 1, levels, usage, format, pool, true};
  GfxResult result = CreateTextureOfKind("CreateCubeTexture", desc, texture);
  if (IsTracing())
    Trace("CreateCubeTexture(%u, %u, %s, %s, %s) -> %s", edge, levels, GfxUsageText(usage).c_str(), GfxName(format),
          GfxName(pool), Succeeded(result) ? (*texture)->LogName().c_str() : GfxName(result));
  return result;
}

GfxResult GfxDeviceBase::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                             uint32_t usage, GfxFormat format, GfxPool pool, GfxTexture** texture) {
  // Refused before CreateTextureOfKind, so this path clears the out pointer itself when there is
  // one, and it returns before the trace line, so this refusal is never traced.
  if (usage & GfxUsageRenderTarget) {
    if (texture) *texture = nullptr;
    return Refuse("CreateVolumeTexture", "a volume cannot be a render target");
  }
  GfxTexture::Desc desc{GfxResourceKind::VolumeTexture, width, height, depth, levels, usage, format, pool, true};
  GfxResult result = CreateTextureOfKind("CreateVolumeTexture", desc, texture);
  if (IsTracing())
    Trace("CreateVolumeTexture(%u, %u, %u, %u, %s, %s, %s) -> %s", width, height, depth, levels,
          GfxUsageText(usage).c_str(), GfxName(format), GfxName(pool),
          Succeeded(result) ? (*texture)->LogName().c_str() : GfxName(result));
  return result;
}

// Unlike the texture path, the checks are chained so every outcome but a missing out pointer
// reaches the trace at the end.
GfxResult GfxDeviceBase::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool,
                                            GfxVertexBuffer** buffer) {
  const char* call = "CreateVertexBuffer";
  GfxResult result = GfxResult::Ok;
  if (!buffer) return Refuse(call, "no place for the buffer");
  *buffer = nullptr;
  if (const char* problem = PoolUsageProblem(pool, usage)) {
    result = Refuse(call, "%s", problem);
  } else if (usage & (GfxUsageRenderTarget | GfxUsageDepthStencil | GfxUsageAutoGenMipmap)) {
    result = Refuse(call, "usage %s does not apply to buffers", GfxUsageText(usage).c_str());
  } else if (fvf != 0 && !IsValidGfxFvf(fvf)) {
    result = Refuse(call, "unusable vertex format 0x%X", fvf);
  } else if (length == 0 || (fvf != 0 && length < GfxFvfStride(fvf))) {
    result = Refuse(call, "%u bytes cannot hold a vertex", length);
  } else {
    result = InjectedResult(call);
    if (Succeeded(result)) *buffer = NewVertexBuffer(length, usage, fvf, pool);
  }
  if (IsTracing())
    Trace("CreateVertexBuffer(%u, %s, %s, %s) -> %s", length, GfxUsageText(usage).c_str(), GfxFvfText(fvf).c_str(),
          GfxName(pool), Succeeded(result) ? (*buffer)->LogName().c_str() : GfxName(result));
  return result;
}

GfxResult GfxDeviceBase::CreateIndexBuffer(uint32_t length, uint32_t usage, GfxFormat format, GfxPool pool,
                                           GfxIndexBuffer** buffer) {
  const char* call = "CreateIndexBuffer";
  GfxResult result = GfxResult::Ok;
  if (!buffer) return Refuse(call, "no place for the buffer");
  *buffer = nullptr;
  if (const char* problem = PoolUsageProblem(pool, usage)) {
    result = Refuse(call, "%s", problem);
  } else if (usage & (GfxUsageRenderTarget | GfxUsageDepthStencil | GfxUsageAutoGenMipmap)) {
    result = Refuse(call, "usage %s does not apply to buffers", GfxUsageText(usage).c_str());
  } else if (!IsGfxIndexFormat(format)) {
    result = Refuse(call, "%s is not an index format", GfxName(format));
  } else if (format == GfxFormat::Index32 && caps_.maxVertexIndex <= 0xFFFF) {
    result = Refuse(call, "32-bit indices are not offered");
  } else if (length < (format == GfxFormat::Index32 ? 4u : 2u)) {
    result = Refuse(call, "%u bytes cannot hold an index", length);
  } else {
    result = InjectedResult(call);
    if (Succeeded(result)) *buffer = NewIndexBuffer(length, usage, format, pool);
  }
  if (IsTracing())
    Trace("CreateIndexBuffer(%u, %s, %s, %s) -> %s", length, GfxUsageText(usage).c_str(), GfxName(format),
          GfxName(pool), Succeeded(result) ? (*buffer)->LogName().c_str() : GfxName(result));
  return result;
}

GfxResult GfxDeviceBase::CreateVertexDeclaration(const GfxVertexElement* elements, uint32_t count,
                                                 GfxVertexDeclaration** declaration) {
  const char* call = "CreateVertexDeclaration";
  if (!declaration) return Refuse(call, "no place for the declaration");
  *declaration = nullptr;
  // A null array and an empty one are refused alike, before any element is read.
  if (!elements || count == 0) return Refuse(call, "no elements");
  for (uint32_t i = 0; i < count; ++i) {
    const GfxVertexElement& e = elements[i];
    // The range tests rely on Color and WorldView being the last values of their enums; a
    // WorldView element must be Float4 with usage index 0 to 2.
    if (e.stream >= caps_.maxStreams || static_cast<uint32_t>(e.type) > static_cast<uint32_t>(GfxDeclType::Color) ||
        static_cast<uint32_t>(e.usage) > static_cast<uint32_t>(GfxDeclUsage::WorldView) || e.usageIndex >= 16 ||
        (e.usage == GfxDeclUsage::WorldView && (e.usageIndex >= 3 || e.type != GfxDeclType::Float4)))
      return Refuse(call, "element %u is not a valid element", i);
    // Compares each element with all earlier ones on usage and usage index only, so the same pair
    // in two different streams is still a repeat.
    for (uint32_t j = 0; j < i; ++j)
      if (elements[j].usage == e.usage && elements[j].usageIndex == e.usageIndex)
        return Refuse(call, "element %u repeats %s %u", i, GfxName(e.usage), e.usageIndex);
  }
  // The injected result comes after validation; the declaration then gets its own copy, so the
  // caller's array is not needed once this returns.
  GfxResult injected = InjectedResult(call);
  if (!Succeeded(injected)) return injected;
  *declaration = NewVertexDeclaration(std::vector<GfxVertexElement>(elements, elements + count));
  // Each element is traced as stream:offset, then type and usage names, with the usage index
  // appended to the usage.
  if (IsTracing()) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i)
      text += (i ? ", " : "") + std::to_string(elements[i].stream) + ":" + std::to_string(elements[i].offset) + " " +
              GfxName(elements[i].type) + " " + GfxName(elements[i].usage) + std::to_string(elements[i].usageIndex);
    Trace("CreateVertexDeclaration(%s) -> %s", text.c_str(), (*declaration)->LogName().c_str());
  }
  return GfxResult::Ok;
}

// Shared by the vertex and pixel creators; the call name only labels refusals and the trace.
GfxResult GfxDeviceBase::CreateShader(const char* call, GfxResourceKind kind, const uint32_t* tokens,
                                      uint32_t sizeInBytes, GfxShader** shader) {
  if (!shader) return Refuse(call, "no place for the shader");
  *shader = nullptr;
  std::string why;
  ShaderProgram program;
  // Returns the number of tokens the program spans, or 0 with the reason filled in, and fills the
  // program used by the acceptance check.
  uint32_t count = MeasureGfxShaderTokens(kind, tokens, sizeInBytes, why, &program);
  GfxResult result = GfxResult::Ok;
  if (!count) {
    result = Refuse(call, "%s", why.c_str());
  } else if (!OffersShaderVersion(kind, tokens[0])) {
    result = Refuse(call, "version %u.%u is beyond the device's", (tokens[0] >> 8) & 0xFF, tokens[0] & 0xFF);
  } else if (!AcceptsShaderProgram(program, why)) {
    result = Refuse(call, "%s", why.c_str());
  } else {
    result = InjectedResult(call);
    // Only the measured tokens are copied, even when sizeInBytes covers more.
    if (Succeeded(result)) *shader = NewShader(kind, std::vector<uint32_t>(tokens, tokens + count));
  }
  if (IsTracing())
    Trace("%s(%u bytes) -> %s", call, sizeInBytes, Succeeded(result) ? (*shader)->LogName().c_str() : GfxName(result));
  return result;
}

// A 2_x program (stored as version 2.1) runs on a 2.0 device that has the extended
// capabilities: the flow-control depths, temporaries and slots that the pixel 2.0
// check of the render device asks for.
bool GfxDeviceBase::OffersShaderVersion(GfxResourceKind kind, uint32_t version) const {
  bool pixel = kind == GfxResourceKind::PixelShader;
  // Only the low 16 bits are compared, major in the high byte: asking 0x0300 of a device offering
  // 0x0200 fails.
  uint32_t offered = (pixel ? caps_.pixelShaderVersion : caps_.vertexShaderVersion) & 0xFFFF;
  uint32_t asked = version & 0xFFFF;
  // Every version except 2.1 is a plain comparison against what the device offers.
  if (asked != 0x0201) return asked <= offered;
  if (offered < 0x0200) return false;
  // Devices above 2.1, and every vertex request for 2.1 on a 2.0 or higher device, need no further
  // capabilities.
  if (offered > 0x0201 || !pixel) return true;
  // A pixel 2.1 request on a device offering exactly 2.0 or 2.1 needs every extended limit at or
  // above these thresholds, with a nonzero ps20Caps.
  return caps_.ps20Caps != 0 && caps_.ps20DynamicFlowControlDepth >= 24 && caps_.ps20NumTemps >= 32 &&
         caps_.ps20StaticFlowControlDepth >= 4 && caps_.ps20NumInstructionSlots >= 256;
}

// Vertex wrapper over CreateShader; the kind selects the vertex shader version in the capability
// check.
GfxResult GfxDeviceBase::CreateVertexShader(const uint32_t* tokens, uint32_t sizeInBytes, GfxShader** shader) {
  return CreateShader("CreateVertexShader", GfxResourceKind::VertexShader, tokens, sizeInBytes, shader);
}

GfxResult GfxDeviceBase::CreatePixelShader(const uint32_t* tokens, uint32_t sizeInBytes, GfxShader** shader) {
  return CreateShader("CreatePixelShader", GfxResourceKind::PixelShader, tokens, sizeInBytes, shader);
}

GfxResult GfxDeviceBase::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, GfxFormat format, GfxPool pool,
                                                     GfxSurface** surface) {
  const char* call = "CreateOffscreenPlainSurface";
  if (!surface) return Refuse(call, "no place for the surface");
  *surface = nullptr;
  GfxResult result = GfxResult::Ok;
  // Managed is refused along with out-of-range values; the default pool and system memory remain.
  if (pool == GfxPool::Managed || static_cast<uint32_t>(pool) > static_cast<uint32_t>(GfxPool::SystemMem)) {
    result = Refuse(call, "plain surfaces live in the default pool or in system memory");
  } else if (!IsGfxColorFormat(format) || !SupportsFormat(GfxResourceKind::Surface, 0, format)) {
    result = Refuse(call, "%s is not available for a plain surface", GfxName(format));
  } else if (width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) {
    result = Refuse(call, "size %ux%u outside 1 to %ux%u", width, height, caps_.maxTextureWidth,
                    caps_.maxTextureHeight);
  } else {
    result = InjectedResult(call);
    if (Succeeded(result))
      *surface = NewSurface(pool, GfxImageDesc{format, 0, width, height, 1, 1, 1, KeepsBytes(pool, 0), true});
  }
  if (IsTracing())
    Trace("%s(%u, %u, %s, %s) -> %s", call, width, height, GfxName(format), GfxName(pool),
          Succeeded(result) ? (*surface)->LogName().c_str() : GfxName(result));
  return result;
}

GfxResult GfxDeviceBase::CreateDepthStencilSurface(uint32_t width, uint32_t height, GfxFormat format,
                                                   uint32_t multisampleCount, uint32_t multisampleQuality,
                                                   bool discard, GfxSurface** surface) {
  const char* call = "CreateDepthStencilSurface";
  if (!surface) return Refuse(call, "no place for the surface");
  *surface = nullptr;
  GfxResult result = GfxResult::Ok;
  // The format must be a depth format, and available with the depth usage, before size or
  // multisampling are looked at.
  if (!IsGfxDepthFormat(format) || !SupportsFormat(GfxResourceKind::Surface, GfxUsageDepthStencil, format)) {
    result = Refuse(call, "%s is not an available depth format", GfxName(format));
  } else if (multisampleCount != 0 || multisampleQuality != 0) {
    result = Refuse(call, "multisampled depth surfaces are not offered");
  } else if (width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) {
    result = Refuse(call, "size %ux%u outside 1 to %ux%u", width, height, caps_.maxTextureWidth,
                    caps_.maxTextureHeight);
  } else {
    result = InjectedResult(call);
    if (Succeeded(result))
      *surface = NewSurface(GfxPool::Default, GfxImageDesc{format, GfxUsageDepthStencil, width, height, 1, 1, 1,
                                                           KeepsBytes(GfxPool::Default, GfxUsageDepthStencil),
                                                           format == GfxFormat::D16Lockable});
  }
  if (IsTracing())
    Trace("%s(%u, %u, %s, %u, %u, %s) -> %s", call, width, height, GfxName(format), multisampleCount,
          multisampleQuality, discard ? "true" : "false",
          Succeeded(result) ? (*surface)->LogName().c_str() : GfxName(result));
  return result;
}

}  // namespace platform
