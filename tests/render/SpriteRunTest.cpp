// Sprite runs on the recording backend: consecutive sprites that draw alike go
// out in one draw call, and whatever draws differently (another texture, another
// drawable, an outline) splits the run without changing the order of drawing.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "render/BorderSprite.h"
#include "render/DoubleSprite.h"
#include "render/Sprite.h"
#include "render/SpriteRun.h"
#include "render/device/RenderStatistics.h"

namespace {

class SpriteRunTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    RegisterSpriteClass();
    RegisterBorderSpriteClass();
    RegisterDoubleSpriteClass();
    WritePng("a.png");
    WritePng("b.png");
    camera = AddCamera({0, 0, -5});
    target = AddTarget(camera, RENDERTARGET_DEFAULT_FLAGS);
  }
  void TearDown() override {
    SetSpriteRunsEnabled(true);
    ModelFixture::TearDown();
  }

  void WritePng(const std::string& name) {
    const std::vector<unsigned char> rgba(4 * 4 * 4, 0xFF);
    unsigned char* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(lodepng_encode32(&out, &size, rgba.data(), 4, 4), 0u);
    temp.Write(name, std::string(reinterpret_cast<const char*>(out), size));
    std::free(out);
  }

  Sprite* AddScreenSprite(const char* texture, float x, ClassType* type = Sprite::ClassRecord) {
    auto* sprite = static_cast<Sprite*>(type->CreateInstance());
    sprite->SetTextureName(texture);
    sprite->SetMatrixMode(MATRIX_SCREEN);
    sprite->SetRenderType(RT_2D);
    sprite->SetSize({8, 8});
    sprite->SetPos({x, 20, 0});
    sprite->AttachAsLastChild(root);
    return sprite;
  }

  // The draw calls of the last pass, in order.
  std::vector<std::string> Draws() const {
    std::vector<std::string> draws;
    for (const std::string& line : LinesSince(mark))
      if (line.rfind("DrawIndexedPrimitive", 0) == 0) draws.push_back(line);
    return draws;
  }
  // The last pass's draws as their primitive counts, and the probes' Renders as "probe".
  std::vector<std::string> DrawOrder() const {
    std::vector<std::string> order;
    for (const std::string& line : LinesSince(mark))
      if (line.rfind("DrawIndexedPrimitive", 0) == 0) order.push_back(std::to_string(Primitives(line)));
      else if (line.find("probe") != std::string::npos) order.push_back("probe");
    return order;
  }
  // The primitive count a draw line ends with.
  static int Primitives(const std::string& draw) {
    return std::atoi(draw.substr(draw.rfind(", ") + 2).c_str());
  }

  Camera* camera = nullptr;
  RenderTarget* target = nullptr;
};

TEST_F(SpriteRunTest, SpritesSharingATextureDrawWithOneCallAndAnotherTextureSplitsThem) {
  std::vector<Sprite*> sprites;
  for (int i = 0; i < 5; ++i) sprites.push_back(AddScreenSprite("a.png", 10.0f + 20.0f * float(i)));
  const int models = device->GetStatistics()->numModelsRendered;
  Pass(target);
  std::vector<std::string> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(Primitives(draws[0]), 10);
  EXPECT_EQ(device->GetStatistics()->numModelsRendered - models, 5) << "each sprite counts as a model";

  // The middle one changes texture: before it, it, after it.
  sprites[2]->SetTextureName("b.png");
  Pass(target);
  draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(Primitives(draws[0]), 4);
  EXPECT_EQ(Primitives(draws[1]), 2);
  EXPECT_EQ(Primitives(draws[2]), 4);

  // Moved, they still draw as one run per texture.
  for (Sprite* sprite : sprites) sprite->SetPos(sprite->GetPos() + float3(1, 2, 0));
  Pass(target);
  EXPECT_EQ(Draws().size(), 3u);
}

TEST_F(SpriteRunTest, SpritesOfDifferingWorldsShareARunThatCarriesTheirMatrices) {
  std::vector<Sprite*> sprites;
  for (int i = 0; i < 5; ++i) {
    auto* sprite = static_cast<Sprite*>(Sprite::ClassRecord->CreateInstance());
    sprite->SetTextureName("a.png");
    sprite->SetPos({-2.0f + float(i), 0.0f, 0.5f * float(i)});
    sprite->AttachAsLastChild(root);
    sprites.push_back(sprite);
  }
  const size_t declarations = system->CallLog().Lines().size();
  Pass(target);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Primitives(Draws()[0]), 10);
  bool matrices = false;
  for (const std::string& line : system->CallLog().LinesFrom(declarations))
    matrices = matrices || line.find("WorldView") != std::string::npos;
  EXPECT_TRUE(matrices) << "the run's declaration carries no world-view matrix";

  // One of another texture splits the run around it.
  sprites[2]->SetTextureName("b.png");
  Pass(target);
  EXPECT_EQ(Draws().size(), 3u);
  // Sprites in view space keep to runs of one world.
  sprites[2]->SetTextureName("a.png");
  for (Sprite* sprite : sprites) sprite->SetMatrixMode(MATRIX_VIEWSPACE);
  Pass(target);
  EXPECT_EQ(Draws().size(), 5u);
}

