#pragma once
// Programs made from the fixed-function state. A key holds only what changes the code
// (pre-transformed positions, lighting and the kind of each light, the material
// sources, the fog mode, and per texture stage its operations, arguments, coordinate
// source, transform and the bound texture's kind, and which parts of the texture factor
// are exactly 1); values such as matrices, light parameters, the texture factor, fog
// distances and the alpha reference are uniforms.
// Programs are made on first use and kept.
//
// Generated stages meet translated ones through the names of GlslInterface.h: the
// vertex stage writes kav_Color0/1, kav_TexCoord0-7 and kav_Fog; the pixel stage ends
// in kav_FinishPixel (alpha test and fog). Either generated stage may be linked with a
// translated one (GlShaderPrograms.h); a generated vertex stage feeding a pixel
// program writes every stage's coordinates (allCoordinates), since the program may
// read any of them whatever the texture-stage cascade says. The vertex stage moves positions by half a
// pixel, so that pixel centres lie on whole coordinates as on the imitated device.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/gl/GlFunctions.h"

namespace platform {

// Generic attribute locations shared by generated and translated programs.
enum GlAttribute : GLuint {
  GlAttributePosition = 0,
  GlAttributeNormal = 1,
  GlAttributeColor0 = 2,
  GlAttributeColor1 = 3,
  GlAttributeTexCoord0 = 4,  // texture-coordinate set n at 4 + n
  GlAttributeBlendWeight = 12,
  GlAttributeWorldView0 = 13,  // the world-view columns at 13-15 (generated programs only)
  GlAttributeLast = 15,
};

enum class GlTextureKind : uint8_t { None, Flat, Cube, Volume };

// The coordinate source of a stage: an input set, or the camera-space reflection vector.
constexpr uint8_t kGlCoordReflection = 8;

// Every field is a byte, so the key has no padding and hashes as bytes.
struct GlStageKey {
  uint8_t colorOp = 0, colorArg1 = 0, colorArg2 = 0, alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
  uint8_t coordSource = 0;     // 0-7 or kGlCoordReflection
  uint8_t coordComponents = 2; // components the input set carries (1-4)
  uint8_t transformCount3 = 0; // the stage's texture transform applies
  GlTextureKind textureKind = GlTextureKind::None;
  bool operator==(const GlStageKey&) const = default;
};

// lightKinds: 0 off, else 1 + GfxLightType. With allCoordinates the stages after the
// cascade's end carry their coordinate fields only. alphaTest (0, or for a test that
// can fail its compare function + 1, written into the pixel stage) and pixelFog (fog on for transformed vertices) keep the generated pixel stage's
// end lean: without them it has no discard and no fog blend, so the common opaque,
// unfogged draw keeps the early depth test. worldViewInput: the world-view matrix comes
// with the vertices (GfxDeclUsage::WorldView) instead of its uniform.
struct GlProgramKey {
  uint8_t pretransformed = 0, lighting = 0, specular = 0, localViewer = 0, normalizeNormals = 0;
  uint8_t worldViewInput = 0;
  uint8_t allCoordinates = 0;
  uint8_t diffuseSource = 0, specularSource = 0, ambientSource = 0, emissiveSource = 0;
  uint8_t fogMode = 0, rangeFog = 0;
  uint8_t alphaTest = 0, pixelFog = 0;
  // Which parts of the texture factor are exactly 1 (kGlFactorColorOne, kGlFactorAlphaOne),
  // set only while a stage of the cascade reads the factor: those parts are read as the
  // constant, so an opaque white factor costs the program nothing.
  uint8_t factorOne = 0;
  uint8_t lightKinds[GfxMaxLights] = {};
  GlStageKey stages[GfxMaxTextureStages];

