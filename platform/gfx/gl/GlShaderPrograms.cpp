#include "platform/gfx/gl/GlShaderPrograms.h"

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

GLuint Compile(const GlFunctions& gl, GLenum kind, const std::string& source) {
  GLuint shader = gl.CreateShader(kind);
  const char* text = source.c_str();
  gl.ShaderSource(shader, 1, &text, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    GfxError("OpenGL: a translated %s stage does not compile: %s", kind == GL_VERTEX_SHADER ? "vertex" : "pixel",
             log);
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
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
  GLuint vertexStage = Compile(gl_, GL_VERTEX_SHADER, Translated(vertex, options));
  GLuint pixelStage =
      Compile(gl_, GL_FRAGMENT_SHADER, pixel.empty() ? PlainPixelStage() : Translated(pixel, options));
  if (vertexStage && pixelStage) {
    GLuint name = gl_.CreateProgram();
    gl_.AttachShader(name, vertexStage);
    gl_.AttachShader(name, pixelStage);
    gl_.LinkProgram(name);
    GLint ok = 0;
    gl_.GetProgramiv(name, GL_LINK_STATUS, &ok);
    if (ok) {
      program.name = name;
      program.vertexConst = gl_.GetUniformLocation(name, kGlslVertexConst);
      program.pixelConst = gl_.GetUniformLocation(name, kGlslPixelConst);
      program.pixelOffset = gl_.GetUniformLocation(name, kGlslPixelOffset);
    } else {
      char log[1024] = {};
      gl_.GetProgramInfoLog(name, sizeof log, nullptr, log);
      GfxError("OpenGL: translated stages do not link: %s", log);
      gl_.DeleteProgram(name);
    }
  }
  if (vertexStage) gl_.DeleteShader(vertexStage);
  if (pixelStage) gl_.DeleteShader(pixelStage);
  return program.name ? &program : nullptr;
}

}  // namespace platform
