#pragma once
// Programs made from the fixed-function state. A key holds only what changes the
// code (pre-transformed positions, the coordinate set and the texture kind of stage
// 0, its colour and alpha operations and arguments); values such as matrices and the
// texture factor are uniforms. Programs are made on first use and kept.
//
// This first generator covers positions (transformed by world x view x projection,
// or pre-transformed in pixels), the diffuse colour and texture stage 0; lighting,
// fog, alpha test and the later stages come with the full fixed-function generator.
// The vertex stage moves positions by half a pixel, so that pixel centres lie on
// whole coordinates as on the imitated device.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/gfx/gl/GlFunctions.h"

namespace platform {

// Generic attribute locations shared by generated and (later) translated programs.
enum GlAttribute : GLuint {
  GlAttributePosition = 0,
  GlAttributeNormal = 1,
  GlAttributeColor0 = 2,
  GlAttributeColor1 = 3,
  GlAttributeTexCoord0 = 4,  // texture-coordinate set n at 4 + n
  GlAttributeBlendWeight = 12,
};

enum class GlTextureKind : uint8_t { None, Flat, Cube, Volume };

struct GlProgramKey {
  bool pretransformed = false;
  uint8_t texCoordIndex = 0;
  GlTextureKind textureKind = GlTextureKind::None;
  uint8_t colorOp = 0, colorArg1 = 0, colorArg2 = 0, alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;

  bool operator==(const GlProgramKey&) const = default;
  uint64_t Hash() const;
};

struct GlProgram {
  GLuint name = 0;
  GLint worldViewProjection = -1, viewport = -1, textureFactor = -1;
};

class GlPrograms {
 public:
  explicit GlPrograms(const GlFunctions& gl) : gl_(gl) {}
  ~GlPrograms();
  // The program of the key; null (logged) when it does not compile.
  const GlProgram* Get(const GlProgramKey& key);

 private:
  struct KeyHash {
    size_t operator()(const GlProgramKey& key) const { return size_t(key.Hash()); }
  };
  const GlFunctions& gl_;
  std::unordered_map<GlProgramKey, GlProgram, KeyHash> programs_;
};

}  // namespace platform
