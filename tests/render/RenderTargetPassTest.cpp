// The render pass on the recording backend: what reaches the device in which
// order, the camera choice, the lists and their hooks, re-queueing, and the
// faults held in range (render types and Render results past the last list).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "RenderTargetFixture.h"
#include "core/ClassType.h"
#include "core/FrameProfiler.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "render/RenderTargetSeams.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceObjectHooks.h"
#include "scene/SceneGlobals.h"
#include "scene/ShellServices.h"
#include "scene/SignalNodes.h"

namespace {

using PassLines = std::vector<std::string>;

// Log lines holding part.
int CountLogged(const LogRecorder& log, const std::string& part) {
  int count = 0;
  // Each line adds at most one, however often part occurs in it, because the bool from the
  // comparison converts to 0 or 1.
  for (const auto& line : log.Lines()) count += line.text.find(part) != std::string::npos;
  return count;
}

TEST_F(RenderPassTest, APassSetsCameraAndFogThenClearsAndDrawsTheListsInOrder) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera, RENDERTARGET_DEFAULT_FLAGS | RENDERTARGET_CLEAR_FRAMEBUFFER |
                                               RENDERTARGET_CLEAR_ZBUFFER);
  target->SetBackgroundColor(0xFF102030);
  target->SetFogDensity(0.02f);
  target->SetFogColor(0xFF405060);
  // Queued out of list order on purpose.
  AddProbe("osd", RT_OSD, {0, 0, 5});
  AddProbe("onTop", RT_3DON2D_SOLID, {0, 0, 5});
  AddProbe("stencil", RT_STENCIL, {0, 0, 5});
  AddProbe("glass", RT_NONSOLID, {0, 0, 5});
  AddProbe("solid", RT_SOLID, {0, 0, 5});
  AddProbe("sky", RT_BACKDROP, {0, 0, 5});
  AddProbe("hidden", RT_INVISIBLE, {0, 0, 5});
  // The projection numbers come from the standard left-handed perspective: cot(45°) = 1 on both
  // diagonals for the square viewport, far / (far - near) = 1000 / 999.9 ≈ 1.0001, and -near * far
  // / (far - near) = -100 / 999.9 ≈ -0.10001. The expected lines show transforms first, then five
  // fog states, then the clear asked by the flags, then each list in rising index whatever order
  // the probes were queued in, with a depth-only clear just before list 13.
  Pass(target);
  // The projection of a 90-degree camera (near 0.1, far 1000) on a square
  // viewport; the camera at the origin gives the identity view.
  EXPECT_EQ(LinesSince(mark), (PassLines{"SetTransform(Projection, [1 0 0 0; 0 1 0 0; 0 0 1.0001 1; 0 0 -0.10001 0])",
                                     "SetTransform(View, [1 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 1])",
                                     "SetRenderState(FogColor, 0xFF405060)",
                                     "SetRenderState(FogVertexMode, Exp2)",
                                     "SetRenderState(FogDensity, 0.02)",
                                     "SetRenderState(RangeFogEnable, false)",
                                     "SetRenderState(FogEnable, true)",
                                     "Clear(viewport, Target|ZBuffer, 0xFF102030, 1, 0)",
                                     "Render sky@1",
                                     "Render solid@3",
                                     "Render glass@6",
                                     "Render stencil@9",
                                     "Clear(viewport, ZBuffer, 0x00000000, 1, 0)",
                                     "Render onTop@13",
                                     "Render osd@17"}));
  // After the pass the camera stays current, no list is in progress (-1), and the pass state
  // carries the target's flags.
  EXPECT_EQ(CurrentCamera, camera);
  EXPECT_EQ(CurrentRenderPass().currentList, -1);
  EXPECT_EQ(CurrentRenderPass().targetFlags, target->GetRtFlags());
  EXPECT_EQ(target->GetList(RT_INVISIBLE).Size(), 1u);  // queued, never drawn
}

