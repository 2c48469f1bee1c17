// GlDevice: draws, and the sending of the device state to GL at draw time. Only the
// parts marked changed since the last draw are sent.
#include <bit>
#include <cstring>
#include <vector>

#include "platform/gfx/GfxFormats.h"
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFormats.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlPrograms.h"
#include "platform/gfx/gl/GlResources.h"

namespace platform {
namespace {

GLenum CompareOf(uint32_t value) {
  static const GLenum table[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return value < 8 ? table[value] : GL_ALWAYS;
}

GLenum BlendOf(uint32_t value) {
  static const GLenum table[] = {GL_ZERO,      GL_ONE,                 GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                 GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR};
  return value < 7 ? table[value] : GL_ONE;
}

GLenum BlendOpOf(uint32_t value) {
  static const GLenum table[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
  return value < 5 ? table[value] : GL_FUNC_ADD;
}

// INCR and DECR wrap around as on the imitated device; INCRSAT and DECRSAT clamp.
GLenum StencilOpOf(uint32_t value) {
  static const GLenum table[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return value < 8 ? table[value] : GL_KEEP;
}

GLenum PrimitiveOf(GfxPrimitive type) {
  switch (type) {
    case GfxPrimitive::TriangleList: return GL_TRIANGLES;
    case GfxPrimitive::TriangleStrip: return GL_TRIANGLE_STRIP;
    case GfxPrimitive::LineList: return GL_LINES;
    case GfxPrimitive::LineStrip: return GL_LINE_STRIP;
  }
  return GL_TRIANGLES;
}

// Location of an element's generic attribute; -1 for none.
int LocationOf(const GfxVertexElement& element) {
  switch (element.usage) {
    case GfxDeclUsage::Position:
    case GfxDeclUsage::PositionT: return element.usageIndex == 0 ? int(GlAttributePosition) : -1;
    case GfxDeclUsage::Normal: return element.usageIndex == 0 ? int(GlAttributeNormal) : -1;
    case GfxDeclUsage::Color: return element.usageIndex < 2 ? GlAttributeColor0 + element.usageIndex : -1;
    case GfxDeclUsage::TexCoord: return element.usageIndex < 8 ? GlAttributeTexCoord0 + element.usageIndex : -1;
    case GfxDeclUsage::BlendWeight: return element.usageIndex == 0 ? int(GlAttributeBlendWeight) : -1;
    case GfxDeclUsage::WorldView: return element.usageIndex < 3 ? GlAttributeWorldView0 + element.usageIndex : -1;
  }
  return -1;
}

// An indexed draw of a few indices that count up one by one (a lone line, a short
// strip) reads the same vertices in the same order as an array draw from the first
// of them, which GL takes without an index pass. The first vertex of such a run (the
// base vertex added), or -1. While the buffer is unlocked its kept bytes are what
// the GL buffer holds (outside what a discarding lock left unwritten, undefined
// either way).
constexpr uint32_t kLongestCheckedRun = 16;

int64_t FirstVertexOfRun(const GfxIndexBuffer& indices, uint32_t start, uint32_t count, int64_t baseVertex) {
  // Most draws are longer: their code is laid out straight through.
  if (__builtin_expect(count > kLongestCheckedRun, 1) || !indices.Bytes() || indices.IsLocked()) return -1;
  const uint32_t first = indices.IndexAt(start);
  for (uint32_t k = 1; k < count; ++k)
    if (indices.IndexAt(start + k) != first + k) return -1;
  const int64_t vertex = baseVertex + first;
  return vertex <= INT32_MAX ? vertex : -1;
}

}  // namespace

void GlDevice::SendTargets() {
  pending_ &= ~uint32_t(GfxDirtyTargets);
  gl_->BindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
  if (GfxSurface* target = CurrentRenderTarget()) {
    GlAttachment color = GlAttachmentOf(target);
    gl_->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color.target, color.texture, color.level);
  }
  gl_->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (GfxSurface* depth = CurrentDepthStencil()) {
    GlAttachment attachment = GlAttachmentOf(depth);
    GLenum point = GetGfxFormatInfo(depth->Format()).stencilBits ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    gl_->FramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, attachment.renderbuffer);
  }
  gl_->DrawBuffer(GL_COLOR_ATTACHMENT0);
  // A new target brings a new viewport; the depth and stencil tests depend on a
  // depth surface.
  pending_ |= GfxDirtyViewport | GfxDirtyRenderStates;
  statesSent_ = false;
}

void GlDevice::SendViewport() {
  pending_ &= ~uint32_t(GfxDirtyViewport);
  const GfxViewport& v = State().viewport;
  // A viewport beyond the target draws nothing outside it: GL discards what falls
  // outside the framebuffer, so the mapping stays that of the viewport asked for.
  gl_->Viewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
  gl_->DepthRange(v.minZ, v.maxZ);
}

void GlDevice::ForgetSentState() {
  currentProgram_ = nullptr;
  defaultColorsSet_ = 0;
  masksOpened_ = true;
  statesSent_ = false;
  samplersSent_ = false;
  ForgetBindings();
}

void GlDevice::ForgetBindings() {
  vertexInputCurrent_ = false;
  // Deleting an object unbinds it, and deleting an array may leave none bound.
  currentArray_ = nullptr;
  ++bindingsGeneration_;
  for (uint32_t& name : boundTextures_) name = ~0u;
  pending_ |= GfxDirtyTextures;
}

void GlDevice::SendRenderStates() {
  pending_ &= ~uint32_t(GfxDirtyRenderStates);
  const auto& states = State().renderStates;
  auto rs = [&states](GfxRenderState state) { return states[size_t(state)]; };
  // A group of GL state is sent when one of its render states differs from what was
  // sent last (everything after a reset; the write masks after a clear opened them).
  auto differs = [&](std::initializer_list<GfxRenderState> group) {
    if (!statesSent_) return true;
    for (GfxRenderState state : group)
      if (states[size_t(state)] != sentStates_[size_t(state)]) return true;
    return false;
  };
  using S = GfxRenderState;
  if (differs({S::ZEnable})) {
    if (rs(S::ZEnable) && CurrentDepthStencil()) gl_->Enable(GL_DEPTH_TEST);
    else gl_->Disable(GL_DEPTH_TEST);
  }
  if (differs({S::ZWriteEnable}) || masksOpened_) gl_->DepthMask(rs(S::ZWriteEnable) ? GL_TRUE : GL_FALSE);
  if (differs({S::ZFunc})) gl_->DepthFunc(CompareOf(rs(S::ZFunc)));
  if (differs({S::CullMode})) {
    // Culling names the winding on screen. Clip control's upper-left origin makes GL
    // judge facing as seen on screen too, so clockwise triangles are GL's front faces.
    switch (static_cast<GfxCull>(rs(S::CullMode))) {
      case GfxCull::None: gl_->Disable(GL_CULL_FACE); break;
      case GfxCull::CW:
        gl_->Enable(GL_CULL_FACE);
        gl_->FrontFace(GL_CW);
        gl_->CullFace(GL_FRONT);
        break;
      case GfxCull::CCW:
        gl_->Enable(GL_CULL_FACE);
        gl_->FrontFace(GL_CW);
        gl_->CullFace(GL_BACK);
        break;
    }
  }
  if (differs({S::FillMode}))
    gl_->PolygonMode(GL_FRONT_AND_BACK, rs(S::FillMode) == GfxValue(GfxFill::Wireframe) ? GL_LINE : GL_FILL);
  if (differs({S::AlphaBlendEnable})) {
    if (rs(S::AlphaBlendEnable)) gl_->Enable(GL_BLEND);
    else gl_->Disable(GL_BLEND);
  }
  if (differs({S::SrcBlend, S::DestBlend})) gl_->BlendFunc(BlendOf(rs(S::SrcBlend)), BlendOf(rs(S::DestBlend)));
  if (differs({S::BlendOp})) gl_->BlendEquation(BlendOpOf(rs(S::BlendOp)));
  if (differs({S::StencilEnable, S::StencilFunc, S::StencilRef, S::StencilMask, S::StencilFail, S::StencilZFail,
               S::StencilPass, S::StencilWriteMask}) ||
      masksOpened_)
    SendStencil();
  sentStates_ = states;
  statesSent_ = true;
  masksOpened_ = false;
}

void GlDevice::SendStencil() {
  auto rs = [this](GfxRenderState state) { return State().renderStates[size_t(state)]; };
  gl_->StencilMask(rs(GfxRenderState::StencilWriteMask) & 0xFF);
  if (!rs(GfxRenderState::StencilEnable) || !CurrentDepthStencil()) {
    gl_->Disable(GL_STENCIL_TEST);
    return;
  }
  gl_->Enable(GL_STENCIL_TEST);
  gl_->StencilFunc(CompareOf(rs(GfxRenderState::StencilFunc)), GLint(rs(GfxRenderState::StencilRef) & 0xFF),
                   rs(GfxRenderState::StencilMask) & 0xFF);
  gl_->StencilOp(StencilOpOf(rs(GfxRenderState::StencilFail)), StencilOpOf(rs(GfxRenderState::StencilZFail)),
                 StencilOpOf(rs(GfxRenderState::StencilPass)));
}

// A sampler object keeps its parameters, so only those whose states differ from
// what they were set from are set again (draws that replay a state block mark every
// sampler state they hold, changed or not).
void GlDevice::SendSamplers() {
  pending_ &= ~uint32_t(GfxDirtySamplerStates);
  for (uint32_t i = 0; i < GfxMaxSamplers; ++i) {
    const auto& s = State().samplerStates[i];
    if (samplersSent_ && s == sentSamplers_[i]) continue;
    sentSamplers_[i] = s;
    bool linearMin = s[size_t(GfxSamplerState::MinFilter)] == GfxValue(GfxTextureFilter::Linear);
    uint32_t mip = s[size_t(GfxSamplerState::MipFilter)];
    GLint min = linearMin ? GL_LINEAR : GL_NEAREST;
    if (mip == GfxValue(GfxTextureFilter::Point)) min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip == GfxValue(GfxTextureFilter::Linear)) min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    GLint mag = s[size_t(GfxSamplerState::MagFilter)] == GfxValue(GfxTextureFilter::Linear) ? GL_LINEAR : GL_NEAREST;
    auto wrap = [](uint32_t value) {
      return value == GfxValue(GfxTextureAddress::Clamp) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    };
    gl_->SamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, min);
    gl_->SamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, mag);
    gl_->SamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, wrap(s[size_t(GfxSamplerState::AddressU)]));
    gl_->SamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, wrap(s[size_t(GfxSamplerState::AddressV)]));
    gl_->SamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_R, wrap(s[size_t(GfxSamplerState::AddressU)]));
    gl_->BindSampler(i, samplers_[i]);
  }
  samplersSent_ = true;
}

