#pragma once
// TCP sockets of the platform layer: a blocking client connection with
// timeouts and a listening socket. All waiting is bounded by a timeout (the
// engine runs on one thread, and a blocked main thread freezes the game);
// interrupted system calls are retried, and writes to a closed peer report an
// error instead of raising SIGPIPE.
//
// The engine's one web request uses the client; tests use the listener to run
// small servers on the loopback address.
#include <cstddef>
#include <cstdint>

struct addrinfo;

namespace platform {

enum class SocketStatus {
  Ok,
  LookupFailed,   // the host name could not be resolved
  LookupTimedOut, // the name lookup did not answer in time
  CreateFailed,   // no socket could be made
  ConnectFailed,  // no address accepted a connection in time
  SendFailed,
  ShutdownFailed,
  ReceiveFailed,
  TimedOut,
};

class TcpSocket {
 public:
  TcpSocket() = default;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket() { Close(); }

  // Resolves host with service (a port number or a name such as "http") and
  // connects to the first address that accepts; the lookup and the connects
  // together take at most timeoutMs (see LookUpHost).
  SocketStatus Connect(const char* host, const char* service, int timeoutMs);
  // Sends every byte, waiting at most timeoutMs for room each time.
  SocketStatus SendAll(const void* data, size_t size, int timeoutMs);
  // Tells the peer that nothing more will be sent.
  SocketStatus ShutdownSend();
  // Waits at most timeoutMs for data and reads up to size bytes. Returns the
  // count read, 0 when the peer closed, -1 on error or timeout (see LastStatus).
  int Receive(void* buffer, size_t size, int timeoutMs);
  void Close();

  bool IsOpen() const { return fd >= 0; }
  // The status of the last failed operation, and the system's error code.
  SocketStatus LastStatus() const { return lastStatus; }
  int LastError() const { return lastError; }

 private:
  friend class TcpListener;
  SocketStatus Fail(SocketStatus status, int error);

  int fd = -1;
  SocketStatus lastStatus = SocketStatus::Ok;
  int lastError = 0;
};

// The name lookup: the system's resolver has no time limit of its own (a name
// server that never answers holds it for half a minute), so it runs on a
// thread of its own while the caller waits at most timeoutMs. A lookup that
// answers late frees its own result. Few lookups run at once: while that many
// are still waiting for a silent name server, new ones fail at once.
// Ok with the addresses (freed with freeaddrinfo), LookupFailed (error holds
// the resolver's code) or LookupTimedOut.
SocketStatus LookUpHost(const char* host, const char* service, int timeoutMs, addrinfo** addresses, int& error);

// The resolver behind LookUpHost, shaped like getaddrinfo (the default; null
// puts it back). Its results are freed with freeaddrinfo. Tests put in one
// that never answers.
using HostResolver = int (*)(const char* host, const char* service, const addrinfo* hints, addrinfo** result);
void SetHostResolver(HostResolver resolver);

class TcpListener {
 public:
  TcpListener() = default;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener() { Close(); }

  // Listens on an IPv4 address ("127.0.0.1"); port 0 lets the system choose.
  bool Listen(const char* address, uint16_t port);
  // The port actually bound.
  uint16_t Port() const { return port; }
  // Waits at most timeoutMs for a client; false on timeout or error.
  bool Accept(TcpSocket& client, int timeoutMs);
  void Close();

 private:
  int fd = -1;
  uint16_t port = 0;
};

}  // namespace platform
