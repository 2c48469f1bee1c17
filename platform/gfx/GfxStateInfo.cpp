/*
 * Gives the graphics enumerations and flag words their display names, and holds a GfxStateInfo for
 * each render, stage and sampler state: its name, value kind, start value and, for enumerated
 * states, the list of value names. Each name list follows its enumeration's order and is indexed
 * by the value, and every lookup checks the index, so an out-of-range value yields "?" or a number
 * instead of reading past a list. The state tables drive three things: state names, the check of a
 * proposed value (IsValidGfxStateValue) and its text (GfxStateValueText). GfxDefaultStageState
 * derives the start values of stages other than 0 from the stage-0 table.
 */
#include "platform/gfx/GfxStateInfo.h"

#include <cstdio>
#include <iterator>

namespace platform {
namespace {

// Looks a value up in a name list that follows the enumeration's order.
template <class E, size_t N>
const char* NameFrom(const char* const (&names)[N], E value) {
  // N is deduced from the array, so the bound always matches the list passed; for example, value 5
  // against the three pool names gives "?".
  size_t index = static_cast<size_t>(value);
  return index < N ? names[index] : "?";
}

const char* const kResultNames[] = {"Ok"};
const char* const kFormatNames[] = {
    "Unknown", "R8G8B8", "A8R8G8B8", "X8R8G8B8", "R5G6B5", "X1R5G5B5", "A1R5G5B5", "A4R4G4B4",
    "R3G3B2", "A8", "A8R3G3B2", "X4R4G4B4", "A2B10G10R10", "A8B8G8R8", "X8B8G8R8", "G16R16",
    "A2R10G10B10", "A16B16G16R16", "A8P8", "P8", "L8", "L16", "A8L8", "A4L4", "DXT1", "DXT2",
    "DXT3", "DXT4", "DXT5", "A16B16G16R16F", "D16Lockable", "D32", "D15S1", "D24S8", "D24X8",
    "D24X4S4", "D16", "Index16", "Index32"};
// Fails the build when GfxFormat and this list differ in length, which keeps NameFrom's index in
// step with the enumeration.
static_assert(std::size(kFormatNames) == static_cast<size_t>(GfxFormat::Count));
// Lists without a size assert rely only on NameFrom's bound: a value past the end shows as "?".
const char* const kPoolNames[] = {"Default", "Managed", "SystemMem"};
const char* const kKindNames[] = {"Surface",      "Texture",     "CubeTexture",       "VolumeTexture",
                                  "VertexBuffer", "IndexBuffer", "VertexDeclaration", "VertexShader",
                                  "PixelShader",  "StateBlock"};
const char* const kPrimitiveNames[] = {"TriangleList", "TriangleStrip", "LineList", "LineStrip"};
const char* const kFilterNames[] = {"None", "Point", "Linear"};
const char* const kTransformNames[] = {"World",    "View",     "Projection", "Texture0",
                                       "Texture1", "Texture2", "Texture3",   "Texture4",
                                       "Texture5", "Texture6", "Texture7"};
const char* const kLightNames[] = {"Point", "Spot", "Directional"};
const char* const kDeclTypeNames[] = {"Float1", "Float2", "Float3", "Float4", "Color"};
const char* const kDeclUsageNames[] = {"Position", "PositionT", "Normal", "Color", "TexCoord", "BlendWeight", "WorldView"};
const char* const kDeviceTypeNames[] = {"Hardware", "Reference"};

// The value-name lists below do two jobs for enumerated states: their length bounds the valid
// values, and their entries are the values' text.
const char* const kFillNames[] = {"Solid", "Wireframe"};
const char* const kBlendNames[] = {"Zero", "One", "SrcColor", "InvSrcColor", "SrcAlpha", "InvSrcAlpha", "DestColor"};
const char* const kBlendOpNames[] = {"Add", "Subtract", "RevSubtract", "Min", "Max"};
const char* const kCullNames[] = {"None", "CW", "CCW"};
const char* const kCompareNames[] = {"Never",   "Less",     "Equal",        "LessEqual",
                                     "Greater", "NotEqual", "GreaterEqual", "Always"};
const char* const kStencilOpNames[] = {"Keep", "Zero", "Replace", "IncrSat", "DecrSat", "Invert", "Incr", "Decr"};
const char* const kFogNames[] = {"None", "Exp", "Exp2", "Linear"};
const char* const kMaterialSourceNames[] = {"Material", "Color1", "Color2"};
const char* const kTextureOpNames[] = {"Disable", "SelectArg1", "SelectArg2", "Modulate",
                                       "Add",     "AddSigned",  "Subtract"};
const char* const kTextureArgNames[] = {"Diffuse", "Current", "Texture", "TFactor"};
const char* const kTextureTransformNames[] = {"Disable", "Count3"};
const char* const kAddressNames[] = {"Wrap", "Clamp"};

#define GFX_ENUM(names) GfxValueKind::Enum, 0, names, static_cast<uint32_t>(std::size(names))
// Fills the GfxStateInfo fields after the name: the kind, the start value as a stored word
// (GfxValue), the names and their count; std::size keeps the count equal to the list.
#define GFX_ENUM_DEFAULT(names, value) GfxValueKind::Enum, GfxValue(value), names, static_cast<uint32_t>(std::size(names))
#define GFX_PLAIN(kind, value) GfxValueKind::kind, value, nullptr, 0

// The IEEE-754 single-precision bit pattern of 1.0f: Float states store raw float bits in their
// uint32_t, so FogEnd and FogDensity start at 1.0.
const uint32_t kOneFloat = 0x3F800000;

// Start values are those the imitated device documents for a new or reset device;
// ZEnable follows the present parameters (the device base sets it).
const GfxStateInfo kRenderStates[] = {
    {"ZEnable", GFX_PLAIN(Bool, 0)},
    {"FillMode", GFX_ENUM_DEFAULT(kFillNames, GfxFill::Solid)},
    {"ZWriteEnable", GFX_PLAIN(Bool, 1)},
    {"AlphaTestEnable", GFX_PLAIN(Bool, 0)},
    {"LastPixel", GFX_PLAIN(Bool, 1)},
    {"SrcBlend", GFX_ENUM_DEFAULT(kBlendNames, GfxBlend::One)},
    {"DestBlend", GFX_ENUM_DEFAULT(kBlendNames, GfxBlend::Zero)},
    {"CullMode", GFX_ENUM_DEFAULT(kCullNames, GfxCull::CCW)},
    {"ZFunc", GFX_ENUM_DEFAULT(kCompareNames, GfxCompare::LessEqual)},
    {"AlphaRef", GFX_PLAIN(Int, 0)},
    {"AlphaFunc", GFX_ENUM_DEFAULT(kCompareNames, GfxCompare::Always)},
    {"DitherEnable", GFX_PLAIN(Bool, 0)},
    {"AlphaBlendEnable", GFX_PLAIN(Bool, 0)},
    {"FogEnable", GFX_PLAIN(Bool, 0)},
    {"SpecularEnable", GFX_PLAIN(Bool, 0)},
    {"FogColor", GFX_PLAIN(Color, 0)},
    {"FogStart", GFX_PLAIN(Float, 0)},
    {"FogEnd", GFX_PLAIN(Float, kOneFloat)},
    {"FogDensity", GFX_PLAIN(Float, kOneFloat)},
    {"RangeFogEnable", GFX_PLAIN(Bool, 0)},
    {"StencilEnable", GFX_PLAIN(Bool, 0)},
    {"StencilFail", GFX_ENUM_DEFAULT(kStencilOpNames, GfxStencilOp::Keep)},
    {"StencilZFail", GFX_ENUM_DEFAULT(kStencilOpNames, GfxStencilOp::Keep)},
    {"StencilPass", GFX_ENUM_DEFAULT(kStencilOpNames, GfxStencilOp::Keep)},
    {"StencilFunc", GFX_ENUM_DEFAULT(kCompareNames, GfxCompare::Always)},
    {"StencilRef", GFX_PLAIN(Int, 0)},
    {"StencilMask", GFX_PLAIN(Mask, 0xFFFFFFFF)},
    {"StencilWriteMask", GFX_PLAIN(Mask, 0xFFFFFFFF)},
    {"TextureFactor", GFX_PLAIN(Color, 0xFFFFFFFF)},
    {"Lighting", GFX_PLAIN(Bool, 1)},
    {"Ambient", GFX_PLAIN(Color, 0)},
    {"FogVertexMode", GFX_ENUM_DEFAULT(kFogNames, GfxFogMode::None)},
    {"ColorVertex", GFX_PLAIN(Bool, 1)},
    {"LocalViewer", GFX_PLAIN(Bool, 1)},
    {"NormalizeNormals", GFX_PLAIN(Bool, 0)},
    {"DiffuseMaterialSource", GFX_ENUM_DEFAULT(kMaterialSourceNames, GfxMaterialSource::Color1)},
    {"SpecularMaterialSource", GFX_ENUM_DEFAULT(kMaterialSourceNames, GfxMaterialSource::Color2)},
    {"AmbientMaterialSource", GFX_ENUM_DEFAULT(kMaterialSourceNames, GfxMaterialSource::Material)},
    {"EmissiveMaterialSource", GFX_ENUM_DEFAULT(kMaterialSourceNames, GfxMaterialSource::Material)},
    {"BlendOp", GFX_ENUM_DEFAULT(kBlendOpNames, GfxBlendOp::Add)},
};
// A render state added to the enumeration without an entry here, or an entry out of place in
// count, stops the build.
static_assert(std::size(kRenderStates) == static_cast<size_t>(GfxRenderState::Count));

// Defaults of stage 0; GfxDefaultStageState adjusts the others.
const GfxStateInfo kStageStates[] = {
    {"ColorOp", GFX_ENUM_DEFAULT(kTextureOpNames, GfxTextureOp::Modulate)},
    {"ColorArg1", GFX_ENUM_DEFAULT(kTextureArgNames, GfxTextureArg::Texture)},
    {"ColorArg2", GFX_ENUM_DEFAULT(kTextureArgNames, GfxTextureArg::Current)},
    {"AlphaOp", GFX_ENUM_DEFAULT(kTextureOpNames, GfxTextureOp::SelectArg1)},
    {"AlphaArg1", GFX_ENUM_DEFAULT(kTextureArgNames, GfxTextureArg::Texture)},
    {"AlphaArg2", GFX_ENUM_DEFAULT(kTextureArgNames, GfxTextureArg::Current)},
    {"TexCoordIndex", GfxValueKind::TexCoordIndex, 0, nullptr, 0},
    {"TextureTransformFlags", GFX_ENUM_DEFAULT(kTextureTransformNames, GfxTextureTransform::Disable)},
};
// Ties the stage table to GfxStageState::Count, as above.
static_assert(std::size(kStageStates) == static_cast<size_t>(GfxStageState::Count));

// Every sampler starts from this one table: the sampler's index never changes a default.
const GfxStateInfo kSamplerStates[] = {
    {"AddressU", GFX_ENUM_DEFAULT(kAddressNames, GfxTextureAddress::Wrap)},
    {"AddressV", GFX_ENUM_DEFAULT(kAddressNames, GfxTextureAddress::Wrap)},
    {"MagFilter", GFX_ENUM_DEFAULT(kFilterNames, GfxTextureFilter::Point)},
    {"MinFilter", GFX_ENUM_DEFAULT(kFilterNames, GfxTextureFilter::Point)},
    {"MipFilter", GFX_ENUM_DEFAULT(kFilterNames, GfxTextureFilter::None)},
};
static_assert(std::size(kSamplerStates) == static_cast<size_t>(GfxSamplerState::Count));

// Returned for a state past its table. It is of kind Int with no names, so validation accepts any
// value and the text is the plain number.
const GfxStateInfo kUnknownState = {"?", GfxValueKind::Int, 0, nullptr, 0};

// Joins the names of the set bits, in bit order; "0" when none is set.
std::string BitsText(uint32_t bits, const char* const* names, int count) {
  // Only bits 0 to count-1 are read, so higher bits are dropped from the text. For example, usage
  // bits 0b101 give "RenderTarget|Dynamic".
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (!(bits & (1u << i))) continue;
    if (!text.empty()) text += '|';
    text += names[i];
  }
  return text.empty() ? "0" : text;
}

}  // namespace

