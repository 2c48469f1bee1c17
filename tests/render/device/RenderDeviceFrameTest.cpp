// The frame (present rectangles, frame number, statistics, clear), device loss and
// ResetDevice's release and restore order, and what the destructor frees while
// the platform device exists.
#include <gtest/gtest.h>

#include "RenderDeviceFixture.h"
#include "render/device/DeviceObjectHooks.h"

using namespace platform;

namespace {

// Each kind's reset steps write their name into one journal; `failing` names the
// restore that answers false.
std::vector<std::string> g_journal;
std::string g_failing;
bool g_platformDeviceAliveAtGone = false;

template <int kind>
const char* KindName() {
  static const char* const names[] = {"mesh", "vertex", "index", "texture", "shader"};
  return names[kind];
}

template <int kind>
void JournalRelease() { g_journal.push_back(std::string("release ") + KindName<kind>()); }

template <int kind>
bool JournalRestore() {
  g_journal.push_back(std::string("restore ") + KindName<kind>());
  return g_failing != KindName<kind>();
}

void JournalBatches() { g_journal.push_back("batches"); }

template <int kind>
void JournalGone() {
  auto* current = static_cast<DirectX9Device*>(GetRenderDevice());
  g_platformDeviceAliveAtGone = current && current->GetGfxDevice() != nullptr;
  g_journal.push_back(std::string("gone ") + KindName<kind>());
}

// The release and restore steps as the later kinds fill them: meshes only release
// (their recorded state), shaders only restore.
void InstallJournal() {
  g_journal.clear();
  g_failing.clear();
  SetDeviceObjectResetSteps(DeviceObjectKind::Mesh, {&JournalRelease<0>, nullptr, nullptr});
  SetDeviceObjectResetSteps(DeviceObjectKind::VertexBuffer, {&JournalRelease<1>, &JournalRestore<1>, nullptr});
  SetDeviceObjectResetSteps(DeviceObjectKind::IndexBuffer, {&JournalRelease<2>, &JournalRestore<2>, nullptr});
  SetDeviceObjectResetSteps(DeviceObjectKind::Texture, {&JournalRelease<3>, &JournalRestore<3>, &JournalGone<3>});
  SetDeviceObjectResetSteps(DeviceObjectKind::Shader, {nullptr, &JournalRestore<4>, nullptr});
  SetReleaseAllBatches(&JournalBatches);
}

}  // namespace

TEST_F(RenderDeviceTest, WindowedPresentShowsTheViewportInThePresentRectangle) {
  ASSERT_TRUE(Init(6, 640, 480));
  device->SetPresentRect(10, 20, 640, 480);
  EXPECT_EQ(device->Present(), GfxResult::Ok);
  EXPECT_TRUE(Logged("Present(0,0,640,480 -> 10,20,650,500)"));
  EXPECT_EQ(Gfx()->LastPresentSource(), (GfxRect{0, 0, 640, 480}));
  EXPECT_EQ(Gfx()->LastPresentDestination(), (GfxRect{10, 20, 650, 500}));
  // A smaller viewport presents only its size.
  device->SetViewport(0, 0, 320, 200);
  device->Present();
  EXPECT_TRUE(Logged("Present(0,0,320,200 -> 10,20,650,500)"));
  EXPECT_EQ(device->GetFrameNumber(), 2u);
}

TEST_F(RenderDeviceTest, FullScreenPresentTakesNoRectangles) {
  ASSERT_TRUE(Init(INIT_FULLSCREEN | 6, 1024, 768));
  device->SetPresentRect(10, 20, 640, 480);
  device->Present();
  EXPECT_TRUE(Logged("Present(null -> null)"));
}

TEST_F(RenderDeviceTest, ViewportIsStoredAndPassedOn) {
  ASSERT_TRUE(Init(6, 640, 480));
  device->SetViewport(5, 6, 100, 50);
  EXPECT_EQ(device->GetViewportPos().x, 5);
  EXPECT_EQ(device->GetViewportPos().y, 6);
  EXPECT_EQ(device->GetViewportSize().x, 100);
  EXPECT_EQ(device->GetViewportSize().y, 50);
  EXPECT_TRUE(Logged("SetViewport(5, 6, 100, 50, 0, 1)"));
}

TEST_F(RenderDeviceTest, BeginSceneZeroesTheStatistics) {
  ASSERT_TRUE(Init(6, 640, 480));
  RenderStatistics* statistics = device->GetStatistics();
  statistics->numModelsRendered = 7;
  statistics->numSubmeshUpdates = 3;
  statistics->numStateBlocksCreated = 1;
  ASSERT_TRUE(device->BeginScene());
  for (int i = 0; i < RenderStatisticsCount; ++i) EXPECT_EQ(GetRenderStatistic(*statistics, i), 0) << i;
  EXPECT_TRUE(device->EndScene());
  EXPECT_STREQ(RenderStatisticsLabels[0], "iNumStateBlocksCreated");
  EXPECT_STREQ(RenderStatisticsLabels[9], "iNumSubmeshUpdates");

  // A refused BeginScene (already in a scene) answers false, still zeroing.
  ASSERT_TRUE(device->BeginScene());
  statistics->numModelsRendered = 4;
  EXPECT_FALSE(device->BeginScene());
  EXPECT_EQ(statistics->numModelsRendered, 0);
  device->EndScene();
}

