// Shader programs on the OpenGL backend: each program's GLSL translation is
// compiled when the program is created, so a program this context cannot run
// fails creation with the compiler's reason instead of failing at a draw; draws
// with bound programs use the translated stages and the device's constants.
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

bool GlDevice::SendShaderProgram() {
  GfxShader* vertex = State().vertexShader.Get();
  GfxShader* pixel = State().pixelShader.Get();
  if (!vertex) {
    GfxError("OpenGL: a pixel program draws only with a vertex program so far");
    return false;
  }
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
  const GlShaderProgram* program = shaderPrograms_->Get(vertex->Tokens(), pixel ? pixel->Tokens() : kNone, options);
  if (!program) return false;
  gl_->UseProgram(program->name);
  std::vector<float> constants(size_t(kGlslVertexConstCount) * 4);
  GetVertexShaderConstantF(0, constants.data(), kGlslVertexConstCount);
  gl_->Uniform4fv(program->vertexConst, kGlslVertexConstCount, constants.data());
  if (program->pixelConst >= 0) {
    GetPixelShaderConstantF(0, constants.data(), kGlslPixelConstCount);
    gl_->Uniform4fv(program->pixelConst, kGlslPixelConstCount, constants.data());
  }
  // Half a pixel, as the generated vertex stage moves its positions.
  const GfxViewport& v = State().viewport;
  gl_->Uniform2f(program->pixelOffset, 1.0f / float(v.width), -1.0f / float(v.height));
  return true;
}

}  // namespace platform
