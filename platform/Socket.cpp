#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace platform {

namespace {

std::atomic<HostResolver> hostResolver{nullptr};
// Lookups whose thread has not ended yet, answered or not.
std::atomic<int> runningLookups{0};
constexpr int kMostRunningLookups = 4;

// What a lookup thread hands back; shared, since the caller may stop waiting.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool abandoned = false;  // the caller gave up: the thread frees the result
  int result = 0;
  addrinfo* addresses = nullptr;
};

void RunLookup(std::shared_ptr<PendingLookup> pending, std::string host, std::string service,
               HostResolver resolver) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* addresses = nullptr;
  int result = resolver(host.c_str(), service.c_str(), &hints, &addresses);
  {
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->done = true;
    if (pending->abandoned) {
      if (result == 0 && addresses) freeaddrinfo(addresses);
    } else {
      pending->result = result;
      pending->addresses = result == 0 ? addresses : nullptr;
    }
    pending->answered.notify_all();
  }
  runningLookups.fetch_sub(1);
}

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until fd is ready for events. 1 ready, 0 timed out, -1 error (errno set).
int WaitFor(int fd, short events, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    pollfd entry{fd, events, 0};
    int remaining = int(deadline - NowMs());
    int result = poll(&entry, 1, remaining > 0 ? remaining : 0);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return result;
    return 1;
  }
}

bool SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

SocketStatus TcpSocket::Fail(SocketStatus status, int error) {
  lastStatus = status;
  lastError = error;
  return status;
}

void SetHostResolver(HostResolver resolver) { hostResolver.store(resolver); }

SocketStatus LookUpHost(const char* host, const char* service, int timeoutMs, addrinfo** addresses, int& error) {
  *addresses = nullptr;
  error = 0;
  if (runningLookups.fetch_add(1) >= kMostRunningLookups) {
    runningLookups.fetch_sub(1);
    return SocketStatus::LookupTimedOut;
  }
  HostResolver resolver = hostResolver.load();
  auto pending = std::make_shared<PendingLookup>();
  try {
    std::thread(RunLookup, pending, std::string(host), std::string(service), resolver ? resolver : getaddrinfo)
        .detach();
  } catch (const std::system_error& failure) {
    runningLookups.fetch_sub(1);
    error = failure.code().value();
    return SocketStatus::LookupFailed;
  }
  std::unique_lock<std::mutex> lock(pending->mutex);
  if (!pending->answered.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                  [&] { return pending->done; })) {
    pending->abandoned = true;
    return SocketStatus::LookupTimedOut;
  }
  if (pending->result != 0) {
    error = pending->result;
    return SocketStatus::LookupFailed;
  }
  *addresses = pending->addresses;
  return SocketStatus::Ok;
}

SocketStatus TcpSocket::Connect(const char* host, const char* service, int timeoutMs) {
  Close();
  const int64_t deadline = NowMs() + timeoutMs;
  addrinfo* addresses = nullptr;
  int lookupError = 0;
  SocketStatus lookup = LookUpHost(host, service, timeoutMs, &addresses, lookupError);
  if (lookup != SocketStatus::Ok) return Fail(lookup, lookup == SocketStatus::LookupTimedOut ? ETIMEDOUT : lookupError);

  SocketStatus status = SocketStatus::ConnectFailed;
  int error = 0;
  for (addrinfo* address = addresses; address && fd < 0; address = address->ai_next) {
    int candidate = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (candidate < 0) {
      status = SocketStatus::CreateFailed;
      error = errno;
      continue;
    }
    status = SocketStatus::ConnectFailed;
    bool connected = false;
    if (SetNonBlocking(candidate)) {
      int result;
      do result = connect(candidate, address->ai_addr, address->ai_addrlen);
      while (result < 0 && errno == EINTR);
      if (result == 0) {
        connected = true;
      } else if (errno == EINPROGRESS) {
        int ready = WaitFor(candidate, POLLOUT, int(std::max<int64_t>(deadline - NowMs(), 0)));
        int soError = ready > 0 ? 0 : (ready == 0 ? ETIMEDOUT : errno);
        socklen_t length = sizeof soError;
        if (ready > 0) getsockopt(candidate, SOL_SOCKET, SO_ERROR, &soError, &length);
        connected = soError == 0;
        error = soError;
      } else {
        error = errno;
      }
    } else {
      error = errno;
    }
    if (connected)
      fd = candidate;
    else
      close(candidate);
  }
  freeaddrinfo(addresses);
  if (fd < 0) return Fail(status, error);
  lastStatus = SocketStatus::Ok;
  return SocketStatus::Ok;
}

SocketStatus TcpSocket::SendAll(const void* data, size_t size, int timeoutMs) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t sent = send(fd, bytes + done, size - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += size_t(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int ready = WaitFor(fd, POLLOUT, timeoutMs);
      if (ready > 0) continue;
      return Fail(ready == 0 ? SocketStatus::TimedOut : SocketStatus::SendFailed, ready == 0 ? ETIMEDOUT : errno);
    }
    return Fail(SocketStatus::SendFailed, sent < 0 ? errno : EPIPE);
  }
  return SocketStatus::Ok;
}

SocketStatus TcpSocket::ShutdownSend() {
  if (shutdown(fd, SHUT_WR) != 0) return Fail(SocketStatus::ShutdownFailed, errno);
  return SocketStatus::Ok;
}

int TcpSocket::Receive(void* buffer, size_t size, int timeoutMs) {
  for (;;) {
    ssize_t got = recv(fd, buffer, size, 0);
    if (got >= 0) return int(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      Fail(SocketStatus::ReceiveFailed, errno);
      return -1;
    }
    int ready = WaitFor(fd, POLLIN, timeoutMs);
    if (ready <= 0) {
      Fail(ready == 0 ? SocketStatus::TimedOut : SocketStatus::ReceiveFailed, ready == 0 ? ETIMEDOUT : errno);
      return -1;
    }
  }
}

// close() is never retried on EINTR: on Linux the descriptor is gone either way.
void TcpSocket::Close() {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool TcpListener::Listen(const char* address, uint16_t wantedPort) {
  Close();
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(wantedPort);
  if (inet_pton(AF_INET, address, &local.sin_addr) != 1) return false;
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return false;
  int reuse = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  socklen_t length = sizeof local;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || !SetNonBlocking(fd)) {
    Close();
    return false;
  }
  port = ntohs(local.sin_port);
  return true;
}

bool TcpListener::Accept(TcpSocket& client, int timeoutMs) {
  client.Close();
  for (;;) {
    int accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted >= 0) {
      client.fd = accepted;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (WaitFor(fd, POLLIN, timeoutMs) <= 0) return false;
  }
}

void TcpListener::Close() {
  if (fd >= 0) close(fd);
  fd = -1;
  port = 0;
}

}  // namespace platform
