#include "platform/gfx/gl/GlPrograms.h"

#include <string>

#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/shader/GlslInterface.h"

namespace platform {

// Translated programs find their inputs where the vertex streams put them.
static_assert(GlslAttributeLocation(uint8_t(ShaderUsage::Position), 0) == GlAttributePosition);
static_assert(GlslAttributeLocation(uint8_t(ShaderUsage::Normal), 0) == GlAttributeNormal);
static_assert(GlslAttributeLocation(uint8_t(ShaderUsage::Color), 1) == GlAttributeColor1);
static_assert(GlslAttributeLocation(uint8_t(ShaderUsage::TexCoord), 7) == GlAttributeTexCoord0 + 7);
static_assert(GlslAttributeLocation(uint8_t(ShaderUsage::BlendWeight), 0) == GlAttributeBlendWeight);

namespace {

std::string ArgumentText(uint8_t arg) {
  switch (static_cast<GfxTextureArg>(arg)) {
    case GfxTextureArg::Diffuse:
    case GfxTextureArg::Current: return "vColor0";  // stage 0: current is the diffuse colour
    case GfxTextureArg::Texture: return "texel";
    case GfxTextureArg::TFactor: return "uTextureFactor";
  }
  return "vColor0";
}

// The operation on two arguments, `part` selecting ".rgb" or ".a".
std::string OperationText(uint8_t op, uint8_t arg1, uint8_t arg2, const char* part) {
  std::string a = ArgumentText(arg1) + part, b = ArgumentText(arg2) + part;
  switch (static_cast<GfxTextureOp>(op)) {
    case GfxTextureOp::Disable: return std::string("vColor0") + part;
    case GfxTextureOp::SelectArg1: return a;
    case GfxTextureOp::SelectArg2: return b;
    case GfxTextureOp::Modulate: return a + " * " + b;
    case GfxTextureOp::Add: return a + " + " + b;
    case GfxTextureOp::AddSigned: return a + " + " + b + " - 0.5";
    case GfxTextureOp::Subtract: return a + " - " + b;
  }
  return a;
}

std::string VertexSource(const GlProgramKey& key) {
  std::string s = "#version 450 core\n";
  s += "layout(location = 0) in vec4 inPosition;\n";
  s += "layout(location = 2) in vec4 inColor0;\n";
  s += "layout(location = 3) in vec4 inColor1;\n";
  s += "layout(location = " + std::to_string(GlAttributeTexCoord0 + key.texCoordIndex) + ") in vec4 inTexCoord;\n";
  s += "uniform mat4 uWorldViewProjection;\n";
  s += "uniform vec4 uViewport;\n";  // x, y, width, height in pixels
  s += "out vec4 vColor0;\nout vec4 vColor1;\nout vec4 vTexCoord;\n";
  s += "void main() {\n";
  if (key.pretransformed) {
    // Pixel x lands on GL's pixel centre x + 0.5; row 0 is the top (upper-left origin).
    s += "  float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;\n";
    s += "  vec2 ndc = vec2((inPosition.x + 0.5 - uViewport.x) / uViewport.z * 2.0 - 1.0,\n";
    s += "                  1.0 - (inPosition.y + 0.5 - uViewport.y) / uViewport.w * 2.0);\n";
    s += "  gl_Position = vec4(ndc * w, inPosition.z * w, w);\n";
  } else {
    s += "  vec4 p = uWorldViewProjection * vec4(inPosition.xyz, 1.0);\n";
    s += "  p.x += p.w / uViewport.z;\n";
    s += "  p.y -= p.w / uViewport.w;\n";
    s += "  gl_Position = p;\n";
  }
  s += "  vColor0 = inColor0;\n  vColor1 = inColor1;\n  vTexCoord = inTexCoord;\n}\n";
  return s;
}

std::string FragmentSource(const GlProgramKey& key) {
  std::string s = "#version 450 core\n";
  s += "in vec4 vColor0;\nin vec4 vColor1;\nin vec4 vTexCoord;\n";
  s += "uniform vec4 uTextureFactor;\n";
  switch (key.textureKind) {
    case GlTextureKind::Flat: s += "uniform sampler2D uTexture0;\n"; break;
    case GlTextureKind::Cube: s += "uniform samplerCube uTexture0;\n"; break;
    case GlTextureKind::Volume: s += "uniform sampler3D uTexture0;\n"; break;
    case GlTextureKind::None: break;
  }
  s += "layout(location = 0) out vec4 outColor;\n";
  s += "void main() {\n";
  switch (key.textureKind) {
    case GlTextureKind::Flat: s += "  vec4 texel = texture(uTexture0, vTexCoord.xy);\n"; break;
    case GlTextureKind::Cube:
    case GlTextureKind::Volume: s += "  vec4 texel = texture(uTexture0, vTexCoord.xyz);\n"; break;
    // A stage reading a texture it does not have reads opaque white.
    case GlTextureKind::None: s += "  vec4 texel = vec4(1.0);\n"; break;
  }
  if (static_cast<GfxTextureOp>(key.colorOp) == GfxTextureOp::Disable) {
    s += "  outColor = vColor0;\n";
  } else {
    s += "  vec3 color = clamp(" + OperationText(key.colorOp, key.colorArg1, key.colorArg2, ".rgb") + ", 0.0, 1.0);\n";
    s += "  float alpha = clamp(" + OperationText(key.alphaOp, key.alphaArg1, key.alphaArg2, ".a") + ", 0.0, 1.0);\n";
    s += "  outColor = vec4(color, alpha);\n";
  }
  s += "}\n";
  return s;
}

}  // namespace

uint64_t GlProgramKey::Hash() const {
  return uint64_t(pretransformed) | uint64_t(texCoordIndex) << 1 | uint64_t(textureKind) << 5 |
         uint64_t(colorOp) << 8 | uint64_t(colorArg1) << 16 | uint64_t(colorArg2) << 24 | uint64_t(alphaOp) << 32 |
         uint64_t(alphaArg1) << 40 | uint64_t(alphaArg2) << 48;
}

GlPrograms::~GlPrograms() {
  for (auto& entry : programs_)
    if (entry.second.name) gl_.DeleteProgram(entry.second.name);
}

namespace {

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
    GfxError("OpenGL: a generated %s stage does not compile: %s", kind == GL_VERTEX_SHADER ? "vertex" : "pixel", log);
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

const GlProgram* GlPrograms::Get(const GlProgramKey& key) {
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second.name ? &found->second : nullptr;
  GlProgram& program = programs_[key];
  GLuint vertex = Compile(gl_, GL_VERTEX_SHADER, VertexSource(key));
  GLuint fragment = Compile(gl_, GL_FRAGMENT_SHADER, FragmentSource(key));
  if (vertex && fragment) {
    GLuint name = gl_.CreateProgram();
    gl_.AttachShader(name, vertex);
    gl_.AttachShader(name, fragment);
    gl_.LinkProgram(name);
    GLint ok = 0;
    gl_.GetProgramiv(name, GL_LINK_STATUS, &ok);
    if (ok) {
      program.name = name;
      program.worldViewProjection = gl_.GetUniformLocation(name, "uWorldViewProjection");
      program.viewport = gl_.GetUniformLocation(name, "uViewport");
      program.textureFactor = gl_.GetUniformLocation(name, "uTextureFactor");
      gl_.UseProgram(name);
      GLint sampler = gl_.GetUniformLocation(name, "uTexture0");
      if (sampler >= 0) gl_.Uniform1i(sampler, 0);
    } else {
      char log[1024] = {};
      gl_.GetProgramInfoLog(name, sizeof log, nullptr, log);
      GfxError("OpenGL: a generated program does not link: %s", log);
      gl_.DeleteProgram(name);
    }
  }
  if (vertex) gl_.DeleteShader(vertex);
  if (fragment) gl_.DeleteShader(fragment);
  return program.name ? &program : nullptr;
}

}  // namespace platform
