#include "render/RenderTargetSeams.h"

namespace {

StaticBatchHooks g_staticBatchHooks;
DebugTextBatchHooks g_debugTextBatchHooks;

}  // namespace

void SetStaticBatchHooks(const StaticBatchHooks& hooks) { g_staticBatchHooks = hooks; }
const StaticBatchHooks& GetStaticBatchHooks() { return g_staticBatchHooks; }

void SetDebugTextBatchHooks(const DebugTextBatchHooks& hooks) { g_debugTextBatchHooks = hooks; }
const DebugTextBatchHooks& GetDebugTextBatchHooks() { return g_debugTextBatchHooks; }