void GlDevice::SendTextures() {
  pending_ &= ~uint32_t(GfxDirtyTextures);
  for (uint32_t stage = 0; stage < GfxMaxTextureStages; ++stage) {
    GfxTexture* texture = State().textures[stage].Get();
    GLenum target = GL_TEXTURE_2D;
    GLuint name = 0;
    if (texture) {
      const GlImageName& image = static_cast<GlTexture*>(texture)->Name();
      target = image.target;
      name = image.texture;
    }
    if (boundTextures_[stage] == name) continue;
    gl_->ActiveTexture(GL_TEXTURE0 + stage);
    gl_->BindTexture(target, name);
    boundTextures_[stage] = name;
  }
}

// Sets the attribute pointers of the bound array `array` from the current input
// (from the device's stream buffer for a draw from memory).
void GlDevice::SetUpVertexArray(const GfxDrawCall& draw, GlVertexArray& array) {
  const std::vector<GfxVertexElement>* elements = nullptr;
  std::vector<GfxVertexElement> fromFvf;
  if (State().declaration) {
    elements = &State().declaration->Elements();
  } else {
    fromFvf = GfxFvfElements(State().fvf);
    elements = &fromFvf;
  }
  if (!draw.indexed) {
    gl_->BindBuffer(GL_ARRAY_BUFFER, streamBuffer_);
    gl_->BufferData(GL_ARRAY_BUFFER, GLsizeiptr(draw.vertexCount) * draw.stride, draw.vertices, GL_STREAM_DRAW);
  }
  uint32_t enabled = 0;
  array.pretransformed = false;
  array.worldViewInput = false;
  for (uint8_t& components : array.texCoordComponents) components = 2;
  // The elements of a stream share its buffer: it is bound once for them.
  GLuint boundBuffer = draw.indexed ? ~0u : streamBuffer_;
  for (const GfxVertexElement& element : *elements) {
    int location = LocationOf(element);
    if (location < 0) continue;
    GLuint buffer = streamBuffer_;
    uintptr_t offset = element.offset;
    GLsizei stride = GLsizei(draw.stride);
    if (draw.indexed || element.stream != 0) {
      const GfxStreamBinding& binding = State().streams[element.stream];
      buffer = static_cast<GlVertexBuffer*>(binding.buffer.Get())->Name();
      offset += binding.offset;
      stride = GLsizei(binding.stride);
    }
    if (buffer != boundBuffer) {
      gl_->BindBuffer(GL_ARRAY_BUFFER, buffer);
      boundBuffer = buffer;
    }
    const void* pointer = reinterpret_cast<const void*>(offset);
    switch (element.type) {
      case GfxDeclType::Color: gl_->VertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, pointer); break;
      default:
        gl_->VertexAttribPointer(location, GLint(GfxDeclTypeSize(element.type) / 4), GL_FLOAT, GL_FALSE, stride, pointer);
    }
    enabled |= 1u << location;
    if (element.usage == GfxDeclUsage::PositionT) array.pretransformed = true;
    if (element.usage == GfxDeclUsage::WorldView) array.worldViewInput = true;
    if (element.usage == GfxDeclUsage::TexCoord && element.usageIndex < 8)
      array.texCoordComponents[element.usageIndex] = uint8_t(GfxDeclTypeSize(element.type) / 4);
  }
  for (GLuint location = 0; location <= GlAttributeLast; ++location) {
    bool on = enabled & (1u << location);
    if (on && !(array.enabled & (1u << location))) gl_->EnableVertexAttribArray(location);
    if (!on && (array.enabled & (1u << location))) gl_->DisableVertexAttribArray(location);
  }
  array.enabled = enabled;
}

