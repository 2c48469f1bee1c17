// The highscore client against a scripted server on the loopback address: the
// read reply's lines and markers, server and HTTP errors, broken, stalled and
// oversized replies, interim and chunked replies, the exact bytes of the read
// and insert requests with script text that tries to reshape them, and
// connections that fail.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/GlobalStateFixture.h"
#include "common/LogRecorder.h"
#include "common/ScriptedHttpServer.h"
#include "common/SilentResolver.h"
#include "core/ClassType.h"
#include "devicenodes/Network.h"

namespace {

using Reply = ScriptedHttpServer::Reply;
using Then = ScriptedHttpServer::Reply::Then;

constexpr const char* kReadPath = "/hs/read.php";
constexpr const char* kInsertPath = "/hs/insert.php";

std::string Body(const std::string& body) { return ScriptedHttpServer::Reply200(body); }

// The entries as "name:points:time" joined by ','.
std::string Listed(const Network& network) {
  std::string text;
  for (const Network::Entry& entry : network.GetEntries())
    text += (text.empty() ? "" : ",") + entry.name + ":" + std::to_string(entry.points) + ":" +
            std::to_string(entry.time);
  return text;
}

std::string Request(const std::string& path, const std::string& host) {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

class NetworkTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    RegisterNetworkClass();
    network = static_cast<Network*>(Network::ClassRecord->CreateInstance());
  }
  void TearDown() override {
    network->Destroy();
    GlobalStateTest::TearDown();
  }
  void Serve(ScriptedHttpServer& server, int maxEntries = 10, const char* id = "game 7") {
    ASSERT_TRUE(server.IsListening());
    ASSERT_TRUE(network->SetHighscoreServer(server.Host().c_str(), kReadPath, kInsertPath, id, "1.2", maxEntries));
  }

  Network* network = nullptr;
};

// One read reply and what the client makes of it.
struct ReadCase {
  const char* label;
  Reply reply;
  int maxEntries;
  int count;             // what ReadHighscores returns
  const char* entries;   // Listed() afterwards
  const char* logged;    // a text the log holds, "" for none
  const char* error;     // GetErrorMsg
};

void PrintTo(const ReadCase& test, std::ostream* out) { *out << test.label; }

