// Sprites on the OpenGL backend, headless on Mesa's software renderer, against
// golden 128 x 128 PNGs (see device/GoldenImage.h): a 3D sprite showing one
// part of an atlas page, a turned SCREEN sprite, a border-sprite panel, a
// double sprite multiplying two textures, a selected sprite with its outline,
// and a mix of all of them drawn in sprite runs and one by one; 3D sprites of
// many worlds (turned, scaled, lit, fogged, border and double ones among them)
// drawn in runs that carry their matrices and one by one. Fails, never skips,
// without a context.
#include <gtest/gtest.h>

#include <numbers>

#include "GlSceneFixture.h"
#include "core/math/Angles.h"
#include "device/GoldenImage.h"
#include "render/BorderSprite.h"
#include "render/DoubleSprite.h"
#include "render/Sprite.h"
#include "platform/gfx/gl/GlCallCounter.h"
#include "platform/gfx/gl/GlDevice.h"
#include "render/SpriteRun.h"
#include "resources/TextureAtlas.h"

namespace {


class SpriteGlTest : public GlSceneTest {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    RegisterSpriteClass();
    RegisterBorderSpriteClass();
    RegisterDoubleSpriteClass();
  }
  void TearDown() override {
    // The sprites go before the atlas parts they show.
    if (root) root->Destroy();
    root = nullptr;
    ClearTextureAtlases();
    GlSceneTest::TearDown();
  }

  template <typename T = Sprite>
  T* Add(ClassType* type, const char* texture, float2 size, float3 pos) {
    auto* sprite = static_cast<T*>(type->CreateInstance());
    if (texture) sprite->SetTextureName(texture);
    sprite->SetSize(size);
    sprite->SetPos(pos);
    sprite->SetRenderFlagBits(RENDER_FOG, false);
    sprite->AttachAsLastChild(root);
    return sprite;
  }

  // Four quadrants: red, green, blue, yellow.
  static uint32 Quadrants(int column, int row) {
    static const uint32 colours[4] = {0xFFE03020, 0xFF30C040, 0xFF3050E0, 0xFFE0D030};
    return colours[(row & 1) * 2 + (column & 1)];
  }
  static uint32 Checker(int column, int row) { return ((column + row) & 1) ? 0xFFF0F0F0 : 0xFF404040; }
  // The quadrants, the checker and a framed panel the run tests draw.
  void WriteRunImages() {
    WriteImage("quadrants.png", 64, 2, &Quadrants);
    WriteImage("checker.png", 64, 8, &Checker);
    WriteImage("frame.png", 64, 4, [](int column, int row) -> uint32 {
      const bool edge = column == 0 || column == 3 || row == 0 || row == 3;
      return edge ? 0xFF2060C0 : 0xFFE0E0E0;
    });
  }
};

TEST_F(SpriteGlTest, AnAtlasPartOnATurnedSprite) {
  // A 64 x 64 page of four quadrants; the part is the top right (green) one,
  // drawn over a checker sprite behind it.
  WriteImage("page.png", 64, 2, &Quadrants);
  WriteImage("checker.png", 64, 8, &Checker);
  AddTextureAtlasPart("green.png", "page.png", 32, 0, 32, 32, 0);
  Add(Sprite::ClassRecord, "checker.png", {2.5f, 2.5f}, {0, 0, 1});
  Sprite* part = Add(Sprite::ClassRecord, "green.png", {1.2f, 1.2f}, {0.2f, 0.1f, 0});
  quaternion turn;
  turn.FromAxisAngle(0.5f, float3(0, 0, 1));
  part->SetOrient(turn);
  ExpectFrame("sprite_atlas_part");
}

TEST_F(SpriteGlTest, ATurnedScreenSprite) {
  WriteImage("quadrants.png", 64, 2, &Quadrants);
  Sprite* sprite = Add(Sprite::ClassRecord, "quadrants.png", {60, 30}, {64, 64, 0});
  sprite->SetMatrixMode(MATRIX_SCREEN);
  sprite->SetRenderType(RT_2D);
  quaternion turn;
  turn.FromAxisAngle(kPi / 6, float3(0, 0, 1));
  sprite->SetOrient(turn);
  ExpectFrame("sprite_screen_turned");
}

