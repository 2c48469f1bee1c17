// Camera, line test, resources, time and game state of the built-in function
// library, on fake render services with a pinhole projection: 100 pixels per
// unit at depth 1, the screen centre at (320, 240), y up in the camera and
// down on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "resources/DataFile.h"
#include "scene/FakeRenderServices.h"
#include "scene/Pivot.h"
#include "scene/SceneGlobals.h"
#include "script/NodeLibraryFixture.h"
#include "script/ScriptFunctions.h"

namespace {

class PinholeRenderServices : public FakeRenderServices {
 public:
  std::map<const Node*, float> opacity;
  std::vector<std::pair<std::string, float4>> shaderVectors;

  float3 ProjectAlsoBehind(Pivot*, const float3& p) override {
    if (p.z == 0.0f) return float3(std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
    return float3(320.0f + 100.0f * p.x / p.z, 240.0f - 100.0f * p.y / p.z, p.z);
  }
  float3 Unproject(Pivot*, float x, float y) override {
    return float3((x - 320.0f) / 100.0f, (240.0f - y) / 100.0f, 1.0f);
  }
  bool SetShaderVector(ResourceRef* shader, const float4& vector) override {
    shaderVectors.emplace_back(shader->GetKey(), vector);
    return true;
  }
  float GetOpacity(Node* node) override {
    auto found = opacity.find(node);
    return found != opacity.end() ? found->second : 1.0f;
  }
};

class ScriptFunctionsCameraTest : public NodeLibraryTest {
 protected:
  void SetUp() override {
    NodeLibraryTest::SetUp();
    RegisterPivotClass();
    SetRenderServices(&render);
  }
  void TearDown() override {
    ResetRenderServices();
    if (camera) camera->Destroy();
    NodeLibraryTest::TearDown();
  }

  // A camera at (0, 0, -10) looking along +z.
  Pivot* MakeCamera() {
    camera = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
    camera->SetId(MakeObjectId(0, 900));
    camera->SetPos(float3(0.0f, 0.0f, -10.0f));
    CurrentCamera = camera;
    return camera;
  }
  // A drawable listener that the line test hits at the distance.
  ScriptListener* Drawable(const char* name, Node* parent, float hitDistance) {
    ScriptListener* node = Make(name, parent);
    node->SetFlag(NODE_IS_RENDEROBJECT, true);
    if (hitDistance > 0.0f) render.hits[node] = {hitDistance};
    return node;
  }

