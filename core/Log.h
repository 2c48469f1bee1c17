#pragma once
// Log entry points. Messages are formatted into the temporary format buffers
// and handed to one sink function with their channel name ("" for plain
// LogPrintf). The system's sink discards them; tests install their own to
// observe what was logged.
#include <cstdarg>

using LogSink = void (*)(const char* channel, const char* text);

// Installs a sink; null restores the discarding one. Returns the previous sink.
LogSink SetLogSink(LogSink sink);

void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrintfTo(const char* channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
// position packs the line in the upper 16 bits and the column in the lower 16.
void LogErrorAt(const char* channel, int position, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
