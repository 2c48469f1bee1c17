#include "platform/gfx/gl/GlShaderPrograms.h"

#include "platform/gfx/gl/GlCompile.h"

#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/shader/GlslInterface.h"
#include "platform/gfx/shader/ShaderReader.h"

namespace platform {

namespace {

// The pixel stage of a vertex program drawn without a pixel program.
std::string PlainPixelStage() {
  return std::string(kGlslVersionLine) + GlslPixelVaryings() + GlslPixelEpilogue() +
         "void main() { kav_FinishPixel(" + kGlslColor + "0); }\n";
}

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

const GlShaderProgram* GlShaderPrograms::Get(const std::vector<uint32_t>& vertex, const std::vector<uint32_t>& pixel,
                                             const GlslTranslateOptions& options) {
  if (vertex.empty()) return nullptr;
  std::string key(reinterpret_cast<const char*>(vertex.data()), vertex.size() * 4);
  key += '|';
  key.append(reinterpret_cast<const char*>(pixel.data()), pixel.size() * 4);
  if (!pixel.empty() && ((pixel[0] & 0xFFFF) < 0x0200))
    for (ShaderTextureType kind : options.stageTextures) key += char(kind);
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second.name ? &found->second : nullptr;
  GlShaderProgram& program = programs_[key];
  std::string log;
  GLuint vertexStage = CompileGlStage(gl_, GL_VERTEX_SHADER, Translated(vertex, options), log);
  if (!vertexStage) GfxError("OpenGL: a translated vertex stage does not compile: %s", log.c_str());
  GLuint pixelStage =
      CompileGlStage(gl_, GL_FRAGMENT_SHADER, pixel.empty() ? PlainPixelStage() : Translated(pixel, options), log);
  if (!pixelStage) GfxError("OpenGL: a translated pixel stage does not compile: %s", log.c_str());
  if (vertexStage && pixelStage) {
    program.name = LinkGlProgram(gl_, vertexStage, pixelStage, log);
    if (program.name) {
      program.vertexConst = gl_.GetUniformLocation(program.name, kGlslVertexConst);
      program.pixelConst = gl_.GetUniformLocation(program.name, kGlslPixelConst);
      program.pixelOffset = gl_.GetUniformLocation(program.name, kGlslPixelOffset);
    } else {
      GfxError("OpenGL: translated stages do not link: %s", log.c_str());
    }
  }
  if (vertexStage) gl_.DeleteShader(vertexStage);
  if (pixelStage) gl_.DeleteShader(pixelStage);
  return program.name ? &program : nullptr;
}

}  // namespace platform
