#include "platform/gfx/GfxStateBlock.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/gfx/GfxDeviceBase.h"
#include "platform/gfx/GfxSlotArena.h"

namespace platform {

GfxStateBlock::GfxStateBlock(GfxDeviceBase* device)
    : GfxResource(device, GfxResourceKind::StateBlock, GfxPool::Default) {}

namespace {
// Made on first use and never destroyed, so blocks released during static
// destruction still find it.
GfxSlotArena& BlockArena() {
  static GfxSlotArena* arena = new GfxSlotArena(sizeof(GfxStateBlock), GfxSlotArena::SlotsPerHugePage(sizeof(GfxStateBlock)));
  return *arena;
}
}  // namespace

void* GfxStateBlock::operator new(size_t bytes) { return AllocateFromArena(BlockArena(), bytes); }

void GfxStateBlock::operator delete(void* block, size_t bytes) { FreeToArena(BlockArena(), block, bytes); }

size_t GfxStateBlock::LiveInArena() { return BlockArena().LiveSlots(); }

namespace {
// Blocks of similar meshes are alike: another is taken to be as long as this one.
size_t BytesToPrefetch(const GfxStateBlock* block, const uint64_t* inlineList, uint32_t words, size_t inlineWords) {
  const uint64_t* listEnd = inlineList + std::min<size_t>(words, inlineWords);
  return size_t(reinterpret_cast<const char*>(listEnd) - reinterpret_cast<const char*>(block));
}
}  // namespace

void GfxStateBlock::PrefetchNext() const {
  BlockArena().PrefetchNextSlot(this, BytesToPrefetch(this, inlineApplyList_, applyWords_, kInlineApplyWords));
}

namespace {

// What an apply-list entry sets.
enum class ApplyPart : uint8_t {
  RenderState, StageState, SamplerState, Transform, Light, LightEnable, Material, Texture, Stream, Indices,
  VertexFormat, VertexShader, PixelShader, VertexConstant, PixelConstant, Viewport
};

// An entry is one word: part, slot (stage, sampler, light or stream), index (state,
// transform or register) and value (state value, light enable or vertex format),
// followed by an object's pointer (the declaration for a vertex format, null with an
// FVF), a stream's offset and stride, or a value wider than a word, as the part
// needs. States, most of a block, take a word each.
struct ApplyEntry {
  ApplyPart part;
  uint32_t slot, index, value;
};

uint64_t PackEntry(ApplyPart part, uint32_t slot, uint32_t index, uint32_t value) {
  return uint64_t(part) | uint64_t(slot & 0xFF) << 8 | uint64_t(index & 0xFFFF) << 16 | uint64_t(value) << 32;
}

ApplyEntry UnpackEntry(uint64_t word) {
  return {ApplyPart(word & 0xFF), uint32_t(word >> 8) & 0xFF, uint32_t(word >> 16) & 0xFFFF, uint32_t(word >> 32)};
}

template <class T>
constexpr size_t WordsOf() {
  return (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
}

template <class T>
T Read(const uint64_t*& word) {
  T value;
  std::memcpy(static_cast<void*>(&value), word, sizeof value);
  word += WordsOf<T>();
  return value;
}

template <class T>
void Write(uint64_t*& word, const T& value) {
  std::memcpy(word, &value, sizeof value);
  word += WordsOf<T>();
}

template <class T>
T* ReadObject(const uint64_t*& word) {
  return static_cast<T*>(reinterpret_cast<void*>(uintptr_t(*word++)));
}

uint64_t ObjectWord(const void* object) { return uint64_t(reinterpret_cast<uintptr_t>(object)); }

// A leading run of plain states shorter than this stays in the block: sharing it
// would cost the block more than the words it saves.
constexpr size_t kShortestSharedRun = 8;

bool IsPlainState(uint64_t word) {
  ApplyPart part = UnpackEntry(word).part;
  return part == ApplyPart::RenderState || part == ApplyPart::StageState || part == ApplyPart::SamplerState;
}

}  // namespace

GfxStateBlock::Image& GfxStateBlock::Recording() {
  if (!image_) image_ = std::make_unique<Image>();
  return *image_;
}

GfxVector4* GfxStateBlock::VertexConstants() {
  std::vector<GfxVector4>& constants = Recording().vertexConstants;
  if (constants.empty()) constants.resize(GfxMaxVertexShaderConstants);
  return constants.data();
}

GfxVector4* GfxStateBlock::PixelConstants() {
  std::vector<GfxVector4>& constants = Recording().pixelConstants;
  if (constants.empty()) constants.resize(GfxMaxPixelShaderConstants);
  return constants.data();
}

// The list keeps the order in which Apply always set the parts: states, transforms,
// lights, material, bindings, shaders, constants, viewport.
void GfxStateBlock::FinishRecording() {
  if (!image_) return;
  std::vector<uint64_t> list;
  std::vector<GfxHeld<GfxResource>> held;
  auto add = [&list](ApplyPart part, uint32_t slot, uint32_t index, uint32_t value = 0) {
    list.push_back(PackEntry(part, slot, index, value));
  };
  auto addObject = [&](ApplyPart part, uint32_t slot, GfxResource* object, const void* address,
                       uint32_t value = 0) {
    add(part, slot, 0, value);
    list.push_back(ObjectWord(address));
    held.emplace_back(object);
  };
  auto addValue = [&list](const auto& value) {
    size_t at = list.size();
    list.resize(at + WordsOf<std::remove_cvref_t<decltype(value)>>(), 0);
    std::memcpy(&list[at], &value, sizeof value);
  };
  const GfxDeviceState& v = image_->values;
  const GfxStateMask& m = image_->mask;
  for (size_t i = 0; i < kGfxRenderStateCount; ++i)
    if (m.renderStates[i]) add(ApplyPart::RenderState, 0, uint32_t(i), v.renderStates[i]);
  for (uint32_t stage = 0; stage < GfxMaxTextureStages; ++stage)
    for (size_t i = 0; i < kGfxStageStateCount; ++i)
      if (m.stageStates[stage * kGfxStageStateCount + i])
        add(ApplyPart::StageState, stage, uint32_t(i), v.stageStates[stage][i]);
  for (uint32_t sampler = 0; sampler < GfxMaxSamplers; ++sampler)
    for (size_t i = 0; i < kGfxSamplerStateCount; ++i)
      if (m.samplerStates[sampler * kGfxSamplerStateCount + i])
        add(ApplyPart::SamplerState, sampler, uint32_t(i), v.samplerStates[sampler][i]);
  for (size_t i = 0; i < kGfxTransformCount; ++i)
    if (m.transforms[i]) {
      add(ApplyPart::Transform, 0, uint32_t(i));
      addValue(v.transforms[i]);
    }
  for (uint32_t i = 0; i < GfxMaxLights; ++i) {
    if (m.lights[i]) {
      add(ApplyPart::Light, i, 0);
      addValue(v.lights[i].light);
    }
    if (m.lightEnables[i]) add(ApplyPart::LightEnable, i, 0, v.lights[i].enabled ? 1 : 0);
  }
  if (m.material) {
    add(ApplyPart::Material, 0, 0);
    addValue(v.material);
  }
  for (uint32_t stage = 0; stage < GfxMaxTextureStages; ++stage)
    if (m.textures[stage]) {
      GfxTexture* texture = v.textures[stage].Get();
      addObject(ApplyPart::Texture, stage, texture, texture);
    }
  for (uint32_t stream = 0; stream < GfxMaxStreams; ++stream)
    if (m.streams[stream]) {
      GfxVertexBuffer* buffer = v.streams[stream].buffer.Get();
      addObject(ApplyPart::Stream, stream, buffer, buffer);
      list.push_back(uint64_t(v.streams[stream].offset) | uint64_t(v.streams[stream].stride) << 32);
    }
  if (m.indices) addObject(ApplyPart::Indices, 0, v.indices.Get(), v.indices.Get());
  if (m.vertexFormat) addObject(ApplyPart::VertexFormat, 0, v.declaration.Get(), v.declaration.Get(), v.fvf);
  if (m.vertexShader) addObject(ApplyPart::VertexShader, 0, v.vertexShader.Get(), v.vertexShader.Get());
  if (m.pixelShader) addObject(ApplyPart::PixelShader, 0, v.pixelShader.Get(), v.pixelShader.Get());
  for (uint32_t i = 0; i < GfxMaxVertexShaderConstants; ++i)
    if (m.vertexConstants[i]) {
      add(ApplyPart::VertexConstant, 0, i);
      addValue(image_->vertexConstants[i]);
    }
  for (uint32_t i = 0; i < GfxMaxPixelShaderConstants; ++i)
    if (m.pixelConstants[i]) {
      add(ApplyPart::PixelConstant, 0, i);
      addValue(image_->pixelConstants[i]);
    }
  if (m.viewport) {
    add(ApplyPart::Viewport, 0, 0);
    addValue(v.viewport);
  }

  // States come first and take a word each: the leading run of them is shared.
  size_t plain = 0;
  while (plain < list.size() && IsPlainState(list[plain])) ++plain;
  if (plain >= kShortestSharedRun) {
    sharedStates_ = InternWordRun(std::vector<uint64_t>(list.begin(), list.begin() + std::ptrdiff_t(plain)));
    list.erase(list.begin(), list.begin() + std::ptrdiff_t(plain));
  }
  SetOwnList(std::move(list));
  // Hold the objects before the image lets go of them.
  held_ = std::move(held);
  image_.reset();
}

void GfxStateBlock::SetOwnList(std::vector<uint64_t> list) {
  applyWords_ = uint32_t(list.size());
  meshTail_ = IsMeshTail(list.data(), list.data() + list.size());
  if (list.size() <= kInlineApplyWords) {
    std::copy(list.begin(), list.end(), inlineApplyList_);
    applyList_ = std::vector<uint64_t>();
  } else {
    applyList_ = std::move(list);
  }
}

GfxResult GfxStateBlock::Apply() {
  // Blocks are applied by the thousand and are seldom in the cache: ask for the
  // header and the start of the inline list at once (a mesh's whole list fits in the
  // first four lines), rather than for the list once the header has told where it is.
  const char* self = reinterpret_cast<const char*>(this);
  PrefetchAlike(this);
  GfxDeviceBase* owner = GetDevice();
  if (!owner) {
    CheckDevice("Apply");  // refuses: the device is gone
    return GfxResult::InvalidCall;
  }
  if (owner->IsTracing()) Trace("Apply()");
  if (image_) [[unlikely]] FinishRecording();
  GfxDeviceBase& device = *owner;
  const uint64_t* word = OwnWords();
  const uint64_t* end = word + applyWords_;
  // The rest of a longer list, inline or not.
  const uint64_t* asked =
      word == inlineApplyList_ ? reinterpret_cast<const uint64_t*>(self + 64 * kLinesAppliedFirst) : word;
  for (const uint64_t* line = asked; line < end; line += 8) __builtin_prefetch(line);
  // Meshes drawn one after another mostly share their run of plain states: when this
  // is the run applied last and no plain state changed since, the device holds it.
  if (sharedStates_ && (sharedStates_ != device.lastSharedRun_ ||
                        device.plainStateChanges_ != device.lastSharedRunChanges_)) [[unlikely]]
    ApplySharedStates(device);
  if (meshTail_) ApplyMeshTail(device, word);
  else ApplyWords(device, word, end);
  return GfxResult::Ok;
}

// Out of line: most draws skip it, and Apply's own code stays a few cache lines.
void GfxStateBlock::ApplySharedStates(GfxDeviceBase& device) const {
  const std::vector<uint64_t>& run = *sharedStates_;
  if (device.lastSharedRun_ && device.plainStateChanges_ == device.lastSharedRunChanges_) {
    // Another run applied last, and the device still holds every state of it: an
    // entry equal to the last run's at the same place (the same state, the same
    // value) is held already. Runs of alike meshes differ in a value or two.
    const std::vector<uint64_t>& last = *device.lastSharedRun_;
    const size_t common = std::min(run.size(), last.size());
    for (size_t i = 0; i < common; ++i)
      if (run[i] != last[i]) ApplyWords(device, &run[i], &run[i] + 1);
    ApplyWords(device, run.data() + common, run.data() + run.size());
  } else {
    ApplyWords(device, run.data(), run.data() + run.size());
  }
  device.lastSharedRun_ = sharedStates_;
  device.lastSharedRunChanges_ = device.plainStateChanges_;
}

// What a mesh's block holds after its shared run of plain states: its world, the
// textures of its layers (none for an untextured mesh), stream 0, the indices and
// the vertex format, in the list's order. Capture rewrites the values in place and
// keeps the entries, so a list stays a tail once it is one.
bool GfxStateBlock::IsMeshTail(const uint64_t* word, const uint64_t* end) {
  auto next = [&](ApplyPart part, uint32_t slot, uint32_t index, size_t words) {
    if (word >= end) return false;
    ApplyEntry e = UnpackEntry(*word);
    if (e.part != part || e.slot != slot || e.index != index || size_t(end - word) < words + 1) return false;
    word += words + 1;
    return true;
  };
  if (!next(ApplyPart::Transform, 0, uint32_t(GfxTransformState::World), WordsOf<GfxMatrix>())) return false;
  while (word < end && UnpackEntry(*word).part == ApplyPart::Texture)
    if (!next(ApplyPart::Texture, UnpackEntry(*word).slot, 0, 1)) return false;
  return next(ApplyPart::Stream, 0, 0, 2) && next(ApplyPart::Indices, 0, 0, 1) &&
         next(ApplyPart::VertexFormat, 0, 0, 1) && word == end;
}

// The placement word: the offset in the low half, the stride in the high one.
inline void GfxStateBlock::ApplyStreamWords(GfxDeviceBase& device, uint32_t slot, const uint64_t*& word) {
  GfxVertexBuffer* buffer = ReadObject<GfxVertexBuffer>(word);
  uint64_t placement = *word++;
  device.ApplyStream(slot, buffer, uint32_t(placement), uint32_t(placement >> 32));
}

inline void GfxStateBlock::ApplyFormatWords(GfxDeviceBase& device, uint32_t fvf, const uint64_t*& word) {
  GfxVertexDeclaration* declaration = ReadObject<GfxVertexDeclaration>(word);
  if (declaration) device.ApplyDeclaration(declaration);
  else device.ApplyFvf(fvf);
}

// The tail's entries set as ApplyWords would set them, without the walk: thousands
// of meshes a frame replay it.
void GfxStateBlock::ApplyMeshTail(GfxDeviceBase& device, const uint64_t* word) {
  ++word;
  // Compared and copied where the list holds it, not read into a matrix first.
  device.ApplyTransformBytes(GfxTransformState::World, word);
  word += WordsOf<GfxMatrix>();
  while (UnpackEntry(*word).part == ApplyPart::Texture) {
    const uint32_t stage = UnpackEntry(*word++).slot;
    device.ApplyTexture(stage, ReadObject<GfxTexture>(word));
  }
  ++word;
  ApplyStreamWords(device, 0, word);
  ++word;
  device.ApplyIndices(ReadObject<GfxIndexBuffer>(word));
  const uint32_t fvf = UnpackEntry(*word++).value;
  ApplyFormatWords(device, fvf, word);
}

void GfxStateBlock::ApplyWords(GfxDeviceBase& device, const uint64_t* word, const uint64_t* end) {
  while (word < end) {
    ApplyEntry e = UnpackEntry(*word++);
    switch (e.part) {
      case ApplyPart::RenderState: device.ApplyRenderState(GfxRenderState(e.index), e.value); break;
      case ApplyPart::StageState: device.ApplyStageState(e.slot, GfxStageState(e.index), e.value); break;
      case ApplyPart::SamplerState: device.ApplySamplerState(e.slot, GfxSamplerState(e.index), e.value); break;
      case ApplyPart::Transform: device.ApplyTransform(GfxTransformState(e.index), Read<GfxMatrix>(word)); break;
      case ApplyPart::Light: device.ApplyLight(e.slot, Read<GfxLight>(word)); break;
      case ApplyPart::LightEnable: device.ApplyLightEnable(e.slot, e.value != 0); break;
      case ApplyPart::Material: device.ApplyMaterial(Read<GfxMaterial>(word)); break;
      case ApplyPart::Texture: device.ApplyTexture(e.slot, ReadObject<GfxTexture>(word)); break;
      case ApplyPart::Stream: ApplyStreamWords(device, e.slot, word); break;
      case ApplyPart::Indices: device.ApplyIndices(ReadObject<GfxIndexBuffer>(word)); break;
      case ApplyPart::VertexFormat: ApplyFormatWords(device, e.value, word); break;
      case ApplyPart::VertexShader: device.ApplyVertexShader(ReadObject<GfxShader>(word)); break;
      case ApplyPart::PixelShader: device.ApplyPixelShader(ReadObject<GfxShader>(word)); break;
      case ApplyPart::VertexConstant: device.ApplyVertexConstant(e.index, Read<GfxVector4>(word)); break;
      case ApplyPart::PixelConstant: device.ApplyPixelConstant(e.index, Read<GfxVector4>(word)); break;
      case ApplyPart::Viewport: device.ApplyViewport(Read<GfxViewport>(word)); break;
    }
  }
}

GfxResult GfxStateBlock::Capture() {
  Trace("Capture()");
  if (!CheckDevice("Capture")) return GfxResult::InvalidCall;
  FinishRecording();
  // The captured values are this block's own: the shared states become its own again.
  if (sharedStates_) {
    std::vector<uint64_t> list(sharedStates_->begin(), sharedStates_->end());
    const uint64_t* own = OwnWords();
    list.insert(list.end(), own, own + applyWords_);
    sharedStates_.reset();
    SetOwnList(std::move(list));
  }
  const GfxDeviceBase& device = *GetDevice();
  const GfxDeviceState& s = device.State();
  uint64_t* word = OwnWords();
  uint64_t* end = word + applyWords_;
  size_t object = 0;
  // Rewrites an entry's object word and moves its reference.
  auto takeObject = [&](GfxResource* taken, const void* address) {
    held_[object++].Reset(taken);
    *word++ = ObjectWord(address);
  };
  while (word < end) {
    ApplyEntry e = UnpackEntry(*word);
    uint32_t value = e.value;
    switch (e.part) {
      case ApplyPart::RenderState: value = s.renderStates[e.index]; break;
      case ApplyPart::StageState: value = s.stageStates[e.slot][e.index]; break;
      case ApplyPart::SamplerState: value = s.samplerStates[e.slot][e.index]; break;
      case ApplyPart::LightEnable: value = s.lights[e.slot].enabled ? 1 : 0; break;
      case ApplyPart::VertexFormat: value = s.fvf; break;
      default: break;
    }
    *word++ = PackEntry(e.part, e.slot, e.index, value);
    switch (e.part) {
      case ApplyPart::Transform: Write(word, s.transforms[e.index]); break;
      case ApplyPart::Light: Write(word, s.lights[e.slot].light); break;
      case ApplyPart::Material: Write(word, s.material); break;
      case ApplyPart::Texture: takeObject(s.textures[e.slot].Get(), s.textures[e.slot].Get()); break;
      case ApplyPart::Stream: {
        const GfxStreamBinding& binding = s.streams[e.slot];
        takeObject(binding.buffer.Get(), binding.buffer.Get());
        *word++ = uint64_t(binding.offset) | uint64_t(binding.stride) << 32;
        break;
      }
      case ApplyPart::Indices: takeObject(s.indices.Get(), s.indices.Get()); break;
      case ApplyPart::VertexFormat: takeObject(s.declaration.Get(), s.declaration.Get()); break;
      case ApplyPart::VertexShader: takeObject(s.vertexShader.Get(), s.vertexShader.Get()); break;
      case ApplyPart::PixelShader: takeObject(s.pixelShader.Get(), s.pixelShader.Get()); break;
      case ApplyPart::VertexConstant: Write(word, device.VertexConstants()[e.index]); break;
      case ApplyPart::PixelConstant: Write(word, device.PixelConstants()[e.index]); break;
      case ApplyPart::Viewport: Write(word, s.viewport); break;
      default: break;
    }
  }
  return GfxResult::Ok;
}

}  // namespace platform
