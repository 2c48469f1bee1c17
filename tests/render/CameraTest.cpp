// Camera: projection and its degenerate settings, project / unproject, box
// visibility, the current camera and the seam's screen conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "RenderObjectFixture.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/GlobalState.h"
#include "core/Signal.h"
#include "scene/SceneGlobals.h"
#include "scene/RenderServices.h"
#include "scene/SceneSubsystem.h"

namespace {

class CameraTest : public RenderObjectFixture {
 protected:
  size_t CountDegenerateLines() const {
    size_t count = 0;
    for (const auto& line : log.Lines()) count += line.text.find("degenerate projection") != std::string::npos;
    return count;
  }
};

constexpr float kTolerance = 1e-3f;

void ExpectNear(float2 actual, float2 expected) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance);
  EXPECT_NEAR(actual.y, expected.y, kTolerance);
}

TEST_F(CameraTest, ProjectionOfTheDefaults) {
  Camera* camera = MakeCamera();
  const Matrix4& p = camera->GetProjectionMatrix();
  float q = 1000.0f / (1000.0f - 0.1f);
  EXPECT_NEAR(p(0, 0), 1.0f, 1e-6f);
  EXPECT_NEAR(p(1, 1), 1.0f, 1e-6f);
  EXPECT_NEAR(p(2, 2), q, 1e-6f);
  EXPECT_EQ(p(2, 3), 1.0f);
  EXPECT_NEAR(p(3, 2), -q * 0.1f, 1e-6f);
  EXPECT_EQ(p(3, 3), 0.0f);
  // Shear and ratio reach row 2 and the vertical scale.
  camera->SetRatioXY(2.0f);
  camera->SetShear(float2(0.5f, 0.25f));
  EXPECT_NEAR(p(1, 1), 2.0f, 1e-6f);
  EXPECT_NEAR(p(2, 0), 0.5f, 1e-6f);
  EXPECT_NEAR(p(2, 1), 0.5f, 1e-6f);
}

TEST_F(CameraTest, ProjectLandsOnTheViewportEdges) {
  Camera* camera = MakeCamera();
  ExpectNear(camera->Project(float3(1.0f, 0.0f, 1.0f)), float2(400.0f, 200.0f));
  ExpectNear(camera->Project(float3(0.0f, 1.0f, 1.0f)), float2(200.0f, 0.0f));
  ExpectNear(camera->Project(float3(0.0f, 0.0f, 7.0f)), float2(200.0f, 200.0f));
  EXPECT_EQ(camera->Project(float3(1.0f, 1.0f, 0.0f)), float2(-10000.0f, -10000.0f));
  EXPECT_EQ(camera->Project(float3(1.0f, 1.0f, -3.0f)), float2(-10000.0f, -10000.0f));
  // Behind the camera: straight behind lands on the centre, to the side on the edge.
  ExpectNear(camera->ProjectAlsoBehind(float3(0.0f, 0.0f, -5.0f)), float2(200.0f, 200.0f));
  float2 right = camera->ProjectAlsoBehind(float3(3.0f, 0.0f, -5.0f));
  EXPECT_GT(right.x, 400.0f);
  EXPECT_NEAR(right.y, 200.0f, kTolerance);
}

TEST_F(CameraTest, UnprojectInvertsProject) {
  Camera* camera = MakeCamera();
  float3 centre = camera->Unproject(float2(200.0f, 200.0f));
  EXPECT_NEAR(centre.x, 0.0f, 1e-4f);
  EXPECT_NEAR(centre.y, 0.0f, 1e-4f);
  EXPECT_GT(centre.z, 0.0f);
  camera->SetFov(60.0f);
  camera->SetShear(float2(0.1f, -0.2f));
  for (float2 pixel : {float2(0.0f, 0.0f), float2(37.0f, 310.0f), float2(400.0f, 123.0f)}) {
    float3 point = camera->Unproject(pixel);
    ExpectNear(camera->Project(point), pixel);
    ExpectNear(camera->Project(point * 0.01f), pixel);  // anywhere on the ray
  }
}

