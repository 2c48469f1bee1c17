// The render pass of RenderTarget: camera, fog and clears, the walk into the
// render lists with ContainerBox culling, and the drawing of the lists.
#include <cstdio>

#include "core/FrameProfiler.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/math/ViewFrustum.h"
#include "render/Camera.h"
#include "render/RenderObject.h"
#include "render/RenderTarget.h"
#include "render/RenderTargetSeams.h"
#include "render/SpriteRun.h"
#include "render/device/RenderDevice.h"
#include "scene/ContainerBox.h"
#include "scene/SceneGlobals.h"
#include "scene/SignalReceiverMap.h"

namespace {

// Clear-mask bits of rt_flags: clear_frame, clear_z, clear_stencil map to the
// device's 1, 2, 4.
constexpr int kClearFlagsShift = 4;
constexpr uint32 kClearFlagsMask = CLEAR_TARGET | CLEAR_DEPTH | CLEAR_STENCIL;

// The statistics shown by SHOWSTATS, in row order.
struct StatisticRow {
  const char* name;
  int32_t RenderStatistics::*counter;
};
constexpr StatisticRow kStatisticRows[] = {
    {"iNumModelsRendered", &RenderStatistics::numModelsRendered},
    {"iNumPrimitivesRendered", &RenderStatistics::numPrimitivesRendered},
    {"iNumShadedModelsRendered", &RenderStatistics::numShadedModelsRendered},
    {"iNumStaticBatchesRendered", &RenderStatistics::numStaticBatchesRendered},
    {"iNumDynamicBatchesRendered", &RenderStatistics::numDynamicBatchesRendered},
    {"iNumModelsInHighlightedBatch", &RenderStatistics::numModelsInHighlightedBatch},
    {"iNumStateBlocksCreated", &RenderStatistics::numStateBlocksCreated},
    {"iNumStateBlocksApplied", &RenderStatistics::numStateBlocksApplied},
    {"iNumDeclarationUpdates", &RenderStatistics::numDeclarationUpdates},
    {"iNumSubmeshUpdates", &RenderStatistics::numSubmeshUpdates},
};
constexpr uint32 kStatisticsTextRenderFlags = 0x201;

// The walk asks the cache for the drawable this many arena slots ahead: drawables
// made in tree order lie in consecutive slots, and a step of the walk is too short
// to hide a trip to memory behind it. A wrong guess (drawables made out of order,
// larger ones on the heap) costs some memory traffic and no fault.
constexpr size_t kWalkPrefetchSlots = 8;

// The lines of a drawable the walk reads: its vtable pointer and id, its links
// and flags (the node's last fields), and its render type.
void PrefetchDrawableAhead(const Node* node) {
  const char* ahead = reinterpret_cast<const char*>(node) + kWalkPrefetchSlots * RenderObject::kArenaSlotBytes;
  __builtin_prefetch(ahead);
  __builtin_prefetch(ahead + sizeof(Node) - 1);
  __builtin_prefetch(ahead + RenderObject::PassLineOffset());
}

}  // namespace