  // Equal bytes are equal keys (no padding, every field a byte): one block compare
  // instead of a branch per field, as the bound program's key is compared whenever
  // a render state changes.
  bool operator==(const GlProgramKey& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
  uint64_t Hash() const;
};
static_assert(std::has_unique_object_representations_v<GlProgramKey>, "the key compares as bytes");

inline constexpr uint8_t kGlFactorColorOne = 1, kGlFactorAlphaOne = 2;

// Uniform locations of a program (-1 where the program has none).
struct GlProgram {
  GLuint name = 0;
  GLint worldView = -1, projection = -1, viewport = -1, pixelOffset = -1, textureFactor = -1;
  GLint textureMatrices[GfxMaxTextureStages] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint32_t textureMatrixStages = 0;  // bit i: textureMatrices[i] is a uniform
  GLint fogParams = -1, fogEnable = -1, fogColor = -1, alphaFunc = -1, alphaRef = -1;
  GLint ambient = -1, materialDiffuse = -1, materialAmbient = -1, materialSpecular = -1, materialEmissive = -1;
  GLint materialPower = -1;
  GLint lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightPosition = -1, lightDirection = -1;
  GLint lightAttenuation = -1, lightSpot = -1;
};

// The sources of a key's stages (GlPrograms_vertex.cpp, GlPrograms_pixel.cpp). Two
// generated stages linked together pass their texture coordinates narrowed to
// what the pixel stage reads (narrowCoordinates: two for a flat texture, three for
// a cube or volume, one where none is read), so the rasteriser interpolates no
// unused component; beside a translated stage they stay vec4. Two generated stages
// also hand the texture factor from the vertex stage to the pixel stage as a flat
// varying (kGlFlatTextureFactor): the software renderer takes a changed vertex
// uniform with the next draw's matrices, but a changed pixel uniform costs it a
// new copy of the pixel stage's state, as much as three draws of a small mesh.
// The varying carries only the parts of the factor the pixel stage reads and that are
// not exactly 1: GlFactorWidth is 4 (colour and alpha), 3 (colour), 1 (alpha) or 0.
inline constexpr char kGlFlatTextureFactor[] = "kav_FlatTextureFactor";
int GlFactorWidth(const GlProgramKey& key);
// The parts of the factor (kGlFactorColorOne, kGlFactorAlphaOne) the key's cascade
// reads, whatever their values.
uint8_t GlFactorReads(const GlProgramKey& key);
std::string GlVertexSource(const GlProgramKey& key, bool narrowCoordinates);
std::string GlPixelSource(const GlProgramKey& key, bool narrowCoordinates);
// The component count of each coordinate varying under that choice.
void GlCoordinateWidths(const GlProgramKey& key, bool narrow, uint8_t widths[8]);
// False (logged) when the key holds a value the generator does not know.
bool IsValidGlProgramKey(const GlProgramKey& key);
// Finds the uniforms of a linked program whose `name` is set, and points its samplers
// at their texture units.
void FindGlProgramUniforms(const GlFunctions& gl, GlProgram& program);

class GlPrograms {
 public:
  explicit GlPrograms(const GlFunctions& gl) : gl_(gl) {}
  ~GlPrograms();
  // The program of the key; null (logged) when the key is unknown or does not compile.
  const GlProgram* Get(const GlProgramKey& key);
  size_t Count() const { return programs_.size(); }
  // The last program Get found and its key (null before the first).
  const GlProgram* Last() const { return last_; }
  const GlProgramKey& LastKey() const { return lastKey_; }

 private:
  struct KeyHash {
    size_t operator()(const GlProgramKey& key) const { return size_t(key.Hash()); }
  };
  // The program of key as Get answers it (null when refused), kept as the
  // last one found so the next draw of the same key skips the look-up.
  const GlProgram* Remember(const GlProgramKey& key, const GlProgram& program);

  const GlFunctions& gl_;
  std::unordered_map<GlProgramKey, GlProgram, KeyHash> programs_;
  // The last program found and its key: a state change that leaves the key as it was
  // (a new texture factor, a blend toggle) finds it again without hashing the key.
  // Entries are never removed before the map goes, so the pointer stays good.
  GlProgramKey lastKey_;
  const GlProgram* last_ = nullptr;
};

}  // namespace platform