TEST_F(SpriteRunTest, TheRunHoldsEachSpritesVerticesWhereItsIndicesPoint) {
  // A border sprite (16 vertices, 54 indices) between two plain ones of the same
  // texture and states joins their run.
  AddScreenSprite("a.png", 10);
  AddScreenSprite("a.png", 40, BorderSprite::ClassRecord);
  AddScreenSprite("a.png", 70);
  Pass(target);
  const std::vector<std::string> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(Primitives(draws[0]), 2 + 18 + 2);
}

TEST_F(SpriteRunTest, RunsOfAFrameDrawnAgainSendNoIndices) {
  // Two runs of differing lengths, another texture between them: before each run
  // kept a list of its own, the second frame sent both lists again.
  std::vector<Sprite*> sprites;
  for (int i = 0; i < 3; ++i) sprites.push_back(AddScreenSprite("a.png", 10.0f + 20.0f * float(i)));
  for (int i = 0; i < 2; ++i) sprites.push_back(AddScreenSprite("b.png", 70.0f + 20.0f * float(i)));
  Pass(target);
  for (int frame = 0; frame < 2; ++frame) {
    for (Sprite* sprite : sprites) sprite->SetPos(sprite->GetPos() + float3(1, 1, 0));
    Pass(target);
    const std::vector<std::string> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(Primitives(draws[0]), 6);
    EXPECT_EQ(Primitives(draws[1]), 4);
    for (const std::string& line : LinesSince(mark))
      EXPECT_FALSE(line.rfind("IndexBuffer", 0) == 0 && line.find(".Lock(") != std::string::npos) << line;
  }
  // b a a b b: the single sprite draws itself, and both runs of two draw from the
  // list the run of two kept.
  sprites[0]->SetTextureName("b.png");
  Pass(target);
  const std::vector<std::string> draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(Primitives(draws[0]), 2);
  EXPECT_EQ(Primitives(draws[1]), 4);
  EXPECT_EQ(Primitives(draws[2]), 4);
}

TEST_F(SpriteRunTest, StatesAndOtherDrawablesSplitARunInListOrder) {
  struct Case {
    const char* name;
    void (*change)(Sprite* middle);
    size_t draws;
  };
  const Case cases[] = {
      {"same", [](Sprite*) {}, 1},
      {"blend mode", [](Sprite* s) { s->SetBlendMode(BLEND_ADD); }, 3},
      {"colour only", [](Sprite* s) { s->SetColor(0xFF00FF00); }, 1},
      {"z write", [](Sprite* s) { s->SetRenderFlagBits(RENDER_ZWRITE, true); }, 3},
      {"outline", [](Sprite* s) { s->SetRenderFlagBits(RENDER_GIZMO, true); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Node* child = root->GetFirstChild(); child;) {
      Node* next = child->GetNextSibling();
      if (dynamic_cast<Sprite*>(child)) child->Destroy();
      child = next;
    }
    AddScreenSprite("a.png", 10);
    c.change(AddScreenSprite("a.png", 40));
    AddScreenSprite("a.png", 70);
    Pass(target);
    EXPECT_EQ(Draws().size(), c.draws);
  }
}

TEST_F(SpriteRunTest, ADrawableBetweenSpritesDrawsBetweenThem) {
  AddScreenSprite("a.png", 10);
  AddScreenSprite("a.png", 30);
  Probe* probe = AddProbe("probe", RT_2D, {});
  AddScreenSprite("a.png", 50);
  probe->callLog = &system->CallLog();
  Pass(target);
  EXPECT_EQ(DrawOrder(), (std::vector<std::string>{"4", "probe", "2"}));
}

TEST_F(SpriteRunTest, RenderNowDrawsAtOnceAndNotIntoTheRun) {
  AddScreenSprite("a.png", 10);
  AddScreenSprite("a.png", 30);
  static Sprite* now = nullptr;
  now = AddScreenSprite("a.png", 50);
  now->SetRenderType(RT_INVISIBLE);  // drawn only by the probe
  now->UpdateRenderState();
  Probe* probe = AddProbe("probe", RT_2D, {});
  probe->during = [](Probe*) { now->RenderNow(); };
  AddScreenSprite("a.png", 70);
  probe->callLog = &system->CallLog();
  Pass(target);
  EXPECT_EQ(DrawOrder(), (std::vector<std::string>{"4", "probe", "2", "2"}));
  now = nullptr;
}

TEST_F(SpriteRunTest, SwitchedOffEachSpriteDrawsItself) {
  for (int i = 0; i < 4; ++i) AddScreenSprite("a.png", 10.0f + 20.0f * float(i));
  SetSpriteRunsEnabled(false);
  const int models = device->GetStatistics()->numModelsRendered;
  Pass(target);
  EXPECT_EQ(Draws().size(), 4u);
  EXPECT_EQ(device->GetStatistics()->numModelsRendered - models, 4);
}

}  // namespace
