// The loading screen on the recording device, with a rendering seam that
// records the debug rectangles and text it is asked for, and a clock driven by
// hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSubsystem.h"
#include "app/LoadingScreen.h"
#include "common/FileSystemFixture.h"
#include "core/GlobalState.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "platform/gfx/recording/RecordingDevice.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DirectX9Device.h"
#include "resources/ImageFile.h"
#include "resources/ResourceRef.h"
#include "resources/Texture.h"
#include "scene/RenderServices.h"

namespace {

struct DebugDraw {
  std::string kind;  // "rect" or "text"
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
  uint32 colour = 0;
  bool operator==(const DebugDraw&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DebugDraw& d) {
  return out << d.kind << "(" << d.x0 << ", " << d.y0 << ", " << d.x1 << ", " << d.y1 << ", \"" << d.text << "\", 0x"
             << std::hex << d.colour << std::dec << ")";
}

DebugDraw Rect(float x0, float y0, float x1, float y1, uint32 colour) { return {"rect", x0, y0, x1, y1, "", colour}; }
DebugDraw Text(float x, float y, const std::string& text, uint32 colour) { return {"text", x, y, 0, 0, text, colour}; }

class RecordingRenderServices : public RenderServices {
 public:
  void DrawDebugFilledRect2D(float x0, float y0, float x1, float y1, uint32 colour) override {
    draws.push_back(Rect(x0, y0, x1, y1, colour));
  }
  void DrawDebugText(float x, float y, const char* text, uint32 colour) override {
    draws.push_back(Text(x, y, text, colour));
  }
  std::vector<DebugDraw> draws;
};

uint64 g_ticks = 0;
uint64 ReadFakeTicks() { return g_ticks; }
constexpr uint64 kTicksPerFrame = 1000000000ull / 30;  // the clock counts nanoseconds

// Images load from the fixture's temporary folder as texture resources.
class LoadingScreen : public FileSystemFixture {
 protected:
  void SetUp() override {
    FileSystemFixture::SetUp();
    RegisterAppSubsystem();
    ResetGlobalState();
    RegisterResourceRefClass();
    RegisterTextureClass();
    device = std::make_unique<DirectX9Device>();
    device->SetGfxSystemMaker([this] { return std::unique_ptr<platform::GfxSystem>(std::move(pendingSystem)); });
    ASSERT_TRUE(device->Init(6, nullptr, 1024, 768));
    InstallDeviceTextureHooks();
    SetRenderServices(&services);
    ConfigurationStore = &config;
    g_ticks = 1000;
    SetLoadingScreenTickSource(&ReadFakeTicks);
  }
  void TearDown() override {
    SetLoadingScreenTickSource(nullptr);
    ConfigurationStore = nullptr;
    // The loading-screen image and the textures go back while the device
    // that holds their pixels still exists.
    ResetGlobalState();
    device.reset();
    FileSystemFixture::TearDown();
  }

  // A one-colour image file in the temporary folder.
  void WriteImage(const std::string& name, int width, int height, uint32 colour) {
    ASSERT_TRUE(SaveImageFile(temp.Path(name).c_str(), width, height, &colour,
                              [](int, int, void* user) { return *static_cast<uint32*>(user); }));
  }
  // The screen rectangle of a recorded quad, from its first and third
  // vertices (x, y, z, rhw, u, v), undoing the half-pixel shift of the quad.
  static ScreenRect QuadRect(const platform::RecordedDraw& draw) {
    std::vector<float> v(draw.userVertices.size() / sizeof(float));
    std::memcpy(v.data(), draw.userVertices.data(), v.size() * sizeof(float));
    if (v.size() < 18) return {};
    return {int(v[0] + 0.5f), int(v[1] + 0.5f), int(v[12] + 0.5f), int(v[13] + 0.5f)};
  }
  const std::vector<platform::RecordedDraw>& Draws() const {
    return static_cast<platform::RecordingDevice*>(device->GetGfxDevice())->Draws();
  }

  size_t Mark() const { return system->CallLog().Lines().size(); }
  std::vector<std::string> LinesSince(size_t mark) const { return system->CallLog().LinesFrom(mark); }
  size_t Presents() const { return system->CallLog().CountStartingWith("Present("); }

  std::unique_ptr<platform::RecordingSystem> pendingSystem = std::make_unique<platform::RecordingSystem>();
  platform::RecordingSystem* system = pendingSystem.get();
  std::unique_ptr<DirectX9Device> device;
  RecordingRenderServices services;
  Settings config;
};

}  // namespace

TEST_F(LoadingScreen, DefaultKeysGiveABlackFrameWithAnInvisibleBar) {
  size_t mark = Mark();
  ShowLoadingScreen(0.5f, "loading castle.scene");
  EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{"BeginScene()",
                                                        "Clear(viewport, Target|ZBuffer|Stencil, 0x00000000, 1, 0)",
                                                        "EndScene()", "Present(0,0,1024,768 -> 0,0,0,0)"}));
  // W / 4 = 256, H / 2 - 2 = 382, four pixels high; the text is off by default.
  EXPECT_EQ(services.draws, (std::vector<DebugDraw>{Rect(256, 382, 768, 386, 0), Rect(256, 382, 512, 386, 0)}));
}

