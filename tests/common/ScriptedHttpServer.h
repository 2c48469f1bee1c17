#pragma once
// Test helper: an HTTP server on 127.0.0.1 (the port chosen by the system)
// that serves one scripted reply per connection, in order, on a thread of its
// own, and keeps each request it read (up to the blank line that ends it).
//
//   ScriptedHttpServer server({{"HTTP/1.1 200 OK\r\n\r\nENDPHPDATA\n"}});
//   client.Connect(server.Host()) ...
//   EXPECT_EQ(server.Requests()[0], "GET ...");
//
// Requests() waits for every scripted connection to end. A client that makes
// fewer connections than scripted costs one accept wait (kWaitMs) per missing one.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"

class ScriptedHttpServer {
 public:
  static constexpr int kWaitMs = 5000;  // only reached when a test is broken

  struct Reply {
    enum class Then {
      Close,        // read the request, send the bytes, close
      Stall,        // read the request, send the bytes, then hold the line until the client closes
      Flood,        // read the request, send the bytes, then `flood` over and over until the client closes
      CloseUnread,  // close at once, without reading the request
    };
    std::string bytes;
    Then then = Then::Close;
    std::string flood = std::string(4096, 'x');
  };

  explicit ScriptedHttpServer(std::vector<Reply> replies);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  bool IsListening() const { return listening; }
  uint16_t Port() const { return port; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port); }
  // The requests read, one per connection served; waits for the server to finish.
  const std::vector<std::string>& Requests();

  // "HTTP/1.1 <status>", a plain header, then the body.
  static std::string Reply200(const std::string& body, const std::string& status = "200 OK");

 private:
  void Serve();
  void ServeOne(platform::TcpSocket& client, const Reply& reply);

  platform::TcpListener listener;
  bool listening = false;
  uint16_t port = 0;
  std::vector<Reply> replies;
  std::vector<std::string> requests;
  std::thread thread;
};