TEST_F(RenderPassTest, TheClearMaskComesFromTheFlagsAndFogIsOffWithoutDensity) {
  Camera* camera = AddCamera();
  AddProbe("solid", RT_SOLID, {0, 0, 5});
  struct Case {
    uint32 flags;
    const char* clear;  // null: no clear
  };
  const Case cases[] = {
      {0, nullptr},
      {RENDERTARGET_CLEAR_FRAMEBUFFER, "Clear(viewport, Target, 0x80808080, 1, 0)"},
      {RENDERTARGET_CLEAR_ZBUFFER | RENDERTARGET_CLEAR_STENCILBUFFER,
       "Clear(viewport, ZBuffer|Stencil, 0x80808080, 1, 0)"},
      {RENDERTARGET_CLEAR_FRAMEBUFFER | RENDERTARGET_CLEAR_ZBUFFER | RENDERTARGET_CLEAR_STENCILBUFFER,
       "Clear(viewport, Target|ZBuffer|Stencil, 0x80808080, 1, 0)"},
  };
  // One target serves every case; each SetRtFlags call gives the flags for the next pass, so
  // earlier cases leave no clear bits behind.
  RenderTarget* target = AddTarget(camera);
  for (const Case& c : cases) {
    target->SetRtFlags(c.flags);
    Pass(target);
    PassLines lines = LinesSince(mark);
    size_t clears = 0;
    // rfind at position 0 matches only lines that begin with "Clear(", so each clear call counts
    // once.
    for (const std::string& line : lines) clears += line.rfind("Clear(", 0) == 0;
    if (c.clear) {
      EXPECT_EQ(clears, 1u) << c.flags;
      // 0x80808080 is the background a new target starts with, as the class test below also
      // checks.
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.clear), lines.end()) << c.flags;
    } else {
      EXPECT_EQ(clears, 0u) << c.flags;
    }
    // No fog density is ever set in this test, so every pass, with or without a clear, switches
    // fog off.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SetRenderState(FogEnable, false)"), lines.end());
  }
}

// What a "viewport_changed" broadcast reaches.
class SignalCounter : public Node {
 public:
  void ReceiveSignal(const Signal& signal) override {
    ++count;
    // Only the last signal's value is kept; count tells how many arrived.
    value = signal.value;
  }
  int count = 0;
  float value = 0.0f;
};

TEST_F(RenderPassTest, WithoutCameraNothingIsDrawnButViewportChangesAreStillSent) {
  RegisterSignalReceiverClass();
  auto* counter = new SignalCounter;
  counter->AttachAsLastChild(root);
  auto* receiver = static_cast<SignalReceiver*>(SignalReceiver::ClassRecord->CreateInstance());
  receiver->AttachAsLastChild(root);
  // Listening for "viewport_changed" with the counter as its first witness, the receiver lets the
  // counter's count show how often the pass broadcast the change.
  receiver->SetSignalName("viewport_changed");
  receiver->SetWitnessAt<0>(counter->GetId());
  AddProbe("solid", RT_SOLID, {0, 0, 5});
  RenderTarget* target = AddTarget(nullptr, RENDERTARGET_DEFAULT_FLAGS | RENDERTARGET_CLEAR_FRAMEBUFFER);
  // No camera was made before this point, so the target has none to fall back on.
  ASSERT_EQ(CurrentCamera, nullptr);

  Pass(target);
  // With no camera, not even the transforms or the clear asked by CLEAR_FRAMEBUFFER reach the
  // device.
  EXPECT_TRUE(LinesSince(mark).empty());
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(counter->count, 1);  // the first pass sees 400 x 400 where it saw 0 x 0
  EXPECT_EQ(counter->value, 1.0f);
  Pass(target);
  EXPECT_EQ(counter->count, 1);  // unchanged size
  // A new viewport size is what triggers the next broadcast; the pass still draws nothing.
  device->SetViewport(0, 0, 320, 200);
  Pass(target);
  EXPECT_EQ(counter->count, 2);
  EXPECT_TRUE(journal.empty());

  // The lists are left as they were: a pass without camera does not clear them.
  Camera* camera = AddCamera();
  target->SetCurrentCamera(camera->GetId());
  Pass(target);
  EXPECT_EQ(target->GetList(RT_SOLID).Size(), 2u);  // the probe and the camera (SOLID too)
  target->SetCurrentCamera(0);
  // Both the target's id and the global left by the previous pass are cleared, so the next pass
  // really has no camera.
  CurrentCamera = nullptr;
  camera->SetRenderType(RT_INVISIBLE);
  // If this pass rebuilt the lists, the camera would now go to INVISIBLE; SOLID still holding two
  // entries shows the lists of the last camera pass were kept.
  Pass(target);
  EXPECT_EQ(target->GetList(RT_SOLID).Size(), 2u);
}