// Named by a switch, not by a list indexed by value; any value outside the cases reaches the final
// "?".
const char* GfxName(GfxResult value) {
  switch (value) {
    case GfxResult::Ok: return kResultNames[0];
    case GfxResult::InvalidCall: return "InvalidCall";
    case GfxResult::NotAvailable: return "NotAvailable";
    case GfxResult::OutOfVideoMemory: return "OutOfVideoMemory";
    case GfxResult::OutOfMemory: return "OutOfMemory";
    case GfxResult::DeviceLost: return "DeviceLost";
    case GfxResult::DeviceNotReset: return "DeviceNotReset";
    case GfxResult::DriverInternalError: return "DriverInternalError";
  }
  return "?";
}
const char* GfxName(GfxFormat value) { return NameFrom(kFormatNames, value); }
const char* GfxName(GfxPool value) { return NameFrom(kPoolNames, value); }
const char* GfxName(GfxResourceKind value) { return NameFrom(kKindNames, value); }
const char* GfxName(GfxPrimitive value) { return NameFrom(kPrimitiveNames, value); }
const char* GfxName(GfxTextureFilter value) { return NameFrom(kFilterNames, value); }
// State names come from the state tables, so a state past its table is named "?" through
// kUnknownState.
const char* GfxName(GfxRenderState value) { return GetGfxStateInfo(value).name; }
const char* GfxName(GfxStageState value) { return GetGfxStateInfo(value).name; }
const char* GfxName(GfxSamplerState value) { return GetGfxStateInfo(value).name; }
const char* GfxName(GfxTransformState value) { return NameFrom(kTransformNames, value); }
const char* GfxName(GfxLightType value) { return NameFrom(kLightNames, value); }
const char* GfxName(GfxDeclType value) { return NameFrom(kDeclTypeNames, value); }
const char* GfxName(GfxDeclUsage value) { return NameFrom(kDeclUsageNames, value); }
const char* GfxName(GfxDeviceType value) { return NameFrom(kDeviceTypeNames, value); }

