#pragma once
// Value types of the 3D device layer: result codes, formats, pools, usages, the
// render, texture-stage and sampler states with their value enumerations, and the
// plain records (rectangles, viewport, matrix, light, material, vertex elements,
// present parameters, display mode, capabilities, level descriptions).
//
// The set is what the engine's render device asks of a Direct3D-9-style device, no
// more. Numbers of the enumerations are this layer's own; nothing stored on disk
// depends on them. State values travel as 32-bit words: enumerations by their
// number, booleans as 0 or 1, colours as 0xAARRGGBB, floats bit for bit.
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

enum class GfxResult : uint32_t {
  Ok = 0,
  InvalidCall = 0x80470001,
  NotAvailable = 0x80470002,
  OutOfVideoMemory = 0x80470003,
  OutOfMemory = 0x80470004,
  DeviceLost = 0x80470005,
  DeviceNotReset = 0x80470006,
  DriverInternalError = 0x80470007,
};
inline bool Succeeded(GfxResult result) { return result == GfxResult::Ok; }

// Pixel, depth and index formats. Rows from R8G8B8 to A16B16G16R16F are the colour
// formats the engine's format-code table names; the depth and index formats follow.
enum class GfxFormat : uint32_t {
  Unknown,
  R8G8B8, A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, R3G3B2, A8, A8R3G3B2,
  X4R4G4B4, A2B10G10R10, A8B8G8R8, X8B8G8R8, G16R16, A2R10G10B10, A16B16G16R16, A8P8, P8,
  L8, L16, A8L8, A4L4, DXT1, DXT2, DXT3, DXT4, DXT5, A16B16G16R16F,
  D16Lockable, D32, D15S1, D24S8, D24X8, D24X4S4, D16,
  Index16, Index32,
  Count
};

enum class GfxPool : uint32_t { Default, Managed, SystemMem };

// Usage bits of resources (combined with |).
enum GfxUsage : uint32_t {
  GfxUsageNone = 0,
  GfxUsageRenderTarget = 0x1,
  GfxUsageDepthStencil = 0x2,
  GfxUsageDynamic = 0x4,
  GfxUsageWriteOnly = 0x8,
  GfxUsageAutoGenMipmap = 0x10,
};

// Lock flags (combined with |).
enum GfxLock : uint32_t {
  GfxLockNone = 0,
  GfxLockReadOnly = 0x1,
  GfxLockDiscard = 0x2,
  GfxLockNoOverwrite = 0x4,
};

// Clear flags (combined with |).
enum GfxClear : uint32_t { GfxClearTarget = 0x1, GfxClearZBuffer = 0x2, GfxClearStencil = 0x4 };

enum class GfxResourceKind : uint32_t {
  Surface, Texture, CubeTexture, VolumeTexture, VertexBuffer, IndexBuffer, VertexDeclaration,
  VertexShader, PixelShader, StateBlock
};

enum class GfxDeviceType : uint32_t { Hardware, Reference };

// Behaviour flags of CreateDevice (combined with |).
enum GfxCreate : uint32_t {
  GfxCreateSoftwareVertexProcessing = 0x1,
  GfxCreateHardwareVertexProcessing = 0x2,
  GfxCreateMixedVertexProcessing = 0x4,
  GfxCreateFpuPreserve = 0x8,
};

enum class GfxSwapEffect : uint32_t { Discard, Copy };
enum class GfxPresentInterval : uint32_t { Default, One, Immediate };
enum GfxPresentFlag : uint32_t { GfxPresentFlagLockableBackBuffer = 0x1 };

enum class GfxPrimitive : uint32_t { TriangleList, TriangleStrip, LineList, LineStrip };

enum class GfxCubeFace : uint32_t { PositiveX, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };

enum class GfxTextureFilter : uint32_t { None, Point, Linear };

// Render states. Each has a value kind and a default (see GfxStateInfo.h).
enum class GfxRenderState : uint32_t {
  ZEnable, FillMode, ZWriteEnable, AlphaTestEnable, LastPixel, SrcBlend, DestBlend, CullMode,
  ZFunc, AlphaRef, AlphaFunc, DitherEnable, AlphaBlendEnable, FogEnable, SpecularEnable,
  FogColor, FogStart, FogEnd, FogDensity, RangeFogEnable, StencilEnable, StencilFail,
  StencilZFail, StencilPass, StencilFunc, StencilRef, StencilMask, StencilWriteMask,
  TextureFactor, Lighting, Ambient, FogVertexMode, ColorVertex, LocalViewer, NormalizeNormals,
  DiffuseMaterialSource, SpecularMaterialSource, AmbientMaterialSource, EmissiveMaterialSource,
  BlendOp,
  Count
};