TEST_F(RenderPassTest, TheOverrideCameraWinsAndDeadCamerasCountAsUnset) {
  Camera* first = AddCamera({0, 0, 0});
  Camera* second = AddCamera({0, 0, -1});
  RenderTarget* target = AddTarget(first);
  AddProbe("solid", RT_SOLID, {0, 0, 5});
  Pass(target);
  EXPECT_EQ(CurrentCamera, first);
  target->SetOverrideCamera(second->GetId());
  Pass(target);
  EXPECT_EQ(CurrentCamera, second);
  // Destroying the override camera makes the next pass fall back to the current camera and reset
  // the override id to 0.
  second->Destroy();
  Pass(target);
  EXPECT_EQ(CurrentCamera, first);
  EXPECT_EQ(target->GetOverrideCameraId(), 0u);
  // A reference to a node that is no camera is no camera.
  Probe* notACamera = AddProbe("other", RT_SOLID, {0, 0, 5});
  // The override id names a live node, but it is a probe, so the pass still uses the current
  // camera.
  target->SetOverrideCamera(notACamera->GetId());
  Pass(target);
  EXPECT_EQ(CurrentCamera, first);
}

TEST_F(RenderPassTest, SecondaryRestoresTheCurrentCameraAndCollectsIntoItsOwnBatchMaps) {
  Camera* outer = AddCamera({0, 0, -2});
  Camera* inner = AddCamera({0, 0, -1});
  Probe* probe = AddProbe("solid", RT_SOLID, {0, 0, 5});
  RenderTarget* target = AddTarget(inner, RENDERTARGET_DEFAULT_FLAGS | RENDERTARGET_SECONDARY);
  CurrentCamera = outer;
  Pass(target);
  // A SECONDARY target draws with its own camera, uses batch map RT_SOLID + 32 in place of
  // RT_SOLID, and puts the outer camera back afterwards.
  EXPECT_EQ(probe->cameraSeen, inner);
  EXPECT_EQ(probe->batchMapSeen, RT_SOLID + 32);
  EXPECT_EQ(CurrentCamera, outer);

  target->SetRtFlags(RENDERTARGET_DEFAULT_FLAGS);
  Pass(target);
  EXPECT_EQ(probe->cameraSeen, inner);
  // Without SECONDARY the plain batch map is used and the target's camera stays current after the
  // pass.
  EXPECT_EQ(probe->batchMapSeen, RT_SOLID);
  EXPECT_EQ(CurrentCamera, inner);

  // A camera destroyed during the pass is not brought back.
  target->SetRtFlags(RENDERTARGET_DEFAULT_FLAGS | RENDERTARGET_SECONDARY);
  CurrentCamera = outer;
  probe->during = [](Probe* self) {
    // The probe's siblings are the root's children; outer was added before inner, so the first
    // other camera found is outer, the one the pass saved.
    for (Node* node = self->GetParent()->GetFirstChild(); node; node = node->GetNextSibling())
      if (dynamic_cast<Camera*>(node) && node != self->cameraSeen) {
        node->Destroy();
        return;
      }
  };
  Pass(target);
  EXPECT_EQ(probe->cameraSeen, inner);
  // The saved camera died during the draw, so the pass leaves no current camera rather than the
  // destroyed one.
  EXPECT_EQ(CurrentCamera, nullptr);
}

TEST_F(RenderPassTest, ADisabledRootCountsZeroAndNothingIsClearedOrDrawn) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera, RENDERTARGET_DEFAULT_FLAGS | RENDERTARGET_CLEAR_FRAMEBUFFER);
  auto* other = new Node;
  other->AttachAsLastChild(root);
  AddProbe("solid", RT_SOLID, {0, 0, 5}, other);
  auto* branch = new Node;
  branch->AttachAsLastChild(root);
  AddProbe("below", RT_SOLID, {0, 0, 5}, branch);
  EXPECT_EQ(target->AddToLists(root, nullptr), 7);  // root, camera, target, other, solid, branch, below
  branch->SetEnabled(false);
  // Disabling branch drops it and its child below: 7 - 2 = 5.
  EXPECT_EQ(target->AddToLists(root, nullptr), 5);
  // A disabled start node counts zero; its children are not visited.
  EXPECT_EQ(target->AddToLists(branch, nullptr), 0);

  target->SetRenderRoot(branch->GetId());
  // With the disabled branch as render root the count is zero, so the pass sends the transforms
  // and fog but neither the clear asked by CLEAR_FRAMEBUFFER nor any draw.
  Pass(target);
  EXPECT_EQ(LinesSince(mark).size(), 7u);  // transforms and fog only
  EXPECT_TRUE(journal.empty());
  // A second root adds its count.
  target->SetRenderRoot2(other->GetId());
  Pass(target);
  // The second root, other, counts 2, which is enough for the pass to draw its probe.
  EXPECT_EQ(journal, (PassLines{"solid@3"}));
}