// Bit i takes names[i]; usage bits above bit 4 are left out of the text.
std::string GfxUsageText(uint32_t usage) {
  static const char* const names[] = {"RenderTarget", "DepthStencil", "Dynamic", "WriteOnly", "AutoGenMipmap"};
  return BitsText(usage, names, 5);
}

// Bits above the third are left out of the text; no flag set gives "0".
std::string GfxLockText(uint32_t flags) {
  static const char* const names[] = {"ReadOnly", "Discard", "NoOverwrite"};
  return BitsText(flags, names, 3);
}

std::string GfxClearText(uint32_t flags) {
  static const char* const names[] = {"Target", "ZBuffer", "Stencil"};
  return BitsText(flags, names, 3);
}

// The low five bits name the vertex components, and the texture-set count sits in its own field,
// which the mask and shift pull out.
std::string GfxFvfText(uint32_t fvf) {
  static const char* const names[] = {"Xyz", "XyzRhw", "Normal", "Diffuse", "Specular"};
  std::string text = BitsText(fvf & 0x1F, names, 5);
  uint32_t sets = (fvf & GfxFvfTexCountMask) >> GfxFvfTexCountShift;
  // When no component bit is set, BitsText returned "0", and that is dropped so the text is
  // "Tex1", not "0|Tex1". With components, Xyz|Diffuse and two sets give "Xyz|Diffuse|Tex2". With
  // nothing set at all the result stays "0".
  if (sets) text = (text == "0" ? "" : text + "|") + "Tex" + std::to_string(sets);
  return text;
}

