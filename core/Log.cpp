#include "core/Log.h"

#include <cstdio>

namespace {

void DiscardLog(const char*, const char*) {}

LogSink g_logSink = DiscardLog;

// Two alternating buffers, as the format helpers keep them.
char g_logBuffers[2][4096];
int g_logToggle = 0;

const char* FormatLogText(const char* format, va_list args) {
  g_logToggle ^= 1;
  vsnprintf(g_logBuffers[g_logToggle], sizeof(g_logBuffers[0]), format, args);
  return g_logBuffers[g_logToggle];
}

}  // namespace

LogSink SetLogSink(LogSink sink) {
  LogSink previous = g_logSink;
  g_logSink = sink ? sink : DiscardLog;
  return previous;
}

void LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatLogText(format, args);
  va_end(args);
  g_logSink("", text);
}

void LogPrintfTo(const char* channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatLogText(format, args);
  va_end(args);
  g_logSink(channel, text);
}

void LogErrorAt(const char* channel, int position, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* message = FormatLogText(format, args);
  va_end(args);
  LogPrintfTo(channel, "%d.%d: %s", position >> 16, position & 0xFFFF, message);
}
