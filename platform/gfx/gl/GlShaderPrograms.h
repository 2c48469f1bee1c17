#pragma once
// GL programs made from translated shader programs (GlslTranslator.h), one per
// pair of bound programs and texture kinds of the pixel 1.x stages, made on
// first use and kept. Keys hold the token streams themselves, so a program
// released and another created at the same address never meet a stale entry.
//
// Either half may be missing: a vertex program alone is linked with the pixel
// stage generated from the texture-stage state, a pixel program alone with the
// generated vertex stage (writing every stage's coordinates), both from the
// fixed-function key given with them; the key then joins the cache key.
//
// Every program knows the uniforms of the generated stages too (at -1 where it
// lacks one), so one sender serves them all: a translated pixel stage's shared
// end reads the alpha test and fog uniforms like a generated one.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlPrograms.h"
#include "platform/gfx/shader/GlslTranslator.h"

namespace platform {

struct GlShaderProgram {
  GLuint name = 0;
  GLint vertexConst = -1, pixelConst = -1;
  GlProgram uniforms;  // those of the generated stages
};

class GlShaderPrograms {
 public:
  explicit GlShaderPrograms(const GlFunctions& gl) : gl_(gl) {}
  ~GlShaderPrograms();
  // Either stream may be empty (not both), and `generated` then gives the missing
  // half. Null (logged) when the stages do not compile or link.
  const GlShaderProgram* Get(const std::vector<uint32_t>& vertex, const std::vector<uint32_t>& pixel,
                             const GlslTranslateOptions& options, const GlProgramKey& generated);

 private:
  const GlFunctions& gl_;
  std::unordered_map<std::string, GlShaderProgram> programs_;
};

}  // namespace platform