TEST_F(RenderPassTest, RenderRootOnlyDrawsItsSubtreeAndTheSceneRootStandsInWhenItDies) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera);
  AddProbe("outside", RT_SOLID, {0, 0, 5});
  auto* branch = new Node;
  branch->AttachAsLastChild(root);
  AddProbe("inside", RT_SOLID, {0, 0, 5}, branch);
  target->SetRenderRoot(branch->GetId());
  Pass(target);
  // The probe outside the render root is queued in no list.
  EXPECT_EQ(journal, (PassLines{"inside@3"}));
  branch->Destroy();
  // The dead render root gives way to the scene root; inside died with its parent, so only outside
  // remains.
  Pass(target);
  EXPECT_EQ(journal, (PassLines{"outside@3"}));
}

TEST_F(RenderPassTest, ARenderResultOfALaterListDrawsTheNodeAgainThere) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera);
  Probe* probe = AddProbe("solid", RT_SOLID, {0, 0, 5});
  AddProbe("flat", RT_2D, {0, 0, 5});
  struct Case {
    int result;
    PassLines drawn;
  };
  // A result at or below the probe's own list (0, 2 and 3 for SOLID at 3) draws nothing more; 12
  // or 17 queue it again at the end of that list, so in list 12 it follows flat.
  const Case cases[] = {
      {0, {"solid@3", "flat@12"}},
      {2, {"solid@3", "flat@12"}},
      {3, {"solid@3", "flat@12"}},
      {12, {"solid@3", "flat@12", "solid@12"}},
      {17, {"solid@3", "flat@12", "solid@17"}},
  };
  for (const Case& c : cases) {
    probe->result = c.result;
    // Pass starts the journal afresh, so each case sees only its own pass.
    Pass(target);
    EXPECT_EQ(journal, c.drawn) << c.result;
  }
}

TEST_F(RenderPassTest, ARenderResultPastTheLastListIsIgnoredAndLoggedOnce) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera);
  Probe* probe = AddProbe("solid", RT_SOLID, {0, 0, 5});
  probe->result = 18;
  Pass(target);
  EXPECT_EQ(journal, (PassLines{"solid@3"}));
  probe->result = 1000;
  Pass(target);
  EXPECT_EQ(journal, (PassLines{"solid@3"}));
  // Two passes with two different bad results still give a single warning, and no second message
  // with the common ending appears.
  EXPECT_EQ(CountLogged(log, "render list 18, which does not exist"), 1);
  EXPECT_EQ(CountLogged(log, "does not exist; ignored"), 1);
}

TEST_F(RenderPassTest, ARenderTypeOf18OrMoreIsQueuedAsInvisibleAndLoggedOnce) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera);
  AddProbe("damaged", 18, {0, 0, 5});
  AddProbe("worse", 0xFFFFFFFF, {0, 0, 5});
  AddProbe("solid", RT_SOLID, {0, 0, 5});
  Pass(target);
  Pass(target);
  EXPECT_EQ(journal, (PassLines{"solid@3"}));
  // Two entries after two passes shows the lists are rebuilt each pass; both bad types land in
  // INVISIBLE.
  EXPECT_EQ(target->GetList(RT_INVISIBLE).Size(), 2u);
  // Two nodes with bad types over two passes still log only one warning.
  EXPECT_EQ(CountLogged(log, "drawn as INVISIBLE"), 1);
}

TEST_F(RenderPassTest, RenderStateIsUpdatedOnlyWhileACacheBitIsClear) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera);
  Probe* probe = AddProbe("solid", RT_SOLID, {0, 0, 5});
  probe->result = 12;  // drawn twice a pass, updated once
  Pass(target);
  EXPECT_EQ(probe->stateUpdates, 1);
  // After the update every cache-draw bit is set, which keeps the second draw in the same pass
  // from updating again.
  EXPECT_EQ(probe->GetRenderFlagWord() & RENDER_CACHE_DRAW_BITS, RENDER_CACHE_DRAW_BITS);
  Pass(target);
  // The bits are still set, so the next pass draws without an update.
  EXPECT_EQ(probe->stateUpdates, 1);
  probe->SetOpacity(0.5f);  // clears two of the bits
  Pass(target);
  EXPECT_EQ(probe->stateUpdates, 2);
  probe->SetPos({0, 1, 5});  // clears the placement bit
  Pass(target);
  EXPECT_EQ(probe->stateUpdates, 3);
}

