#include "platform/gfx/gl/GlCompile.h"

namespace platform {

GLuint CompileGlStage(const GlFunctions& gl, GLenum kind, const std::string& source, std::string& log) {
  GLuint shader = gl.CreateShader(kind);
  const char* text = source.c_str();
  gl.ShaderSource(shader, 1, &text, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  char buffer[1024] = {};
  gl.GetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
  log = buffer;
  gl.DeleteShader(shader);
  return 0;
}

GLuint LinkGlProgram(const GlFunctions& gl, GLuint vertexStage, GLuint pixelStage, std::string& log) {
  GLuint name = gl.CreateProgram();
  gl.AttachShader(name, vertexStage);
  gl.AttachShader(name, pixelStage);
  gl.LinkProgram(name);
  GLint ok = 0;
  gl.GetProgramiv(name, GL_LINK_STATUS, &ok);
  if (ok) return name;
  char buffer[1024] = {};
  gl.GetProgramInfoLog(name, sizeof buffer, nullptr, buffer);
  log = buffer;
  gl.DeleteProgram(name);
  return 0;
}

}  // namespace platform
