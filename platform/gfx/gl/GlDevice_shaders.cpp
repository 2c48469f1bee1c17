// Shader programs on the OpenGL backend: each program's GLSL translation is
// compiled when the program is created, so a program this context cannot run
// fails creation with the compiler's reason instead of failing at a draw.
#include <string>

#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/shader/GlslTranslator.h"

namespace platform {

bool GlDevice::AcceptsShaderProgram(const ShaderProgram& program, std::string& why) {
  GlslTranslation translation = TranslateShaderToGlsl(program);
  const GlFunctions& gl = *gl_;
  GLuint shader = gl.CreateShader(translation.pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
  const char* text = translation.source.c_str();
  gl.ShaderSource(shader, 1, &text, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {};
    gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::string first(log);
    first = first.substr(0, first.find('\n'));
    why = "the translated program does not compile: " + first;
  }
  gl.DeleteShader(shader);
  return ok != 0;
}

}  // namespace platform