TEST_F(RenderPassTest, EntriesWhoseNodeDiedAreSkipped) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera);
  Probe* killer = AddProbe("killer", RT_BACKDROP, {0, 0, 5});
  AddProbe("solid", RT_SOLID, {0, 0, 5});
  AddProbe("glass", RT_NONSOLID, {0, 0, 5});
  AddProbe("keep", RT_NONSOLID, {0, 0, 6});
  // The killer is in BACKDROP (list 1), drawn before SOLID and NONSOLID, so its victims are
  // already queued when it destroys them.
  killer->during = [](Probe* self) {
    Node* root = self->GetParent();
    for (const char* name : {"solid", "glass"})
      for (Node* node = root->GetFirstChild(); node; node = node->GetNextSibling())
        if (auto* probe = dynamic_cast<Probe*>(node); probe && probe->name == name) {
          // break stops after the first probe of each name, so one probe per name dies.
          probe->Destroy();
          break;
        }
  };
  Pass(target);
  // Entries of destroyed nodes are passed by; keep, queued in the same NONSOLID list, is still
  // drawn.
  EXPECT_EQ(journal, (PassLines{"killer@1", "keep@6"}));
}

// An entry keeps the id its node had when queued: a node whose id names another
// object then (kept unregistered) or by its draw (taken over by an earlier
// Render, the node left with id 0) is skipped like a dead one.
TEST_F(RenderPassTest, EntriesWhoseIdNamesAnotherObjectAreSkipped) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera);
  Probe* thief = AddProbe("thief", RT_BACKDROP, {0, 0, 5});
  Probe* robbed = AddProbe("robbed", RT_SOLID, {0, 0, 5});
  Probe* owner = AddProbe("owner", RT_SOLID, {0, 0, 5});
  Probe* squatter = AddProbe("squatter", RT_SOLID, {0, 0, 5});
  // MakeObjectId gives each probe a fixed id so the thief can later take robbed's id by number.
  thief->SetId(MakeObjectId(0, 901));
  robbed->SetId(MakeObjectId(0, 902));
  owner->SetId(MakeObjectId(0, 903));
  squatter->SetId(owner->GetId());  // taken: kept, unregistered
  ASSERT_EQ(squatter->GetId(), owner->GetId());
  Pass(target);
  // squatter's entry holds owner's id, which resolves to owner and not to squatter, so squatter is
  // skipped while owner is drawn.
  EXPECT_EQ(journal, (PassLines{"thief@1", "robbed@3", "owner@3"}));
  // During the thief's draw in list 1, robbed's id moves to the thief; robbed's queued entry now
  // names another object and is skipped.
  thief->during = [](Probe* self) { self->TakeOverId(MakeObjectId(0, 902)); };
  Pass(target);
  EXPECT_EQ(journal, (PassLines{"thief@1", "owner@3"}));
  EXPECT_EQ(robbed->GetId(), 0u);
}

// A node queued by hand that is no render object (or none at all) takes its
// place in the list with its id but never resolves, and the draw passes it by.
TEST_F(RenderPassTest, AQueuedNodeThatIsNoRenderObjectIsKeptButNeverResolves) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera);
  Probe* probe = AddProbe("probe", RT_SOLID, {0, 0, 5});
  auto* plain = new Node;
  plain->AttachTo(root);
  // Attaching gives the plain node an id, which its list entry keeps.
  ASSERT_NE(plain->GetId(), 0u);
  // Emptying every list leaves only the three entries queued by hand below.
  target->ClearLists();
  target->AddToList(plain, RT_SOLID);
  target->AddToList(nullptr, RT_SOLID);
  target->AddToList(probe, RT_SOLID);
  const RenderList& list = target->GetList(RT_SOLID);
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_EQ(list.GetId(0), plain->GetId());
  // plain keeps its id in the list, but it is no render object, so resolving the entry yields
  // null.
  EXPECT_EQ(list.Resolve(0), nullptr);
  EXPECT_EQ(list.GetId(1), 0u);
  EXPECT_EQ(list.Resolve(1), nullptr);
  EXPECT_EQ(list.Resolve(2), probe);
  // DrawList is called directly, not through Pass, so the journal has to be emptied by hand.
  journal.clear();
  target->DrawList(RT_SOLID);
  EXPECT_EQ(journal, (PassLines{"probe@3"}));
}

// The hooks of the test below note what they see.
PassLines g_hookJournal;

