#include "common/ScriptedHttpServer.h"

#include <utility>

namespace {

// Enough for every test's flood: the client stops reading long before.
constexpr size_t kMostFloodBytes = size_t(64) << 20;

}  // namespace

ScriptedHttpServer::ScriptedHttpServer(std::vector<Reply> scripted) : replies(std::move(scripted)) {
  listening = listener.Listen("127.0.0.1", 0);
  port = listener.Port();
  if (listening) thread = std::thread([this] { Serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  if (thread.joinable()) thread.join();
}

const std::vector<std::string>& ScriptedHttpServer::Requests() {
  if (thread.joinable()) thread.join();
  return requests;
}

std::string ScriptedHttpServer::Reply200(const std::string& body, const std::string& status) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\n\r\n" + body;
}

void ScriptedHttpServer::Serve() {
  for (const Reply& reply : replies) {
    platform::TcpSocket client;
    if (!listener.Accept(client, kWaitMs)) return;
    ServeOne(client, reply);
  }
}

void ScriptedHttpServer::ServeOne(platform::TcpSocket& client, const Reply& reply) {
  if (reply.then == Reply::Then::CloseUnread) {
    requests.emplace_back();
    return;
  }
  std::string request;
  char piece[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    int got = client.Receive(piece, sizeof piece, kWaitMs);
    if (got <= 0) break;
    request.append(piece, size_t(got));
  }
  requests.push_back(request);
  if (client.SendAll(reply.bytes.data(), reply.bytes.size(), kWaitMs) != platform::SocketStatus::Ok) return;
  if (reply.then == Reply::Then::Stall) {
    // Holds the line until the client gives up and closes.
    while (client.Receive(piece, sizeof piece, kWaitMs) > 0) {
    }
  } else if (reply.then == Reply::Then::Flood) {
    for (size_t sent = 0; sent < kMostFloodBytes; sent += reply.flood.size())
      if (client.SendAll(reply.flood.data(), reply.flood.size(), kWaitMs) != platform::SocketStatus::Ok) break;
  }
}