const ReadCase kReadCases[] = {
    {"two entries, the underscore read as a space",
     {Body("<html>\nSTARTSENDINGDATA\nJohn_Doe 500 61\nAnn 300 45 extra\nENDSENDINGDATA\nENDPHPDATA\n")}, 10, 2,
     "John Doe:500:61,Ann:300:45", "", ""},
    {"maximum 1 ends the exchange at the second data line",
     {Body("STARTSENDINGDATA\nA 3 1\nB 2 1\nC 1 1\n")}, 1, 1, "A:3:1", "", ""},
    {"lines after ENDSENDINGDATA are ignored until the next STARTSENDINGDATA",
     {Body("STARTSENDINGDATA\nA 1 2\nENDSENDINGDATA\nB 3 4\nSTARTSENDINGDATA\nC 5 6\nENDPHPDATA\n")}, 10, 2,
     "A:1:2,C:5:6", "", ""},
    {"a line of two fields is skipped",
     {Body("STARTSENDINGDATA\nA 1\nB 2 3\nENDPHPDATA\n")}, 10, 1, "B:2:3", "Skipping invalid format", ""},
    {"a marker with CR before LF is no marker",
     {Body("STARTSENDINGDATA\nA 1 2\r\nENDSENDINGDATA\r\nB 3 4\nENDPHPDATA\n")}, 10, 2, "A:1:2,B:3:4",
     "Skipping invalid format", ""},
    {"an empty list", {Body("STARTSENDINGDATA\nENDSENDINGDATA\nENDPHPDATA\n")}, 10, 0, "", "", ""},
    {"the last line may end with the connection", {Body("STARTSENDINGDATA\nA 1 2\nENDPHPDATA")}, 10, 1, "A:1:2", "",
     ""},
    {"points and times clamp to 32 bits",
     {Body("STARTSENDINGDATA\nA 99999999999 -99999999999\nB x7 +12\nENDPHPDATA\n")}, 10, 2,
     "A:2147483647:-2147483648,B:0:12", "", ""},
    {"a negative maximum reads as 0", {Body("STARTSENDINGDATA\nA 1 2\nENDPHPDATA\n")}, -3, 0, "", "", ""},
    {"the server's error", {Body("STARTSENDINGDATA\nERROR\nDatabase down\n")}, 10, 0, "",
     "Online highscore error: Database down", ""},
    {"404", {"HTTP/1.1 404 Not Found\r\n\r\nnothing here\n"}, 10, 0, "", "Error #404 - Not Found", ""},
    {"a garbage status line", {"SSH-2.0-Server\r\n\r\nENDPHPDATA\n"}, 10, 0, "", "Invalid reply", "Invalid reply"},
    {"a close in mid-data drops the half list", {Body("STARTSENDINGDATA\nA 1 2\nB 3")}, 10, 0, "",
     "Connection closed by the server", "Connection closed by the server"},
    {"a close before the status line", {""}, 10, 0, "", "Connection closed by the server",
     "Connection closed by the server"},
    {"a close inside the header", {"HTTP/1.1 200 OK\r\nContent-Type: te"}, 10, 0, "",
     "Connection closed by the server", "Connection closed by the server"},
    {"100 Continue, then 200",
     {"HTTP/1.1 100 Continue\r\n\r\n" + Body("STARTSENDINGDATA\nA 1 2\nENDPHPDATA\n")}, 10, 1, "A:1:2", "", ""},
    {"chunked, a line cut across chunks",
     {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
      "13\r\nSTARTSENDINGDATA\nJo\r\n"
      "A;ext=1\r\nhn_Q 10 2\n\r\n"
      "b\r\nENDPHPDATA\n\r\n"
      "0\r\n\r\n"},
     10, 1, "John Q:10:2", "", ""},
    {"chunked without an end marker", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nA 1\n\r\n0\r\n\r\n"},
     10, 0, "", "Connection closed by the server", "Connection closed by the server"},
    {"a bad chunk size", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nENDPHPDATA\n\r\n"}, 10, 0,
     "", "Invalid reply", "Invalid reply"},
    {"an endless line", {Body("STARTSENDINGDATA\n"), Then::Flood}, 10, 0, "", "a line is too long",
     "Invalid reply"},
    {"a reply past 1 MB",
     {Body(std::string(1 << 20, '\n') + "ENDPHPDATA\n")}, 10, 0, "", "the reply is too long", "Invalid reply"},
    {"a stall past the wait", {Body("STARTSENDINGDATA\nA 1 2\n"), Then::Stall}, 10, 0, "",
     "the server stopped answering", "Connection timed out"},
};

class NetworkReadTest : public NetworkTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(NetworkReadTest, ReadsTheReplyOrFailsCleanly) {
  const ReadCase& test = GetParam();
  SCOPED_TRACE(test.label);
  ScriptedHttpServer server({test.reply});
  Serve(server, test.maxEntries);
  // A wait the stall reaches quickly; the flood reaches the line limit at once.
  network->SetLimits(HighscoreLimits{.waitMs = 200});
  LogRecorder log;
  EXPECT_EQ(network->ReadHighscores(), test.count);
  EXPECT_EQ(Listed(*network), test.entries);
  if (*test.logged) {
    EXPECT_TRUE(log.Contains(test.logged)) << test.logged;
  }
  EXPECT_STREQ(network->GetErrorMsg(), test.error);
  EXPECT_FALSE(network->IsConnected());
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], Request("/hs/read.php?id=game_7", server.Host()));
}

