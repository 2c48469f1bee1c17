// Init: its failures, the present parameters, the depth-stencil choice and the
// default states; the factory operations before their kinds exist.
#include <gtest/gtest.h>

#include "RenderDeviceFixture.h"
#include "platform/gfx/GfxTexture.h"
#include "render/device/RenderFormats.h"

using namespace platform;

TEST_F(RenderDeviceTest, ConstructedDeviceIsCurrentAndEmpty) {
  EXPECT_EQ(GetRenderDevice(), device.get());
  EXPECT_EQ(device->GetDeviceState(), DEVICE_NOT_INITIALISED);
  EXPECT_STREQ(device->GetName(), "DirectX9");
  EXPECT_STREQ(device->GetLastError(), "");
  EXPECT_EQ(device->GetMatrixApplyFlags(), 7);
  EXPECT_EQ(device->GetAmbientIndex(), -1);
  EXPECT_EQ(device->GetFrameNumber(), 0u);
  EXPECT_TRUE(device->ReturnTrue());
  EXPECT_EQ(device->ReturnZero(), 0);
  EXPECT_EQ(device->Return2048(), 2048);
  EXPECT_TRUE(device->ReturnTrueAgain());
  // Without a platform device the frame operations do nothing.
  EXPECT_EQ(device->Present(), GfxResult::Ok);
  EXPECT_EQ(device->GetFrameNumber(), 0u);
  device.reset();
  EXPECT_EQ(GetRenderDevice(), nullptr);
}

TEST_F(RenderDeviceTest, InitFailsWithoutASystem) {
  device->SetGfxSystemMaker([] { return std::unique_ptr<GfxSystem>(); });
  EXPECT_FALSE(Init(6, 640, 480));
  EXPECT_STREQ(device->GetLastError(), "Failed to create Direct3D object.");
  EXPECT_EQ(device->GetDeviceState(), DEVICE_NOT_INITIALISED);
  EXPECT_TRUE(log.Contains("Failed to create Direct3D object."));
}

TEST_F(RenderDeviceTest, InitFailsWithoutCapabilities) {
  system->FailNextCall("GetDeviceCaps", GfxResult::NotAvailable);
  EXPECT_FALSE(Init(6, 640, 480));
  EXPECT_STREQ(device->GetLastError(), "No gfx hardware acceleration found.");
  EXPECT_EQ(device->GetGfxDevice(), nullptr);
}

TEST_F(RenderDeviceTest, InitFailureNamesTheDeviceCodeInLowerCaseHex) {
  system->FailNextCall("CreateDevice", GfxResult::OutOfVideoMemory);
  EXPECT_FALSE(Init(6, 640, 480));
  EXPECT_STREQ(device->GetLastError(), "Failed to create direct3d device. D3D Error code is 80470003.");
  EXPECT_EQ(device->GetDeviceState(), DEVICE_NOT_INITIALISED);
  // The system stays; the next Init makes the device.
  EXPECT_TRUE(Init(6, 640, 480));
  EXPECT_EQ(device->GetDeviceState(), DEVICE_READY);
}

TEST_F(RenderDeviceTest, WindowedAndFullScreenPresentParameters) {
  system->Caps().vertexShaderVersion = 0xFFFE0101;
  int window = 0;
  ASSERT_TRUE(device->Init(0x100 | 0x80 | 0x40 | 0x200, &window, 320, 240));
  const GfxPresentParameters& windowed = Gfx()->PresentParameters();
  EXPECT_TRUE(windowed.windowed);
  EXPECT_EQ(windowed.swapEffect, GfxSwapEffect::Copy);
  EXPECT_EQ(windowed.backBufferFormat, GfxFormat::A8R8G8B8);
  EXPECT_EQ(windowed.presentationInterval, GfxPresentInterval::One);
  EXPECT_EQ(windowed.flags, uint32_t(GfxPresentFlagLockableBackBuffer));
  EXPECT_EQ(windowed.deviceWindow, &window);
  EXPECT_FALSE(windowed.enableAutoDepthStencil);
  EXPECT_EQ(device->GetBackBufferFormat(), FORMAT_A8R8G8B8);
  EXPECT_EQ(device->GetDisplayFormat(), FORMAT_X8R8G8B8);
  EXPECT_TRUE(Logged("CreateDevice(Hardware, " +
                     std::to_string(GfxCreateMixedVertexProcessing | GfxCreateFpuPreserve) +
                     ", 320x240 A8R8G8B8 windowed)"));
  EXPECT_EQ(device->HasInitFlag(0x140), 0x140u);
  EXPECT_EQ(device->HasInitFlag(0x1), 0u);
}

