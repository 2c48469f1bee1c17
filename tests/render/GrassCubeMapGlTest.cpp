// Grass and the cube map on the OpenGL backend, headless on Mesa's software
// renderer, against golden 128 x 128 PNGs (see device/GoldenImage.h): a seeded
// field of varied blades unlit and lit by a directional light, and a turned
// box reflecting a six-colour cube that a CubeMap node binds to stage 2, read
// by the box's pixel shader. Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlSceneFixture.h"
#include "ModelFixture.h"
#include "SixColourCube.h"
#include "platform/gfx/shader/ShaderAssembly.h"
#include "render/CubeMap.h"
#include "render/Grass.h"
#include "render/Light.h"
#include "render/LightManager.h"
#include "render/Model.h"

namespace {

class GrassCubeMapGlTest : public GlSceneTest {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    RegisterGrassClass();
    RegisterCubeMapClass();
    RegisterDirectionalLightClass();
    RegisterLightManagerClass();
  }

  Grass* AddField() {
    auto* grass = static_cast<Grass*>(Grass::ClassRecord->CreateInstance());
    grass->AttachAsLastChild(root);
    grass->SetPos({0, -1.1f, 0.5f});
    grass->SetCount(300);
    grass->SetSeed(11);
    grass->SetRootBox({3.4f, 0.3f, 2.0f});
    grass->SetSize({0.06f, 0.9f});
    grass->SetSizeVariance(0.35f);
    grass->SetAngularVariance(0.35f);
    grass->SetColorVariance(0.18f);
    grass->SetColor(0xFF50A030);
    grass->SetRenderFlagBits(RENDER_FOG, false);
    // Either side faces the camera somewhere in a leaning field.
    grass->SetRenderFlagBits(RENDER_DOUBLESIDED, true);
    return grass;
  }
};

TEST_F(GrassCubeMapGlTest, ASeededFieldUnlit) {
  Grass* grass = AddField();
  grass->SetRenderFlagBits(RENDER_LIGHTING, false);
  ExpectFrame("grass_unlit");
}

TEST_F(GrassCubeMapGlTest, ASeededFieldLitByADirectionalLight) {
  auto* manager = static_cast<LightManager*>(LightManager::ClassRecord->CreateInstance());
  manager->AttachAsLastChild(root);
  auto* sun = static_cast<DirectionalLight*>(DirectionalLight::ClassRecord->CreateInstance());
  sun->AttachAsLastChild(root);
  quaternion turn;
  turn.FromAxisAngle(0.8f, float3(0, 1, 0));
  sun->SetOrient(turn);
  sun->SetColor(0xFFFFE0B0);
  AddField();
  manager->Update(0.0f, UPDATE_EDITOR);
  ExpectFrame("grass_lit");
}

TEST_F(GrassCubeMapGlTest, ABoxReflectsTheCubeTheCubeMapBinds) {
  WriteSixColourCube(temp, "sky.dds", 8);
  WriteBoxMesh(temp, "box.mesh", 1.2f);
  // The reflection vector arrives as coordinate set 2, the cube on sampler 2.
  const std::string source = "ps_2_0\ndcl t2.xyz\ndcl_cube s2\ntexld r0, t2, s2\nmov oC0, r0\n";
  std::vector<uint32_t> tokens;
  std::string error;
  ASSERT_TRUE(platform::AssembleShader(source, tokens, error)) << error;
  temp.Write("envmap.psh", source);
  temp.Write("envmap.psh_raw", std::string(reinterpret_cast<const char*>(tokens.data()), tokens.size() * 4));

  auto* cube = static_cast<CubeMap*>(CubeMap::ClassRecord->CreateInstance());
  cube->AttachAsLastChild(root);
  cube->SetTextureName("sky.dds");
  auto* model = static_cast<Model*>(Model::ClassRecord->CreateInstance());
  model->AttachAsLastChild(root);
  model->SetMesh("box.mesh");
  model->SetShader("envmap.psh");
  model->SetRenderFlagBits(RENDER_CUBEMAP, true);
  model->SetRenderFlagBits(RENDER_LIGHTING | RENDER_FOG, false);
  quaternion turn, tilt;
  turn.FromAxisAngle(0.6f, float3(0, 1, 0));
  tilt.FromAxisAngle(0.5f, float3(1, 0, 0));
  model->SetOrient(turn * tilt);
  ExpectFrame("cubemap_reflection");
  for (const auto& line : log.Lines()) ADD_FAILURE() << line.text;
}

}  // namespace