INSTANTIATE_TEST_SUITE_P(Replies, NetworkReadTest, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(NetworkTest, ScoresAndNamesAnswerInsideTheListOnly) {
  ScriptedHttpServer server({{Body("STARTSENDINGDATA\nAnn_Lee 300 45\nBo 200 40\nENDPHPDATA\n")}});
  Serve(server);
  ASSERT_EQ(network->ReadHighscores(), 2);
  EXPECT_EQ(network->GetScore(0), 300);
  EXPECT_EQ(network->GetScore(1), 200);
  EXPECT_STREQ(network->GetName(0), "Ann Lee");
  for (int outside : {2, -1, 1 << 30}) {
    EXPECT_EQ(network->GetScore(outside), 0);
    EXPECT_STREQ(network->GetName(outside), "");
  }
}

// The whole call is bounded even when the server answers steadily.
TEST_F(NetworkTest, ACallPastItsTimeFails) {
  std::string filler;
  for (int i = 0; i < 40; ++i) filler += "filler\n";
  ScriptedHttpServer server({{Body(filler + "ENDPHPDATA\n")}});
  Serve(server);
  static int64_t now = 0;
  now = 0;
  network->SetLimits(HighscoreLimits{.nowMs = [] { return now += 1000; }});
  EXPECT_EQ(network->ReadHighscores(), 0);
  EXPECT_STREQ(network->GetErrorMsg(), "Connection timed out");
}

// The three exchanges of an insert share one limit: a limit that one read
// fits into several times over still ends an insert whose exchanges together
// take longer.
TEST_F(NetworkTest, TheExchangesOfAnInsertShareOneTimeLimit) {
  // A long list, so that reading it takes far longer than the insert itself.
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "A 1 2\n";
  const std::string list = Body("STARTSENDINGDATA\n" + lines + "ENDPHPDATA\n");
  static int64_t ticks = 0;
  ScriptedHttpServer reader({{list}});
  Serve(reader, 100);
  ticks = 0;
  network->SetLimits(HighscoreLimits{.nowMs = [] { return ++ticks; }});
  ASSERT_EQ(network->ReadHighscores(), 50);
  const int64_t readTicks = ticks;

  // Each exchange alone fits into one and a half reads; all three do not.
  ScriptedHttpServer server({{list}, {Body("ENDPHPDATA\n")}, {list}});
  Serve(server, 100);
  ticks = 0;
  network->SetLimits(HighscoreLimits{.callMs = int(readTicks * 3 / 2), .nowMs = [] { return ++ticks; }});
  LogRecorder log;
  EXPECT_FALSE(network->InsertHighscore("B", 1, 1, 1, true));
  EXPECT_STREQ(network->GetErrorMsg(), "Connection timed out");
  EXPECT_TRUE(log.Contains("Network: Connection timed out"));
  EXPECT_EQ(server.Requests().size(), 3u);
}

namespace {

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A game's frame loop in small: frame after frame on this thread, the call made
// in one of them. Gives how long each frame took.
std::vector<int64_t> RunFrames(int count, int callFrame, const std::function<void()>& call) {
  std::vector<int64_t> frames;
  for (int frame = 0; frame < count; ++frame) {
    auto start = std::chrono::steady_clock::now();
    if (frame == callFrame) call();
    frames.push_back(MillisecondsSince(start));
  }
  return frames;
}

int CountLines(const LogRecorder& log, const std::string& part) {
  int count = 0;
  for (const auto& line : log.Lines()) count += line.text.find(part) != std::string::npos;
  return count;
}

// Generous beside the limit: the machine may be busy, but never the default
// five seconds nor the resolver's half minute.
constexpr int kCallLimitMs = 300;
constexpr int kSlackMs = 3000;

// A read and then an insert, each made in frame 10 of a loop of 40: both fail,
// each holds its frame for the call limit and not much longer, and the loop
// runs on to its end.
void ExpectReadAndInsertToFailWithinTheLimit(Network& network) {
  network.SetLimits(HighscoreLimits{.callMs = kCallLimitMs});
  int read = -1;
  bool inserted = true;
  std::vector<int64_t> readFrames = RunFrames(40, 10, [&] { read = network.ReadHighscores(); });
  std::vector<int64_t> insertFrames = RunFrames(40, 10, [&] { inserted = network.InsertHighscore("A", 1, 1, 1, true); });
  EXPECT_EQ(read, 0);
  EXPECT_FALSE(inserted);
  for (const std::vector<int64_t>& frames : {readFrames, insertFrames}) {
    ASSERT_EQ(frames.size(), 40u);
    EXPECT_GE(frames[10], kCallLimitMs - 50);
    EXPECT_LT(frames[10], kCallLimitMs + kSlackMs);
  }
}

}  // namespace

// A server that accepts and never answers: the call that waits for it ends
// within its limit, with one logged reason, and the frames go on after it.
TEST_F(NetworkTest, AServerThatNeverAnswersCostsOneFrameTheCallLimitAtMost) {
  ScriptedHttpServer server({{"", Then::Stall}, {"", Then::Stall}});
  Serve(server);
  LogRecorder log;
  ExpectReadAndInsertToFailWithinTheLimit(*network);
  EXPECT_STREQ(network->GetErrorMsg(), "Connection timed out");
  EXPECT_EQ(CountLines(log, "Network: Connection timed out (the server stopped answering)"), 2);
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(server.Requests().size(), 2u);
}

// A name server that never answers: the same, with the lookup as the reason.
TEST_F(NetworkTest, ANameLookupThatNeverAnswersCostsOneFrameTheCallLimitAtMost) {
  SilentResolver silent;
  ASSERT_TRUE(network->SetHighscoreServer("highscores.example", kReadPath, kInsertPath, "g", "1", 10));
  LogRecorder log;
  ExpectReadAndInsertToFailWithinTheLimit(*network);
  EXPECT_STREQ(network->GetErrorMsg(), "Host not found");
  EXPECT_EQ(CountLines(log, "Network: Host not found (highscores.example: the name lookup did not answer in time)"), 2);
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(silent.Asked(), 2);
}

TEST_F(NetworkTest, TheFirstInsertIntoAnEmptyListSucceedsWithTheExactRequest) {
  ScriptedHttpServer server({
      {Body("STARTSENDINGDATA\nENDSENDINGDATA\nENDPHPDATA\n")},
      {Body("inserted\nENDPHPDATA\n")},
      {Body("STARTSENDINGDATA\nA_points=9_x 120 33\nENDSENDINGDATA\nENDPHPDATA\n")},
  });
  Serve(server);
  EXPECT_TRUE(network->InsertHighscore("A&points=9 x", 120, 33, 4711, true));
  EXPECT_EQ(Listed(*network), "A points=9 x:120:33");
  const std::vector<std::string>& requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], Request("/hs/read.php?id=game_7", server.Host()));
  EXPECT_EQ(requests[1], Request("/hs/insert.php?id=game_7&version=1.2&maxentrys=10&name=A%26points%3D9_x&points=120"
                                 "&time=33&sort=1&prf=game_74711",
                                 server.Host()));
  EXPECT_EQ(requests[2], requests[0]);
}