TEST_F(CameraTest, DegenerateSettingsKeepTheLastGoodProjection) {
  Camera* camera = MakeCamera();
  camera->SetFov(60.0f);
  const Matrix4 good = camera->GetProjectionMatrix();
  const ViewFrustum frustum = camera->GetFrustum();
  struct Case {
    const char* name;
    void (*apply)(Camera*);
  };
  const Case cases[] = {
      {"fov 0", [](Camera* c) { c->SetFov(0.0f); }},
      {"fov 180", [](Camera* c) { c->SetFov(180.0f); }},
      {"far at near", [](Camera* c) { c->SetFarClip(0.1f); }},
      {"far below near", [](Camera* c) { c->SetNearClip(2000.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.apply(camera);
    const Matrix4& now = camera->GetProjectionMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(now.m[i], good.m[i]) << i;
    EXPECT_EQ(camera->GetFrustum().left, frustum.left);
    camera->SetFov(60.0f);
    camera->SetNearClip(0.1f);
    camera->SetFarClip(1000.0f);
  }
  device->SetViewport(0, 0, 400, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(camera->GetProjectionMatrix().m[i], good.m[i]) << i;
  // Asking again while it stays degenerate logs nothing more.
  size_t logged = CountDegenerateLines();
  camera->GetProjectionMatrix();
  camera->GetProjectionMatrix();
  EXPECT_EQ(CountDegenerateLines(), logged);
  EXPECT_GE(logged, 1u);
}

TEST_F(CameraTest, BoxVisibility) {
  Camera* camera = MakeCamera();
  // Behind the camera and far to one side.
  EXPECT_EQ(camera->CheckAABBVisibility(float3(100.0f, -1.0f, -50.0f), float3(101.0f, 1.0f, -40.0f)), 0);
  // Around the camera itself.
  EXPECT_NE(camera->CheckAABBVisibility(float3(-1.0f, -1.0f, -1.0f), float3(1.0f, 1.0f, 1.0f)), 0);
  // Small and straight ahead: wholly inside.
  EXPECT_EQ(camera->CheckAABBVisibility(float3(-0.1f, -0.1f, 9.9f), float3(0.1f, 0.1f, 10.1f)), 2);
  // Across the right side plane.
  EXPECT_EQ(camera->CheckAABBVisibility(float3(9.0f, -0.5f, 9.5f), float3(11.0f, 0.5f, 10.5f)), 1);
  // Far does not hide: there is no far plane.
  EXPECT_EQ(camera->CheckAABBVisibility(float3(-1.0f, -1.0f, 1e5f), float3(1.0f, 1.0f, 1e5f + 2.0f)), 2);
  // The box is taken in world space.
  camera->SetPos(float3(0.0f, 0.0f, 20.0f));
  EXPECT_EQ(camera->CheckAABBVisibility(float3(-0.1f, -0.1f, 9.9f), float3(0.1f, 0.1f, 10.1f)), 0);
}

TEST_F(CameraTest, MetersPerPixel) {
  Camera* camera = MakeCamera();
  EXPECT_NEAR(camera->GetMetersPerPixel(10.0f), 2.0f * 10.0f / 400.0f, 1e-6f);
  SetClientWidthSource([] { return 800; });
  EXPECT_NEAR(camera->GetMetersPerPixel(10.0f), 2.0f * 10.0f / 800.0f, 1e-6f);
  SetClientWidthSource([] { return 0; });
  EXPECT_EQ(camera->GetMetersPerPixel(10.0f), 0.0f);
  // No window: the viewport's width.
  SetClientWidthSource([] { return -1; });
  EXPECT_NEAR(camera->GetMetersPerPixel(10.0f), 2.0f * 10.0f / 400.0f, 1e-6f);
  SetClientWidthSource(nullptr);
}

TEST_F(CameraTest, CurrentCameraConversionsAndDeletion) {
  RenderServices& seam = GetRenderServices();
  EXPECT_EQ(WorldToScreen(float3(1.0f, 2.0f, 3.0f)), float2());
  EXPECT_EQ(ScreenToWorld(float2(10.0f, 10.0f), 5.0f), float3());

  Camera* camera = MakeCamera(float3(0.0f, 0.0f, -10.0f));
  CurrentCamera = camera;
  ExpectNear(WorldToScreen(float3(0.0f, 0.0f, 0.0f)), float2(200.0f, 200.0f));
  ExpectNear(seam.WorldToScreen(float3(10.0f, 0.0f, 0.0f)), float2(400.0f, 200.0f));
  float3 ahead = ScreenToWorld(float2(200.0f, 200.0f), 5.0f);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
  EXPECT_NEAR(ahead.z, -5.0f, 1e-4f);
  float3 seamAhead = seam.ScreenToWorld(200.0f, 200.0f, 5.0f);
  EXPECT_NEAR(seamAhead.z, -5.0f, 1e-4f);
  float3 onPlane = seam.Unproject(camera, 400.0f, 200.0f);
  EXPECT_NEAR(onPlane.x, 1.0f, 1e-4f);
  EXPECT_NEAR(onPlane.z, 1.0f, 1e-6f);
  float3 behind = seam.ProjectAlsoBehind(camera, float3(0.0f, 0.0f, -4.0f));
  EXPECT_NEAR(behind.x, 200.0f, kTolerance);
  EXPECT_EQ(behind.z, -4.0f);
  EXPECT_EQ(seam.GetFarDistance(camera), 1000.0f);
  EXPECT_NEAR(seam.GetProjectionMatrix(camera)(0, 0), 1.0f, 1e-6f);

  // The line test's pixel comes from the current camera; a plain object still misses.
  TestDrawable* node = MakeDrawable();
  EXPECT_EQ(node->ScriptLineIntersect(float3(), float3(0.0f, 0.0f, 1.0f)), -1.0f);

  made.erase(std::find(made.begin(), made.end(), camera));
  camera->Destroy();
  EXPECT_EQ(CurrentCamera, nullptr);
  EXPECT_EQ(WorldToScreen(float3(1.0f, 2.0f, 3.0f)), float2());
}

TEST_F(CameraTest, SetAsCurrentWithoutARenderTargetChangesNothing) {
  Camera* camera = MakeCamera();
  Camera* other = MakeCamera();
  CurrentCamera = other;
  camera->SetAsCurrent();
  EXPECT_EQ(CurrentCamera, other);
  EXPECT_EQ(camera->GetNumInputs(), 1);
  EXPECT_STREQ(camera->GetInputName(0), "set_as_current");
}

TEST_F(CameraTest, PropertiesAsRegistered) {
  const char* const expected[][2] = {
      {"fov", "0,180"},
      {"ratioxy", "0.01,,,0.01"},
      {"nearclip", "0.01,,,0.01"},
      {"farclip", "1.0,,,1.0"},
      {"shear", ""},
      {"focusdepth", "0.0,,,0.1"},
      {"focusfactor", "0.01,,,0.01"},
      {"focusratio", "0.01,,,0.01"},
  };
  const auto& own = Camera::ClassRecord->GetOwnProperties();
  ASSERT_EQ(own.size(), std::size(expected));
  Camera* camera = MakeCamera();
  for (size_t i = 0; i < own.size(); ++i) {
    EXPECT_STREQ(own[i]->GetName(), expected[i][0]);
    EXPECT_STREQ(own[i]->GetHint(), expected[i][1]);
    EXPECT_TRUE(own[i]->IsAtDefault(camera)) << expected[i][0];
  }
  EXPECT_EQ(Camera::ClassRecord->GetParent(), RenderObject::ClassRecord);
  EXPECT_EQ(Camera::ClassRecord->GetCategory(), "SceneTree");
  for (const char* method : {"Project", "Unproject", "ProjectAlsoBehind", "GetMetersPerPixel",
                             "CheckAABBVisibility", "SetAsCurrent"})
    EXPECT_NE(Camera::ClassRecord->FindMethod(method, false), nullptr) << method;
  EXPECT_TRUE(camera->HasFlag(NODE_IS_RENDEROBJECT));
}

}  // namespace

namespace {

bool HasLineListDraw(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.rfind("DrawIndexedPrimitive(LineList", 0) == 0) return true;
  return false;
}

TEST_F(CameraTest, GizmoIsDrawnOnlyWhenAskedAndMadeAtTheFirstDraw) {
  Camera* camera = MakeCamera();
  ASSERT_TRUE(device->BeginScene());
  size_t mark = Mark();
  EXPECT_EQ(camera->Render(), 0);
  EXPECT_FALSE(HasLineListDraw(LinesSince(mark)));
  camera->SetRenderFlagBits(RENDER_GIZMO, true);
  EXPECT_EQ(camera->Render(), 0);
  EXPECT_TRUE(HasLineListDraw(LinesSince(mark)));
  device->EndScene();
}

// Registering the class and drawing need no device: nothing is made or drawn.
class CameraWithoutDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterSceneSubsystem();
    ResetGlobalState();
  }
  void TearDown() override { ResetGlobalState(); }
};

TEST_F(CameraWithoutDeviceTest, RegistersProjectsAndSkipsTheGizmo) {
  RegisterCameraClass();
  auto* camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
  camera->SetRenderFlagBits(RENDER_GIZMO, true);
  EXPECT_EQ(camera->Render(), 0);
  // A square one-pixel viewport stands in for the missing device.
  float2 right = camera->Project(float3(1.0f, 0.0f, 1.0f));
  EXPECT_NEAR(right.x, 1.0f, 1e-5f);
  camera->Destroy();
}

}  // namespace

