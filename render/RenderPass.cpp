#include "render/RenderPass.h"

#include "core/Log.h"

RenderPassState render_pass_detail::currentPass;

namespace {

RenderListHooks g_listHooks[kRenderListCount];
const RenderListHooks kNoHooks;

}  // namespace

void SetRenderListHooks(int list, RenderListBeginHook begin, RenderListEndHook end) {
  if (list < 0 || list >= kRenderListCount) {
    LogPrintf("SetRenderListHooks: no render list %d", list);
    return;
  }
  g_listHooks[list] = RenderListHooks{begin, end};
}

const RenderListHooks& GetRenderListHooks(int list) {
  return list >= 0 && list < kRenderListCount ? g_listHooks[list] : kNoHooks;
}

void ResetRenderPass() {
  CurrentRenderPass() = RenderPassState{};
  for (RenderListHooks& hooks : g_listHooks) hooks = RenderListHooks{};
}
