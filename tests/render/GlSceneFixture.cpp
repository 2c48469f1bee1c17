/*
 * Builds the OpenGL scene fixture and its helpers. SetUp registers the subsystems, resets global
 * state and device hooks, and switches the graphics backend to OpenGL after remembering the
 * previous one. It then starts a kSize-square device with depth and stencil, installs the device
 * object kinds, starts the model classes on the temporary folder and debug drawing, and makes the
 * scene root. TearDown takes these down in roughly the reverse order, restoring the saved backend
 * near the end. The helpers write test pictures as PNG files and render one pass of a new camera
 * and target, comparing the back buffer with a named golden image.
 */
#include "GlSceneFixture.h"

#include <lodepng.h>

#include <cstdlib>
#include <vector>

#include "ModelFixture.h"
#include "core/GlobalState.h"
#include "device/GoldenImage.h"
#include "render/Camera.h"
#include "render/DebugDraw.h"
#include "render/Sprite.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"
#include "resources/ResourcesSubsystem.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

using namespace platform;

void GlSceneTest::SetUp() {
  RegisterResourcesSubsystem();
  RegisterSceneSubsystem();
  ResetGlobalState();
  ResetDeviceObjectHooks();
  // The backend is saved before switching so TearDown can restore it for later tests.
  previousBackend_ = GetGfxBackend();
  SelectGfxBackend(GfxBackend::OpenGL);
  ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, kSize, kSize)) << device->GetLastError();
  InstallDeviceObjectKinds();
  RegisterRenderTargetClass();
  fileSystem = StartModelClasses(temp);
  ASSERT_TRUE(InitDebugDraw());
  root = new Node;
  SceneRoot = root;
}

void GlSceneTest::TearDown() {
  // The scene goes first, before debug drawing, the model classes and the device are released.
  if (root) root->Destroy();
  SceneRoot = nullptr;
  ReleaseDebugDraw();
  StopModelClasses();
  ResetGlobalState();
  device.reset();
  ResetDeviceObjectHooks();
  // The backend is restored only after the device is destroyed and the hooks reset.
  SelectGfxBackend(previousBackend_);
  delete fileSystem;
}

void GlSceneTest::WriteImage(const std::string& name, int side, int cells, uint32 (*colour)(int column, int row)) {
  std::vector<unsigned char> rgba;
  // The cell size is integer division. With side 64 and 4 cells, each square is 16 pixels. When
  // side is not a multiple of cells, the last pixels get column or row index cells.
  const int cell = side / cells;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const uint32 c = colour(x / cell, y / cell);
      // 0xAARRGGBB is split into R, G, B, A bytes, the order lodepng_encode32 expects. For
      // example, 0xFF182028 gives 0x18, 0x20, 0x28, 0xFF.
      rgba.insert(rgba.end(), {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                               static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 24)});
    }
  unsigned char* out = nullptr;
  size_t size = 0;
  // lodepng returns 0 on success and allocates out itself, which is why std::free releases it
  // below.
  ASSERT_EQ(lodepng_encode32(&out, &size, rgba.data(), unsigned(side), unsigned(side)), 0u);
  temp.Write(name, std::string(reinterpret_cast<const char*>(out), size));
  std::free(out);
}

RenderTarget* GlSceneTest::AddTarget() {
  auto* camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
  camera->AttachAsLastChild(root);
  camera->SetPos({0, 0, -3});
  camera->SetFov(60.0f);
  auto* target = static_cast<RenderTarget*>(RenderTarget::ClassRecord->CreateInstance());
  target->AttachAsLastChild(root);
  // The target finds its camera by id, so the camera is created and attached first.
  target->SetCurrentCamera(camera->GetId());
  target->SetRtFlags(RENDERTARGET_CULLING | RENDERTARGET_CLEAR_FRAMEBUFFER | RENDERTARGET_CLEAR_ZBUFFER);
  target->SetBackgroundColor(0xFF182028);
  return target;
}

void GlSceneTest::ExpectFrame(const char* golden) {
  RenderTarget* target = AddTarget();
  ASSERT_TRUE(device->BeginScene());
  target->RenderPass();
  device->EndScene();
  ExpectGoldenImage(ReadBackBuffer(*device, kSize), kSize, golden);
}

void GlSceneTest::ExpectStencilShadowFrame(const char* golden) {
  auto* darken = static_cast<Sprite*>(Sprite::ClassRecord->CreateInstance());
  darken->SetMatrixMode(MATRIX_SCREEN);
  darken->SetRenderType(RT_STENCIL);
  // In screen mode, a kSize-square sprite centred at kSize / 2 covers the whole frame.
  darken->SetSize({float(kSize), float(kSize)});
  darken->SetPos({kSize / 2.0f, kSize / 2.0f, 0});
  darken->SetColor(0xFF000000);
  darken->SetOpacity(0.5f);
  darken->SetRenderFlagBits(RENDER_FOG, false);
  darken->AttachAsLastChild(root);
  RenderTarget* target = AddTarget();
  // The stencil clear is added to the flags AddTarget set, so each frame starts from a clear
  // stencil.
  target->SetRtFlags(target->GetRtFlags() | RENDERTARGET_CLEAR_STENCILBUFFER);
  ASSERT_TRUE(device->BeginScene());
  target->RenderPass();
  device->EndScene();
  ExpectGoldenImage(ReadBackBuffer(*device, kSize), kSize, golden);
}
