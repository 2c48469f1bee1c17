#pragma once
// The render-pass globals that a render target shares with the drawables it
// draws and with static batching, and the per-list hooks.
//
// The current camera is the scene's CurrentCamera (scene/RenderServices.h);
// everything else a pass publishes lives here, in one place: the list being
// drawn (SubmitMesh batches only list 3), the drawing target's rt_flags, the
// batch map the list collects into (the list index, plus 32 for a SECONDARY
// target), the batch display mask (the target's hidestatic and hidedynamic
// bits, read by static batching) and the target's sprite run, which sprites of
// the list join instead of drawing one by one (none in list 3 under static
// batching, where every mesh goes to the batches).
//
// Each of the 18 lists may have a begin hook, which can refuse the list, and
// an end hook, called after it. The render target's constructor sets those of
// lists 1, 9 and 13; other classes (post-processing, shadow volumes) set their
// own. ResetRenderPass (the render target class's clean-up) empties all.
// Main thread only.
#include "core/Types.h"

class SpriteRun;

// Number of render lists, one per render type.
inline constexpr int kRenderListCount = 18;

// Render-target flags (rt_flags), in bit order.
enum : uint32 {
  RENDERTARGET_SIMPLE_SORT = 1,          // depth sort by world z
  RENDERTARGET_RENDER_TO_TEXTURE = 2,    // stored only
  RENDERTARGET_CULLING = 4,              // frustum culling of ContainerBox subtrees
  RENDERTARGET_SECONDARY = 8,            // own batch maps; the current camera is restored after the pass
  RENDERTARGET_CLEAR_FRAMEBUFFER = 16,
  RENDERTARGET_CLEAR_ZBUFFER = 32,
  RENDERTARGET_CLEAR_STENCILBUFFER = 64,
  RENDERTARGET_BATCHING = 128,           // list 3 drawn through static batches
  RENDERTARGET_SHOWSTATS = 256,          // the device statistics as text
  RENDERTARGET_HIDESTATIC = 512,         // static batches hidden
  RENDERTARGET_HIDEDYNAMIC = 1024,       // meshes not batched statically hidden
  RENDERTARGET_DEFAULT_FLAGS = RENDERTARGET_CULLING | RENDERTARGET_BATCHING,
};

// Batch map offset of a SECONDARY target.
inline constexpr int kSecondaryBatchMapOffset = 32;

struct RenderPassState {
  int currentList = -1;       // the list being drawn; -1 outside a pass
  uint32 targetFlags = 0;     // rt_flags of the target in its pass
  int batchMapIndex = -1;     // the list index, + 32 for a SECONDARY target
  uint32 batchDisplayMask = 0;  // bit 1 hides static batches, bit 2 dynamic ones
  SpriteRun* spriteRun = nullptr;  // where sprites of the list being drawn go; null: each draws itself
};
namespace render_pass_detail {
extern RenderPassState currentPass;
}  // namespace render_pass_detail
// Inline: SubmitMesh and the drawables read it for every mesh they draw.
inline RenderPassState& CurrentRenderPass() { return render_pass_detail::currentPass; }

// A begin hook answers whether its list is drawn; an end hook runs after it.
using RenderListBeginHook = bool (*)();
using RenderListEndHook = void (*)();
struct RenderListHooks {
  RenderListBeginHook begin = nullptr;
  RenderListEndHook end = nullptr;
};

// Sets both hooks of a list (null empties one); a list outside 0..17 is
// refused (logged).
void SetRenderListHooks(int list, RenderListBeginHook begin, RenderListEndHook end);
// The hooks of a list; empty ones outside 0..17.
const RenderListHooks& GetRenderListHooks(int list);

// The pass state and every hook back to their start.
void ResetRenderPass();
