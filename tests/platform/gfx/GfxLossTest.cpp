// Device loss and reset, injected failures, clears and copies of the recording device.
#include <gtest/gtest.h>

#include <cstring>

#include "RecordingDeviceFixture.h"
#include "platform/gfx/GfxSystem.h"

using namespace platform;

TEST_F(RecordingDeviceTest, LossCycleRefusesResetWhileARenderTargetTextureLives) {
  GfxTexture* target = nullptr;
  ASSERT_EQ(device->CreateTexture(256, 256, 1, GfxUsageRenderTarget, GfxFormat::A8R8G8B8, GfxPool::Default, &target),
            GfxResult::Ok);
  GfxTexture* managed = MakeFilledTexture(8, 8);
  device->SetRenderState(GfxRenderState::CullMode, GfxCull::None);

  EXPECT_EQ(device->Present(nullptr, nullptr), GfxResult::Ok);
  device->SimulateDeviceLoss();
  EXPECT_EQ(device->Present(nullptr, nullptr), GfxResult::DeviceLost);
  GfxPresentParameters parameters = WindowedParameters();
  EXPECT_EQ(device->Reset(&parameters), GfxResult::DeviceLost);  // cannot be reset yet
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceLost);
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceNotReset);

  EXPECT_EQ(device->Reset(&parameters), GfxResult::InvalidCall);
  EXPECT_TRUE(messages.Caught("1 default-pool object(s)"));
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceNotReset);

  EXPECT_EQ(target->Release(), 0u);
  ASSERT_EQ(device->Reset(&parameters), GfxResult::Ok);
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::Ok);
  EXPECT_EQ(device->Present(nullptr, nullptr), GfxResult::Ok);

  // States are back at their defaults; the managed texture kept its bytes.
  uint32_t cull = 0;
  device->GetRenderState(GfxRenderState::CullMode, &cull);
  EXPECT_EQ(cull, GfxValue(GfxCull::CCW));
  GfxLockedRect locked;
  ASSERT_EQ(managed->LockRect(0, &locked, nullptr, GfxLockReadOnly), GfxResult::Ok);
  uint32_t texel = 0;
  std::memcpy(&texel, static_cast<uint8_t*>(locked.bits) + 2 * locked.pitch + 3 * 4, 4);
  EXPECT_EQ(texel, 0xFF000000u + 2 * 8 + 3);
  managed->UnlockRect(0);
  managed->Release();
}

TEST_F(RecordingDeviceTest, ResetIsRefusedWhileAStateBlockOrDepthSurfaceIsHeld) {
  GfxSurface* depth = nullptr;
  ASSERT_EQ(device->CreateDepthStencilSurface(64, 64, GfxFormat::D24S8, 0, 0, false, &depth), GfxResult::Ok);
  device->BeginStateBlock();
  GfxStateBlock* block = nullptr;
  device->EndStateBlock(&block);
  GfxPresentParameters parameters = WindowedParameters();
  EXPECT_EQ(device->Reset(&parameters), GfxResult::InvalidCall);
  depth->Release();
  EXPECT_EQ(device->Reset(&parameters), GfxResult::InvalidCall);
  block->Release();
  EXPECT_EQ(device->Reset(&parameters), GfxResult::Ok);
}

TEST_F(RecordingDeviceTest, ResetLetsGoOfObjectsOnlyBindingsHeld) {
  GfxTexture* texture = nullptr;
  device->CreateTexture(4, 4, 1, GfxUsageDynamic, GfxFormat::A8R8G8B8, GfxPool::Default, &texture);
  device->SetTexture(0, texture);
  texture->Release();
  uint32_t live = device->LiveObjectCount();
  GfxPresentParameters parameters = WindowedParameters();
  parameters.backBufferWidth = 800;
  parameters.backBufferHeight = 600;
  ASSERT_EQ(device->Reset(&parameters), GfxResult::Ok);
  EXPECT_LT(device->LiveObjectCount(), live + 0u);
  GfxTexture* bound = nullptr;
  device->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);
  GfxViewport viewport;
  device->GetViewport(&viewport);
  EXPECT_EQ(viewport.width, 800u);
  GfxSurface* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, &back), GfxResult::Ok);
  EXPECT_EQ(back->Width(), 800u);
  back->Release();
}

TEST_F(RecordingDeviceTest, InjectedFailuresReturnTheirCode) {
  system.FailNextCall("CreateDevice", GfxResult::NotAvailable);
  GfxPresentParameters parameters = WindowedParameters();
  GfxDevice* made = reinterpret_cast<GfxDevice*>(1);
  EXPECT_EQ(system.CreateDevice(GfxDeviceType::Hardware, nullptr, 0, &parameters, &made), GfxResult::NotAvailable);
  EXPECT_EQ(made, nullptr);
  // Only the next call fails.
  ASSERT_EQ(system.CreateDevice(GfxDeviceType::Hardware, nullptr, 0, &parameters, &made), GfxResult::Ok);
  delete made;

  system.FailNextCall("CreateTexture", GfxResult::OutOfVideoMemory);
  GfxTexture* texture = nullptr;
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture),
            GfxResult::OutOfVideoMemory);
  EXPECT_EQ(texture, nullptr);
  EXPECT_TRUE(Logged("CreateTexture(4, 4, 1, 0, A8R8G8B8, Managed) -> OutOfVideoMemory"));

  system.FailNextCall("Present", GfxResult::DeviceLost);
  EXPECT_EQ(device->Present(nullptr, nullptr), GfxResult::DeviceLost);
  EXPECT_EQ(device->TestCooperativeLevel(), GfxResult::DeviceLost);
}