// Script text never reaches the wire raw: not a line break, not a '#', not
// a byte outside ASCII.
TEST_F(NetworkTest, ScriptTextIsEncodedIntoTheQuery) {
  ScriptedHttpServer server({
      {Body("ENDPHPDATA\n")},
      {Body("ENDPHPDATA\n")},
      {Body("ENDPHPDATA\n")},
  });
  Serve(server, 5, "id#1\r\n");
  EXPECT_TRUE(network->InsertHighscore("Bob\r\nX-Evil: 1", -5, 0, -2, false));
  const std::vector<std::string>& requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1], Request("/hs/insert.php?id=id%231%0D%0A&version=1.2&maxentrys=5&name=Bob%0D%0AX-Evil%3A_1"
                                 "&points=-5&time=0&sort=0&prf=id%231%0D%0A-2",
                                 server.Host()));

  const std::pair<const char*, const char*> kEncoded[] = {
      {"plain-text_1.0~", "plain-text_1.0~"}, {"two words", "two_words"}, {"a/b?c=d&e", "a%2Fb%3Fc%3Dd%26e"},
      {"100%", "100%25"}, {"\xC3\x9C", "%C3%9C"}, {"", ""}, {"\t\x7F", "%09%7F"},
  };
  for (const auto& [text, encoded] : kEncoded) EXPECT_EQ(EncodeQueryValue(text), encoded) << text;
}