TEST_F(RenderDeviceTest, WindowedFallsBackWhenTheDeviceOffersNeitherAlphaNorInterval) {
  system->SetFormatAvailable(GfxFormat::A8R8G8B8, false);
  system->Caps().presentIntervalOne = false;
  system->Caps().hardwareTransformAndLight = false;
  ASSERT_TRUE(Init(0x100 | 0x80, 320, 240));
  const GfxPresentParameters& parameters = Gfx()->PresentParameters();
  EXPECT_NE(parameters.backBufferFormat, GfxFormat::A8R8G8B8);  // the display format
  EXPECT_EQ(parameters.presentationInterval, GfxPresentInterval::Immediate);
  EXPECT_EQ(device->GetBackBufferFormat(), FORMAT_X8R8G8B8);
  EXPECT_TRUE(Logged("CreateDevice(Hardware, " + std::to_string(GfxCreateSoftwareVertexProcessing) +
                     ", 320x240 Unknown windowed)"));
}

TEST_F(RenderDeviceTest, FullScreenTakesTheDisplayFormatAndTwoBackBuffers) {
  ASSERT_TRUE(Init(INIT_FULLSCREEN | INIT_TWO_BACK_BUFFERS, 1024, 768));
  const GfxPresentParameters& parameters = Gfx()->PresentParameters();
  EXPECT_FALSE(parameters.windowed);
  EXPECT_EQ(parameters.swapEffect, GfxSwapEffect::Discard);
  EXPECT_EQ(parameters.backBufferFormat, GfxFormat::X8R8G8B8);
  EXPECT_EQ(parameters.backBufferCount, 2u);
  EXPECT_EQ(parameters.deviceWindow, nullptr);
  EXPECT_EQ(parameters.presentationInterval, GfxPresentInterval::Default);
}

TEST_F(RenderDeviceTest, DepthFormatFollowsTheFlagsAndTheOfferedFormats) {
  struct Case {
    uint32_t flags;
    std::vector<GfxFormat> unavailable;
    GfxFormat expected;  // Unknown: no surface
    int depthBits, stencilBits;
  };
  const Case cases[] = {
      {0x6, {}, GfxFormat::D24S8, 24, 8},
      {0x6, {GfxFormat::D24S8}, GfxFormat::D24X4S4, 24, 4},
      {0x6, {GfxFormat::D24S8, GfxFormat::D24X4S4}, GfxFormat::D15S1, 15, 1},
      {0x6, {GfxFormat::D24S8, GfxFormat::D24X4S4, GfxFormat::D15S1}, GfxFormat::D32, 32, 0},
      {0x2, {}, GfxFormat::D32, 32, 0},
      {0x2, {GfxFormat::D32}, GfxFormat::D24X8, 24, 0},
      {0x2, {GfxFormat::D32, GfxFormat::D24X8}, GfxFormat::D16, 16, 0},
      {0x2, {GfxFormat::D32, GfxFormat::D24X8, GfxFormat::D16}, GfxFormat::Unknown, 0, 0},
      {0x4, {}, GfxFormat::Unknown, 0, 0},  // stencil without depth: nothing
      {0x0, {}, GfxFormat::Unknown, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", " << c.unavailable.size() << " unavailable");
    TearDown();
    pendingSystem = std::make_unique<RecordingSystem>();
    system = pendingSystem.get();
    SetUp();
    for (GfxFormat format : c.unavailable) system->SetFormatAvailable(format, false);
    ASSERT_TRUE(Init(c.flags, 640, 480));
    GfxSurface* depth = Gfx()->CurrentDepthStencil();
    if (c.expected == GfxFormat::Unknown) {
      EXPECT_EQ(depth, nullptr);
    } else {
      ASSERT_NE(depth, nullptr);
      EXPECT_EQ(depth->GetFormat(), c.expected);
    }
    EXPECT_EQ(device->GetDepthBits(), c.depthBits);
    EXPECT_EQ(device->GetStencilBits(), c.stencilBits);
  }
}

