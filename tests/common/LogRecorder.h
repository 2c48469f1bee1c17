#pragma once
// Test helper: records every line that reaches the log sink while it is alive,
// then restores the previous sink.
//   LogRecorder log;
//   ...
//   EXPECT_TRUE(log.Contains("not found"));
#include <string>
#include <vector>

#include "core/Log.h"

class LogRecorder {
 public:
  struct Line {
    std::string channel;
    std::string text;
  };

  LogRecorder() : previous_(SetLogSink(&Record)) { Storage().clear(); }
  ~LogRecorder() { SetLogSink(previous_); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  const std::vector<Line>& Lines() const { return Storage(); }
  bool Contains(const std::string& part) const {
    for (const Line& line : Storage())
      if (line.text.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  static std::vector<Line>& Storage() {
    static std::vector<Line> lines;
    return lines;
  }
  static void Record(const char* channel, const char* text) { Storage().push_back({channel, text}); }

  LogSink previous_;
};