enum class GfxFill : uint32_t { Solid, Wireframe };
enum class GfxBlend : uint32_t { Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestColor };
enum class GfxBlendOp : uint32_t { Add, Subtract, RevSubtract, Min, Max };
enum class GfxCull : uint32_t { None, CW, CCW };
enum class GfxCompare : uint32_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class GfxStencilOp : uint32_t { Keep, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr };
enum class GfxFogMode : uint32_t { None, Exp, Exp2, Linear };
enum class GfxMaterialSource : uint32_t { Material, Color1, Color2 };

// Texture-stage states.
enum class GfxStageState : uint32_t {
  ColorOp, ColorArg1, ColorArg2, AlphaOp, AlphaArg1, AlphaArg2, TexCoordIndex, TextureTransformFlags,
  Count
};
enum class GfxTextureOp : uint32_t { Disable, SelectArg1, SelectArg2, Modulate, Add, AddSigned, Subtract };
enum class GfxTextureArg : uint32_t { Diffuse, Current, Texture, TFactor };
// TexCoordIndex: the coordinate set in the low 16 bits, optionally one generation mode.
enum GfxTexCoordGen : uint32_t { GfxTexCoordCameraSpaceReflection = 0x10000 };
enum class GfxTextureTransform : uint32_t { Disable, Count3 };

// Sampler states.
enum class GfxSamplerState : uint32_t { AddressU, AddressV, MagFilter, MinFilter, MipFilter, Count };
enum class GfxTextureAddress : uint32_t { Wrap, Clamp };

enum class GfxTransformState : uint32_t {
  World, View, Projection, Texture0, Texture1, Texture2, Texture3, Texture4, Texture5, Texture6, Texture7,
  Count
};

enum class GfxLightType : uint32_t { Point, Spot, Directional };

// Vertex declarations.
enum class GfxDeclType : uint32_t { Float1, Float2, Float3, Float4, Color };
// WorldView (this port's own, indices 0-2): the vertex carries the world-view matrix
// in place of the World and View transforms, element j holding column j of the
// row-major matrix (m[0][j], m[1][j], m[2][j], m[3][j]); the fourth column is taken
// as (0, 0, 0, 1). Drawables whose worlds differ draw with one call that way.
enum class GfxDeclUsage : uint32_t { Position, PositionT, Normal, Color, TexCoord, BlendWeight, WorldView };

// Flexible vertex format bits (combined with |); texture-coordinate set count n as
// GfxFvfTex(n). Elements follow in the order of the bits, each set two floats.
enum GfxFvf : uint32_t {
  GfxFvfXyz = 0x1,
  GfxFvfXyzRhw = 0x2,
  GfxFvfNormal = 0x4,
  GfxFvfDiffuse = 0x8,
  GfxFvfSpecular = 0x10,
  GfxFvfTexCountShift = 8,
  GfxFvfTexCountMask = 0xF00,
};
constexpr uint32_t GfxFvfTex(uint32_t count) { return count << GfxFvfTexCountShift; }

constexpr uint32_t GfxMaxTextureStages = 8;
constexpr uint32_t GfxMaxSamplers = 8;
constexpr uint32_t GfxMaxStreams = 4;
constexpr uint32_t GfxMaxLights = 8;
constexpr uint32_t GfxMaxVertexShaderConstants = 256;
constexpr uint32_t GfxMaxPixelShaderConstants = 224;

// State words from typed values.
template <class E>
constexpr uint32_t GfxValue(E value) { return static_cast<uint32_t>(value); }
inline uint32_t GfxFloatValue(float value) { return std::bit_cast<uint32_t>(value); }
inline float GfxValueAsFloat(uint32_t value) { return std::bit_cast<float>(value); }

// left, top, right (exclusive), bottom (exclusive)
struct GfxRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const GfxRect&) const = default;
};

struct GfxBox {
  uint32_t left = 0, top = 0, right = 0, bottom = 0, front = 0, back = 0;
};

struct GfxViewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
  bool operator==(const GfxViewport&) const = default;
};

// Row-major 4x4, row vectors: a point transforms as p x M.
struct GfxMatrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  bool operator==(const GfxMatrix&) const = default;
};
// True when the 64 bytes of two matrices at a and b are the same: the test for
// "already sent" (a value of the same bits needs no second upload), cheaper than
// sixteen float compares. On bytes, so that a matrix kept in a state block's words
// is compared where it lies.
inline bool GfxSameMatrixBytes(const void* a, const void* b) {
#if defined(__SSE2__)
  // Compared at every draw (a state block's world, the sent world-view): four
  // 16-byte lanes instead of eight words spilled through the stack.
  const auto* p = static_cast<const __m128i*>(a);
  const auto* q = static_cast<const __m128i*>(b);
  __m128i d = _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(p), _mm_loadu_si128(q)),
                           _mm_xor_si128(_mm_loadu_si128(p + 1), _mm_loadu_si128(q + 1)));
  d = _mm_or_si128(d, _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(q + 2)),
                                   _mm_xor_si128(_mm_loadu_si128(p + 3), _mm_loadu_si128(q + 3))));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