void RenderTarget::RenderPass() {
  RenderDevice* device = GetRenderDevice();
  if (!device) return;

  int2 viewportSize = device->GetViewportSize();
  if (!(viewportSize == lastViewportSize_)) {
    Signal signal;
    signal.value = 1.0f;
    BroadcastNamedSignal("viewport_changed", signal);
    lastViewportSize_ = viewportSize;
  }
  RenderPassState& pass = CurrentRenderPass();
  pass.targetFlags = rtFlags_;

  int initSection = ProfilerBegin("RenderTarget_init");
  // Kept with its id: a Render may destroy it before it is restored.
  Pivot* previousCamera = CurrentCamera;
  ObjectId previousCameraId = previousCamera ? previousCamera->GetId() : 0;
  if (Camera* camera = LiveCamera(currentCamera_)) CurrentCamera = camera;
  if (Camera* camera = LiveCamera(overrideCamera_)) CurrentCamera = camera;
  auto* camera = dynamic_cast<Camera*>(CurrentCamera);
  if (!camera) {
    ProfilerEndSlot(initSection);
    return;
  }
  device->SetProjection(camera->GetProjectionMatrix());
  device->SetCameraMatrix(*camera->GetWorldMatrix());
  camera->UpdateFrustum();
  const ViewFrustum* frustum = (rtFlags_ & RENDERTARGET_CULLING) ? &camera->GetFrustum() : nullptr;
  device->SetExp2Fog(fogColor_, fogDensity_);
  device->SetFogEnable(fogDensity_ > 0.0f);
  ProfilerEndSlot(initSection);

  int listsSection = ProfilerBegin("RenderTarget_generate_lists1");
  ClearLists();
  Node* root = LiveNode(renderRoot_);
  if (!root) root = SceneRoot;
  int count = root ? AddToLists(root, frustum) : 0;
  if (Node* root2 = LiveNode(renderRoot2_)) count += AddToLists(root2, frustum);
  ProfilerEndSlot(listsSection);

  int drawSection = ProfilerBegin("RenderTarget_render_lists");
  if (count != 0) {
    uint32 clearMask = (rtFlags_ >> kClearFlagsShift) & kClearFlagsMask;
    if (clearMask) device->Clear(clearMask, backgroundColor_);
    for (int list = RT_BACKDROP; list < kRenderListCount; ++list) DrawList(list);
    pass.currentList = -1;
  }
  ProfilerEndSlot(drawSection);

  if (rtFlags_ & RENDERTARGET_SHOWSTATS) ShowStatistics();
  if (rtFlags_ & RENDERTARGET_SECONDARY) {
    bool gone = previousCameraId != 0 && FindObjectById(previousCameraId) != previousCamera;
    CurrentCamera = gone ? nullptr : previousCamera;
  }
}

void RenderTarget::ShowStatistics() {
  const DebugTextBatchHooks& text = GetDebugTextBatchHooks();
  RenderDevice* device = GetRenderDevice();
  RenderStatistics* statistics = device ? device->GetStatistics() : nullptr;
  if (!text.addText || !statistics) return;
  float y = 10.0f;
  for (const StatisticRow& row : kStatisticRows) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", statistics->*row.counter);
    text.addText(400.0f, y, 0xFFFFFFFF, number);
    text.addText(450.0f, y, 0xFFFFFFFF, row.name);
    y += 20.0f;
  }
  if (text.flush) text.flush(kStatisticsTextRenderFlags);
}

// --- the walk -------------------------------------------------------------------

inline int RenderTarget::ListOfRenderType(Node* node, int type) {
  return type >= 0 && type < kRenderListCount ? type : ListOfBadRenderType(node, type);
}

int RenderTarget::AddToLists(Node* root, const ViewFrustum* frustum) {
  if (!root) return 0;
  // Boxes are classified in the current camera's space; without one nothing
  // can be culled.
  auto* camera = dynamic_cast<Camera*>(CurrentCamera);
  if (!camera) frustum = nullptr;
  int count = 0;
  // Below a container wholly inside the frustum nothing is culled: the walk
  // goes on without frustum until it leaves that container's subtree.
  const ViewFrustum* active = frustum;
  Node* insideRoot = nullptr;
  // Iterative pre-order: chains of any depth are safe.
  for (Node* node = root; node;) {
    PrefetchDrawableAhead(node);
    bool descend = true;
    if (active && node->HasFlag(NODE_IS_CONTAINERBOX)) {
      bool whollyInside = false;
      descend = CullContainer(static_cast<ContainerBox*>(node), *active, *camera, whollyInside);
      if (descend && whollyInside) {
        active = nullptr;
        insideRoot = node;
      }
    }
    if (descend && !node->IsEnabled()) descend = false;
    if (descend) {
      ++count;
      if (node->HasFlag(NODE_IS_RENDEROBJECT)) {
        auto* object = static_cast<RenderObject*>(node);
        lists_[ListOfRenderType(object, static_cast<int>(object->GetRenderType()))].AddRenderObject(object);
      } else if (Pivot* pivot = AsPivot(node); pivot && pivot->IsCameraDependent()) {
        pivot->UpdateWorldMatrix();
      }
    }
    if (insideRoot) {
      if (Node* next = node->GetNextInSubtree(insideRoot, descend)) {
        node = next;
        continue;
      }
      insideRoot = nullptr;
      active = frustum;
    }
    node = node->GetNextInSubtree(root, descend);
  }
  return count;
}

