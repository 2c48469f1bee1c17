#include <gtest/gtest.h>

#include "common/LogRecorder.h"
#include "core/Format.h"
#include "core/Log.h"

namespace {
class LogChannels : public testing::Test {
 protected:
  void TearDown() override { SetLogMask(""); }
};
}  // namespace

TEST_F(LogChannels, MaskEnablesTheChannelsNamedInTheText) {
  struct Case {
    const char* text;
    bool info, warning, error, fatal;
  };
  const Case cases[] = {
      {"info,warning,error,fatal", true, true, true, true},
      {"error", false, false, true, false},
      {"fatal info", true, false, false, true},
      {"", false, false, false, false},
      {"ERROR,Info", false, false, false, false},  // case-sensitive
      {"terrors", false, false, true, false},      // a substring is enough
  };
  for (const Case& c : cases) {
    SetLogMask(c.text);
    EXPECT_EQ(IsLogChannelEnabled(LOG_INFO), c.info) << c.text;
    EXPECT_EQ(IsLogChannelEnabled(LOG_WARNING), c.warning) << c.text;
    EXPECT_EQ(IsLogChannelEnabled(LOG_ERROR), c.error) << c.text;
    EXPECT_EQ(IsLogChannelEnabled(LOG_FATAL), c.fatal) << c.text;
  }
}

TEST_F(LogChannels, SinkReceivesChannelAndTextOfOpenChannelsOnly) {
  LogRecorder log;
  SetLogMask("warning");
  LogPrintf("plain %d", 1);
  LogPrintfTo("warning", "w %s", "x");
  LogPrintfTo("info", "dropped");
  LogPrintfTo("resource", "other channels always pass");
  LogErrorAt("error", 5 << 16 | 3, "dropped too");
  ASSERT_EQ(log.Lines().size(), 3u);
  EXPECT_EQ(log.Lines()[0].channel, "");
  EXPECT_EQ(log.Lines()[0].text, "plain 1");
  EXPECT_EQ(log.Lines()[1].channel, "warning");
  EXPECT_EQ(log.Lines()[1].text, "w x");
  EXPECT_EQ(log.Lines()[2].channel, "resource");
}

TEST_F(LogChannels, ErrorAtPrefixesLineAndColumn) {
  LogRecorder log;
  LogErrorAt("script", 5 << 16 | 3, "bad %s", "token");
  // A position whose top bit is set prints as an unsigned line number.
  LogErrorAt("system", int(0x80010002u), "id");
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0].text, "5.3: bad token");
  EXPECT_EQ(log.Lines()[0].channel, "script");
  EXPECT_EQ(log.Lines()[1].text, "32769.2: id");
}

TEST_F(LogChannels, ClosedChannelSkipsFormatting) {
  // The temporary buffers alternate on every format; a message on a closed
  // channel must not use one.
  LogRecorder log;
  const char* before = FormatTemp("a");
  LogPrintfTo("info", "%s", "never formatted");
  EXPECT_NE(FormatTemp("b"), before);
  SetLogMask("info");
  LogPrintfTo("info", "%s", "formatted");
  EXPECT_NE(FormatTemp("c"), before);  // one more buffer was used
}