#else
  uint64_t x[8], y[8];
  std::memcpy(x, a, sizeof x);
  std::memcpy(y, b, sizeof y);
  uint64_t differ = 0;
  for (int i = 0; i < 8; ++i) differ |= x[i] ^ y[i];
  return differ == 0;
#endif
}
inline bool GfxSameMatrixBits(const GfxMatrix& a, const GfxMatrix& b) { return GfxSameMatrixBytes(a.m, b.m); }
// a x b. The one product every world-view matrix is made with, whoever makes it, so
// that a matrix put into vertices equals the one a device would send bit for bit
// (the sums in one order, without contraction: the same bits wherever it is inlined).
// Inline: a device makes one at every draw.
inline GfxMatrix GfxMatrixProduct(const GfxMatrix& a, const GfxMatrix& b) {
  GfxMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

struct GfxColorValue {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const GfxColorValue&) const = default;
};

struct GfxVector3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const GfxVector3&) const = default;
};

struct GfxLight {
  GfxLightType type = GfxLightType::Directional;
  GfxColorValue diffuse, specular, ambient;
  GfxVector3 position, direction;
  float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
  bool operator==(const GfxLight&) const = default;
};

struct GfxMaterial {
  GfxColorValue diffuse, ambient, specular, emissive;
  float power = 0;
  bool operator==(const GfxMaterial&) const = default;
};

struct GfxVertexElement {
  uint16_t stream = 0;
  uint16_t offset = 0;
  GfxDeclType type = GfxDeclType::Float3;
  GfxDeclUsage usage = GfxDeclUsage::Position;
  uint8_t usageIndex = 0;
  bool operator==(const GfxVertexElement&) const = default;
};

struct GfxDisplayMode {
  uint32_t width = 0, height = 0, refreshRate = 0;
  GfxFormat format = GfxFormat::Unknown;
};

struct GfxPresentParameters {
  uint32_t backBufferWidth = 0, backBufferHeight = 0;
  GfxFormat backBufferFormat = GfxFormat::Unknown;  // Unknown: the display format
  uint32_t backBufferCount = 0;                     // 0 means 1
  GfxSwapEffect swapEffect = GfxSwapEffect::Discard;
  void* deviceWindow = nullptr;  // the platform window's opaque handle; null: the focus window
  bool windowed = true;
  bool enableAutoDepthStencil = false;
  GfxFormat autoDepthStencilFormat = GfxFormat::Unknown;
  uint32_t flags = 0;  // GfxPresentFlag bits
  GfxPresentInterval presentationInterval = GfxPresentInterval::Default;
};

// What the device offers. Shader versions are tokens: 0xFFFE0000 | major << 8 | minor for
// vertex shaders, 0xFFFF0000 | ... for pixel shaders.
struct GfxCaps {
  bool hardwareTransformAndLight = true;
  uint32_t vertexShaderVersion = 0xFFFE0200;
  uint32_t pixelShaderVersion = 0xFFFF0200;
  // Extended pixel shader 2.0 capabilities: what the translated 2_x programs get
  // (arbitrary swizzles, gradients, predication, no dependent-read or texture
  // instruction limits; flow control, temporaries and slots as below).
  uint32_t ps20Caps = 0x1F;
  int32_t ps20DynamicFlowControlDepth = 24;
  int32_t ps20NumTemps = 32;
  int32_t ps20StaticFlowControlDepth = 4;
  int32_t ps20NumInstructionSlots = 512;
  bool cubeMaps = true;
  bool volumeMaps = true;
  bool presentIntervalOne = true;
  bool presentIntervalImmediate = true;
  uint32_t maxActiveLights = 8;
  uint32_t maxVertexIndex = 0xFFFFFF;
  uint32_t maxTextureWidth = 4096, maxTextureHeight = 4096;
  uint32_t maxTextureBlendStages = 8;
  uint32_t maxStreams = GfxMaxStreams;
  uint32_t maxVertexShaderConstants = GfxMaxVertexShaderConstants;
  uint32_t availableTextureMemory = 256u << 20;
};

struct GfxSurfaceDesc {
  GfxFormat format = GfxFormat::Unknown;
  GfxResourceKind kind = GfxResourceKind::Surface;
  uint32_t usage = 0;
  GfxPool pool = GfxPool::Default;
  uint32_t width = 0, height = 0, depth = 1;
};

struct GfxLockedRect {
  int32_t pitch = 0;
  void* bits = nullptr;
};

struct GfxLockedBox {
  int32_t rowPitch = 0, slicePitch = 0;
  void* bits = nullptr;
};

}  // namespace platform
