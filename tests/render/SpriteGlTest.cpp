// Sprites on the OpenGL backend, headless on Mesa's software renderer, against
// golden 128 x 128 PNGs (see device/GoldenImage.h): a 3D sprite showing one
// part of an atlas page, a turned SCREEN sprite, a border-sprite panel, a
// double sprite multiplying two textures, and a selected sprite with its
// outline. Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "device/GoldenImage.h"
#include "platform/gfx/GfxSystem.h"
#include "render/BorderSprite.h"
#include "render/Camera.h"
#include "render/DebugDraw.h"
#include "render/DoubleSprite.h"
#include "render/RenderTarget.h"
#include "render/Sprite.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DirectX9Device.h"
#include "resources/ResourcesSubsystem.h"
#include "resources/TextureAtlas.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

using namespace platform;

namespace {

constexpr int kSize = 128;
constexpr float kPi = std::numbers::pi_v<float>;

class SpriteGlTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterResourcesSubsystem();
    RegisterSceneSubsystem();
    ResetGlobalState();
    ResetDeviceObjectHooks();
    previousBackend_ = GetGfxBackend();
    SelectGfxBackend(GfxBackend::OpenGL);
    ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, kSize, kSize)) << device->GetLastError();
    InstallDeviceObjectKinds();
    RegisterRenderTargetClass();
    fileSystem = StartModelClasses(temp);
    RegisterSpriteClass();
    RegisterBorderSpriteClass();
    RegisterDoubleSpriteClass();
    ASSERT_TRUE(InitDebugDraw());
    root = new Node;
    SceneRoot = root;
  }
  void TearDown() override {
    if (root) root->Destroy();
    SceneRoot = nullptr;
    ClearTextureAtlases();
    ReleaseDebugDraw();
    StopModelClasses();
    ResetGlobalState();
    device.reset();
    ResetDeviceObjectHooks();
    SelectGfxBackend(previousBackend_);
    delete fileSystem;
  }

  // A side x side picture of `cells` x `cells` squares, each colour (0xAARRGGBB)
  // given by the cell's column and row.
  void WriteImage(const std::string& name, int side, int cells, uint32 (*colour)(int column, int row)) {
    std::vector<unsigned char> rgba;
    const int cell = side / cells;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const uint32 c = colour(x / cell, y / cell);
        rgba.insert(rgba.end(), {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                 static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 24)});
      }
    unsigned char* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(lodepng_encode32(&out, &size, rgba.data(), unsigned(side), unsigned(side)), 0u);
    temp.Write(name, std::string(reinterpret_cast<const char*>(out), size));
    std::free(out);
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

  RenderTarget* AddTarget() {
    auto* camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
    camera->AttachAsLastChild(root);
    camera->SetPos({0, 0, -3});
    camera->SetFov(60.0f);
    auto* target = static_cast<RenderTarget*>(RenderTarget::ClassRecord->CreateInstance());
    target->AttachAsLastChild(root);
    target->SetCurrentCamera(camera->GetId());
    target->SetRtFlags(RENDERTARGET_CULLING | RENDERTARGET_CLEAR_FRAMEBUFFER | RENDERTARGET_CLEAR_ZBUFFER);
    target->SetBackgroundColor(0xFF182028);
    return target;
  }

  void ExpectFrame(const char* golden) {
    RenderTarget* target = AddTarget();
    ASSERT_TRUE(device->BeginScene());
    target->RenderPass();
    device->EndScene();
    ExpectGoldenImage(ReadBackBuffer(*device, kSize), kSize, golden);
  }

  // Four quadrants: red, green, blue, yellow.
  static uint32 Quadrants(int column, int row) {
    static const uint32 colours[4] = {0xFFE03020, 0xFF30C040, 0xFF3050E0, 0xFFE0D030};
    return colours[(row & 1) * 2 + (column & 1)];
  }
  static uint32 Checker(int column, int row) { return ((column + row) & 1) ? 0xFFF0F0F0 : 0xFF404040; }

  LogRecorder log;
  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();
  Node* root = nullptr;

 private:
  GfxBackend previousBackend_ = GfxBackend::OpenGL;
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

}  // namespace