TEST_F(LoadingScreen, ConfiguredColoursAndTheStatusText) {
  config.SetString("loadscreen_color_bg", "0xFF102030");
  config.SetString("loadscreen_color_bar_empty", "0x80404040");
  config.SetString("loadscreen_color_bar_full", "0xFFFF0000");
  config.SetString("loadscreen_color_text", "0xFFFFFFFF");
  config.SetString("loadscreen_show_text", "true");
  size_t mark = Mark();
  ShowLoadingScreen(0.5f, "loading castle.scene");
  EXPECT_EQ(LinesSince(mark)[1], "Clear(viewport, Target|ZBuffer|Stencil, 0xFF102030, 1, 0)");
  EXPECT_EQ(services.draws,
            (std::vector<DebugDraw>{Rect(256, 382, 768, 386, 0x80404040), Rect(256, 382, 512, 386, 0xFFFF0000),
                                    Text(258, 364, "loading castle.scene", 0xFFFFFFFF)}));

  // A missing text is drawn as an empty line.
  services.draws.clear();
  g_ticks += kTicksPerFrame;
  ShowLoadingScreen(0.5f, nullptr);
  ASSERT_EQ(services.draws.size(), 3u);
  EXPECT_EQ(services.draws[2], Text(258, 364, "", 0xFFFFFFFF));
}

// Colours are read as integers: only a hexadecimal "0x" value carries alpha.
TEST_F(LoadingScreen, OnlyHexadecimalColoursCarryAlpha) {
  struct Case {
    const char* value;
    uint32 colour;
  };
  const Case cases[] = {
      {"0xFFFF0000", 0xFFFF0000},  // opaque red
      {"16711680", 0x00FF0000},    // the same red in decimal: transparent
      {"0xFF0000", 0x00FF0000},
      {"-16777216", 0xFF000000},   // a decimal with the alpha bits as a negative number
      {"red", 0},
  };
  for (const Case& c : cases) {
    config.SetString("loadscreen_color_bar_full", c.value);
    services.draws.clear();
    g_ticks += kTicksPerFrame;
    ShowLoadingScreen(1.0f, "");
    ASSERT_EQ(services.draws.size(), 2u);
    EXPECT_EQ(services.draws[1].colour, c.colour) << c.value;
  }
}

TEST_F(LoadingScreen, BarFollowsTheViewportAndTheFractionUnclamped) {
  struct Case {
    int width, height;
    float fraction;
    DebugDraw empty, full;
  };
  const Case cases[] = {
      {1024, 768, 0.0f, Rect(256, 382, 768, 386, 0), Rect(256, 382, 256, 386, 0)},
      {1024, 768, 1.0f, Rect(256, 382, 768, 386, 0), Rect(256, 382, 768, 386, 0)},
      {1024, 768, 1.5f, Rect(256, 382, 768, 386, 0), Rect(256, 382, 1024, 386, 0)},
      {640, 480, 0.25f, Rect(160, 238, 480, 242, 0), Rect(160, 238, 240, 242, 0)},
      {801, 601, 0.5f, Rect(200.25f, 298.5f, 600.75f, 302.5f, 0), Rect(200.25f, 298.5f, 400.5f, 302.5f, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.fraction);
    device->SetViewport(0, 0, c.width, c.height);
    services.draws.clear();
    g_ticks += kTicksPerFrame;
    ShowLoadingScreen(c.fraction, "");
    EXPECT_EQ(services.draws, (std::vector<DebugDraw>{c.empty, c.full}));
  }
}

TEST_F(LoadingScreen, ProgressCallbackShowsTheFractionWhateverTheDepth) {
  LoadingScreenProgress(3, 0.25f, "loading inner.branch");
  ASSERT_EQ(services.draws.size(), 2u);
  EXPECT_EQ(services.draws[1], Rect(256, 382, 384, 386, 0));
  EXPECT_EQ(Presents(), 1u);
}

TEST(LoadingScreenImage, IsCentredWithItsBottom64PixelsAboveTheMiddle) {
  struct Case {
    int2 image, viewport;
    ScreenRect at;
  };
  const Case cases[] = {
      {{256, 128}, {1024, 768}, {384, 192, 640, 320}},
      {{1024, 768}, {1024, 768}, {0, -448, 1024, 320}},  // taller than the space above: starts off screen
      {{2048, 64}, {1024, 768}, {-512, 256, 1536, 320}},
      {{255, 1}, {1024, 768}, {384, 319, 639, 320}},  // odd sizes round towards zero on each side
  };
  for (const Case& c : cases) {
    ScreenRect at = LoadingScreenImageRect(c.image, c.viewport);
    EXPECT_TRUE(at == c.at) << c.image.x << "x" << c.image.y << " gives " << at.x0 << "," << at.y0 << "-" << at.x1
                            << "," << at.y1;
  }
}

TEST_F(LoadingScreen, WithoutDeviceNothingIsDrawn) {
  device.reset();
  ShowLoadingScreen(0.5f, "nothing");
  EXPECT_TRUE(services.draws.empty());
}

TEST_F(LoadingScreen, RefusedBeginSceneDrawsNothingAndTheNextCallTriesAgain) {
  system->FailNextCall("BeginScene", platform::GfxResult::InvalidCall);
  size_t mark = Mark();
  ShowLoadingScreen(0.1f, "first");
  EXPECT_TRUE(services.draws.empty());
  EXPECT_EQ(LinesSince(mark).size(), 1u) << "only the refused BeginScene";
  ShowLoadingScreen(0.2f, "second");  // no time has passed, but nothing was shown yet
  EXPECT_EQ(services.draws.size(), 2u);
  EXPECT_EQ(Presents(), 1u);
}

// A loader calls once per object; frames are shown at most every 1/30 s,
// except the first one and the one that completes the bar.
TEST_F(LoadingScreen, FramesAreLimitedToThirtyPerSecond) {
  struct Step {
    uint64 advance;
    float fraction;
    bool shown;
  };
  const Step steps[] = {
      {0, 0.0f, true},                    // the first frame
      {1, 0.1f, false},                   // at once after it
      {kTicksPerFrame - 2, 0.2f, false},  // one tick short of 1/30 s
      {1, 0.3f, true},                    // 1/30 s after the last frame
      {10, 0.4f, false},
      {10, 1.0f, true},  // complete: always shown
      {10, 1.0f, true},
      {10, 0.0f, false},  // a new load right after: waits for its turn
      {kTicksPerFrame * 100, 0.1f, true},
  };
  size_t shown = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    g_ticks += steps[i].advance;
    ShowLoadingScreen(steps[i].fraction, "loading");
    shown += steps[i].shown;
    EXPECT_EQ(Presents(), shown) << "step " << i;
  }
  // Forgetting the last frame makes the next one a first again.
  ResetLoadingScreen();
  ShowLoadingScreen(0.5f, "again");
  EXPECT_EQ(Presents(), shown + 1);
}

