#pragma once
// Names and descriptions of the device layer's enumerations and states: the text
// the call log and the messages use, the documented start value of every render,
// stage and sampler state, and which words a state accepts.
//
// One table per state kind is the single source for names, defaults and value
// checks; the device base and the backends read it, never a second copy.
#include <string>

#include "platform/gfx/GfxTypes.h"

namespace platform {

const char* GfxName(GfxResult value);
const char* GfxName(GfxFormat value);
const char* GfxName(GfxPool value);
const char* GfxName(GfxResourceKind value);
const char* GfxName(GfxPrimitive value);
const char* GfxName(GfxTextureFilter value);
const char* GfxName(GfxRenderState value);
const char* GfxName(GfxStageState value);
const char* GfxName(GfxSamplerState value);
const char* GfxName(GfxTransformState value);
const char* GfxName(GfxLightType value);
const char* GfxName(GfxDeclType value);
const char* GfxName(GfxDeclUsage value);
const char* GfxName(GfxDeviceType value);

// "RenderTarget|Dynamic", "0" for none.
std::string GfxUsageText(uint32_t usage);
std::string GfxLockText(uint32_t flags);
std::string GfxClearText(uint32_t flags);
std::string GfxFvfText(uint32_t fvf);
std::string GfxColorText(uint32_t argb);  // "0xAARRGGBB"

// How a state word is read.
enum class GfxValueKind : uint8_t { Bool, Int, Mask, Color, Float, Enum, TexCoordIndex };

struct GfxStateInfo {
  const char* name;
  GfxValueKind kind;
  uint32_t defaultValue;
  // Enum kinds: the value names in order; the count bounds the accepted words.
  const char* const* valueNames;
  uint32_t valueCount;
};

const GfxStateInfo& GetGfxStateInfo(GfxRenderState state);
const GfxStateInfo& GetGfxStateInfo(GfxStageState state);
const GfxStateInfo& GetGfxStateInfo(GfxSamplerState state);

// Start value of a stage state: stage 0 modulates colour and selects texture alpha,
// the others are off; each stage reads its own coordinate set.
uint32_t GfxDefaultStageState(uint32_t stage, GfxStageState state);

// False for an enumeration word beyond the last value, a boolean other than 0 or 1,
// or a coordinate index with an unknown generation mode.
bool IsValidGfxStateValue(const GfxStateInfo& info, uint32_t value);
// The value as the call log writes it: names, hex colours, %g floats.
std::string GfxStateValueText(const GfxStateInfo& info, uint32_t value);

}  // namespace platform
