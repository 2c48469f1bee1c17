// Shader programs on the OpenGL backend: each program's GLSL translation is
// compiled when the program is created, so a program this context cannot run
// fails creation with the compiler's reason instead of failing at a draw; draws
// with bound programs use the translated stages and the device's constants, and a
// half without a program is generated from the fixed-function state.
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
  static const std::vector<uint32_t> kNone;
  const GlShaderProgram* program =
      shaderPrograms_->Get(vertex ? vertex->Tokens() : kNone, pixel ? pixel->Tokens() : kNone, options, generated);
  if (!program) return false;
  gl_->UseProgram(program->name);
  std::vector<float> constants(size_t(kGlslVertexConstCount) * 4);
  GetVertexShaderConstantF(0, constants.data(), kGlslVertexConstCount);
  gl_->Uniform4fv(program->vertexConst, kGlslVertexConstCount, constants.data());
  if (program->pixelConst >= 0) {
    GetPixelShaderConstantF(0, constants.data(), kGlslPixelConstCount);
    gl_->Uniform4fv(program->pixelConst, kGlslPixelConstCount, constants.data());
  }
  // The generated half's uniforms, the half-pixel offset and the shared pixel end's.
  SendProgramUniforms(program->uniforms, pretransformed, changed, true);
  return true;
}

}  // namespace platform