std::string GfxColorText(uint32_t argb) {
  // "0x" and eight hex digits take 10 characters plus the terminator, well within 16.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", argb);
  return text;
}

// A bounded lookup, so a cast-in value past the enumeration still gets an entry (kUnknownState).
const GfxStateInfo& GetGfxStateInfo(GfxRenderState state) {
  size_t index = static_cast<size_t>(state);
  return index < std::size(kRenderStates) ? kRenderStates[index] : kUnknownState;
}

const GfxStateInfo& GetGfxStateInfo(GfxStageState state) {
  size_t index = static_cast<size_t>(state);
  return index < std::size(kStageStates) ? kStageStates[index] : kUnknownState;
}

const GfxStateInfo& GetGfxStateInfo(GfxSamplerState state) {
  size_t index = static_cast<size_t>(state);
  return index < std::size(kSamplerStates) ? kSamplerStates[index] : kUnknownState;
}

// Each stage reads, by default, the texture coordinate set of its own index: stage 3 uses set 3.
uint32_t GfxDefaultStageState(uint32_t stage, GfxStageState state) {
  if (state == GfxStageState::TexCoordIndex) return stage;
  // Only stage 0 combines colour and alpha by default: stage 0 ColorOp starts at Modulate, while
  // stage 2 ColorOp starts at Disable. Every other state falls through to the stage-0 table.
  if (stage > 0 && (state == GfxStageState::ColorOp || state == GfxStageState::AlphaOp))
    return GfxValue(GfxTextureOp::Disable);
  return GetGfxStateInfo(state).defaultValue;
}

