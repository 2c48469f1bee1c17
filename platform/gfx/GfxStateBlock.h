#pragma once
// The device state a draw depends on (GfxDeviceState), and state blocks: a recorded
// subset of it. Between BeginStateBlock and EndStateBlock the setters of the device
// record into a new block instead of changing the device; Apply sets what the block
// holds, Capture refreshes what it holds from the device. A block holds references
// on the objects it records, so they stay alive as long as the block may apply them.
//
// Recording fills an image of the whole device state with a mask of what was set;
// when the recording ends the image becomes a short list of what the block holds, in
// the block itself: a scene applies thousands of blocks a frame, and walking each
// block's whole image and masks cost a cache miss per part.
#include <array>
#include <bitset>
#include <memory>
#include <vector>

#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxSharedWords.h"
#include "platform/gfx/GfxShader.h"
#include "platform/gfx/GfxTexture.h"

namespace platform {

constexpr size_t kGfxRenderStateCount = static_cast<size_t>(GfxRenderState::Count);
constexpr size_t kGfxStageStateCount = static_cast<size_t>(GfxStageState::Count);
constexpr size_t kGfxSamplerStateCount = static_cast<size_t>(GfxSamplerState::Count);
constexpr size_t kGfxTransformCount = static_cast<size_t>(GfxTransformState::Count);

struct GfxStreamBinding {
  GfxHeld<GfxVertexBuffer> buffer;
  uint32_t offset = 0, stride = 0;
};

struct GfxLightSlot {
  GfxLight light;
  bool defined = false;  // set by SetLight, or given the default light by LightEnable
  bool enabled = false;
};

using GfxVector4 = std::array<float, 4>;

// Everything a draw reads, except the shader constants (kept apart: blocks record
// them sparsely).
struct GfxDeviceState {
  std::array<uint32_t, kGfxRenderStateCount> renderStates{};
  std::array<std::array<uint32_t, kGfxStageStateCount>, GfxMaxTextureStages> stageStates{};
  std::array<std::array<uint32_t, kGfxSamplerStateCount>, GfxMaxSamplers> samplerStates{};
  std::array<GfxMatrix, kGfxTransformCount> transforms{};
  std::array<GfxLightSlot, GfxMaxLights> lights{};
  GfxMaterial material;
  std::array<GfxHeld<GfxTexture>, GfxMaxTextureStages> textures{};
  std::array<GfxStreamBinding, GfxMaxStreams> streams{};
  GfxHeld<GfxIndexBuffer> indices;
  GfxHeld<GfxVertexDeclaration> declaration;
  uint32_t fvf = 0;
  GfxHeld<GfxShader> vertexShader, pixelShader;
  GfxViewport viewport;
};

// Which parts of a GfxDeviceState a block holds.
struct GfxStateMask {
  std::bitset<kGfxRenderStateCount> renderStates;
  std::bitset<kGfxStageStateCount * GfxMaxTextureStages> stageStates;
  std::bitset<kGfxSamplerStateCount * GfxMaxSamplers> samplerStates;
  std::bitset<kGfxTransformCount> transforms;
  std::bitset<GfxMaxLights> lights, lightEnables;
  std::bitset<GfxMaxTextureStages> textures;
  std::bitset<GfxMaxStreams> streams;
  std::bitset<GfxMaxVertexShaderConstants> vertexConstants;
  std::bitset<GfxMaxPixelShaderConstants> pixelConstants;
  bool material = false, indices = false, vertexFormat = false, vertexShader = false, pixelShader = false,
       viewport = false;
};

class GfxStateBlock : public GfxResource {
 public:
  explicit GfxStateBlock(GfxDeviceBase* device);

  // Blocks live in one arena of equal slots (GfxSlotArena), so the blocks of a scene's
  // meshes, made one after another, are neighbours in memory when a frame applies
  // them in the same order.
  static void* operator new(size_t bytes);
  static void operator delete(void* block, size_t bytes);
  // Blocks alive in the arena (tests and statistics).
  static size_t LiveInArena();

