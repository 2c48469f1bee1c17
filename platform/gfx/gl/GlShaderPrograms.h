#pragma once
// GL programs made from translated shader programs (GlslTranslator.h), one per
// pair of bound programs and texture kinds of the pixel 1.x stages, made on
// first use and kept. Keys hold the token streams themselves, so a program
// released and another created at the same address never meet a stale entry.
//
// A vertex program bound without a pixel program draws its diffuse output
// through a plain pixel stage on the shared interface; a pixel program needs a
// translated vertex program until the fixed-function vertex stage speaks that
// interface too.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/shader/GlslTranslator.h"

namespace platform {

struct GlShaderProgram {
  GLuint name = 0;
  GLint vertexConst = -1, pixelConst = -1, pixelOffset = -1;
};

class GlShaderPrograms {
 public:
  explicit GlShaderPrograms(const GlFunctions& gl) : gl_(gl) {}
  ~GlShaderPrograms();
  // `vertex` may be empty (no vertex program): then null. Null (logged) when the
  // stages do not link.
  const GlShaderProgram* Get(const std::vector<uint32_t>& vertex, const std::vector<uint32_t>& pixel,
                             const GlslTranslateOptions& options);

 private:
  const GlFunctions& gl_;
  std::unordered_map<std::string, GlShaderProgram> programs_;
};

}  // namespace platform