namespace {

// Stands in for the render target: only its class name matters here.
class FakeRenderTarget : public Node {
 public:
  static inline ClassType* ClassRecord = nullptr;
  ClassType* GetClass() const override { return ClassRecord; }
};

Node* g_target = nullptr;
Camera* g_madeCurrent = nullptr;

TEST_F(CameraTest, TheSignalPinMakesTheCameraCurrentForTheFirstRenderTarget) {
  auto* type = new ClassType("RenderTarget", nullptr, &FakeRenderTarget::ClassRecord);
  FakeRenderTarget::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  SetRenderTargetCameraSetter([](Node* target, Camera* camera) {
    g_target = target;
    g_madeCurrent = camera;
  });
  Camera* root = MakeCamera();  // stands in for the scene root
  auto* target = new FakeRenderTarget;
  target->AttachAsLastChild(root);
  made.push_back(target);
  Camera* camera = MakeCamera();
  Node* previousRoot = SceneRoot;
  SceneRoot = root;
  camera->ReceiveSignal(Signal{});
  EXPECT_EQ(g_target, target);
  EXPECT_EQ(g_madeCurrent, camera);
  SceneRoot = previousRoot;
  SetRenderTargetCameraSetter(nullptr);
}

}  // namespace

namespace {

TEST_F(CameraTest, FrustumAnglesFollowFovAndTheViewportAspect) {
  Camera* camera = MakeCamera();
  ViewFrustum expected{};
  expected.SetAngles(90.0f, 90.0f);
  EXPECT_EQ(camera->GetFrustum().top, expected.top);
  device->SetViewport(0, 0, 400, 200);
  camera->SetFov(60.0f);
  float vertical = 2.0f * std::atan(std::tan(30.0f * 3.14159265f / 180.0f) * 0.5f) * 180.0f / 3.14159265f;
  expected.SetAngles(60.0f, vertical);
  EXPECT_NEAR(camera->GetFrustum().top.y, expected.top.y, 1e-5f);
  EXPECT_NEAR(camera->GetFrustum().top.z, expected.top.z, 1e-5f);
  EXPECT_NEAR(camera->GetFrustum().right.x, expected.right.x, 1e-5f);
  // ratioxy changes the projection, not the frustum.
  ViewFrustum before = camera->GetFrustum();
  camera->SetRatioXY(3.0f);
  EXPECT_EQ(camera->GetFrustum().top, before.top);
}

}  // namespace
