// The mock-up primitives on the OpenGL backend, headless on Mesa's software
// renderer, against golden 128 x 128 PNGs: a box in each texture mode, a
// cylinder with hull and cap textures, and a box casting its shadow volume
// onto a plane. Fails, never skips, without a context.
#include <gtest/gtest.h>

#include "../render/GlSceneFixture.h"
#include "../render/device/GoldenImage.h"
#include "editor/LightBake.h"
#include "editor/MockupMesh.h"
#include "editor/MockupPrimitives.h"
#include "editor/MockupShadow.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Sprite.h"
#include "scene/SceneGlobals.h"

namespace {

class MockupPrimitivesGlTest : public GlSceneTest {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    RegisterSpriteClass();
    RegisterMockupClasses();
  }
  void TearDown() override {
    MockupShadow::ReleaseShader();
    GlSceneTest::TearDown();
  }

  template <class T>
  T* Add(float3 pos, float yaw, float pitch, Node* parent = nullptr) {
    auto* node = static_cast<T*>(T::ClassRecord->CreateInstance());
    node->SetPos(pos);
    quaternion turn, tilt;
    turn.FromAxisAngle(yaw, float3(0, 1, 0));
    tilt.FromAxisAngle(pitch, float3(1, 0, 0));
    node->SetOrient(turn * tilt);
    node->AttachAsLastChild(parent ? parent : root);
    return node;
  }
  // Two-colour checkers of 4 x 4 cells.
  void WriteCheckers() {
    WriteImage("warm.png", 16, 4, [](int x, int y) { return ((x + y) & 1) ? 0xFFE0C040u : 0xFFA02020u; });
    WriteImage("cool.png", 16, 4, [](int x, int y) { return ((x + y) & 1) ? 0xFF40A0E0u : 0xFFF0F0F0u; });
    WriteImage("wide.png", 32, 4, [](int x, int y) { return ((x + y) & 1) ? 0xFF30C060u : 0xFF202060u; });
  }
};

TEST_F(MockupPrimitivesGlTest, ABoxInEachTextureMode) {
  WriteCheckers();
  const float3 places[4] = {{-0.8f, 0.55f, 0}, {0.8f, 0.55f, 0}, {-0.8f, -0.65f, 0}, {0.8f, -0.65f, 0}};
  for (int mode = 0; mode < 4; ++mode) {
    auto* box = Add<MockupBox>(places[mode], 0.6f, 0.45f);
    box->SetSize(float3(0.9f, 0.6f, 0.6f));
    box->SetTexture("warm.png");
    box->SetTextureMode(mode);
    box->SetTileSize(0.3f);
  }
  ExpectFrame("mockup_box_modes");
}

TEST_F(MockupPrimitivesGlTest, ACylinderWithHullAndCapTextures) {
  WriteCheckers();
  auto* tiled = Add<MockupCylinder>({-0.7f, 0, 0}, 0.3f, 1.1f);
  tiled->SetRadius(0.45f);
  tiled->SetLength(1.2f);
  tiled->SetTileSize(0.4f);
  tiled->SetHullTexture("wide.png");
  tiled->SetCapTexture("cool.png");
  auto* stretched = Add<MockupCylinder>({0.75f, 0, 0}, -0.3f, 1.1f);
  stretched->SetRadius(0.45f);
  stretched->SetLength(1.2f);
  stretched->SetMockupFlags(MOCKUP_STRETCH_HULL | MOCKUP_STRETCH_CAP);
  stretched->SetHullTexture("warm.png");
  stretched->SetCapTexture("cool.png");
  ExpectFrame("mockup_cylinder");
}