TEST_F(RenderPassTest, ListHooksAndBatchesFrameEachDrawnList) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera);
  AddProbe("solid", RT_SOLID, {0, 0, 5});
  AddProbe("post", RT_POSTPROCESS, {0, 0, 5});
  AddProbe("osd", RT_OSD, {0, 0, 5});
  g_hookJournal.clear();
  // A begin hook that returns true lets the list draw, after which its batches are drawn and then
  // its end hook runs.
  SetRenderListHooks(RT_SOLID, [] { g_hookJournal.push_back("begin 3"); return true; },
                     [] { g_hookJournal.push_back("end 3"); });
  // As post-processing does: the list is never drawn, its end hook never runs.
  SetRenderListHooks(RT_POSTPROCESS, [] { g_hookJournal.push_back("begin 11"); return false; },
                     [] { g_hookJournal.push_back("end 11"); });
  StaticBatchHooks batches;
  // The batch hook takes the index of the batch map, which is the same as the list index in this
  // non-secondary pass.
  batches.drawBatches = [](int map) { g_hookJournal.push_back("batches " + std::to_string(map)); };
  SetStaticBatchHooks(batches);
  Pass(target);
  // The hooks are global, so they are removed before the checks to keep later tests free of them.
  SetStaticBatchHooks({});
  EXPECT_EQ(journal, (PassLines{"solid@3", "osd@17"}));
  // List 11 stops at its begin hook: neither batches nor end run. List 17 has no hooks but still
  // gets its batches.
  EXPECT_EQ(g_hookJournal, (PassLines{"begin 3", "batches 3", "end 3", "begin 11", "batches 17"}));
}

// The calls counted in the profiler section of that name; -1 when it has none.
int SectionCalls(const char* name) {
  for (int slot = kProfilerFirstNamedSlot; slot < kProfilerSlotCount; ++slot) {
    const ProfilerSlot* section = ProfilerGetSlot(slot);
    // Slots may be empty; the first slot whose name matches gives the count.
    if (section && std::string(section->name) == name) return int(section->calls);
  }
  return -1;
}

TEST_F(RenderPassTest, APassIsMeasuredInFourProfilerSections) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera);
  AddProbe("glass", RT_NONSOLID, {0, 0, 5});
  AddProbe("flatGlass", RT_3DON2D_NONSOLID, {0, 0, 5});
  // The profiler is on only around the single pass, so each section counts that pass.
  ProfilerSetEnabled(true);
  Pass(target);
  ProfilerSetEnabled(false);
  EXPECT_EQ(SectionCalls("RenderTarget_init"), 1);
  EXPECT_EQ(SectionCalls("RenderTarget_generate_lists1"), 1);
  EXPECT_EQ(SectionCalls("RenderTarget_render_lists"), 1);
  EXPECT_EQ(SectionCalls("render_sort"), 2);  // lists 6 and 16
  // The lists keep their room from pass to pass.
  for (int list = 0; list < kRenderListCount; ++list) EXPECT_GE(target->GetList(list).Capacity(), 2048u);
}

// What the static-batch and editor seams of the test below were asked.
struct SeamCalls {
  // The last mesh and group handed to the highlight hook.
  DeviceMesh* mesh = nullptr;
  int group = -1;
  Node* highlighted = nullptr;
  Node* other = nullptr;
  // Counts of how often each seam was reached.
  int highlights = 0;
  int comparisons = 0;
  int menuRefreshes = 0;
};
SeamCalls g_seams;

// A drawable with a device mesh of its own, for the batch highlight.
class MeshProbe : public Probe {
 public:
  // Gives the highlight a device mesh to pass to the static-batch hook.
  DeviceMesh* GetDeviceMesh() override { return mesh; }
  DeviceMesh* mesh = nullptr;
};