TEST_F(RenderDeviceTest, ClearMapsItsFlags) {
  ASSERT_TRUE(Init(6, 640, 480));
  size_t mark = Mark();
  EXPECT_TRUE(device->Clear(7, 0xFF102030));
  EXPECT_TRUE(device->Clear(1, 0x00000000));
  std::vector<std::string> lines = LinesSince(mark);
  EXPECT_EQ(lines, (std::vector<std::string>{"Clear(viewport, Target|ZBuffer|Stencil, 0xFF102030, 1, 0)",
                                             "Clear(viewport, Target, 0x00000000, 1, 0)"}));
}

TEST_F(RenderDeviceTest, ResetDeviceWhileReadyDoesNothing) {
  ASSERT_TRUE(Init(6, 640, 480));
  InstallJournal();
  size_t mark = Mark();
  EXPECT_TRUE(device->ResetDevice());
  EXPECT_TRUE(LinesSince(mark).empty());
  EXPECT_TRUE(g_journal.empty());
  EXPECT_EQ(device->GetDeviceState(), DEVICE_READY);
}

TEST_F(RenderDeviceTest, LostDeviceWaitsThenResetsInOrder) {
  ASSERT_TRUE(Init(0x20 | 6, 640, 480));
  InstallJournal();
  Gfx()->SimulateDeviceLoss();
  EXPECT_EQ(device->Present(), GfxResult::DeviceLost);
  EXPECT_EQ(device->GetDeviceState(), DEVICE_LOST);
  EXPECT_EQ(device->GetFrameNumber(), 1u);

  // Still lost: nothing released, the state stays and the next frame tries again.
  EXPECT_FALSE(device->ResetDevice());
  EXPECT_EQ(device->GetDeviceState(), DEVICE_LOST);
  EXPECT_TRUE(g_journal.empty());

  // A changed default state must come back as the default after the reset.
  Gfx()->SetRenderState(GfxRenderState::CullMode, GfxCull::None);
  size_t mark = Mark();
  EXPECT_TRUE(device->ResetDevice());
  EXPECT_EQ(device->GetDeviceState(), DEVICE_READY);
  const std::vector<std::string> order = {"release mesh",    "release vertex", "release index",  "release texture",
                                          "restore vertex", "restore index",  "restore texture", "restore shader",
                                          "batches"};
  EXPECT_EQ(g_journal, order);
  // The depth surface was taken off before the reset and made again after it.
  std::vector<std::string> lines = LinesSince(mark);
  auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(at("SetDepthStencilSurface(null)"), 0);
  EXPECT_LT(at("SetDepthStencilSurface(null)"), at("Reset("));
  EXPECT_LT(at("Reset("), at("CreateDepthStencilSurface("));
  EXPECT_EQ(device->GetDepthBits(), 24);
  EXPECT_EQ(device->GetStencilBits(), 8);
  ExpectDefaultStates();
  EXPECT_EQ(device->Present(), GfxResult::Ok);
}

TEST_F(RenderDeviceTest, FailedRestoreStopsThereAndRetriesNextFrame) {
  ASSERT_TRUE(Init(6, 640, 480));
  InstallJournal();
  g_failing = "index";
  Gfx()->SimulateDeviceLoss();
  device->Present();
  EXPECT_FALSE(device->ResetDevice());  // still lost
  EXPECT_FALSE(device->ResetDevice());
  const std::vector<std::string> first = {"release mesh",   "release vertex", "release index", "release texture",
                                          "restore vertex", "restore index",  "batches"};
  EXPECT_EQ(g_journal, first);
  EXPECT_EQ(device->GetDeviceState(), DEVICE_LOST);

  // The next frame goes through the whole cycle again and, restored, is ready.
  g_journal.clear();
  g_failing.clear();
  EXPECT_TRUE(device->ResetDevice());
  EXPECT_EQ(device->GetDeviceState(), DEVICE_READY);
  EXPECT_EQ(g_journal.size(), 9u);
}

TEST_F(RenderDeviceTest, FailedInitInsideResetKeepsTheDeviceLost) {
  ASSERT_TRUE(Init(6, 640, 480));
  InstallJournal();
  Gfx()->SimulateDeviceLoss();
  device->Present();
  device->ResetDevice();
  system->FailNextCall("Reset", GfxResult::DriverInternalError);
  EXPECT_FALSE(device->ResetDevice());
  EXPECT_EQ(device->GetDeviceState(), DEVICE_LOST);
  EXPECT_STREQ(device->GetLastError(), "Failed to create direct3d device. D3D Error code is 80470007.");
  EXPECT_TRUE(device->ResetDevice());
  EXPECT_EQ(device->GetDeviceState(), DEVICE_READY);
}

TEST_F(RenderDeviceTest, DestructorFreesDeviceObjectsWhileThePlatformDeviceExists) {
  ASSERT_TRUE(Init(6, 640, 480));
  InstallJournal();
  g_platformDeviceAliveAtGone = false;
  device.reset();
  EXPECT_EQ(g_journal, (std::vector<std::string>{"batches", "gone texture"}));
  EXPECT_TRUE(g_platformDeviceAliveAtGone);
  EXPECT_EQ(GetRenderDevice(), nullptr);
}

TEST_F(RenderDeviceTest, GlobalsDropRecordedMeshState) {
  ASSERT_TRUE(Init(6, 640, 480));
  InstallJournal();
  device->SetGlobalVector(1, 2, 3, 4);
  device->SetGlobalInt(9);
  device->SetGlobalShader(nullptr);
  EXPECT_EQ(g_journal, (std::vector<std::string>(3, "release mesh")));
  EXPECT_EQ(device->GetGlobalVector().z, 3.0f);
  EXPECT_EQ(device->GetGlobalInt(), 9);
}
