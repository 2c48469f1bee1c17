// Debug drawing on the OpenGL backend, headless on Mesa's software renderer,
// compared with golden PNGs (see device/GoldenImage.h): the 3D writers through
// a camera (solid shapes with their wire outlines over them, so wrongly wound
// faces would let the far edges show), the 2D writers with debug text, a path
// controller's gizmo drawn by a render target's pass, and a render target's
// statistics with every row shown. Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "core/math/Matrix4.h"
#include "device/GoldenImage.h"
#include "platform/gfx/GfxSystem.h"
#include "render/Camera.h"
#include "render/DebugDraw.h"
#include "render/DefaultFont.h"
#include "render/FontNew.h"
#include "render/PathController.h"
#include "render/RenderTarget.h"
#include "render/RendererServices.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DirectX9Device.h"
#include "resources/TextureDevice.h"
#include "scene/PathPivot.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

using namespace platform;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

class DebugDrawGlTest : public testing::Test {
 protected:
  // The device is made by each test at the size its picture needs.
  void Start(int size) {
    size_ = size;
    RegisterSceneSubsystem();
    ResetGlobalState();
    ResetDeviceObjectHooks();
    previousBackend_ = GetGfxBackend();
    SelectGfxBackend(GfxBackend::OpenGL);
    started_ = true;
    ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, size, size)) << device->GetLastError();
    InstallDeviceObjectKinds();
    fileSystem_ = FileSystem::Create();
    fileSystem_->SetBasePath(temp_.Path("").c_str());
    RegisterFontNewClass();
    RegisterRenderTargetClass();
    RegisterPathPivotClass();
    RegisterPathControllerClass();
    InstallRendererServices();
    ASSERT_TRUE(InitDebugDraw());
    CreateDefaultFont();
    ASSERT_NE(GetDefaultFont(), nullptr);
    root = new Node;
    SceneRoot = root;
  }
  void TearDown() override {
    if (!started_) return;
    if (root) root->Destroy();
    SceneRoot = nullptr;
    ReleaseDebugDrawResources();
    ReleaseDebugDraw();
    ResetGlobalState();
    delete fileSystem_;
    SetTextureDevice(nullptr);
    device.reset();
    ResetDeviceObjectHooks();
    SelectGfxBackend(previousBackend_);
  }

  Camera* MakeCamera(float3 pos) {
    auto* camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
    camera->AttachAsLastChild(root);
    camera->SetPos(pos);
    camera->SetFov(60.0f);
    return camera;
  }
  // Draws with the camera's projection and view, outside a render target.
  void UseCamera(Camera* camera) {
    device->SetProjection(camera->GetProjectionMatrix());
    device->SetCameraMatrix(*camera->GetWorldMatrix());
  }
  static Matrix4 Placed(float3 position, const quaternion& turn) {
    float rows[12];
    turn.ToMatrix(rows);
    Matrix4 rotation, translation, matrix;
    rotation.FromRotation(rows);
    translation.SetTranslation(position.x, position.y, position.z);
    rotation.Multiply(translation, matrix);  // turned, then moved
    return matrix;
  }
  void ExpectPicture(const char* name) { ExpectGoldenImage(ReadBackBuffer(*device, size_), size_, name); }

  LogRecorder log;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();
  Node* root = nullptr;

 private:
  int size_ = 0;
  bool started_ = false;
  TempFolder temp_;
  FileSystem* fileSystem_ = nullptr;
  GfxBackend previousBackend_ = GfxBackend::OpenGL;
};

TEST_F(DebugDrawGlTest, ThreeDimensionalWritersThroughACamera) {
  Start(160);
  UseCamera(MakeCamera({0, 0, -6}));
  ASSERT_TRUE(device->BeginScene());
  device->Clear(CLEAR_TARGET | CLEAR_DEPTH, 0xFF202830);
  DebugBatch& solid = *GetDebugTriangleBatch();
  DebugBatch& wire = *GetDebugLineBatch();
  quaternion tilt, turn;
  tilt.FromAxisAngle(0.5f, float3(1, 0, 0));
  turn.FromAxisAngle(0.6f, float3(0, 1, 0));
  const quaternion view = tilt * turn;
  const uint32 edge = 0xFFFFFFFF;

  // Top row: a turned box, a diamond and three circles, each in its own frame.
  SetWorldTransform(Placed({-2.2f, 1.2f, 0}, view));
  solid.AddSolidBox(1.0f, 0.8f, 0.6f, 0xFFC04040);
  FlushDebugTriangles();
  wire.AddWireBox(1.0f, 0.8f, 0.6f, edge);
  FlushDebugLines();
  SetWorldTransform(Matrix4());
  wire.AddDiamond(0, 1.2f, 0, 0.6f, 0xFF40FF40);
  wire.AddWireBoxAt(float3(0, 1.2f, 0), float3(0.5f, 0.5f, 0.5f), view, 0xFF8080FF);
  wire.AddCircle(2.2f, 1.2f, 0, 0.7f, 0xFFFFC040, 16);
  FlushDebugLines();

  // Bottom row: a sphere, a capsule and a three-quarter cylinder pie, solid
  // with their wire forms over them.
  SetWorldTransform(Placed({-2.2f, -1.2f, 0}, view));
  solid.AddSolidSphere(0, 0, 0, 0.7f, 0xFF4060C0, 12);
  FlushDebugTriangles();
  wire.AddCircle(0, 0, 0, 0.7f, edge, 12);
  FlushDebugLines();
  quaternion upright;
  upright.FromAxisAngle(kPi / 2, float3(1, 0, 0));
  SetWorldTransform(Placed({0, -1.2f, 0}, view * upright));
  solid.AddSolidCapsule(0.35f, 0.7f, 0xFF40A060, 12);
  FlushDebugTriangles();
  wire.AddWireCapsule(0.35f, 0.7f, edge, 12);
  FlushDebugLines();
  // The pie's open quarter faces the camera, its bottom cap toward it.
  SetWorldTransform(Placed({2.2f, -1.2f, 0}, view));
  solid.AddSolidCylinder(0, 0, 0, 0.7f, 0.6f, 0, 1.5f * kPi, 12, 0xFFA050C0);
  FlushDebugTriangles();
  wire.AddWireCylinder(0, 0, 0, 0.7f, 0.6f, 0, 1.5f * kPi, 12, edge);
  FlushDebugLines();
  device->EndScene();
  ExpectPicture("debug_draw_3d");
}

