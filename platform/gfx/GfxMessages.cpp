#include "platform/gfx/GfxMessages.h"

#include <cstdarg>
#include <cstdio>

namespace platform {
namespace {

void WriteToStandardError(GfxMessageLevel level, const char* text) {
  static const char* const names[] = {"info", "warning", "error"};
  std::fprintf(stderr, "[gfx %s] %s\n", names[static_cast<int>(level)], text);
}

GfxMessageHook g_hook = &WriteToStandardError;

}  // namespace

GfxMessageHook SetGfxMessageHook(GfxMessageHook hook) {
  GfxMessageHook previous = g_hook;
  g_hook = hook ? hook : &WriteToStandardError;
  return previous == &WriteToStandardError ? nullptr : previous;
}

void GfxMessage(GfxMessageLevel level, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_hook(level, text);
}

}  // namespace platform