bool RenderTarget::CullContainer(ContainerBox* box, const ViewFrustum& frustum, Camera& camera,
                                  bool& whollyInside) {
  if (!box->HasExtentFlag(EXTENTS_VISUALCULL)) return true;
  if (box->HasExtentFlag(EXTENTS_FORCECULL)) {
    box->SetCulled(false, false);
    return false;
  }
  // Screen-space containers are not in the camera's view volume.
  if (IsScreenSpaceMode(box->GetMatrixMode())) return true;
  AABB extents = box->GetWorldExtents();
  float3 half = (extents.max - extents.min) * 0.5f;
  float3 centre = camera.WorldToLocal(extents.min + half);
  int where = frustum.ClassifySphere(centre, half.Length());
  // Centre outside a plane that the sphere still reaches: the camera's corner
  // test decides.
  if (where == 1) where = camera.CheckAABBVisibility(extents.min, extents.max) == 0 ? 0 : 2;
  switch (where) {
    case 0:
      box->SetCulled(true, true);
      return false;
    case 3:
      box->SetCulled(false, true);
      whollyInside = true;
      return true;
    default:
      box->SetCulled(false, false);
      return true;
  }
}

void RenderTarget::AddToList(Node* node, int list) {
  lists_[ListOfRenderType(node, list)].Add(node);
}

int RenderTarget::ListOfBadRenderType(Node* node, int type) {
  // Damaged files hold any render type: such a node is never drawn.
  if (!badRenderTypeLogged_)
    LogPrintf("RenderTarget: %s: render type %d of %s does not exist; drawn as INVISIBLE",
              GetDisplayName().c_str(), type, node ? node->GetDisplayName().c_str() : "(none)");
  badRenderTypeLogged_ = true;
  return RT_INVISIBLE;
}

void RenderTarget::ClearLists() {
  for (RenderList& list : lists_) list.Clear();
}

// --- drawing ----------------------------------------------------------------------

// Inlined into the loop of DrawList, its one caller: the draw of every entry
// runs it, and as a call of its own it spans cache lines that the drawing
// between two entries has pushed out.
[[gnu::always_inline]] inline void RenderTarget::DrawObject(RenderObject* node, int list) {
  // Whatever else draws comes after the sprites before it.
  if (spriteRun_ && spriteRun_->Pending() && !node->JoinsSpriteRun()) spriteRun_->Flush();
  if ((node->GetRenderFlagWord() & RENDER_CACHE_DRAW_BITS) != RENDER_CACHE_DRAW_BITS) {
    node->UpdateRenderState();
    node->SetCacheBits(RENDER_CACHE_DRAW_BITS);
  }
  int next = node->Render();
  if (next > list) QueueAgain(node, next);
}

void RenderTarget::DrawList(int list) {
  if (list < 0 || list >= kRenderListCount || lists_[list].Empty()) return;
  // A copy: a hook may set hooks.
  const RenderListHooks hooks = GetRenderListHooks(list);
  if (hooks.begin && !hooks.begin()) return;
  if (list == RT_NONSOLID || list == RT_3DON2D_NONSOLID) {
    int sortSection = ProfilerBegin("render_sort");
    SortByDepth(list);
    ProfilerEndSlot(sortSection);
  }
  RenderPassState& pass = CurrentRenderPass();
  pass.currentList = list;
  pass.batchMapIndex = list + ((rtFlags_ & RENDERTARGET_SECONDARY) ? kSecondaryBatchMapOffset : 0);
  const bool staticBatching = list == RT_SOLID && (rtFlags_ & RENDERTARGET_BATCHING);
  if (!spriteRun_) spriteRun_ = std::make_unique<SpriteRun>();
  pass.spriteRun = staticBatching || !SpriteRunsEnabled() ? nullptr : spriteRun_.get();
  // Entries queued again go to later lists only, so this one does not grow.
  RenderList& entries = lists_[list];
  for (size_t i = 0; i < entries.Size(); ++i) {
    entries.Prefetch(i + 1);
    if (RenderObject* object = entries.Resolve(i)) DrawObject(object, list);
  }
  spriteRun_->Flush();
  pass.spriteRun = nullptr;
  if (auto drawBatches = GetStaticBatchHooks().drawBatches) drawBatches(pass.batchMapIndex);
  if (hooks.end) hooks.end();
}

void RenderTarget::QueueAgain(RenderObject* node, int next) {
  if (next >= kRenderListCount) {
    if (!badRenderResultLogged_)
      LogPrintf("RenderTarget: %s: %s asked to be drawn again in render list %d, which does not exist; ignored",
                GetDisplayName().c_str(), node->GetDisplayName().c_str(), next);
    badRenderResultLogged_ = true;
    return;
  }
  lists_[next].AddRenderObject(node);
}