TEST_F(SpriteGlTest, ABorderSpritePanel) {
  WriteImage("frame.png", 64, 4, [](int column, int row) -> uint32 {
    const bool edge = column == 0 || column == 3 || row == 0 || row == 3;
    return edge ? 0xFF2060C0 : 0xFFE0E0E0;
  });
  auto* panel = Add<BorderSprite>(BorderSprite::ClassRecord, "frame.png", {1.6f, 0.8f}, {0, 0, 0});
  panel->SetBorderSize({0.3f, 0.3f});
  ExpectFrame("sprite_border_panel");
}

TEST_F(SpriteGlTest, ADoubleSpriteMultipliesItsTextures) {
  WriteImage("quadrants.png", 64, 2, &Quadrants);
  WriteImage("checker.png", 64, 8, &Checker);
  auto* sprite = Add<DoubleSprite>(DoubleSprite::ClassRecord, "quadrants.png", {2, 2}, {0, 0, 0});
  sprite->SetTexture2Name("checker.png");
  ExpectFrame("sprite_double_multiply");
}

TEST_F(SpriteGlTest, ASelectedSpriteShowsItsOutline) {
  WriteImage("quadrants.png", 64, 2, &Quadrants);
  Sprite* sprite = Add(Sprite::ClassRecord, "quadrants.png", {1.5f, 1}, {0, 0, 0});
  quaternion turn;
  turn.FromAxisAngle(-0.3f, float3(0, 0, 1));
  sprite->SetOrient(turn);
  sprite->SetColor(0xFFFFC080);
  sprite->SetFlag(NODE_SELECTED, true);
  Sprite* screen = Add(Sprite::ClassRecord, "quadrants.png", {24, 16}, {100, 20, 0});
  screen->SetMatrixMode(MATRIX_SCREEN);
  screen->SetRenderType(RT_2D);
  screen->SetRenderFlagBits(RENDER_GIZMO, true);
  ExpectFrame("sprite_selected_outline");
}

TEST_F(SpriteGlTest, MixedSpritesDrawTheSameInRunsAsOneByOne) {
  WriteRunImages();
  auto screen = [](Sprite* sprite) {
    sprite->SetMatrixMode(MATRIX_SCREEN);
    sprite->SetRenderType(RT_2D);
    return sprite;
  };
  // 3D sprites behind, half see-through ones among them.
  for (int i = 0; i < 4; ++i) {
    Sprite* sprite = Add(Sprite::ClassRecord, "quadrants.png", {0.6f, 0.6f}, {-1.2f + 0.8f * float(i), 0.7f, 0.5f});
    if (i % 2) sprite->SetOpacity(0.5f);
  }
  // A row of screen sprites with another texture in the middle and a turned one.
  for (int i = 0; i < 5; ++i) {
    Sprite* sprite = screen(Add(Sprite::ClassRecord, i == 2 ? "quadrants.png" : "checker.png", {18, 14},
                                {14.0f + 25.0f * float(i), 66, 0}));
    if (i == 3) {
      quaternion turn;
      turn.FromAxisAngle(0.4f, float3(0, 0, 1));
      sprite->SetOrient(turn);
    }
  }
  // Two border panels and two double sprites, each pair alike.
  for (int i = 0; i < 2; ++i) {
    auto* panel = Add<BorderSprite>(BorderSprite::ClassRecord, "frame.png", {20, 8}, {30.0f + 64.0f * float(i), 90, 0});
    panel->SetBorderSize({5, 5});
    screen(panel);
  }
  for (int i = 0; i < 2; ++i) {
    auto* twin = Add<DoubleSprite>(DoubleSprite::ClassRecord, "quadrants.png", {28, 18},
                                   {30.0f + 64.0f * float(i), 114, 0});
    twin->SetTexture2Name("checker.png");
    screen(twin);
  }
  RenderTarget* target = AddTarget();
  auto frame = [&] {
    EXPECT_TRUE(device->BeginScene());
    target->RenderPass();
    device->EndScene();
    return ReadBackBuffer(*device, kSize);
  };
  const std::vector<uint32_t> inRuns = frame();
  SetSpriteRunsEnabled(false);
  const std::vector<uint32_t> oneByOne = frame();
  SetSpriteRunsEnabled(true);
  ASSERT_EQ(inRuns.size(), size_t(kSize * kSize));
  EXPECT_TRUE(inRuns == oneByOne) << "runs drew other pixels than single sprites";
  ExpectGoldenImage(inRuns, kSize, "sprite_runs_mixed");
}

