/*
 * Caches GL programs generated from fixed-function keys, one per distinct key. Get first checks
 * the key it last answered, then the hash map, and only on a miss validates the key, compiles the
 * vertex and pixel sources built for it, links them and finds the program's uniforms. A key whose
 * stages fail to compile or link stays in the map with name 0, so later calls return null without
 * compiling again. The destructor deletes each program that linked.
 */
#include "platform/gfx/gl/GlPrograms.h"

#include "platform/gfx/gl/GlCompile.h"

#include <string>

#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/shader/GlslInterface.h"

namespace platform {

// Translated programs find their inputs where the vertex streams put them.
static_assert(GlslAttributeLocation(uint8_t(ShaderUsage::Position), 0) == GlAttributePosition);
static_assert(GlslAttributeLocation(uint8_t(ShaderUsage::Normal), 0) == GlAttributeNormal);
static_assert(GlslAttributeLocation(uint8_t(ShaderUsage::Color), 1) == GlAttributeColor1);
// Set 7 lands at 4 + 7 = 11, the last coordinate location before the blend weight at 12.
static_assert(GlslAttributeLocation(uint8_t(ShaderUsage::TexCoord), 7) == GlAttributeTexCoord0 + 7);
static_assert(GlslAttributeLocation(uint8_t(ShaderUsage::BlendWeight), 0) == GlAttributeBlendWeight);

uint64_t GlProgramKey::Hash() const {
  // FNV-1a over the key's bytes (the key has no padding).
  const auto* bytes = reinterpret_cast<const uint8_t*>(this);
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof(GlProgramKey); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}
// Hash and operator== both walk every byte, so the key's size must equal its fields' sum; padding
// would make equal keys differ.
static_assert(sizeof(GlProgramKey) == 16 + GfxMaxLights + GfxMaxTextureStages * sizeof(GlStageKey));

GlPrograms::~GlPrograms() {
  // Entries whose build failed keep name 0 and are skipped.
  for (auto& entry : programs_)
    if (entry.second.name) gl_.DeleteProgram(entry.second.name);
}

void FindGlProgramUniforms(const GlFunctions& gl, GlProgram& p) {
  auto at = [&](const char* name) { return gl.GetUniformLocation(p.name, name); };
  p.worldView = at("kav_WorldView");
  p.projection = at("kav_Projection");
  p.viewport = at("kav_Viewport");
  p.pixelOffset = at(kGlslPixelOffset);
  p.textureFactor = at("kav_TextureFactor");
  p.textureMatrixStages = 0;
  for (int stage = 0; stage < int(GfxMaxTextureStages); ++stage) {
    p.textureMatrices[stage] = at(("kav_TextureMatrix" + std::to_string(stage)).c_str());
    // Bit i marks a declared transform, e.g. only stage 2 found gives 0b100; undeclared matrices
    // read -1.
    if (p.textureMatrices[stage] >= 0) p.textureMatrixStages |= 1u << stage;
  }
  p.fogParams = at("kav_FogParams");
  p.fogEnable = at("kav_FogEnable");
  p.fogColor = at("kav_FogColor");
  p.alphaFunc = at("kav_AlphaFunc");
  p.alphaRef = at("kav_AlphaRef");
  p.ambient = at("kav_Ambient");
  p.materialDiffuse = at("kav_MaterialDiffuse");
  p.materialAmbient = at("kav_MaterialAmbient");
  p.materialSpecular = at("kav_MaterialSpecular");
  p.materialEmissive = at("kav_MaterialEmissive");
  p.materialPower = at("kav_MaterialPower");
  p.lightDiffuse = at("kav_LightDiffuse");
  p.lightSpecular = at("kav_LightSpecular");
  p.lightAmbient = at("kav_LightAmbient");
  p.lightPosition = at("kav_LightPosition");
  p.lightDirection = at("kav_LightDirection");
  p.lightAttenuation = at("kav_LightAttenuation");
  p.lightSpot = at("kav_LightSpot");
  // Samplers are set on the bound program, so this leaves p bound; each sampler i points at
  // texture unit i once, for the program's life.
  gl.UseProgram(p.name);
  for (int stage = 0; stage < int(GfxMaxTextureStages); ++stage) {
    GLint sampler = at((kGlslSampler + std::to_string(stage)).c_str());
    if (sampler >= 0) gl.Uniform1i(sampler, stage);
  }
}

const GlProgram* GlPrograms::Get(const GlProgramKey& key) {
  // last_ only ever points at an entry with a linked program, as Remember sets it.
  if (last_ && key == lastKey_) return last_;
  auto found = programs_.find(key);
  if (found != programs_.end()) return Remember(key, found->second);
  // An unknown value is refused before anything is made, and remembered as refused.
  if (!IsValidGlProgramKey(key)) return nullptr;
  // Inserted before compiling, so a failed build leaves an entry that the find above returns and
  // Remember answers as null.
  GlProgram& program = programs_[key];
  // A stage or link that fails leaves the entry empty: the key is remembered as refused.
  std::string log;
  GLuint vertex = CompileGlStage(gl_, GL_VERTEX_SHADER, GlVertexSource(key, true), log);
  if (!vertex) GfxError("OpenGL: a generated vertex stage does not compile: %s", log.c_str());
  GLuint fragment = CompileGlStage(gl_, GL_FRAGMENT_SHADER, GlPixelSource(key, true), log);
  if (!fragment) GfxError("OpenGL: a generated pixel stage does not compile: %s", log.c_str());
  if (vertex && fragment) {
    program.name = LinkGlProgram(gl_, vertex, fragment, log);
    if (program.name)
      FindGlProgramUniforms(gl_, program);
    else
      GfxError("OpenGL: a generated program does not link: %s", log.c_str());
  }
  // Both stages are released whether or not the link succeeded.
  if (vertex) gl_.DeleteShader(vertex);
  if (fragment) gl_.DeleteShader(fragment);
  return Remember(key, program);
}

const GlProgram* GlPrograms::Remember(const GlProgramKey& key, const GlProgram& program) {
  // A refused key leaves last_ and lastKey_ at the previous program.
  if (!program.name) return nullptr;
  lastKey_ = key;
  last_ = &program;
  return last_;
}

}  // namespace platform