TEST_F(RenderDeviceTest, DepthSurfaceTakesTheDisplaySizeRoundedUpWithFlag0x20) {
  system->SetDisplayMode({1366, 768, 60, GfxFormat::X8R8G8B8});
  ASSERT_TRUE(Init(0x20 | 0x6, 800, 600));
  GfxSurfaceDesc desc;
  ASSERT_NE(Gfx()->CurrentDepthStencil(), nullptr);
  Gfx()->CurrentDepthStencil()->GetDesc(&desc);
  EXPECT_EQ(desc.width, 2048u);
  EXPECT_EQ(desc.height, 1024u);
  EXPECT_TRUE(Logged("CheckDepthStencilMatch(Hardware, X8R8G8B8, X8R8G8B8, D24S8)"));

  // Without the flag the display size stands as it is, not the back buffer's.
  TearDown();
  pendingSystem = std::make_unique<RecordingSystem>();
  system = pendingSystem.get();
  SetUp();
  system->SetDisplayMode({1366, 768, 60, GfxFormat::X8R8G8B8});
  ASSERT_TRUE(Init(0x6, 800, 600));
  Gfx()->CurrentDepthStencil()->GetDesc(&desc);
  EXPECT_EQ(desc.width, 1366u);
  EXPECT_EQ(desc.height, 768u);
}

TEST_F(RenderDeviceTest, DefaultStatesAfterInit) {
  ASSERT_TRUE(Init(6, 640, 480));
  ExpectDefaultStates();
  // SetPerspective (70, 1, 0.1, 1000) on the 640 x 480 viewport reached the device.
  Matrix4 projection = device->GetProjection();
  EXPECT_NEAR(projection(0, 0), 1.0f / std::tan(35.0f * 0.0174533f), 1e-5f);
  EXPECT_NEAR(projection(1, 1), projection(0, 0) * 640.0f / 480.0f, 1e-5f);
  EXPECT_EQ(DeviceTransform(GfxTransformState::Projection), projection);
  EXPECT_EQ(device->GetViewportSize().x, 640);
  EXPECT_EQ(device->GetViewportSize().y, 480);
}

TEST_F(RenderDeviceTest, FactoryOperationsAnswerNullUntilTheirKindsExist) {
  ASSERT_TRUE(Init(6, 640, 480));
  EXPECT_EQ(device->CreateTexture(), nullptr);
  EXPECT_EQ(device->CreateShader(), nullptr);
  EXPECT_EQ(device->CreateVertexBuffer(), nullptr);
  EXPECT_EQ(device->CreateIndexBuffer(), nullptr);
  EXPECT_EQ(device->CreateMesh(), nullptr);
  EXPECT_TRUE(log.Contains("RenderDevice::CreateMesh: this kind of device object is not available"));
  EXPECT_EQ(device->CaptureBackBuffer(), nullptr);
  // Flag 0x20 asks for RESULT and TEMP; without textures Init goes on without them.
  EXPECT_EQ(device->GetResultTarget(), nullptr);
  EXPECT_EQ(device->GetTempTarget(), nullptr);
}

TEST_F(RenderDeviceTest, PlatformMessagesGoToTheLog) {
  ASSERT_TRUE(Init(6, 640, 480));
  Gfx()->LightEnable(99, true);
  EXPECT_TRUE(log.Contains("light 99 beyond the 8 slots"));
}

// The layer reports shader 2.0 with the extended capabilities the translated
// 2_x programs need, so post-processing finds its pixel 2.0 check passed.
TEST_F(RenderDeviceTest, LayerCapsPassThePixel20Check) {
  ASSERT_TRUE(Init(6, 640, 480));
  EXPECT_TRUE(device->SupportsVertexShader(2, 0));
  EXPECT_TRUE(device->SupportsPixelShader(2, 0));
}

TEST_F(RenderDeviceTest, ShaderVersionAnswers) {
  system->Caps().vertexShaderVersion = 0xFFFE0101;
  system->Caps().pixelShaderVersion = 0xFFFF0200;
  system->Caps().ps20DynamicFlowControlDepth = 0;  // the layer's own caps have them; these do not
  ASSERT_TRUE(Init(6, 640, 480));
  EXPECT_TRUE(device->SupportsVertexShader(1, 1));
  EXPECT_FALSE(device->SupportsVertexShader(2, 0));
  EXPECT_TRUE(device->SupportsPixelShader(1, 4));
  // 2.0 also asks for the extended capabilities, which the caps lack.
  EXPECT_FALSE(device->SupportsPixelShader(2, 0));
  EXPECT_TRUE(device->SupportsCubeMaps());
  EXPECT_EQ(device->GetMaxActiveLights(), 8u);
}