// An indexed draw binds the vertex array its stream-0 buffer keeps for the input,
// set up once; a draw from memory, or one without a stream-0 buffer, sets up the
// device's own array each time.
bool GlDevice::SendVertexInput(const GfxDrawCall& draw, bool* pretransformed) {
  sentLayout_ = LayoutOfState();
  GlVertexArray* array = mainArray_.get();
  bool setUp = true;
  auto* first = static_cast<GlVertexBuffer*>(State().streams[0].buffer.Get());
  if (draw.indexed && first) array = &first->VertexArrayOf(VertexInput(), &setUp);
  if (currentArray_ != array) {
    gl_->BindVertexArray(array->name);
    currentArray_ = array;
  }
  if (setUp) SetUpVertexArray(draw, *array);
  uint32_t enabled = array->enabled;
  *pretransformed = array->pretransformed;
  // The generated program depends on the vertex input only through which colours
  // the vertices carry, how many coordinates each set has and whether they carry
  // the world-view matrix.
  constexpr uint32_t kColors = (1u << GlAttributeColor0) | (1u << GlAttributeColor1);
  if ((enabled & kColors) != (enabledAttributes_ & kColors) || array->worldViewInput != worldViewInput_ ||
      std::memcmp(array->texCoordComponents, texCoordComponents_, sizeof texCoordComponents_) != 0) {
    std::memcpy(texCoordComponents_, array->texCoordComponents, sizeof texCoordComponents_);
    worldViewInput_ = array->worldViewInput;
    vertexInputKeyChanged_ = true;
  }
  enabledAttributes_ = enabled;
  // What the vertices do not carry reads as the imitated device defines it: a missing
  // diffuse colour is white, a missing specular colour black. A current value stays
  // until the array of its attribute is drawn from, so it is set again only then.
  defaultColorsSet_ &= ~enabled;
  if (!(enabled & (1u << GlAttributeColor0)) && !(defaultColorsSet_ & (1u << GlAttributeColor0))) {
    gl_->VertexAttrib4f(GlAttributeColor0, 1, 1, 1, 1);
    defaultColorsSet_ |= 1u << GlAttributeColor0;
  }
  if (!(enabled & (1u << GlAttributeColor1)) && !(defaultColorsSet_ & (1u << GlAttributeColor1))) {
    gl_->VertexAttrib4f(GlAttributeColor1, 0, 0, 0, 0);
    defaultColorsSet_ |= 1u << GlAttributeColor1;
  }
  return true;
}