TEST_F(MockupPrimitivesGlTest, ABoxCastsItsShadowVolumeOntoAPlane) {
  WriteCheckers();
  auto* floor = Add<MockupBox>({0, -0.8f, 0.5f}, 0.0f, 0.0f);
  floor->SetSize(float3(4.0f, 0.1f, 4.0f));
  floor->SetTexture("cool.png");
  floor->SetTextureMode(MOCKUP_TEX_TILE);
  floor->SetTileSize(0.5f);
  auto* box = Add<MockupBox>({0, 0, 0.3f}, 0.5f, 0.0f);
  box->SetSize(float3(0.6f, 0.6f, 0.6f));
  box->SetTexture("warm.png");
  // The light comes down and from the left: the shadow falls right on the floor.
  auto* shadow = Add<MockupShadow>({0, 0, 0}, 0.0f, 0.0f, box);
  quaternion lean;
  lean.FromAxisAngle(0.5f, float3(0, 0, 1));
  shadow->SetOrient(lean);
  shadow->SetNumFaces(3);
  shadow->SetExtrusion(3.0f);
  ExpectStencilShadowFrame("mockup_shadow");
  EXPECT_GT(shadow->GetIndexBuildCount(), 0);
}

TEST_F(MockupPrimitivesGlTest, ALightMappedBoxAndCylinderBakedFromALightAndTheSky) {
  WriteCheckers();
  RegisterDirectionalLightClass();
  Node* previousRoot = SceneRoot;
  SceneRoot = root;  // the bake gathers its casters from the scene root
  LightBakeSettings settings;
  settings.flags = BAKE_SKY | BAKE_DIRECT | BAKE_SHADOWS;
  settings.texelSize = 0.08f;
  settings.skyDirections = MakeSkyDirections(64);
  SetLightBakeSettings(&settings);
  RenderTarget* target = AddTarget();  // its background is the sky
  target->SetBackgroundColor(0xFF506070);
  // The camera looks down on the floor from above and in front.
  for (Node* child = root->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (auto* camera = dynamic_cast<Camera*>(child)) {
      camera->SetPos({0, 1.7f, -2.2f});
      quaternion down;
      down.FromAxisAngle(0.6f, float3(1, 0, 0));
      camera->SetOrient(down);
    }
  }
  // Down, to the right and away from the camera.
  auto* light = Add<DirectionalLight>({0, 2, 0}, 0.6f, 0.9f);
  light->SetColor(0xFFFFF0D0u);
  light->SetBrightness(0.8f);
  light->SetLightFlags(LIGHT_STATIC);

  auto* floor = Add<MockupBox>({0, -0.85f, 0.8f}, 0.0f, 0.0f);
  floor->SetSize(float3(3.2f, 0.1f, 2.4f));
  // Box and cylinder stand just clear of the floor: texels exactly on its
  // plane would be lit or not by rounding.
  auto* box = Add<MockupBox>({-0.55f, -0.495f, 0.5f}, 0.5f, 0.0f);
  box->SetSize(float3(0.6f, 0.6f, 0.6f));
  auto* cylinder = Add<MockupCylinder>({0.6f, -0.395f, 0.6f}, 0.0f, 1.5707964f);
  cylinder->SetRadius(0.3f);
  cylinder->SetLength(0.8f);
  cylinder->SetHullTexture("cool.png");
  cylinder->SetCapTexture("cool.png");
  RenderObject* baked[3] = {floor, box, cylinder};
  for (RenderObject* node : baked) node->SetRenderFlags(node->GetRenderFlags() | RENDER_CASTSHADOWS);
  floor->CreateLightMap(nullptr);
  floor->UpdateLightMap(nullptr);
  box->CreateLightMap(nullptr);
  box->UpdateLightMap(nullptr);
  cylinder->CreateLightMap(nullptr);
  cylinder->UpdateLightMap(nullptr);
  ASSERT_NE(floor->GetLightMap(), nullptr);
  ASSERT_NE(box->GetLightMap(), nullptr);
  ASSERT_NE(cylinder->GetLightMap(), nullptr);

  ASSERT_TRUE(device->BeginScene());
  target->RenderPass();
  device->EndScene();
  SetLightBakeSettings(&GetProcessLightBakeSettings());
  SceneRoot = previousRoot;
  ExpectGoldenImage(ReadBackBuffer(*device, kSize), kSize, "mockup_lightmapped");
}

}  // namespace
