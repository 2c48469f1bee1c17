#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/FileSystemFixture.h"
#include "core/HttpStream.h"
#include "core/ReaderStream.h"
#include "platform/Socket.h"

namespace {

// Bounds each Accept, Receive and SendAll on the server thread, so a broken exchange cannot hold
// that thread, or the join that waits for it, for ever.
constexpr int kWait = 5000;  // only reached when something is broken

// A one-shot HTTP server on 127.0.0.1: keeps the request it receives, then
// sends the reply pieces and closes.
class LoopbackServer {
 public:
  // Port 0 lets the system pick a free port, which Host() reads back. If Listen fails, no thread
  // starts and listening stays false, which Fetch reports.
  explicit LoopbackServer(std::vector<std::string> replyPieces) : pieces(std::move(replyPieces)) {
    listening = listener.Listen("127.0.0.1", 0);
    if (listening) thread = std::thread([this] { Serve(); });
  }
  // A joinable std::thread left unjoined at destruction terminates the program. The thread also
  // uses this object's members, so it must end before they go.
  ~LoopbackServer() {
    if (thread.joinable()) thread.join();
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(listener.Port()); }
  // Waits for the one exchange to end and answers the request received.
  const std::string& Request() {
    // Only the server thread writes request, so reading it after the join needs no locking.
    if (thread.joinable()) thread.join();
    return request;
  }
  bool listening = false;

 private:
  void Serve() {
    platform::TcpSocket client;
    if (!listener.Accept(client, kWait)) return;
    char piece[256];
    // Appends whatever each Receive got, until it returns zero or less (the client stops sending,
    // an error occurs or the wait ends).
    for (int got; (got = client.Receive(piece, sizeof piece, kWait)) > 0;) request.append(piece, size_t(got));
    // Sends each piece on its own so the client may see the reply in separate reads, and stops at
    // the first failed send.
    for (const std::string& reply : pieces)
      if (client.SendAll(reply.data(), reply.size(), kWait) != platform::SocketStatus::Ok) break;
  }

  platform::TcpListener listener;
  std::vector<std::string> pieces;
  std::string request;
  std::thread thread;
};

class HttpStreamTest : public FileSystemFixture {
 protected:
  // Only the configured web host decides where the request goes: the first test shows the request
  // carries a fixed path and the server's address, not the URL's host part.
  std::string Fetch(LoopbackServer& server) {
    EXPECT_TRUE(server.listening);
    fileSystem->SetWebHost(server.Host().c_str());
    return ReadAll(fileSystem->OpenRead("http://anything", READ_BINARY));
  }
};

}  // namespace

TEST_F(HttpStreamTest, SendsTheFixedRequestAndKeepsTheBody) {
  LoopbackServer server({"HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\nhello", " world"});
  EXPECT_EQ(Fetch(server), "hello world");
  EXPECT_EQ(server.Request(),
            "GET /main.html HTTP/1.0\r\n"
            "User-Agent: setQuery()\r\n"
            "Accept: */*\r\n"
            "Host: " + server.Host() + "\r\n"
            "Connection: close\r\n"
            "\r\n");
}

TEST_F(HttpStreamTest, FindsHeadersSplitAcrossReads) {
  // The client reads 512 bytes at a time. The blank line starts at 48 +
  // padding and Content-Length at 30 + padding: paddings 461-463 split the
  // blank line, 466-481 the Content-Length line across the first read.
  for (size_t padding : {430u, 461u, 462u, 463u, 466u, 475u, 481u, 520u}) {
    SCOPED_TRACE(padding);
    // The lower-case field name checks that Content-Length is found regardless of case.
    std::string header = "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(padding, 'p') +
                         "\r\ncontent-length: 4\r\n\r\n";
    LoopbackServer server({header + "body"});
    EXPECT_EQ(Fetch(server), "body");
  }
  // The same with the reply sent in tiny pieces.
  std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc";
  std::vector<std::string> pieces;
  // One byte per piece, so every header boundary can arrive in a read of its own.
  for (char c : reply) pieces.push_back(std::string(1, c));
  LoopbackServer server(pieces);
  EXPECT_EQ(Fetch(server), "abc");
}

TEST_F(HttpStreamTest, KeepsNoMoreThanTheAnnouncedBody) {
  // The server sends 100000 bytes, but the stream keeps only the 5 that Content-Length announces.
  LoopbackServer server({"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n" + std::string(100000, 'z')});
  EXPECT_EQ(Fetch(server), "zzzzz");

  LoopbackServer noLength({"HTTP/1.0 200 OK\r\n\r\nto the end"});
  EXPECT_EQ(Fetch(noLength), "to the end") << "without Content-Length the body runs to the close";
}

TEST_F(HttpStreamTest, FailedRepliesFailTheOpen) {
  // In turn: a 404 status, a four-digit status, a body shorter than announced, a huge length, a
  // non-numeric length, a header without its blank line and an empty reply. Each must make the
  // open fail.
  const char* replies[] = {
      "HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\nnope",
      "HTTP/1.0 2000 Odd\r\n\r\n",
      "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nshort",  // breaks off
      "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n",
      "HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\n",
      "HTTP/1.0 200 OK\r\nContent-Length: 3",  // the header never ends
      "",
  };
  for (const char* reply : replies) {
    LoopbackServer server({reply});
    EXPECT_EQ(Fetch(server), "<null>") << reply;
  }

  // Listening and then closing yields a port that surely has no listener, so the connect fails and
  // OpenRead gives null.
  platform::TcpListener closed;
  ASSERT_TRUE(closed.Listen("127.0.0.1", 0));
  std::string host = "127.0.0.1:" + std::to_string(closed.Port());
  closed.Close();
  fileSystem->SetWebHost(host.c_str());
  EXPECT_EQ(fileSystem->OpenRead("http://x", 0), nullptr) << "nobody listens";
  fileSystem->SetWebHost("");
  EXPECT_EQ(fileSystem->OpenRead("http://x", 0), nullptr) << "no host configured";
}

TEST(SplitHostAndServiceTest, TakesThePortFromNamesAndBracketedAddresses) {
  const char* const kHosts[][3] = {
      {"example.org", "example.org", "http"},
      {"example.org:8080", "example.org", "8080"},
      {"127.0.0.1:81", "127.0.0.1", "81"},
      {"[::1]:8080", "::1", "8080"},
      {"[::1]", "::1", "http"},
      {"::1", "::1", "http"},                   // a bare IPv6 address keeps its colons
      {"fe80::1:80", "fe80::1:80", "http"},
      {"example.org:", "example.org:", "http"},  // no port to take
      {"example.org:http", "example.org:http", "http"},
  };
  // A port is split off only when a non-empty all-digit part follows the one colon of a name, or
  // follows a bracketed address. A bare IPv6 address, a trailing colon and a named service stay
  // whole. Without a port the service is "http", and brackets are removed.
  for (const auto& [host, name, service] : kHosts) {
    std::string gotName, gotService;
    SplitHostAndService(host, gotName, gotService);
    EXPECT_EQ(gotName, name) << host;
    EXPECT_EQ(gotService, service) << host;
  }
}
