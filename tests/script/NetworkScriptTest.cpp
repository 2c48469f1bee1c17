// A game script that asks a highscore server for its list: with nobody
// listening on the port the call answers 0 and "Connection failed", and the
// script goes on running frame after frame.
#include <gtest/gtest.h>

#include <string>

#include "common/LogRecorder.h"
#include "devicenodes/Network.h"
#include "platform/Socket.h"
#include "script/ScriptNodeFixture.h"

namespace {

class NetworkScriptTest : public ScriptNodeTest {
 protected:
  void SetUp() override {
    ScriptNodeTest::SetUp();
    // The Network class is registered before the declaration blocks and type names are built, in
    // that order.
    RegisterNetworkClass();
    BuildDeclarationBlocks();
    InitScriptTypeSystem(&RecordError);
    RegisterClassTypeNames();
  }
};

TEST_F(NetworkScriptTest, AScriptReadingFromAClosedPortGetsNothingAndKeepsRunning) {
  uint16_t port;
  {
    // Listening on port 0 lets the system choose a free port; leaving the block closes the
    // listener, so nobody is on that port afterwards.
    platform::TcpListener listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    port = listener.Port();
  }
  LogRecorder log;
  Script* game = Load("scores.script",
                      "Network net\nint count\nint frames\nstring error\n"
                      "state void Playing()\n{\n"
                      "  net.SetHighscoreServer(\"127.0.0.1:" + std::to_string(port) +
                          "\", \"/read.php\", \"/insert.php\", \"game\", \"1\", 10)\n"
                      "  count = net.ReadHighscores()\n"
                      "  error = net.GetErrorMsg()\n"
                      "  log(\"read \" + count + \" \" + net.GetName(0) + net.GetScore(0))\n"
                      "  while (true)\n  {\n    frames++\n    sleep 0.25\n  }\n}\n");
  auto* network = static_cast<Network*>(Network::ClassRecord->CreateInstance());
  network->SetId(MakeObjectId(0, 60));
  // The fixture's node list owns the instance from here on.
  nodes.emplace_back(network);
  Variable(game, "net") = Word(uint32(network->GetId()));

  // Starts at -1, so a 0 afterwards shows that the call wrote it.
  Variable(game, "count") = Word(int64(-1));
  game->GotoState("Playing");
  // Four frames of 0.25 s give the loop four passes, one per wake from sleep 0.25, so frames
  // reaches 4.
  Frames({game}, 4, 0.25f);
  EXPECT_EQ(Int(game, "count"), 0);
  EXPECT_STREQ(WordToPointer<const char>(Variable(game, "error")), "Connection failed");
  // "read " + 0 + " " + name + 0 gives "read 0 0" only when GetName(0) returns an empty text.
  EXPECT_TRUE(log.Contains("read 0 0"));
  EXPECT_EQ(Int(game, "frames"), 4);
  EXPECT_STREQ(game->GetCurrentState(), "Playing");
}

}  // namespace
