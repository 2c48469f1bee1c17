/*
 * Compiles, links and caches GL programs for pairs of shader token streams, keyed by the raw bytes
 * of both streams plus, when needed, texture kinds and the generated-program key. The
 * pointer-taking Get compares serials, options and generated key with the last request and returns
 * the remembered program on a match; otherwise it defers to the token-taking Get. That one looks
 * the key up and, on a miss, translates each present stream to GLSL or generates source for a
 * missing stage, then compiles, links and records uniform locations. Failed keys stay cached with
 * name 0, so they return null without another attempt.
 */
#include "platform/gfx/gl/GlShaderPrograms.h"

#include <cstring>

#include "platform/gfx/gl/GlCompile.h"

#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/shader/GlslInterface.h"
#include "platform/gfx/shader/ShaderReader.h"

namespace platform {

namespace {

std::string Translated(const std::vector<uint32_t>& tokens, const GlslTranslateOptions& options) {
  ShaderProgram program;
  std::string error;
  // Creation read the stream already; a failure here cannot happen but must not draw.
  if (!ReadShaderProgram(tokens.data(), tokens.size() * 4, program, error)) return {};
  return TranslateShaderToGlsl(program, options).source;
}

}  // namespace

GlShaderPrograms::~GlShaderPrograms() {
  for (auto& entry : programs_)
    if (entry.second.name) gl_.DeleteProgram(entry.second.name);
}

bool GlShaderPrograms::Choice::operator==(const Choice& other) const {
  // The key is bytes throughout (the cache's string key appends it whole too).
  return vertex == other.vertex && pixel == other.pixel && options.stageTextures == other.options.stageTextures &&
         std::memcmp(&generated, &other.generated, sizeof generated) == 0;
}

GlShaderProgram* GlShaderPrograms::Get(const GfxShader* vertex, const GfxShader* pixel,
                                       const GlslTranslateOptions& options, const GlProgramKey& generated) {
  Choice choice{vertex ? vertex->Serial() : 0, pixel ? pixel->Serial() : 0, options, generated};
  // A null lastProgram_ (the last request failed) always takes the slower lookup, which answers a
  // refused key quickly from the map.
  if (lastProgram_ && choice == lastChoice_) return lastProgram_;
  static const std::vector<uint32_t> kNone;
  GlShaderProgram* program = Get(vertex ? vertex->Tokens() : kNone, pixel ? pixel->Tokens() : kNone, options, generated);
  lastChoice_ = choice;
  lastProgram_ = program;
  return program;
}

GlShaderProgram* GlShaderPrograms::Get(const std::vector<uint32_t>& vertex, const std::vector<uint32_t>& pixel,
                                             const GlslTranslateOptions& options, const GlProgramKey& generated) {
  if (vertex.empty() && pixel.empty()) return nullptr;
  // Tokens are 32-bit, so a stream of n tokens adds 4n raw bytes to the key.
  std::string key(reinterpret_cast<const char*>(vertex.data()), vertex.size() * 4);
  key += '|';
  key.append(reinterpret_cast<const char*>(pixel.data()), pixel.size() * 4);
  // Stage texture kinds join the key only when the low 16 bits of the pixel stream's first token
  // are below 0x0200.
  if (!pixel.empty() && ((pixel[0] & 0xFFFF) < 0x0200))
    for (ShaderTextureType kind : options.stageTextures) key += char(kind);
  // The generated key only shapes a stage generated from it, so a pair of translated stages leaves
  // it out.
  if (vertex.empty() || pixel.empty()) {
    key += '|';
    key.append(reinterpret_cast<const char*>(&generated), sizeof generated);
  }
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second.name ? &found->second : nullptr;
  // A refused key is remembered as refused, like a stage that does not compile.
  GlShaderProgram& program = programs_[key];
  // Both streams empty returned earlier, so here exactly one stage comes from `generated`.
  if ((vertex.empty() || pixel.empty()) && !IsValidGlProgramKey(generated)) return nullptr;
  std::string log;
  GLuint vertexStage =
      CompileGlStage(gl_, GL_VERTEX_SHADER, vertex.empty() ? GlVertexSource(generated, false) : Translated(vertex, options), log);
  if (!vertexStage) GfxError("OpenGL: a vertex stage does not compile: %s", log.c_str());
  GLuint pixelStage =
      CompileGlStage(gl_, GL_FRAGMENT_SHADER, pixel.empty() ? GlPixelSource(generated, false) : Translated(pixel, options), log);
  if (!pixelStage) GfxError("OpenGL: a pixel stage does not compile: %s", log.c_str());
  if (vertexStage && pixelStage) {
    program.name = LinkGlProgram(gl_, vertexStage, pixelStage, log);
    if (program.name) {
      program.vertexConst = gl_.GetUniformLocation(program.name, kGlslVertexConst);
      program.pixelConst = gl_.GetUniformLocation(program.name, kGlslPixelConst);
      program.uniforms.name = program.name;
      FindGlProgramUniforms(gl_, program.uniforms);
    } else {
      GfxError("OpenGL: translated stages do not link: %s", log.c_str());
    }
  }
  // Stage objects go whether linking worked or not; GL keeps a linked program usable after its
  // shaders are deleted.
  if (vertexStage) gl_.DeleteShader(vertexStage);
  if (pixelStage) gl_.DeleteShader(pixelStage);
  return program.name ? &program : nullptr;
}

}  // namespace platform