// A ring buffer's contents begin at its current round (GlResources.h): a draw
// reading one as its only stream reaches the round through the base vertex; a
// ring read beside other streams moves its round to its storage's start first.
// Before the vertex input is sent, as a move may give the buffer another name.
// Inline in its one caller, which every indexed draw runs.
[[gnu::always_inline]] inline int32_t GlDevice::RingVertexOfStreams() {
  const GfxDeviceState& s = State();
  auto* first = static_cast<GlVertexBuffer*>(s.streams[0].buffer.Get());
  // The other streams the layout reads (none for a flexible format) that have a
  // buffer; bound buffers the layout does not read do not count.
  bool others = false;
  for (uint32_t streams = VertexInputStreams() & ~1u; streams; streams &= streams - 1) {
    const uint32_t stream = uint32_t(std::countr_zero(streams));
    if (auto* buffer = static_cast<GlVertexBuffer*>(s.streams[stream].buffer.Get())) {
      buffer->RingVertex(s.streams[stream].stride, false);
      others = true;
    }
  }
  return first ? first->RingVertex(s.streams[0].stride, !others) : 0;
}

// An indexed draw after an indexed draw with the same vertex layout, from other
// buffers: the array of the new streams has the last array's layout, so what the
// program key reads from the input (colours, coordinate sizes, world-view input),
// the pretransformed flag and the default colours stay as they are; only the
// array is bound (set up first when the buffers are new to the format).
void GlDevice::BindArrayOfStreams(const GfxDrawCall& draw) {
  auto* first = static_cast<GlVertexBuffer*>(State().streams[0].buffer.Get());
  if (!first) {
    SendVertexInput(draw, &pretransformed_);
    return;
  }
  bool setUp = false;
  GlVertexArray* array = &first->VertexArrayOf(VertexInput(), &setUp);
  if (currentArray_ != array) {
    gl_->BindVertexArray(array->name);
    currentArray_ = array;
  }
  if (setUp) SetUpVertexArray(draw, *array);
}