TEST_F(DebugDrawGlTest, TwoDimensionalWritersAndText) {
  Start(128);
  ASSERT_TRUE(device->BeginScene());
  device->Clear(CLEAR_TARGET | CLEAR_DEPTH, 0xFF202830);
  DebugBatch& filled = *GetDebugTriangleBatch2D();
  DebugBatch& lines = *GetDebugLineBatch2D();
  filled.AddFilledRect2D(8, 8, 56, 40, 0xFFC04040);
  filled.AddFilledRect2D(32, 24, 72, 56, 0x804080FF);  // half transparent over the first
  filled.AddTriangle2D(80, 56, 120, 56, 100, 10, 0xFF40C040);
  FlushDebugTriangles2D();
  lines.AddRect2D(4.5f, 4.5f, 76.5f, 60.5f, 0xFFFFFFFF);
  lines.AddCross2D(float2(100.5f, 80.5f), 8, 0xFFFFFF00);
  lines.AddLine2D(8, 120, 120, 100, 0xFF00FFFF);
  lines.AddQuadOutline2D(20, 70, 60, 74, 56, 96, 16, 92, 0xFFFF80FF);
  FlushDebugLines2D();
  DrawDebugText(6.6f, 104.3f, "Kavel 0123", 0xFFFFFFFF);
  // The text's width, underlined.
  DrawDebugLine2D(7, 116, 7 + GetDebugTextWidth("Kavel 0123"), 116, 0xFFFF8040);
  device->EndScene();
  ExpectPicture("debug_draw_2d");
}

TEST_F(DebugDrawGlTest, PathControllerGizmo) {
  Start(128);
  Camera* camera = MakeCamera({0, 0, -6});
  auto* target = static_cast<RenderTarget*>(RenderTarget::ClassRecord->CreateInstance());
  target->AttachAsLastChild(root);
  target->SetCurrentCamera(camera->GetId());
  target->SetRtFlags(RENDERTARGET_CLEAR_FRAMEBUFFER | RENDERTARGET_CLEAR_ZBUFFER);
  target->SetBackgroundColor(0xFF202830);
  auto* path = static_cast<PathController*>(PathController::ClassRecord->CreateInstance());
  path->AttachAsLastChild(root);
  for (float3 point : {float3(-2, -1.5f, 0), float3(2, -1.5f, 0), float3(2.5f, 1.5f, 1), float3(-1.5f, 1, 2)}) {
    auto* pivot = static_cast<PathPivot*>(PathPivot::ClassRecord->CreateInstance());
    pivot->AttachAsLastChild(path);
    pivot->SetPos(point);
  }
  path->SetPathFlags(PATH_ACTIVE | PATH_LOOP | PATH_CONNECT_ENDS);
  path->SetSpeed(1.0f);
  path->Update(2.0f, 0);  // the marker halfway along the first section
  path->SetRenderFlagBits(RENDER_GIZMO, true);
  ASSERT_TRUE(device->BeginScene());
  target->RenderPass();
  device->EndScene();
  ExpectPicture("debug_draw_path_gizmo");
}

TEST_F(DebugDrawGlTest, RenderTargetStatisticsShowEveryRow) {
  Start(640);
  Camera* camera = MakeCamera({0, 0, -6});
  auto* target = static_cast<RenderTarget*>(RenderTarget::ClassRecord->CreateInstance());
  target->AttachAsLastChild(root);
  target->SetCurrentCamera(camera->GetId());
  target->SetRtFlags(RENDERTARGET_CLEAR_FRAMEBUFFER | RENDERTARGET_CLEAR_ZBUFFER | RENDERTARGET_SHOWSTATS);
  target->SetBackgroundColor(0xFF202830);
  // Six-digit counts in every row: 287 characters, past the 256 glyph quads
  // the textured batch was made for.
  RenderStatistics* statistics = device->GetStatistics();
  ASSERT_TRUE(device->BeginScene());
  int value = 102030;
  for (int32_t* counter :
       {&statistics->numModelsRendered, &statistics->numPrimitivesRendered, &statistics->numShadedModelsRendered,
        &statistics->numStaticBatchesRendered, &statistics->numDynamicBatchesRendered,
        &statistics->numModelsInHighlightedBatch, &statistics->numStateBlocksCreated,
        &statistics->numStateBlocksApplied, &statistics->numDeclarationUpdates, &statistics->numSubmeshUpdates})
    *counter = value += 111111;
  target->RenderPass();
  device->EndScene();
  ExpectPicture("debug_draw_statistics");
}

}  // namespace