TEST_F(RecordingDeviceTest, SystemAnswersFromItsControls) {
  system.SetDisplayMode(GfxDisplayMode{1366, 768, 60, GfxFormat::X8R8G8B8});
  system.SetFormatAvailable(GfxFormat::D24X4S4, false);
  system.Caps().cubeMaps = false;
  GfxDisplayMode mode;
  system.GetAdapterDisplayMode(&mode);
  EXPECT_EQ(mode.width, 1366u);
  EXPECT_EQ(system.CheckDepthStencilMatch(GfxDeviceType::Hardware, mode.format, mode.format, GfxFormat::D24X4S4),
            GfxResult::NotAvailable);
  EXPECT_EQ(system.CheckDepthStencilMatch(GfxDeviceType::Hardware, mode.format, mode.format, GfxFormat::D24S8),
            GfxResult::Ok);
  EXPECT_EQ(system.CheckDeviceFormat(GfxDeviceType::Hardware, mode.format, 0, GfxResourceKind::Texture,
                                     GfxFormat::DXT5),
            GfxResult::Ok);
  GfxCaps caps;
  system.GetDeviceCaps(GfxDeviceType::Hardware, &caps);
  EXPECT_FALSE(caps.cubeMaps);
  // A device made now has those capabilities.
  GfxPresentParameters parameters = WindowedParameters();
  parameters.backBufferWidth = parameters.backBufferHeight = 0;
  parameters.backBufferFormat = GfxFormat::Unknown;
  parameters.backBufferCount = 0;
  auto other = MakeDevice(parameters, &parameters);
  EXPECT_EQ(parameters.backBufferFormat, GfxFormat::X8R8G8B8);
  EXPECT_EQ(parameters.backBufferCount, 1u);
  GfxTexture* cube = nullptr;
  EXPECT_EQ(other->CreateCubeTexture(16, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &cube), GfxResult::InvalidCall);
}

TEST_F(RecordingDeviceTest, ClearCoversOnlyTheViewportAndReadsBackThroughACopy) {
  GfxTexture* target = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, GfxUsageRenderTarget, GfxFormat::A8R8G8B8, GfxPool::Default, &target),
            GfxResult::Ok);
  GfxSurface* surface = nullptr;
  target->GetSurfaceLevel(0, &surface);
  device->SetRenderTarget(0, surface);
  device->SetDepthStencilSurface(nullptr);
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget, 0xFF112233u, 1.0f, 0);
  device->SetViewport(GfxViewport{2, 2, 4, 4, 0.0f, 1.0f});
  device->Clear(0, nullptr, GfxClearTarget, 0x80445566u, 1.0f, 0);
  EXPECT_EQ(device->Clear(0, nullptr, GfxClearZBuffer, 0, 1.0f, 0), GfxResult::InvalidCall);
  device->EndScene();

  GfxSurface* copy = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, GfxFormat::A8R8G8B8, GfxPool::SystemMem, &copy), GfxResult::Ok);
  ASSERT_EQ(device->GetRenderTargetData(surface, copy), GfxResult::Ok);
  GfxLockedRect locked;
  ASSERT_EQ(copy->LockRect(&locked, nullptr, GfxLockReadOnly), GfxResult::Ok);
  auto texel = [&](int x, int y) {
    uint32_t value;
    std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
    return value;
  };
  EXPECT_EQ(texel(0, 0), 0xFF112233u);
  EXPECT_EQ(texel(2, 2), 0x80445566u);
  EXPECT_EQ(texel(5, 5), 0x80445566u);
  EXPECT_EQ(texel(6, 5), 0xFF112233u);
  copy->UnlockRect();
  // A render target itself is not for the CPU.
  EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), GfxResult::InvalidCall);
  copy->Release();
  surface->Release();
  target->Release();
}

TEST_F(RecordingDeviceTest, StretchRectChecksItsRectanglesAndCopiesWithPointSampling) {
  GfxSurface* back = nullptr;
  device->GetBackBuffer(0, 0, &back);
  device->BeginScene();
  device->Clear(0, nullptr, GfxClearTarget, 0xFFABCDEFu, 1.0f, 0);
  device->EndScene();
  GfxTexture* texture = nullptr;
  device->CreateTexture(16, 16, 1, GfxUsageRenderTarget, GfxFormat::X8R8G8B8, GfxPool::Default, &texture);
  GfxSurface* level = nullptr;
  texture->GetSurfaceLevel(0, &level);
  GfxRect outside{600, 0, 700, 10};
  EXPECT_EQ(device->StretchRect(back, &outside, level, nullptr, GfxTextureFilter::Point), GfxResult::InvalidCall);
  GfxRect from{0, 0, 64, 64};
  ASSERT_EQ(device->StretchRect(back, &from, level, nullptr, GfxTextureFilter::Point), GfxResult::Ok);
  const uint8_t* bytes = level->Image()->KeptBytes(level->Subresource());
  uint32_t texel = 0;
  std::memcpy(&texel, bytes + 15 * 64 + 15 * 4, 4);
  EXPECT_EQ(texel, 0xFFABCDEFu);
  level->Release();
  texture->Release();
  back->Release();
}

TEST(GfxBackend, RecordingIsSelectedByNameAndOpenGlIsTheDefault) {
  EXPECT_EQ(GetGfxBackend(), GfxBackend::OpenGL);
  SelectGfxBackend(GfxBackend::Recording);
  std::unique_ptr<GfxSystem> system = CreateGfxSystem();
  SelectGfxBackend(GfxBackend::OpenGL);
  ASSERT_NE(system, nullptr);
  EXPECT_NE(dynamic_cast<RecordingSystem*>(system.get()), nullptr);
}