void GlDevice::SendChangedStates() {
  constexpr uint32_t kConstants = GfxDirtyVertexConstants | GfxDirtyPixelConstants;
  if (pending_ & kConstants) {
    ++constantsSerial_;
    pending_ &= ~kConstants;
  }
  if (pending_ & GfxDirtyTargets) SendTargets();
  if (pending_ & GfxDirtyViewport) SendViewport();
  if (pending_ & GfxDirtyRenderStates) SendRenderStates();
  if (pending_ & GfxDirtySamplerStates) SendSamplers();
  if (pending_ & GfxDirtyTextures) SendTextures();
}

GfxResult GlDevice::OnDraw(const GfxDrawCall& draw) {
  Gather();
  // Most draws are indexed (meshes): their path is laid out straight through.
  const bool indexed = __builtin_expect(draw.indexed, 1);
  const int32_t ringVertex = indexed ? RingVertexOfStreams() : 0;
  uint32_t changed = pending_;
  constexpr uint32_t kStateParts = GfxDirtyVertexConstants | GfxDirtyPixelConstants | GfxDirtyTargets |
                                   GfxDirtyViewport | GfxDirtyRenderStates | GfxDirtySamplerStates | GfxDirtyTextures;
  if (pending_ & kStateParts) SendChangedStates();
  // Attribute pointers stay in the vertex array between draws from the same streams;
  // a draw from memory always sends its own.
  // Meshes' buffers each bring a declaration of their own, mostly of one layout:
  // another declaration of the layout set up last counts as the same format.
  if (!indexed || !vertexInputCurrent_ ||
      ((changed & GfxDirtyVertexFormat) && LayoutOfState() != sentLayout_)) {
    SendVertexInput(draw, &pretransformed_);
    vertexInputCurrent_ = indexed;
  } else if (changed & (GfxDirtyStreams | GfxDirtyVertexFormat)) {
    BindArrayOfStreams(draw);
  }
  if (!SendProgram(pretransformed_, changed)) return GfxResult::InvalidCall;
  pending_ &= ~uint32_t(GfxDirtyTransforms | GfxDirtyCameraTransforms | GfxDirtyLights | GfxDirtyMaterial |
                        GfxDirtyStageStates | GfxDirtyStreams | GfxDirtyVertexFormat | GfxDirtyIndices |
                        GfxDirtyShaders);
  uint32_t count = GfxPrimitiveVertexCount(draw.type, draw.primitiveCount);
  if (indexed) {
    auto* indices = static_cast<GlIndexBuffer*>(State().indices.Get());
    if (const int64_t first = FirstVertexOfRun(*indices, draw.startIndex, count, int64_t(draw.baseVertex) + ringVertex);
        first >= 0) {
      gl_->DrawArrays(PrimitiveOf(draw.type), GLint(first), GLsizei(count));
      return GfxResult::Ok;
    }
    // The element buffer binding belongs to the bound vertex array.
    if (currentArray_->generation != bindingsGeneration_ || currentArray_->elements != indices->Name()) {
      gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->Name());
      currentArray_->elements = indices->Name();
      currentArray_->generation = bindingsGeneration_;
    }
    GLenum type = indices->IndexSize() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    gl_->DrawElementsBaseVertex(PrimitiveOf(draw.type), GLsizei(count), type,
                               reinterpret_cast<const void*>(uintptr_t(draw.startIndex) * indices->IndexSize()),
                               draw.baseVertex + ringVertex);
  } else {
    gl_->DrawArrays(PrimitiveOf(draw.type), 0, GLsizei(count));
  }
  return GfxResult::Ok;
}

}  // namespace platform