TEST_F(NetworkTest, AServerErrorOnInsertFailsAfterTheListIsReadAgain) {
  ScriptedHttpServer server({
      {Body("STARTSENDINGDATA\nA 1 2\nENDPHPDATA\n")},
      {Body("ERROR\nchecksum wrong\n")},
      {Body("STARTSENDINGDATA\nA 1 2\nB 0 0\nENDPHPDATA\n")},
  });
  Serve(server);
  LogRecorder log;
  EXPECT_FALSE(network->InsertHighscore("B", 0, 0, 1, true));
  EXPECT_TRUE(log.Contains("Online highscore error: checksum wrong"));
  EXPECT_EQ(Listed(*network), "A:1:2,B:0:0");
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(NetworkTest, NoInsertWithoutAListOrIntoAListOfNoEntries) {
  {
    ScriptedHttpServer server({{"HTTP/1.1 500 Internal Server Error\r\n\r\n"}});
    Serve(server);
    EXPECT_FALSE(network->InsertHighscore("A", 1, 1, 1, true));
    EXPECT_EQ(server.Requests().size(), 1u);
  }
  ScriptedHttpServer server({{Body("ENDPHPDATA\n")}});
  Serve(server, 0);
  EXPECT_FALSE(network->InsertHighscore("A", 1, 1, 1, true));
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The server hangs up without reading a request too large to be taken in at
// once: the send fails and says so.
TEST_F(NetworkTest, AServerThatClosesBeforeReadingFailsTheSend) {
  ScriptedHttpServer server({{Body("ENDPHPDATA\n")}, {"", Then::CloseUnread}});
  Serve(server);
  std::string name(16 << 20, 'n');
  EXPECT_FALSE(network->InsertHighscore(name.c_str(), 1, 1, 1, true));
  EXPECT_STREQ(network->GetErrorMsg(), "Request could not be sent");
  EXPECT_FALSE(network->IsConnected());
}

TEST_F(NetworkTest, AClosedPortFailsTheConnection) {
  uint16_t port;
  {
    platform::TcpListener listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    port = listener.Port();
  }
  std::string host = "127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(network->SetHighscoreServer(host.c_str(), kReadPath, kInsertPath, "g", "1", 10));
  EXPECT_EQ(network->ReadHighscores(), 0);
  EXPECT_STREQ(network->GetErrorMsg(), "Connection failed");
  EXPECT_FALSE(network->InsertHighscore("A", 1, 1, 1, true));
  EXPECT_STREQ(network->GetErrorMsg(), "Connection failed");
}

// A space or a control character in the host or a path would reshape the
// request: refused before anything is sent.
TEST_F(NetworkTest, AHostOrPathThatWouldReshapeTheRequestIsRefused) {
  const char* const kHosts[][3] = {
      {"exa mple.org", kReadPath, kInsertPath},
      {"example.org\r\nX: 1", kReadPath, kInsertPath},
      {"example.org", "/read php", kInsertPath},
      {"example.org", kReadPath, "/insert.php\n"},
  };
  for (const auto& [host, readPath, insertPath] : kHosts) {
    SCOPED_TRACE(host + std::string(readPath) + insertPath);
    LogRecorder log;
    EXPECT_FALSE(network->SetHighscoreServer(host, readPath, insertPath, "g", "1", 10));
    EXPECT_EQ(network->ReadHighscores(), 0);
    EXPECT_STREQ(network->GetErrorMsg(), "Invalid request");
    EXPECT_FALSE(network->InsertHighscore("A", 1, 1, 1, true));
    EXPECT_TRUE(log.Contains("Invalid request"));
  }
}

TEST_F(NetworkTest, TheClassOffersItsScriptMethodsUnderInput) {
  ClassType* type = Network::ClassRecord;
  EXPECT_EQ(type->GetCategory(), "Input");
  for (const char* method : {"SetHighscoreServer", "ReadHighscores", "InsertHighscore", "GetScore", "GetName",
                             "GetErrorMsg"})
    EXPECT_NE(type->FindMethod(method, false), nullptr) << method;
}

}  // namespace
