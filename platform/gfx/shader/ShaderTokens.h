#pragma once
// The bit layout of shader-model 1 and 2 token streams: the words a
// pre-compiled vertex or pixel program is made of. Every number here is fixed
// by the stored format (shipped "_raw" files), so none may change.
//
// A stream is a version word, then instructions (an instruction word followed
// by its parameter words), comments anywhere between them, and an end word.
#include <cstdint>

namespace platform {

// Version word: 0xFFFE0000 (vertex) or 0xFFFF0000 (pixel) | major << 8 | minor.
// The 2_x profiles are stored as version 2.1.
constexpr uint32_t kShaderVertexVersionBase = 0xFFFE0000u;
constexpr uint32_t kShaderPixelVersionBase = 0xFFFF0000u;
constexpr uint32_t kShaderVersion2x = 0x0201;  // major << 8 | minor
constexpr uint32_t kShaderEndToken = 0x0000FFFFu;

// Instruction word.
constexpr uint32_t kShaderOpcodeMask = 0x0000FFFFu;
constexpr uint32_t kShaderControlShift = 16;  // comparison, texld variant
constexpr uint32_t kShaderControlMask = 0x00FF0000u;
constexpr uint32_t kShaderLengthShift = 24;  // operand words; 2.0 and later only
constexpr uint32_t kShaderLengthMask = 0x0F000000u;
constexpr uint32_t kShaderPredicatedBit = 0x10000000u;  // 2.0 and later
constexpr uint32_t kShaderCoissueBit = 0x40000000u;     // pixel 1.x only
constexpr uint32_t kShaderParameterBit = 0x80000000u;   // set on every parameter word

// Comment: opcode 0xFFFE, the number of words that follow in bits 16-30.
constexpr uint32_t kShaderCommentOpcode = 0xFFFE;
constexpr uint32_t kShaderCommentSizeShift = 16;
constexpr uint32_t kShaderCommentSizeMask = 0x7FFF0000u;
constexpr uint32_t kShaderPhaseOpcode = 0xFFFD;

// Parameter words (destination and source).
constexpr uint32_t kShaderRegisterNumberMask = 0x000007FFu;
constexpr uint32_t kShaderRelativeBit = 0x00002000u;
// The register type is split: bits 28-30 hold its low three bits, bits 11-12 the high two.
constexpr uint32_t kShaderTypeLowShift = 28;
constexpr uint32_t kShaderTypeLowMask = 0x70000000u;
constexpr uint32_t kShaderTypeHighShift = 8;  // bits 11-12 hold type bits 3-4
constexpr uint32_t kShaderTypeHighMask = 0x00001800u;
// Destination only.
constexpr uint32_t kShaderWriteMaskShift = 16;
constexpr uint32_t kShaderWriteMaskMask = 0x000F0000u;
constexpr uint32_t kShaderResultModifierShift = 20;
constexpr uint32_t kShaderResultModifierMask = 0x00F00000u;
constexpr uint32_t kShaderShiftShift = 24;  // signed 4-bit scale: 1 = x2, 15 = d2
constexpr uint32_t kShaderShiftMask = 0x0F000000u;
// Source only.
constexpr uint32_t kShaderSwizzleShift = 16;  // 2 bits per component, x first
constexpr uint32_t kShaderSwizzleMask = 0x00FF0000u;
constexpr uint32_t kShaderSourceModifierShift = 24;
constexpr uint32_t kShaderSourceModifierMask = 0x0F000000u;
constexpr uint32_t kShaderIdentitySwizzle = 0xE4;  // x y z w

// Declaration word after `dcl`.
constexpr uint32_t kShaderUsageMask = 0x0000001Fu;
constexpr uint32_t kShaderUsageIndexShift = 16;
constexpr uint32_t kShaderUsageIndexMask = 0x000F0000u;
constexpr uint32_t kShaderTextureTypeShift = 27;
constexpr uint32_t kShaderTextureTypeMask = 0x78000000u;

enum class ShaderRegisterType : uint8_t {
  Temp = 0,
  Input = 1,
  Const = 2,
  Address = 3,  // a0 in vertex programs; the same number is Texture (t#) in pixel programs
  RasterOut = 4,       // oPos, oFog, oPts
  AttributeOut = 5,    // oD#
  TexCoordOut = 6,     // oT#
  ConstInt = 7,
  ColorOut = 8,        // oC#
  DepthOut = 9,        // oDepth
  Sampler = 10,
  ConstBool = 14,
  Loop = 15,           // aL
  Label = 18,
  Predicate = 19,
};
constexpr uint8_t kShaderRegisterTypeCount = 20;
constexpr ShaderRegisterType kShaderTexture = ShaderRegisterType::Address;

enum class ShaderRasterOut : uint8_t { Position = 0, Fog = 1, PointSize = 2 };

enum class ShaderSourceModifier : uint8_t {
  None = 0,
  Negate = 1,
  Bias = 2,         // x - 0.5
  BiasNegate = 3,
  Sign = 4,         // _bx2: 2 (x - 0.5)
  SignNegate = 5,
  Complement = 6,   // 1 - x
  X2 = 7,
  X2Negate = 8,
  DivideByZ = 9,    // _dz
  DivideByW = 10,   // _dw
  Abs = 11,
  AbsNegate = 12,
  Not = 13,         // boolean and predicate sources
};
constexpr uint8_t kShaderSourceModifierCount = 14;

// Result modifier bits of a destination.
constexpr uint8_t kShaderSaturate = 1;
constexpr uint8_t kShaderPartialPrecision = 2;
constexpr uint8_t kShaderCentroid = 4;

// Comparison held in the control bits of ifc, breakc and setp.
enum class ShaderComparison : uint8_t { None = 0, Greater = 1, Equal = 2, GreaterEqual = 3, Less = 4, NotEqual = 5, LessEqual = 6 };

// Texture type of a sampler declaration.
enum class ShaderTextureType : uint8_t { Unknown = 0, Texture2D = 2, Cube = 3, Volume = 4 };

// Declaration usages keep their stored numbers; position 0, color 10, texcoord 5 and so on.
enum class ShaderUsage : uint8_t {
  Position = 0, BlendWeight = 1, BlendIndices = 2, Normal = 3, PointSize = 4, TexCoord = 5, Tangent = 6,
  Binormal = 7, TessFactor = 8, PositionT = 9, Color = 10, Fog = 11, Depth = 12, Sample = 13,
};
constexpr uint8_t kShaderUsageCount = 14;

constexpr ShaderRegisterType ShaderParameterType(uint32_t token) {
  return ShaderRegisterType(((token & kShaderTypeLowMask) >> kShaderTypeLowShift) |
                            ((token & kShaderTypeHighMask) >> kShaderTypeHighShift));
}

constexpr uint32_t ShaderParameterTypeBits(ShaderRegisterType type) {
  uint32_t t = uint32_t(type);
  return ((t << kShaderTypeLowShift) & kShaderTypeLowMask) | ((t << kShaderTypeHighShift) & kShaderTypeHighMask);
}

}  // namespace platform
