#pragma once
// Where the device layer's messages go. The layer sits below the engine's log, so it
// reports through one hook that the render device points at that log; until a hook
// is set, messages are written to standard error.
//
// Refusals (a call the imitated device leaves undefined, a bad argument) are errors:
// the call returns InvalidCall and one line says which call and why.

namespace platform {

enum class GfxMessageLevel { Info, Warning, Error };

using GfxMessageHook = void (*)(GfxMessageLevel level, const char* text);

// Installs the hook; null restores standard error. Returns the previous hook.
GfxMessageHook SetGfxMessageHook(GfxMessageHook hook);

void GfxMessage(GfxMessageLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
#define GfxError(...) ::platform::GfxMessage(::platform::GfxMessageLevel::Error, __VA_ARGS__)
#define GfxWarning(...) ::platform::GfxMessage(::platform::GfxMessageLevel::Warning, __VA_ARGS__)

}  // namespace platform