bool IsValidGfxStateValue(const GfxStateInfo& info, uint32_t value) {
  // Bool accepts only 0 and 1. Enum accepts values below its name count, so FillMode accepts 0 and
  // 1. Int, Color, Mask and Float accept any word.
  switch (info.kind) {
    case GfxValueKind::Bool: return value <= 1;
    case GfxValueKind::Enum: return value < info.valueCount;
    case GfxValueKind::TexCoordIndex:
      // The low 16 bits must name a stage below GfxMaxTextureStages. The high 16 bits must be no
      // greater than those of GfxTexCoordCameraSpaceReflection.
      return (value & 0xFFFF) < GfxMaxTextureStages && (value >> 16) <= (GfxTexCoordCameraSpaceReflection >> 16);
    default: return true;
  }
}

std::string GfxStateValueText(const GfxStateInfo& info, uint32_t value) {
  char text[32];
  switch (info.kind) {
    case GfxValueKind::Bool:
      // A Bool outside 0 and 1 is printed as its number, so an invalid value still shows what was
      // stored.
      return value == 0 ? "false" : value == 1 ? "true" : std::to_string(value);
    case GfxValueKind::Enum:
      // An enumerated value with no name falls back to decimal, never past the name list.
      return value < info.valueCount ? info.valueNames[value] : std::to_string(value);
    case GfxValueKind::Color:
    case GfxValueKind::Mask:
      // Masks print in hex like colours, since their bits matter more than their size.
      return GfxColorText(value);
    case GfxValueKind::Float:
      // The stored word is float bits, turned back into a float by GfxValueAsFloat; "%g" prints
      // FogEnd's start value as "1".
      std::snprintf(text, sizeof text, "%g", static_cast<double>(GfxValueAsFloat(value)));
      return text;
    case GfxValueKind::TexCoordIndex:
      // The low 16 bits print as the index, and only the CameraSpaceReflection flag is named.
      // Index 1 with the flag prints "1|CameraSpaceReflection", and other high bits are not shown.
      return std::to_string(value & 0xFFFF) + (value & GfxTexCoordCameraSpaceReflection ? "|CameraSpaceReflection" : "");
    case GfxValueKind::Int:
      break;
  }
  // Int, and any kind not handled above, prints as an unsigned decimal.
  return std::to_string(value);
}

}  // namespace platform
