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

#include "platform/gfx/GfxShader.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlPrograms.h"
#include "platform/gfx/shader/GlslTranslator.h"

namespace platform {

struct GlShaderProgram {
  GLuint name = 0;
  GLint vertexConst = -1, pixelConst = -1;
  GlProgram uniforms;  // those of the generated stages
  // The constant registers as this program's uniforms hold them (uniforms belong to
  // the program), so that a draw sends only the registers that differ. Empty until
  // the first draw with the program sends them all; `constantsSerial` is the
  // device's constant-change count at that draw.
  std::vector<float> sentVertexConstants, sentPixelConstants;
  uint64_t constantsSerial = 0;
};

class GlShaderPrograms {
 public:
  explicit GlShaderPrograms(const GlFunctions& gl) : gl_(gl) {}
  ~GlShaderPrograms();
  // The program of the bound shaders (either may be null, not both; `generated` then
  // gives the missing half). Asking again with the same shaders and inputs is a
  // compare, not a lookup: the cache's key copies both token streams. Shader serials
  // are never reused, so a shader released and another made in its place never match.
  GlShaderProgram* Get(const GfxShader* vertex, const GfxShader* pixel, const GlslTranslateOptions& options,
                       const GlProgramKey& generated);
  // Either stream may be empty (not both), and `generated` then gives the missing
  // half. Null (logged) when the stages do not compile or link.
  GlShaderProgram* Get(const std::vector<uint32_t>& vertex, const std::vector<uint32_t>& pixel,
                             const GlslTranslateOptions& options, const GlProgramKey& generated);

 private:
  struct Choice {
    uint32_t vertex = 0, pixel = 0;  // shader serials; 0 for none
    GlslTranslateOptions options;
    GlProgramKey generated;
    bool operator==(const Choice& other) const;
  };
  const GlFunctions& gl_;
  std::unordered_map<std::string, GlShaderProgram> programs_;
  Choice lastChoice_;
  GlShaderProgram* lastProgram_ = nullptr;
};

}  // namespace platform