TEST_F(RenderPassTest, BatchHighlightAndComparisonAndTheOverrideCameraReachTheirSeams) {
  // These setters reach their seams at once, so neither a camera nor a pass is needed.
  RenderTarget* target = AddTarget(nullptr);
  g_seams = {};
  StaticBatchHooks batches;
  batches.highlightBatchOfMesh = [](DeviceMesh* mesh, int group) {
    ++g_seams.highlights;
    g_seams.mesh = mesh;
    g_seams.group = group;
  };
  batches.compareBatches = [](Node* highlighted, Node* other) {
    ++g_seams.comparisons;
    g_seams.highlighted = highlighted;
    g_seams.other = other;
  };
  SetStaticBatchHooks(batches);
  struct MenuCounter : ShellServices {
    void RefreshEditorMenus() override { ++g_seams.menuRefreshes; }
  } shell;
  SetShellServices(&shell);

  auto* probe = new MeshProbe;
  probe->AttachAsLastChild(root);
  std::unique_ptr<DeviceMesh> mesh(device->CreateMesh());
  probe->mesh = mesh.get();
  // Highlighting calls the hook at once with the probe's mesh and group 0.
  target->SetHighlightedBatch(probe->GetId());
  EXPECT_EQ(g_seams.highlights, 1);
  EXPECT_EQ(g_seams.mesh, mesh.get());
  EXPECT_EQ(g_seams.group, 0);
  target->SetRtFlags(RENDERTARGET_SECONDARY);
  // On a SECONDARY target the same highlight uses group 1.
  target->SetHighlightedBatch(probe->GetId());
  EXPECT_EQ(g_seams.group, 1);
  // A node that is no render object highlights no batch.
  target->SetHighlightedBatch(root->GetFirstChild()->GetId());
  EXPECT_EQ(g_seams.mesh, nullptr);

  // The probe is highlighted again because the comparison hands the highlighted node to its hook
  // along with the other one.
  target->SetHighlightedBatch(probe->GetId());
  Probe* other = AddProbe("other", RT_SOLID, {0, 0, 5});
  target->SetCompareWithBatch(other->GetId());
  EXPECT_EQ(g_seams.comparisons, 1);
  EXPECT_EQ(g_seams.highlighted, probe);
  EXPECT_EQ(g_seams.other, other);
  EXPECT_EQ(target->GetCompareWithBatchId(), other->GetId());

  Camera* camera = AddCamera();
  // Setting the override camera asks the shell to refresh the editor menus once.
  target->SetOverrideCamera(camera->GetId());
  EXPECT_EQ(g_seams.menuRefreshes, 1);
  // The hooks and the shell are global and are reset so later tests do not reach this test's
  // lambdas or its shell, which goes out of scope here.
  SetStaticBatchHooks({});
  SetShellServices(nullptr);
}

class RenderPassWithoutVertexShadersTest : public RenderPassTest {
 protected:
  // Set in the constructor because SetUp reads it when it prepares the device.
  RenderPassWithoutVertexShadersTest() { withoutVertexShaders = true; }
};

TEST_F(RenderPassWithoutVertexShadersTest, TheStencilListNeedsVertexShaders) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera);
  AddProbe("stencil", RT_STENCIL, {0, 0, 5});
  AddProbe("solid", RT_SOLID, {0, 0, 5});
  Pass(target);
  // Without vertex shaders the STENCIL list is skipped, while the other lists draw as usual.
  EXPECT_EQ(journal, (PassLines{"solid@3"}));
}

// The statistics text, as the debug batch would get it.
PassLines g_text;

TEST_F(RenderPassTest, ShowStatsWritesTenRowsThroughTheDebugTextBatch) {
  Camera* camera = AddCamera();
  RenderTarget* target = AddTarget(camera, RENDERTARGET_DEFAULT_FLAGS | RENDERTARGET_SHOWSTATS);
  AddProbe("solid", RT_SOLID, {0, 0, 5});
  device->GetStatistics()->numModelsRendered = 7;
  device->GetStatistics()->numSubmeshUpdates = 3;
  DebugTextBatchHooks text;
  // Each row is written as "x,y,colour in hex,text" so that position and colour can be checked by
  // string.
  text.addText = [](float x, float y, uint32 colour, const char* line) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%g,%g,%08X,%s", x, y, colour, line);
    g_text.push_back(buffer);
  };
  text.flush = [](uint32 flags) { g_text.push_back("flush " + std::to_string(flags)); };
  SetDebugTextBatchHooks(text);
  g_text.clear();
  Pass(target);
  SetDebugTextBatchHooks({});
  // Ten rows of two writes each (value at x 400, name at x 450) and one flush make 21. Rows are 20
  // apart from y 10: entry 13 is the name of row 6, at 10 + 6 * 20 = 130, and entries 18 and 19
  // are row 9, at 190.
  ASSERT_EQ(g_text.size(), 21u);
  EXPECT_EQ(g_text[0], "400,10,FFFFFFFF,7");
  EXPECT_EQ(g_text[1], "450,10,FFFFFFFF,iNumModelsRendered");
  EXPECT_EQ(g_text[13], "450,130,FFFFFFFF,iNumStateBlocksCreated");
  EXPECT_EQ(g_text[18], "400,190,FFFFFFFF,3");
  EXPECT_EQ(g_text[19], "450,190,FFFFFFFF,iNumSubmeshUpdates");
  EXPECT_EQ(g_text[20], "flush 513");
  // Without the flag nothing is written; without the batch nothing happens.
  target->SetRtFlags(RENDERTARGET_DEFAULT_FLAGS);
  g_text.clear();
  SetDebugTextBatchHooks(text);
  // The batch is installed, but with SHOWSTATS off the pass writes no text.
  Pass(target);
  SetDebugTextBatchHooks({});
  EXPECT_TRUE(g_text.empty());
  target->SetRtFlags(RENDERTARGET_SHOWSTATS);
  // SHOWSTATS without a debug text batch writes nothing and does not keep the pass from drawing.
  Pass(target);
  EXPECT_EQ(journal, (PassLines{"solid@3"}));
}