  // Sets every state the block holds on its device.
  GfxResult Apply();
  // Asks the cache for the block recorded after this one, which the next mesh of a
  // frame usually applies.
  void PrefetchNext() const;
  // Asks the cache for the start of `other` that Apply reads first (all of a mesh's
  // block); `other` is never read, so it may be gone.
  static void PrefetchAlike(const GfxStateBlock* other) {
    const char* start = reinterpret_cast<const char*>(other);
    for (int line = 0; line < kLinesAppliedFirst; ++line) __builtin_prefetch(start + 64 * line);
  }
  // Takes the device's current values of every state the block holds.
  GfxResult Capture();

  // The image the device's setters record into, from BeginStateBlock until
  // FinishRecording.
  GfxDeviceState& Values() { return Recording().values; }
  GfxStateMask& Mask() { return Recording().mask; }
  // The recorded constants by register; allocated on first use.
  GfxVector4* VertexConstants();
  GfxVector4* PixelConstants();
  // Turns the recorded image into the apply list and lets the image go (EndStateBlock).
  void FinishRecording();

 private:
  struct Image {
    GfxDeviceState values;
    GfxStateMask mask;
    // Only allocated when the block records constants.
    std::vector<GfxVector4> vertexConstants, pixelConstants;
  };
  Image& Recording();
  // The list Apply walks after the shared states: inline while it fits.
  void SetOwnList(std::vector<uint64_t> list);
  uint64_t* OwnWords() { return applyWords_ <= kInlineApplyWords ? inlineApplyList_ : applyList_.data(); }
  // Sets what the words [word, end) of an apply list hold.
  static void ApplyWords(GfxDeviceBase& device, const uint64_t* word, const uint64_t* end);
  // Whether an own list is a mesh's usual tail (see IsMeshTail in GfxStateBlock.cpp),
  // which ApplyMeshTail sets without walking it entry by entry.
  static bool IsMeshTail(const uint64_t* word, const uint64_t* end);
  // The shared run of plain states, when the device does not hold it already.
  [[gnu::noinline]] void ApplySharedStates(GfxDeviceBase& device) const;
  // Inline in Apply, its one caller, which every mesh draw runs.
  [[gnu::always_inline]] static inline void ApplyMeshTail(GfxDeviceBase& device, const uint64_t* word);
  // A stream entry's words (the buffer, then its placement) and a vertex
  // format entry's (a declaration, else the entry's FVF), for both walks.
  static void ApplyStreamWords(GfxDeviceBase& device, uint32_t slot, const uint64_t*& word);
  static void ApplyFormatWords(GfxDeviceBase& device, uint32_t fvf, const uint64_t*& word);

  // The apply list: entries of GfxStateBlock.cpp, each followed by its value when it
  // is wider than a word (an object, a matrix, a light, the material, a constant, the
  // viewport). Its leading run of plain states is shared with every block that
  // recorded the same (sharedStates_); the rest sits in the block beside the object's
  // header while it fits (a mesh's does), so that applying reads a few neighbouring
  // cache lines of its own.
  static constexpr size_t kInlineApplyWords = 64;
  // Apply asks for the block's first lines at once: a mesh's list ends inside them.
  static constexpr int kLinesAppliedFirst = 4;
  uint32_t applyWords_ = 0;
  bool meshTail_ = false;         // the own list is a mesh's usual tail (SetOwnList)
  std::unique_ptr<Image> image_;  // beside the count: Apply reads both first
  GfxWordRun sharedStates_;
  uint64_t inlineApplyList_[kInlineApplyWords];
  std::vector<uint64_t> applyList_;  // the list when it does not fit
  // The references that keep the list's objects alive, in the list's order.
  std::vector<GfxHeld<GfxResource>> held_;
};

}  // namespace platform
