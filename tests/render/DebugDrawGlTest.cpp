// Debug drawing on the OpenGL backend, headless on Mesa's software renderer,
// compared with golden PNGs (see device/GoldenImage.h): the 3D writers through
// a camera (solid shapes with their wire outlines over them, so wrongly wound
// faces would let the far edges show), the 2D writers with debug text, a path
// controller's gizmo drawn by a render target's pass, and a render target's
// statistics with every row shown, and an annotations node's drawings.
// Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "core/math/Angles.h"
#include "core/math/Matrix4.h"
#include "device/GoldenImage.h"
#include "platform/gfx/GfxSystem.h"
#include "render/Annotations.h"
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
#include "resources/Texture.h"
#include "resources/TextureDevice.h"
#include "scene/PathPivot.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

using namespace platform;

namespace {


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

// Every kind of drawing of an annotations node in one pass of a render
// target: the 3D ones in the solid list, the 2D ones and the 13 icons (the
// arrow and the arrow tip turned clockwise) in the screen list. Filled icons
// cover their centre pixel in their colour; hollow ones leave the background.
TEST_F(DebugDrawGlTest, AnnotationsOfEveryKind) {
  Start(160);
  RegisterTextureClass();
  RegisterAnnotationsClass();
  Camera* camera = MakeCamera({0, 0, -6});
  auto* target = static_cast<RenderTarget*>(RenderTarget::ClassRecord->CreateInstance());
  target->AttachAsLastChild(root);
  target->SetCurrentCamera(camera->GetId());
  target->SetRtFlags(RENDERTARGET_CLEAR_FRAMEBUFFER | RENDERTARGET_CLEAR_ZBUFFER);
  const uint32 background = 0xFF202830;
  target->SetBackgroundColor(background);
  auto* notes = static_cast<Annotations*>(Annotations::ClassRecord->CreateInstance());
  notes->AttachAsLastChild(root);
  notes->SetPointSize(0.2f);
  FrameTime = 0.0f;
  notes->AddPoint(-2.2f, 1.6f, 0, 0xFF40FF40, 0.0f);
  notes->AddLine(-1.5f, 2.0f, 0, -0.2f, 1.2f, 0, 0xFFFFFFFF, 0.0f);
  notes->AddArrow(float3(0.5f, 1.2f, 0), float3(2.4f, 1.8f, 0), 0xFFFF6060, 0.0f);
  notes->DrawCircle(-1.8f, 0.0f, 0, 0.7f, 0xFFFFC040);
  quaternion turn;
  float3 axis(0.3f, 1, 0.2f);
  axis.Normalize();
  turn.FromAxisAngle(0.6f, axis);
  notes->DrawWireBox(float3(1.6f, 0.0f, 0), float3(1.0f, 0.8f, 0.6f), turn, 0xFF8080FF);
  notes->AddLine2D(4, 100, 156, 96, 0xFF00FFFF, 0.0f);
  notes->AddString(4, 4, "Notes 62", 0xFFFFFFFF, 0.0f);
  const uint32 iconColour = 0xFFFFE060;
  float2 centres[ICON_COUNT];
  for (int i = 0; i < ICON_COUNT; ++i) {
    centres[i] = i < 7 ? float2(14.0f + 22.0f * float(i), 118.0f) : float2(25.0f + 22.0f * float(i - 7), 142.0f);
    const float angle = i == ICON_ARROW ? kPi / 2 : i == ICON_ARROWTIP ? kPi / 4 : 0.0f;
    notes->AddIcon(centres[i].x, centres[i].y, angle, i, iconColour, 0.0f);
  }
  ASSERT_TRUE(device->BeginScene());
  target->RenderPass();
  device->EndScene();
  EXPECT_TRUE(notes->GetIcons().empty());
  EXPECT_TRUE(notes->GetLines2D().empty());
  EXPECT_TRUE(notes->GetArrows().empty());
  const std::vector<uint32_t> pixels = ReadBackBuffer(*device, 160);
  ASSERT_EQ(pixels.size(), 160u * 160u);
  for (int i = 0; i < ICON_COUNT; ++i) {
    const bool hollow = i == ICON_FRAME || i == ICON_RING || i == ICON_ROT || i == ICON_FRAME_DIMMED;
    const uint32_t pixel = pixels[size_t(centres[i].y) * 160 + size_t(centres[i].x)] & 0xFFFFFF;
    EXPECT_EQ(pixel, (hollow ? background : iconColour) & 0xFFFFFF) << "icon " << i;
  }
  ExpectPicture("annotations");
}

}  // namespace