TEST_F(RenderPassTest, FlagsCopyTheHideBitsIntoTheBatchDisplayMask) {
  RenderTarget* target = AddTarget(nullptr);
  CurrentRenderPass().batchDisplayMask = 0x9;
  target->SetRtFlags(RENDERTARGET_HIDESTATIC);
  // The mask starts at 0x9. HIDESTATIC sets 0x2, giving 0xB; HIDEDYNAMIC with CULLING gives 0x9 |
  // 0x4 = 0xD, where 0x2 is cleared again; no flags give back 0x9. Bits outside 0x2 and 0x4 are
  // kept.
  EXPECT_EQ(CurrentRenderPass().batchDisplayMask, 0xBu);
  target->SetRtFlags(RENDERTARGET_HIDEDYNAMIC | RENDERTARGET_CULLING);
  EXPECT_EQ(CurrentRenderPass().batchDisplayMask, 0xDu);
  target->SetRtFlags(0);
  EXPECT_EQ(CurrentRenderPass().batchDisplayMask, 0x9u);
}

TEST_F(RenderPassTest, TheFirstTargetIsTheMainOneUntilItDies) {
  RenderTarget* first = AddTarget(nullptr);
  RenderTarget* second = AddTarget(nullptr);
  EXPECT_EQ(GetMainRenderTarget(), first);
  first->Destroy();
  // When the first target dies there is no main target, even though second is still alive; only a
  // target made afterwards becomes main.
  EXPECT_EQ(GetMainRenderTarget(), nullptr);
  RenderTarget* third = AddTarget(nullptr);
  EXPECT_EQ(GetMainRenderTarget(), third);
  (void)second;
}

int g_releases = 0;

TEST_F(RenderPassTest, TheClassRegistersItsPropertiesMethodsAndCamera) {
  ClassType* type = RenderTarget::ClassRecord;
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetParent(), Node::ClassRecord);
  EXPECT_NE(type->GetFlags() & CLASS_UPDATE_IN_EDITOR, 0u);
  const char* names[] = {"currentcamera", "overridecamera", "renderroot", "renderroot2", "backgroundcolor",
                         "fogcolor", "fogdensity", "fogfalloff", "rt_flags", "bmp", "highlightedbatch",
                         "comparewithbatch", "shader"};
  // The thirteen names are the class's last properties, in this order.
  int first = type->GetNumProperties() - int(std::size(names));
  for (int i = 0; i < int(std::size(names)); ++i)
    EXPECT_STREQ(type->GetProperty(first + i)->GetName(), names[i]);
  auto* target = static_cast<RenderTarget*>(type->CreateInstance());
  made.push_back(target);
  std::string text;
  type->FindProperty("rt_flags")->GetAsText(target, text);
  // A new target's flags read back through the property as the decimal number "132".
  EXPECT_EQ(text, "132");
  EXPECT_EQ(target->GetBackgroundColor(), 0x80808080u);
  EXPECT_EQ(target->GetFogFalloff(), 0.5f);

  // "Rebatch()" frees every static batch.
  g_releases = 0;
  // The hook counts how many times the release of all batches is asked for.
  SetReleaseAllBatches([] { ++g_releases; });
  ScriptFunction* rebatch = type->FindMethod("Rebatch", true);
  ASSERT_NE(rebatch, nullptr);
  Word block[2] = {};
  // Rebatch is called through its script entry with a zeroed two-word argument block.
  rebatch->Call(target, block);
  EXPECT_EQ(g_releases, 1);
  int32 value = 0;
  EXPECT_TRUE(LookupScriptConstant("RENDERTARGET_HIDEDYNAMIC", value));
  // The flag constant is also known to scripts, under its own name, with the value 1024.
  EXPECT_EQ(value, 1024);

  // A camera made current by its own method becomes the first target's camera.
  Camera* camera = AddCamera();
  RenderTarget* inTree = AddTarget(nullptr);
  // The camera's own method, not SetCurrentCamera, is expected to give the target its camera id.
  camera->SetAsCurrent();
  EXPECT_EQ(inTree->GetCurrentCameraId(), camera->GetId());
}

}  // namespace