TEST_F(SpriteGlTest, ThreeDSpritesOfManyWorldsDrawTheSameInRunsAsOneByOne) {
  WriteRunImages();
  // A grid of sprites, each in a world of its own: moved, turned about each axis,
  // scaled; one group half see-through, one lit, one fogged.
  for (int i = 0; i < 24; ++i) {
    const float x = -1.3f + 0.52f * float(i % 6), y = 0.95f - 0.5f * float(i / 6);
    // Each row at a depth of its own, so that depth order keeps the groups apart.
    Sprite* sprite = Add(Sprite::ClassRecord, i == 2 ? "checker.png" : "quadrants.png", {0.4f, 0.3f},
                         {x, y, 0.2f * float(i / 6)});
    quaternion turn;
    turn.FromAxisAngle(0.3f * float(i), i % 3 == 0 ? float3(0, 0, 1) : (i % 3 == 1 ? float3(0, 1, 0) : float3(1, 0, 0)));
    sprite->SetOrient(turn);
    if (i % 4 == 1) sprite->SetScale(1.3f);
    if (i >= 6 && i < 12) sprite->SetOpacity(0.6f);
    if (i >= 12 && i < 18) sprite->SetRenderFlagBits(RENDER_LIGHTING, true);
    if (i >= 18) sprite->SetRenderFlagBits(RENDER_FOG, true);
  }
  // Border panels and double sprites in the scene, two of each in worlds of their own.
  for (int i = 0; i < 2; ++i) {
    auto* panel = Add<BorderSprite>(BorderSprite::ClassRecord, "frame.png", {0.5f, 0.3f}, {-0.9f + 0.9f * float(i), -1.1f, 0.1f});
    panel->SetBorderSize({0.1f, 0.1f});
    auto* twin = Add<DoubleSprite>(DoubleSprite::ClassRecord, "quadrants.png", {0.4f, 0.3f},
                                   {-0.6f + 0.9f * float(i), -1.1f, 0.3f * float(i)});
    twin->SetTexture2Name("checker.png");
    quaternion turn;
    turn.FromAxisAngle(0.5f + float(i), float3(0, 1, 0));
    twin->SetOrient(turn);
  }
  RenderTarget* target = AddTarget();
  target->SetFogColor(0xFF506070);
  target->SetFogDensity(0.3f);
  auto& gl = *static_cast<platform::GlDevice*>(device->GetGfxDevice());
  auto frame = [&](uint64_t* draws) {
    platform::GlCallCounter counter(gl);
    EXPECT_TRUE(device->BeginScene());
    target->RenderPass();
    device->EndScene();
    *draws = counter.Count("DrawElementsBaseVertex");
    return ReadBackBuffer(*device, kSize);
  };
  uint64_t runDraws = 0, singleDraws = 0;
  const std::vector<uint32_t> inRuns = frame(&runDraws);
  SetSpriteRunsEnabled(false);
  const std::vector<uint32_t> oneByOne = frame(&singleDraws);
  SetSpriteRunsEnabled(true);
  ASSERT_EQ(inRuns.size(), size_t(kSize * kSize));
  EXPECT_TRUE(inRuns == oneByOne) << "runs drew other pixels than single sprites";
  EXPECT_EQ(singleDraws, 28u);
  // A run per group (the checker sprite splits the first), then the panels and twins.
  EXPECT_LE(runDraws, 10u) << "sprites of differing worlds did not share runs";
  ExpectGoldenImage(inRuns, kSize, "sprite_runs_worlds");
}

}  // namespace
