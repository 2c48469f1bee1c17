#include "core/Log.h"

#include <cstring>

#include "core/Format.h"

namespace {

void DiscardLog(const char*, const char*) {}

LogSink g_logSink = DiscardLog;

const char* const kChannelNames[LOG_CHANNEL_COUNT] = {"info", "warning", "error", "fatal"};
unsigned g_logMask = 0;  // bit n: channel n enabled

// False only for one of the four channels while it is switched off.
bool IsChannelOpen(const char* channel) {
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i)
    if (std::strcmp(channel, kChannelNames[i]) == 0) return IsLogChannelEnabled(i);
  return true;
}

}  // namespace

LogSink SetLogSink(LogSink sink) {
  LogSink previous = g_logSink;
  g_logSink = sink ? sink : DiscardLog;
  return previous;
}

const char* GetLogChannelName(int channel) {
  return channel >= 0 && channel < LOG_CHANNEL_COUNT ? kChannelNames[channel] : "unknown";
}

void SetLogMask(const char* text) {
  g_logMask = 0;
  for (int i = 0; i < LOG_CHANNEL_COUNT; ++i)
    if (std::strstr(text, kChannelNames[i])) g_logMask |= 1u << i;
}

bool IsLogChannelEnabled(int channel) {
  return channel >= 0 && channel < LOG_CHANNEL_COUNT && (g_logMask >> channel & 1u);
}

void LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatTempV(format, args);
  va_end(args);
  g_logSink("", text);
}

void LogPrintfTo(const char* channel, const char* format, ...) {
  if (!IsChannelOpen(channel)) return;
  va_list args;
  va_start(args, format);
  const char* text = FormatTempV(format, args);
  va_end(args);
  g_logSink(channel, text);
}

void LogErrorAt(const char* channel, int position, const char* format, ...) {
  if (!IsChannelOpen(channel)) return;
  va_list args;
  va_start(args, format);
  const char* message = FormatTempV(format, args);
  va_end(args);
  LogPrintfTo(channel, "%u.%u: %s", unsigned(position) >> 16, unsigned(position) & 0xFFFFu, message);
}
