#pragma once
// A reader stream on the body of the program's one web request: an HTTP/1.0
// GET of "/main.html" on the configured web host (FileSystem::SetWebHost).
// The whole reply is received when the stream opens, with every wait bounded
// by kTimeoutMs; then it reads like MemoryReader over the body.
//
// The body is what follows the reply header. With Content-Length, exactly
// that many bytes are kept (anything more is dropped) and a shorter reply
// fails; without it, the body runs to the end of the connection. Bodies over
// kMaxBodySize are refused. A missing host, a failed connection, a reply that
// is not "200" or that breaks off fails the open. GetMode answers 0.
#include <cstdint>
#include <string>
#include <vector>

#include "core/MemoryReader.h"

// Splits a web host into the name to resolve and the service: "name:port",
// "[IPv6]:port" and "[IPv6]" are understood, a bare IPv6 address keeps all
// its colons, and without a port the service is "http".
void SplitHostAndService(const char* host, std::string& name, std::string& service);

class HttpStream : public MemoryReader {
 public:
  static constexpr int kTimeoutMs = 5000;
  static constexpr int kMaxBodySize = 16 << 20;
  static constexpr int kMaxHeaderSize = 64 << 10;

  HttpStream() : MemoryReader(nullptr, 0) {}

  // host: "name" or "name:port" (port 80 by default). path is kept for
  // GetPath only: the request is always the same.
  bool Open(const char* path, const char* host);

 private:
  bool ReadReplyHeader(const std::string& header);
  bool AppendBody(const char* bytes, size_t count);

  std::vector<uint8_t> body;
  int64_t announcedSize = -1;  // Content-Length, -1 when the reply has none
};
