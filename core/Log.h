#pragma once
// Log entry points and log channels.
//
// A message is formatted into the temporary format buffers (FormatTemp) and
// handed to one sink function with its channel name ("" for plain LogPrintf).
// The system's sink discards everything; tests install their own to observe
// what was logged.
//
// The four channels "info", "warning", "error" and "fatal" can be switched off
// with SetLogMask (all are off until it is called); a message sent to a channel
// that is off is not even formatted. Plain LogPrintf and channels of other names
// ("system", "resource", "script", ...) always reach the sink.
#include <cstdarg>

using LogSink = void (*)(const char* channel, const char* text);

// Installs a sink; null restores the discarding one. Returns the previous sink.
LogSink SetLogSink(LogSink sink);

enum LogChannel { LOG_INFO = 0, LOG_WARNING = 1, LOG_ERROR = 2, LOG_FATAL = 3, LOG_CHANNEL_COUNT = 4 };

// "info", "warning", "error", "fatal"; "unknown" for any other number.
const char* GetLogChannelName(int channel);
// Enables each channel whose name occurs anywhere in text (case-sensitive),
// disables the others: "info,warning,error,fatal" enables all, "" none.
void SetLogMask(const char* text);
bool IsLogChannelEnabled(int channel);

void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrintfTo(const char* channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Logs "line.column: message"; position packs the line in the upper 16 bits
// and the column in the lower 16.
void LogErrorAt(const char* channel, int position, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
