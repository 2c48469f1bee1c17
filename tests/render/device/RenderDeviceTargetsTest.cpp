// RESULT and TEMP, render-target switches, back-buffer copies and the texture
// services the device asks of textures, with stand-in textures that hold only a
// platform texture (the device passes its textures around without looking inside).
#include <gtest/gtest.h>

#include "RenderDeviceFixture.h"
#include "platform/gfx/GfxTexture.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/RenderFormats.h"

using namespace platform;

namespace {

struct StandInTexture {
  GfxTexture* gfx = nullptr;
  int width = 0, height = 0, code = 0;
};

std::vector<std::string> g_events;
int g_failCreationNumber = 0;  // 1-based creation that fails; 0: none
int g_creations = 0;
bool g_platformDeviceAliveAtDestroy = true;

GfxDevice* PlatformDevice() { return static_cast<DirectX9Device*>(GetRenderDevice())->GetGfxDevice(); }

DeviceTexture* AsDevice(StandInTexture* texture) { return reinterpret_cast<DeviceTexture*>(texture); }
StandInTexture* AsStandIn(DeviceTexture* texture) { return reinterpret_cast<StandInTexture*>(texture); }

DeviceTexture* CreateRenderTarget(int width, int height, int code) {
  g_events.push_back("create " + std::to_string(width) + "x" + std::to_string(height) + " code " +
                     std::to_string(code));
  if (++g_creations == g_failCreationNumber) return nullptr;
  auto* texture = new StandInTexture{nullptr, width, height, code};
  PlatformDevice()->CreateTexture(width, height, 1, GfxUsageRenderTarget, GetGfxFormat(code), GfxPool::Default,
                                  &texture->gfx);
  return AsDevice(texture);
}

void Destroy(DeviceTexture* texture) {
  StandInTexture* standIn = AsStandIn(texture);
  g_events.push_back("destroy " + (standIn->gfx ? standIn->gfx->LogName() : std::string("?")));
  if (!GetRenderDevice() || !PlatformDevice()) g_platformDeviceAliveAtDestroy = false;
  if (standIn->gfx) standIn->gfx->Release();
  delete standIn;
}

GfxTexture* PlatformTexture(DeviceTexture* texture) { return AsStandIn(texture)->gfx; }

void DrawQuad(DeviceTexture* texture, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
  char text[160];
  std::snprintf(text, sizeof text, "quad %s %d,%d,%d,%d -> %d,%d,%d,%d", AsStandIn(texture)->gfx->LogName().c_str(),
                sx, sy, sw, sh, dx, dy, dw, dh);
  g_events.push_back(text);
}

DeviceTexture* FromSurface(GfxSurface* surface) {
  g_events.push_back("from " + surface->LogName());
  return AsDevice(new StandInTexture{nullptr, int(surface->Width()), int(surface->Height()), 0});
}

void RefreshUsers(DeviceTexture* oldTexture, DeviceTexture* newTexture) {
  g_events.push_back(std::string("refresh ") + (oldTexture == newTexture ? "same" : "other"));
}

class RenderTargetsTest : public RenderDeviceTest {
 protected:
  void SetUp() override {
    RenderDeviceTest::SetUp();
    g_events.clear();
    g_failCreationNumber = 0;
    g_creations = 0;
    g_platformDeviceAliveAtDestroy = true;
    DeviceTextureServices services;
    services.createRenderTarget = &CreateRenderTarget;
    services.createFromSurface = &FromSurface;
    services.destroy = &Destroy;
    services.gfxTexture = &PlatformTexture;
    services.drawQuad = &DrawQuad;
    services.refreshUsers = &RefreshUsers;
    SetDeviceTextureServices(services);
  }

  std::string SurfaceName(DeviceTexture* texture) {
    GfxSurface* level = nullptr;
    AsStandIn(texture)->gfx->GetSurfaceLevel(0, &level);
    std::string name = level->LogName();
    level->Release();
    return name;
  }
};

}  // namespace

TEST_F(RenderTargetsTest, Flag0x20MakesResultAndTempInTheBackBufferFormat) {
  ASSERT_TRUE(Init(0x20 | 6, 640, 480));
  EXPECT_EQ(g_events, (std::vector<std::string>{"create 640x480 code 3", "create 640x480 code 3"}));
  ASSERT_NE(device->GetResultTarget(), nullptr);
  ASSERT_NE(device->GetTempTarget(), nullptr);
  EXPECT_NE(device->GetResultTarget(), device->GetTempTarget());
}

TEST_F(RenderTargetsTest, Flag0x400MakesThemWithCode16) {
  ASSERT_TRUE(Init(0x400 | 6, 320, 200));
  EXPECT_EQ(g_events, (std::vector<std::string>{"create 320x200 code 16", "create 320x200 code 16"}));
}

TEST_F(RenderTargetsTest, OneFailedTargetLeavesNeither) {
  g_failCreationNumber = 2;
  ASSERT_TRUE(Init(0x20 | 6, 640, 480));
  EXPECT_EQ(device->GetResultTarget(), nullptr);
  EXPECT_EQ(device->GetTempTarget(), nullptr);
  ASSERT_EQ(g_events.size(), 3u);
  EXPECT_EQ(g_events[2].rfind("destroy ", 0), 0u);
}

