#include "core/Assertion.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "core/Log.h"
#include "platform/Dialogs.h"

namespace {
enum AssertionButton { BUTTON_BREAKPOINT = 0, BUTTON_IGNORE_ONCE = 1, BUTTON_IGNORE_KIND = 2 };
}

bool ReportAssertion(const char* condition, int channel, const char* message) {
  std::string title = std::string("Assertion failed (") + GetLogChannelName(channel) + ")";
  std::string body = std::string("Condition ") + condition + " failed.\n" + message;
  std::printf("%s: %s\n", title.c_str(), body.c_str());
  std::fflush(stdout);
  LogPrintf("%s: %s", title.c_str(), body.c_str());
  if (!IsLogChannelEnabled(channel)) return false;

  int answer = platform::AskUser(title, body, "breakpoint#ignore once#ignore this kind",
                                 BUTTON_IGNORE_ONCE);
  if (answer == BUTTON_BREAKPOINT) std::raise(SIGTRAP);
  return answer == BUTTON_IGNORE_KIND;
}
