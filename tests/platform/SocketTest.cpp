#include <gtest/gtest.h>

#include <string>
#include <thread>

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