TEST_F(RenderTargetsTest, ScenesAreDrawnIntoResultAndCopiedToTheBackBuffer) {
  ASSERT_TRUE(Init(0x20 | 6, 640, 480));
  DeviceTexture* result = device->GetResultTarget();
  DeviceTexture* temp = device->GetTempTarget();
  device->SetViewport(0, 0, 600, 400);
  g_events.clear();
  size_t mark = Mark();
  ASSERT_TRUE(device->BeginScene());
  EXPECT_TRUE(Logged("SetRenderTarget(0, " + SurfaceName(result) + ")"));
  // The device resets its viewport on a switch; the kept one comes back.
  EXPECT_EQ(LinesSince(mark).back(), "SetViewport(0, 0, 600, 400, 0, 1)");
  ASSERT_TRUE(device->EndScene());
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0], "quad " + AsStandIn(result)->gfx->LogName() + " 0,0,600,400 -> 0,0,600,400");
  EXPECT_EQ(Gfx()->CurrentRenderTarget()->LogName(), "Surface#1");  // the back buffer
  // The two swap at every frame.
  EXPECT_EQ(device->GetResultTarget(), temp);
  EXPECT_EQ(device->GetTempTarget(), result);
}

TEST_F(RenderTargetsTest, NullTargetMeansResultUnlessTheBackBufferIsAsked) {
  ASSERT_TRUE(Init(0x20 | 6, 640, 480));
  GfxSurface* back = Gfx()->CurrentRenderTarget();
  size_t mark = Mark();
  device->SetRenderTarget(nullptr, true);  // already the back buffer: no switch
  for (const std::string& line : LinesSince(mark)) EXPECT_EQ(line.find("SetRenderTarget"), std::string::npos);
  device->SetRenderTarget(nullptr, false);
  EXPECT_TRUE(Logged("SetRenderTarget(0, " + SurfaceName(device->GetResultTarget()) + ")"));
  device->SetRenderTarget(device->GetTempTarget(), true);  // a texture wins over the flag
  EXPECT_TRUE(Logged("SetRenderTarget(0, " + SurfaceName(device->GetTempTarget()) + ")"));
  device->SetRenderTarget(nullptr, true);
  EXPECT_EQ(Gfx()->CurrentRenderTarget(), back);
}

TEST_F(RenderTargetsTest, WithoutResultNullTargetIsTheBackBuffer) {
  ASSERT_TRUE(Init(6, 640, 480));
  DeviceTexture* target = CreateRenderTarget(64, 64, FORMAT_A8R8G8B8);
  GfxSurface* back = Gfx()->CurrentRenderTarget();
  device->SetRenderTarget(target, false);
  EXPECT_NE(Gfx()->CurrentRenderTarget(), back);
  device->SetRenderTarget(nullptr, false);
  EXPECT_EQ(Gfx()->CurrentRenderTarget(), back);
  Destroy(target);
}

TEST_F(RenderTargetsTest, CopyBackBufferStretchesTheViewportPointSampled) {
  ASSERT_TRUE(Init(6, 640, 480));
  DeviceTexture* target = CreateRenderTarget(256, 128, FORMAT_X8R8G8B8);
  device->SetViewport(10, 20, 200, 100);
  device->CopyBackBuffer(target);
  EXPECT_TRUE(Logged("StretchRect(Surface#1, 10,20,210,120, " + SurfaceName(target) + ", 0,0,200,100, Point)"));
  Destroy(target);
}

TEST_F(RenderTargetsTest, CaptureBackBufferMakesATextureFromIt) {
  ASSERT_TRUE(Init(6, 640, 480));
  DeviceTexture* shot = device->CaptureBackBuffer();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(g_events.back(), "from Surface#1");
  EXPECT_EQ(AsStandIn(shot)->width, 640);
  delete AsStandIn(shot);
}

TEST_F(RenderTargetsTest, SetTextureAndRefreshPassThrough) {
  ASSERT_TRUE(Init(6, 640, 480));
  DeviceTexture* target = CreateRenderTarget(8, 8, FORMAT_A8R8G8B8);
  EXPECT_TRUE(device->SetTexture(target, 1));
  EXPECT_TRUE(Logged("SetTexture(1, " + AsStandIn(target)->gfx->LogName() + ")"));
  EXPECT_TRUE(device->SetTexture(nullptr, 1));
  EXPECT_TRUE(Logged("SetTexture(1, null)"));
  device->RefreshTextureUsers(target, target);
  device->RefreshTextureUsers(target, nullptr);
  EXPECT_EQ(g_events.back(), "refresh other");
  EXPECT_EQ(g_events[g_events.size() - 2], "refresh same");
  Destroy(target);
}

TEST_F(RenderTargetsTest, DestructorDeletesResultAndTempWhileThePlatformDeviceExists) {
  ASSERT_TRUE(Init(0x20 | 6, 640, 480));
  g_events.clear();
  device.reset();
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].rfind("destroy Texture#", 0), 0u);
  EXPECT_EQ(g_events[1].rfind("destroy Texture#", 0), 0u);
  EXPECT_TRUE(g_platformDeviceAliveAtDestroy);
}
