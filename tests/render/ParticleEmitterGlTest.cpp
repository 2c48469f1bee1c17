// Particle emitters on the OpenGL backend, headless on Mesa's software
// renderer, against golden 128 x 128 PNGs (see device/GoldenImage.h): fading
// camera-facing billboards, velocity trails, a ribbon and a SCREEN emitter.
// The particles come from seeded generators, so every run draws the same
// picture. Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "device/GoldenImage.h"
#include "platform/gfx/GfxSystem.h"
#include "render/Camera.h"
#include "render/DebugDraw.h"
#include "render/ParticleEmitter.h"
#include "render/RenderTarget.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DirectX9Device.h"
#include "resources/ResourcesSubsystem.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

using namespace platform;

namespace {

constexpr int kSize = 128;
constexpr float kPi = std::numbers::pi_v<float>;

class ParticleGlTest : public testing::Test {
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
    RegisterParticleEmitterClass();
    ASSERT_TRUE(InitDebugDraw());
    root = new Node;
    SceneRoot = root;
  }
  void TearDown() override {
    if (root) root->Destroy();
    SceneRoot = nullptr;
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

  // An emitter with the soft round texture, no gravity, stepped `frames`
  // frames of 1/30 s after the test's settings.
  ParticleEmitter* Add(float3 pos, uint32 flags) {
    auto* e = static_cast<ParticleEmitter*>(ParticleEmitter::ClassRecord->CreateInstance());
    e->SetTextureName("dot.png");
    e->SetPos(pos);
    e->SetEmitterFlags(flags);
    e->SetRenderFlagBits(RENDER_FOG, false);
    e->SetGravity(0.0f);
    e->AttachAsLastChild(root);
    return e;
  }
  static void Step(ParticleEmitter* e, int frames) {
    for (int i = 0; i < frames; ++i) e->Update(1.0f / 30.0f, UPDATE_GAME);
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

  // A white disc with a soft edge on transparent black.
  static uint32 Dot(int column, int row) {
    const float dx = (float(column) - 7.5f) / 8.0f, dy = (float(row) - 7.5f) / 8.0f;
    const float d = dx * dx + dy * dy;
    const uint32 a = d >= 1.0f ? 0u : uint32((1.0f - d) * 255.0f);
    return a << 24 | 0xFFFFFF;
  }

  LogRecorder log;
  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();
  Node* root = nullptr;

 private:
  GfxBackend previousBackend_ = GfxBackend::OpenGL;
};

TEST_F(ParticleGlTest, FadingBillboards) {
  WriteImage("dot.png", 16, 16, &Dot);
  ParticleEmitter* e = Add({0, -1, 0}, EMIT_ACTIVE | EMIT_BILLBOARD | EMIT_FADEIN | EMIT_FADEOUT | EMIT_COLORBLENDTIME);
  e->SetColor(0xFFE040);
  e->SetBlendColor(0xFF2040E0);
  e->SetBlendMode(BLEND_ADD);
  e->SetDirSpread(0.6f);
  e->SetStartSpeed(1.5f);
  e->SetStartSize(0.4f);
  e->SetLifetime(1.5f);
  e->SetFadeTime(0.4f);
  e->SetSpawnInterval(0.05f);
  quaternion up;
  up.FromAxisAngle(-1.5708f, float3(1, 0, 0));
  e->SetOrient(up);
  Step(e, 45);
  ExpectFrame("particles_billboards");
}

TEST_F(ParticleGlTest, Trails) {
  WriteImage("dot.png", 16, 16, &Dot);
  ParticleEmitter* e = Add({-1, -0.5f, 0}, EMIT_ACTIVE | EMIT_TRAIL | EMIT_FADEOUT);
  e->SetColor(0x60FFA0);
  e->SetBlendMode(BLEND_ADD);
  e->SetDirSpread(0.5f);
  e->SetStartSpeed(2.0f);
  e->SetStartSize(0.3f);
  e->SetTrailLength(1.5f);
  e->SetSpawnInterval(0.1f);
  e->SetGravity(-1.0f);
  quaternion right;
  right.FromAxisAngle(1.2f, float3(0, 1, 0));
  e->SetOrient(right);
  Step(e, 40);
  ExpectFrame("particles_trails");
}

TEST_F(ParticleGlTest, ARibbon) {
  // A band: opaque along u, soft towards both v edges.
  WriteImage("dot.png", 16, 16, [](int, int row) -> uint32 {
    const float d = std::fabs(float(row) - 7.5f) / 8.0f;
    return uint32((1.0f - d * d) * 255.0f) << 24 | 0xFFFFFF;
  });
  ParticleEmitter* e = Add({0, 0, 0}, EMIT_ACTIVE | EMIT_BILLBOARD | EMIT_FADEOUT | EMIT_RIBBON);
  e->SetColor(0xFF8040);
  e->SetStartSpeed(0.0f);
  e->SetSpawnInterval(0.1f);
  e->SetLifetime(1.2f);
  e->SetFadeTime(0.6f);
  // The emitter sweeps a curve; the ribbon follows where it has been.
  for (int i = 0; i < 36; ++i) {
    const float t = float(i) / 30.0f;
    e->SetPos(float3(0.8f * std::sin(t * 5.0f), -1.2f + 2.0f * t, 0));
    Step(e, 1);
  }
  ExpectFrame("particles_ribbon");
}

TEST_F(ParticleGlTest, AScreenEmitter) {
  WriteImage("dot.png", 16, 16, &Dot);
  ParticleEmitter* e = Add({64, 100, 0}, EMIT_ACTIVE | EMIT_FADEOUT);
  e->SetMatrixMode(MATRIX_SCREEN);
  e->SetRenderType(RT_2D);
  e->SetColor(0x80C0FF);
  e->SetEmitterSize(float3(40, 4, 0));
  e->SetStartSize(12.0f);
  e->SetStartSpeed(-60.0f);
  e->SetDirSpread(0.3f);
  e->SetSpawnInterval(0.05f);
  Step(e, 30);
  ExpectFrame("particles_screen");
}

}  // namespace
