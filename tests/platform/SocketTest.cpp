#include <gtest/gtest.h>

#include <chrono>
#include <netdb.h>
#include <string>
#include <thread>

#include "common/SilentResolver.h"
#include "platform/Socket.h"

namespace {

constexpr int kWait = 5000;  // only reached when something is broken

std::string ReceiveAll(platform::TcpSocket& socket) {
  std::string bytes;
  char piece[100];
  for (int got; (got = socket.Receive(piece, sizeof piece, kWait)) > 0;) bytes.append(piece, size_t(got));
  return bytes;
}

}  // namespace

TEST(Socket, ExchangesBytesOverLoopback) {
  platform::TcpListener listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  ASSERT_NE(listener.Port(), 0);
  std::string received;
  std::thread server([&] {
    platform::TcpSocket client;
    if (!listener.Accept(client, kWait)) return;
    received = ReceiveAll(client);  // ends when the client shuts down its side
    client.SendAll("pong", 4, kWait);
  });
  platform::TcpSocket socket;
  ASSERT_EQ(socket.Connect("127.0.0.1", std::to_string(listener.Port()).c_str(), kWait), platform::SocketStatus::Ok);
  std::string big(100000, 'x');  // more than one send fills
  EXPECT_EQ(socket.SendAll(big.data(), big.size(), kWait), platform::SocketStatus::Ok);
  EXPECT_EQ(socket.ShutdownSend(), platform::SocketStatus::Ok);
  EXPECT_EQ(ReceiveAll(socket), "pong");
  server.join();
  EXPECT_EQ(received, big);
}

TEST(Socket, RefusedConnectionAndClosedPeerAreReported) {
  platform::TcpListener listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  std::string port = std::to_string(listener.Port());
  listener.Close();  // nobody listens there now
  platform::TcpSocket socket;
  EXPECT_EQ(socket.Connect("127.0.0.1", port.c_str(), kWait), platform::SocketStatus::ConnectFailed);
  EXPECT_FALSE(socket.IsOpen());

  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  std::thread server([&] {
    platform::TcpSocket client;
    listener.Accept(client, kWait);  // closes at once
  });
  ASSERT_EQ(socket.Connect("127.0.0.1", std::to_string(listener.Port()).c_str(), kWait), platform::SocketStatus::Ok);
  server.join();
  char byte;
  EXPECT_EQ(socket.Receive(&byte, 1, kWait), 0);
  // Writing to a closed peer fails without killing the process by SIGPIPE.
  std::string data(1 << 20, 'x');
  platform::SocketStatus status = platform::SocketStatus::Ok;
  for (int i = 0; i < 8 && status == platform::SocketStatus::Ok; ++i) status = socket.SendAll(data.data(), data.size(), kWait);
  EXPECT_EQ(status, platform::SocketStatus::SendFailed);
}

TEST(Socket, ReceiveGivesUpAfterItsTimeout) {
  platform::TcpListener listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  platform::TcpSocket socket;
  ASSERT_EQ(socket.Connect("127.0.0.1", std::to_string(listener.Port()).c_str(), kWait), platform::SocketStatus::Ok);
  platform::TcpSocket silent;
  ASSERT_TRUE(listener.Accept(silent, kWait));
  char byte;
  EXPECT_EQ(socket.Receive(&byte, 1, 20), -1);
  EXPECT_EQ(socket.LastStatus(), platform::SocketStatus::TimedOut);
}

namespace {

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Answers through the system's resolver, counting the lookups it serves.
int countedLookups = 0;
int CountingResolver(const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
  ++countedLookups;
  return getaddrinfo(host, service, hints, result);
}

}  // namespace

// A name server that never answers: the connect gives up when its time is up,
// not when the system's resolver would (half a minute later).
TEST(Socket, ALookupThatNeverAnswersEndsWithTheConnectsTime) {
  SilentResolver silent;
  platform::TcpSocket socket;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.Connect("highscores.example", "80", 100), platform::SocketStatus::LookupTimedOut);
  EXPECT_LT(MillisecondsSince(start), 2000);
  EXPECT_EQ(silent.Asked(), 1);
  EXPECT_FALSE(socket.IsOpen());
}

// Lookups left waiting on a silent name server are few: once that many wait,
// new ones fail at once instead of adding threads.
TEST(Socket, NoMoreThanAFewLookupsWaitAtOnce) {
  SilentResolver silent;
  platform::TcpSocket socket;
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(socket.Connect("highscores.example", "80", 20), platform::SocketStatus::LookupTimedOut);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.Connect("highscores.example", "80", kWait), platform::SocketStatus::LookupTimedOut);
  EXPECT_LT(MillisecondsSince(start), kWait / 2);
  EXPECT_LE(silent.Asked(), 4);
}

// The resolver put in is the one asked, and its answer is used.
TEST(Socket, ConnectsThroughTheResolverPutIn) {
  platform::TcpListener listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  countedLookups = 0;
  platform::SetHostResolver(&CountingResolver);
  platform::TcpSocket socket;
  EXPECT_EQ(socket.Connect("127.0.0.1", std::to_string(listener.Port()).c_str(), kWait), platform::SocketStatus::Ok);
  platform::SetHostResolver(nullptr);
  EXPECT_EQ(countedLookups, 1);
}
