// Shader programs on the OpenGL backend: each program's GLSL translation is
// compiled when the program is created, so a program this context cannot run
// fails creation with the compiler's reason instead of failing at a draw; draws
// with bound programs use the translated stages and the device's constants, and a
// half without a program is generated from the fixed-function state.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxShader.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/gl/GlCompile.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlShaderPrograms.h"
#include "platform/gfx/shader/GlslInterface.h"
#include "platform/gfx/shader/GlslTranslator.h"

namespace platform {

bool GlDevice::AcceptsShaderProgram(const ShaderProgram& program, std::string& why) {
  GlslTranslation translation = TranslateShaderToGlsl(program);
  std::string log;
  GLuint shader = CompileGlStage(*gl_, translation.pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, translation.source, log);
  if (!shader) {
    why = "the translated program does not compile: " + log.substr(0, log.find('\n'));
    return false;
  }
  gl_->DeleteShader(shader);
  return true;
}

bool GlDevice::SendShaderProgram(bool pretransformed, uint32_t changed) {
  GfxShader* vertex = State().vertexShader.Get();
  GfxShader* pixel = State().pixelShader.Get();
  // The missing half comes from the fixed-function state; a generated vertex stage
  // feeding a pixel program writes every stage's coordinates.
  GlProgramKey generated;
  if (!vertex || !pixel) KeyOfState(pretransformed, !vertex, &generated);
  // Pixel 1.x programs sample their stages without declaring the texture kind.
  GlslTranslateOptions options;
  for (uint32_t stage = 0; stage < GfxMaxTextureStages; ++stage) {
    GfxTexture* texture = State().textures[stage].Get();
    if (!texture) continue;
    GfxResourceKind kind = texture->GetKind();
    options.stageTextures[stage] = kind == GfxResourceKind::CubeTexture     ? ShaderTextureType::Cube
                                   : kind == GfxResourceKind::VolumeTexture ? ShaderTextureType::Volume
                                                                            : ShaderTextureType::Texture2D;
  }
  GlShaderProgram* program = shaderPrograms_->Get(vertex, pixel, options, generated);
  if (!program) return false;
  gl_->UseProgram(program->name);
  SendShaderConstants(*program);
  // The generated half's uniforms, the half-pixel offset and the shared pixel end's.
  SendProgramUniforms(program->uniforms, pretransformed, changed, true);
  return true;
}

namespace {

// Sends the registers of `count` that differ from what the program holds, as one
// range from the first differing register to the last (a draw usually changes a
// few neighbouring ones: a matrix, a colour).
void SendChangedRange(const GlFunctions& gl, GLint location, const GfxVector4* constants, uint32_t count,
                      std::vector<float>& sent) {
  const float* now = constants[0].data();
  if (sent.empty()) {
    sent.assign(now, now + size_t(count) * 4);
    gl.Uniform4fv(location, GLsizei(count), now);
    return;
  }
  uint32_t first = 0, last = count;
  while (first < count && std::memcmp(now + 4 * first, sent.data() + 4 * first, 16) == 0) ++first;
  if (first == count) return;
  while (last > first && std::memcmp(now + 4 * (last - 1), sent.data() + 4 * (last - 1), 16) == 0) --last;
  std::memcpy(sent.data() + 4 * first, now + 4 * first, size_t(last - first) * 16);
  // The elements of a uniform array sit at consecutive locations.
  gl.Uniform4fv(location + GLint(first), GLsizei(last - first), now + 4 * first);
}

}  // namespace

void GlDevice::SendShaderConstants(GlShaderProgram& program) {
  // Nothing changed since this program's last draw: nothing to compare.
  if (!program.sentVertexConstants.empty() && program.constantsSerial == constantsSerial_) return;
  SendChangedRange(*gl_, program.vertexConst, VertexConstants(), kGlslVertexConstCount, program.sentVertexConstants);
  if (program.pixelConst >= 0)
    SendChangedRange(*gl_, program.pixelConst, PixelConstants(), kGlslPixelConstCount, program.sentPixelConstants);
  program.constantsSerial = constantsSerial_;
}

}  // namespace platform