TEST_F(LoadingScreen, ImageIsDrawnCentredAtItsOwnSizeBeforeTheBar) {
  WriteImage("logo.png", 256, 128, 0xFF00FF00);
  config.SetString("loadscreen_image", "logo.png");
  size_t mark = Mark();
  ShowLoadingScreen(0.5f, "");
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_TRUE(Draws()[0].textureBound[0]);
  EXPECT_TRUE(QuadRect(Draws()[0]) == (ScreenRect{384, 192, 640, 320}));
  std::vector<std::string> lines = LinesSince(mark);
  auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return i;
    return lines.size();
  };
  EXPECT_LT(at("Clear("), at("DrawPrimitiveUP("));
  EXPECT_LT(at("DrawPrimitiveUP("), at("EndScene("));
  EXPECT_EQ(services.draws.size(), 2u);
}

TEST_F(LoadingScreen, NoImageKeyDrawsNoImage) {
  config.SetString("loadscreen_image", "");
  ShowLoadingScreen(0.5f, "");
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(Presents(), 1u);
}

// A file that cannot be loaded gives the 16 x 16 placeholder, drawn like any
// texture.
TEST_F(LoadingScreen, MissingImageShowsThePlaceholder) {
  config.SetString("loadscreen_image", "missing.png");
  ShowLoadingScreen(0.5f, "");
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_TRUE(QuadRect(Draws()[0]) == (ScreenRect{504, 304, 520, 320}));
}

// The first image loaded stays for the run; it is shared, so releasing it
// gives back only the loading screen's own reference.
TEST_F(LoadingScreen, ImageIsKeptForTheRunAndReleasedThroughItsCount) {
  WriteImage("logo.png", 32, 32, 0xFF00FF00);
  WriteImage("other.png", 64, 64, 0xFFFF0000);
  config.SetString("loadscreen_image", "logo.png");
  ShowLoadingScreen(0.1f, "");
  config.SetString("loadscreen_image", "other.png");
  g_ticks += kTicksPerFrame;
  ShowLoadingScreen(0.2f, "");
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_TRUE(QuadRect(Draws()[1]) == (ScreenRect{496, 288, 528, 320})) << "still the 32 x 32 logo";
  EXPECT_EQ(Draws()[0].firstTexel[0], Draws()[1].firstTexel[0]);
  // An emptied key shows no image, the kept one included.
  config.SetString("loadscreen_image", "");
  g_ticks += kTicksPerFrame;
  ShowLoadingScreen(0.3f, "");
  EXPECT_EQ(Draws().size(), 2u);

  Texture* held = FindOrLoadTexture("logo.png", "");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->GetRefCount(), 2);
  ReleaseLoadingScreenImage();
  EXPECT_EQ(held->GetRefCount(), 1);
  ReleaseLoadingScreenImage();  // nothing left to release
  EXPECT_EQ(held->GetRefCount(), 1);
  held->Release();
}