  PinholeRenderServices render;
  Pivot* camera = nullptr;
};

TEST_F(ScriptFunctionsCameraTest, WithoutACameraScreenAndWorldArePlainAnswers) {
  EXPECT_EQ(Call<ObjectId>("GetCurrentCamera"), 0u);
  EXPECT_EQ(Call<float3>("WorldToScreen", float3(1.0f, 2.0f, 3.0f)), float3());
  EXPECT_EQ(Call<float3>("ScreenToWorld", float2(10.0f, 20.0f), 7.5f), float3(0.0f, 0.0f, 7.5f));
  EXPECT_TRUE(Checks().empty());
}

TEST_F(ScriptFunctionsCameraTest, WorldToScreenProjectsThePointInCameraSpace) {
  MakeCamera();
  EXPECT_EQ(Call<ObjectId>("GetCurrentCamera"), camera->GetId());
  // (1, 2, 0) lies at (1, 2, 10) in the camera: 320 + 10, 240 - 20, depth 10.
  EXPECT_EQ(Call<float3>("WorldToScreen", float3(1.0f, 2.0f, 0.0f)), float3(330.0f, 220.0f, 10.0f));
  // Behind the camera the projection mirrors and the depth is negative.
  EXPECT_EQ(Call<float3>("WorldToScreen", float3(1.0f, 0.0f, -15.0f)), float3(300.0f, 240.0f, -5.0f));
  EXPECT_TRUE(Checks().empty());
}

TEST_F(ScriptFunctionsCameraTest, AnUnprojectablePointFailsTheCheckAndGivesZero) {
  MakeCamera();
  // In the camera's own plane: the projection answers infinity.
  EXPECT_EQ(Call<float3>("WorldToScreen", float3(1.0f, 0.0f, -10.0f)), float3());
  ASSERT_EQ(Checks().size(), 1u);
  EXPECT_EQ(Checks()[0], "WorldToScreen was given unreasonable input");
}

TEST_F(ScriptFunctionsCameraTest, ScreenToWorldStepsAlongTheViewRayByDepthInZ) {
  MakeCamera();
  // Pixel (420, 240) looks along (1, 0, 1): at depth 5 that is (5, 0, 5) from the camera.
  EXPECT_EQ(Call<float3>("ScreenToWorld", float2(420.0f, 240.0f), 5.0f), float3(5.0f, 0.0f, -5.0f));
  // Pixel (320, 40) looks along (0, 2, 1).
  EXPECT_EQ(Call<float3>("ScreenToWorld", float2(320.0f, 40.0f), 2.0f), float3(0.0f, 4.0f, -8.0f));
}

TEST_F(ScriptFunctionsCameraTest, LineTestsTakeTheFirstVisibleOpaqueEnabledDrawableInPreOrder) {
  ScriptListener* root = Drawable("root", nullptr, 0.25f);  // the root itself is not tested
  ScriptListener* faint = Drawable("faint", root, 1.0f);
  render.opacity[faint] = 0.95f;
  ScriptListener* off = Drawable("off", root, 2.0f);
  off->SetEnabled(false);
  ScriptListener* hidden = Drawable("hidden", root, 2.5f);
  render.hidden.insert(hidden);
  ScriptListener* group = Make("group", root);  // not drawable: only its children
  Drawable("missed", group, 0.0f);
  Drawable("inner", group, 3.0f);
  Drawable("later", root, 0.5f);  // nearer, but after the first hit

  float3 start(0.0f, 0.0f, 0.0f), direction(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(Call<float>("LineIntersectObject", start, direction, root->GetId()), 3.0f);

  // A second call starts afresh: a farther hit is not hidden by the earlier nearer one.
  ScriptListener* other = Make("other");
  Drawable("far", other, 8.0f);
  EXPECT_EQ(Call<float>("LineIntersectObject", start, direction, other->GetId()), 8.0f);

  EXPECT_EQ(Call<float>("LineIntersectObject", start, direction, group->GetChild(0)->GetId()), -1.0f);
  EXPECT_EQ(Call<float>("LineIntersectObject", start, direction, MakeObjectId(0, 999)), -1.0f);
  EXPECT_EQ(Call<float>("LineIntersectObject", start, direction, ObjectId(0)), -1.0f);
}

TEST_F(ScriptFunctionsCameraTest, GameStateFunctionsSetAndReadTheSceneFlags) {
  GamePlaying = true;
  EXPECT_TRUE(Call<bool>("IsPlaying"));
  Call<void>("PauseGame");
  EXPECT_TRUE(GamePaused);
  Call<void>("UnpauseGame");
  EXPECT_FALSE(GamePaused);
  GamePlaying = false;
  EXPECT_FALSE(Call<bool>("IsPlaying"));

  // Stopping switches the scene root off; without a root nothing happens.
  Call<void>("StopGame");
  ScriptListener* root = Make("root");
  SceneRoot = root;
  Call<void>("StopGame");
  EXPECT_FALSE(root->IsEnabled());
  SceneRoot = nullptr;
}

TEST_F(ScriptFunctionsCameraTest, FrameTimeIsTheUpdatesTimeStepAfterFastForward) {
  EXPECT_EQ(Call<float>("GetFrameTime"), 0.0f);
  // A fast-forwarded editor frame as the main loop leaves it: updates get
  // four times the measured frame time, and scripts see what updates get.
  FrameTime = 0.02f;
  UpdateTimeStep = 0.08f;
  EXPECT_EQ(Call<float>("GetFrameTime"), 0.08f);
}

TEST_F(ScriptFunctionsCameraTest, ShaderVectorsAndReloadsReachOnlyLoadedResources) {
  temp.Write("glow.txt", "first");
  DataFile* resource = GetDataFileResource("glow.txt");
  ASSERT_NE(resource, nullptr);
  const std::string key = resource->GetKey();
  ASSERT_EQ(resource->GetSize(), 5u);
  int references = resource->GetRefCount();

  Call<void>("SetShaderVector", key.c_str(), 1.0f, 2.0f, 3.0f, 4.0f);
  Call<void>("SetShaderVector", "notloaded.fx", 5.0f, 6.0f, 7.0f, 8.0f);
  ASSERT_EQ(render.shaderVectors.size(), 1u);
  EXPECT_EQ(render.shaderVectors[0].first, key);
  EXPECT_EQ(render.shaderVectors[0].second, float4(1.0f, 2.0f, 3.0f, 4.0f));
  EXPECT_EQ(resource->GetRefCount(), references);  // the lookup's reference is given back

  // The file changes: a reload picks it up once its time differs.
  temp.Write("glow.txt", "second, longer");
  resource->SetStoredFileTime(resource->GetStoredFileTime() - 1);
  Call<void>("ReloadResource", key.c_str());
  EXPECT_EQ(resource->GetSize(), 14u);
  EXPECT_EQ(resource->GetRefCount(), references);
  Call<void>("ReloadResource", "notloaded.txt");
  resource->Release();
}

}  // namespace
