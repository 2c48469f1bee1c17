#include "core/HttpStream.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "core/Log.h"
#include "platform/Socket.h"

namespace {

bool IsPortNumber(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(uint8_t(c)); });
}

}  // namespace

void SplitHostAndService(const char* host, std::string& name, std::string& service) {
  name = host;
  service = "http";
  // "[address]" or "[address]:port": the brackets only fence the address's colons.
  if (!name.empty() && name[0] == '[') {
    size_t close = name.find(']');
    if (close != std::string::npos && (close + 1 == name.size() || name[close + 1] == ':')) {
      std::string port = close + 2 < name.size() ? name.substr(close + 2) : "";
      name = name.substr(1, close - 1);
      if (IsPortNumber(port)) service = port;
      return;
    }
  }
  // A bare address with several colons is IPv6 without a port.
  size_t colon = name.find(':');
  if (colon == std::string::npos || name.rfind(':') != colon || !IsPortNumber(name.substr(colon + 1))) return;
  service = name.substr(colon + 1);
  name.resize(colon);
}

namespace {

// A decimal number of at most 18 digits after optional blanks; -1 otherwise.
int64_t ParseLength(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  int64_t value = 0;
  int digits = 0;
  for (; std::isdigit(uint8_t(*text)) && digits < 18; ++text, ++digits) value = value * 10 + (*text - '0');
  while (*text == ' ' || *text == '\t') ++text;
  return digits > 0 && (*text == '\r' || *text == '\0') ? value : -1;
}

}  // namespace

bool HttpStream::ReadReplyHeader(const std::string& header) {
  // Status line: "HTTP/1.x 200 ...".
  size_t space = header.find(' ');
  if (header.compare(0, 5, "HTTP/") != 0 || space == std::string::npos ||
      header.compare(space + 1, 3, "200") != 0 || std::isdigit(uint8_t(header[space + 4]))) {
    LogPrintf("HttpStream: the server answered \"%.60s\"\n", header.substr(0, header.find('\r')).c_str());
    return false;
  }
  announcedSize = -1;
  for (size_t line = header.find("\r\n"); line != std::string::npos; line = header.find("\r\n", line + 2)) {
    const char* text = header.c_str() + line + 2;
    if (strncasecmp(text, "Content-Length:", 15) != 0) continue;
    announcedSize = ParseLength(text + 15);
    if (announcedSize < 0 || announcedSize > kMaxBodySize) {
      LogPrintf("HttpStream: unusable Content-Length in the reply\n");
      return false;
    }
  }
  if (announcedSize >= 0) body.reserve(size_t(announcedSize));
  return true;
}

bool HttpStream::AppendBody(const char* bytes, size_t count) {
  size_t limit = announcedSize >= 0 ? size_t(announcedSize) : size_t(kMaxBodySize);
  size_t kept = std::min(count, limit - body.size());
  body.insert(body.end(), bytes, bytes + kept);
  if (announcedSize < 0 && kept < count) {
    LogPrintf("HttpStream: the reply is larger than %d bytes\n", kMaxBodySize);
    return false;
  }
  return true;
}

bool HttpStream::Open(const char* streamPath, const char* host) {
  path = streamPath ? streamPath : "";
  body.clear();
  if (!host || !*host) {
    LogPrintf("HttpStream: no web host is set\n");
    return false;
  }
  std::string name, service;
  SplitHostAndService(host, name, service);

  platform::TcpSocket socket;
  switch (socket.Connect(name.c_str(), service.c_str(), kTimeoutMs)) {
    case platform::SocketStatus::Ok:
      break;
    case platform::SocketStatus::LookupFailed:
      LogPrintf("getaddrinfo failed with error: %d\n", socket.LastError());
      return false;
    case platform::SocketStatus::CreateFailed:
      LogPrintf("socket failed with error: %ld\n", long(socket.LastError()));
      return false;
    default:
      LogPrintf("Unable to connect to server!\n");
      return false;
  }

  std::string request = "GET /main.html HTTP/1.0\r\n"
                        "User-Agent: setQuery()\r\n"
                        "Accept: */*\r\n"
                        "Host: " + std::string(host) + "\r\n"
                        "Connection: close\r\n"
                        "\r\n";
  if (socket.SendAll(request.data(), request.size(), kTimeoutMs) != platform::SocketStatus::Ok) {
    LogPrintf("send failed with error: %d\n", socket.LastError());
    return false;
  }
  LogPrintf("Bytes Sent: %ld\n", long(request.size()));
  if (socket.ShutdownSend() != platform::SocketStatus::Ok) {
    LogPrintf("shutdown failed with error: %d\n", socket.LastError());
    return false;
  }

  // The header may arrive in any number of pieces; it ends at the first blank line.
  std::string header;
  bool inBody = false;
  char piece[512];
  while (announcedSize < 0 || int64_t(body.size()) < announcedSize || !inBody) {
    int got = socket.Receive(piece, sizeof piece, kTimeoutMs);
    if (got < 0) {
      LogPrintf("HttpStream: receive failed with error: %d\n", socket.LastError());
      return false;
    }
    if (got == 0) break;
    if (inBody) {
      if (!AppendBody(piece, size_t(got))) return false;
      continue;
    }
    header.append(piece, size_t(got));
    size_t end = header.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (header.size() > size_t(kMaxHeaderSize)) {
        LogPrintf("HttpStream: the reply header is too long\n");
        return false;
      }
      continue;
    }
    std::string rest = header.substr(end + 4);
    header.resize(end + 2);
    if (!ReadReplyHeader(header) || !AppendBody(rest.data(), rest.size())) return false;
    inBody = true;
  }
  if (!inBody) {
    LogPrintf("HttpStream: the reply ended inside its header\n");
    return false;
  }
  if (announcedSize >= 0 && int64_t(body.size()) < announcedSize) {
    LogPrintf("HttpStream: the reply ended after %d of %lld bytes\n", int(body.size()), (long long)announcedSize);
    return false;
  }
  data_ = body.data();
  size_ = int(body.size());
  position_ = 0;
  return true;
}
