#include "devicenodes/HighscoreConnection.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/HttpStream.h"
#include "core/Log.h"
#include "core/TextHelpers.h"
#include "platform/Clock.h"

namespace {

int64_t PlatformMilliseconds() {
  return int64_t(platform::ReadTickCounter() / (platform::TickFrequency() / 1000));
}

// "HTTP/<version> <three digits>[ <reason>]".
bool ParseStatusLine(const std::string& line, int& status, std::string& reason) {
  if (line.compare(0, 5, "HTTP/") != 0) return false;
  size_t space = line.find(' ');
  if (space == std::string::npos || line.size() < space + 4) return false;
  const char* digits = line.c_str() + space + 1;
  if (!std::isdigit(uint8_t(digits[0])) || !std::isdigit(uint8_t(digits[1])) || !std::isdigit(uint8_t(digits[2])))
    return false;
  if (digits[3] != '\0' && digits[3] != ' ') return false;
  status = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
  reason = digits[3] == ' ' ? std::string(digits + 4) : std::string();
  return true;
}

// A chunk size: hexadecimal digits, then nothing, blanks or a ';' with extensions. -1 when malformed.
int64_t ParseChunkSize(const std::string& line) {
  int64_t size = 0;
  size_t at = 0;
  for (; at < line.size() && std::isxdigit(uint8_t(line[at])); ++at) {
    if (at >= 15) return -1;
    size = size * 16 + (std::isdigit(uint8_t(line[at])) ? line[at] - '0' : (line[at] | 0x20) - 'a' + 10);
  }
  if (at == 0) return -1;
  for (; at < line.size(); ++at) {
    if (line[at] == ';') return size;
    if (line[at] != ' ' && line[at] != '\t') return -1;
  }
  return size;
}

}  // namespace

bool HighscoreConnection::Fail(const char* text, const char* detail) {
  error = text;
  LogPrintf("Network: %s%s%s%s\n", text, *detail ? " (" : "", detail, *detail ? ")" : "");
  Close();
  return false;
}

int64_t HighscoreConnection::Now() const { return limits.nowMs ? limits.nowMs() : PlatformMilliseconds(); }

int HighscoreConnection::WaitBudget() const {
  int64_t left = deadline - Now();
  return left <= 0 ? 0 : int(std::min<int64_t>(left, limits.waitMs));
}

void HighscoreConnection::StartCall(const HighscoreLimits& callLimits) {
  Close();
  limits = callLimits;
  deadline = Now() + limits.callMs;
}

bool HighscoreConnection::Connect(const std::string& host) {
  Close();
  error.clear();
  position = filled = 0;
  received = 0;
  chunked = false;

  const int budget = WaitBudget();
  if (budget <= 0) return Fail(kConnectionTimedOut, "the call took too long");
  std::string name, service;
  SplitHostAndService(host.c_str(), name, service);
  switch (socket.Connect(name.c_str(), service.c_str(), budget)) {
    case platform::SocketStatus::Ok:
      return true;
    case platform::SocketStatus::LookupFailed:
      return Fail(kHostNotFound, host.c_str());
    case platform::SocketStatus::LookupTimedOut: {
      std::string detail = host + ": the name lookup did not answer in time";
      return Fail(kHostNotFound, detail.c_str());
    }
    case platform::SocketStatus::CreateFailed:
      return Fail(kSocketNotEstablished, host.c_str());
    default:
      return Fail(kConnectionFailed, host.c_str());
  }
}

bool HighscoreConnection::SendGet(const std::string& host, const std::string& path) {
  if (!socket.IsOpen()) return false;
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  int budget = WaitBudget();
  if (budget <= 0) return Fail(kConnectionTimedOut, "before the request");
  platform::SocketStatus status = socket.SendAll(request.data(), request.size(), budget);
  if (status == platform::SocketStatus::TimedOut) return Fail(kConnectionTimedOut, "sending the request");
  if (status != platform::SocketStatus::Ok) return Fail(kRequestNotSent, "the server closed the connection");
  return true;
}

int HighscoreConnection::Refill() {
  if (!socket.IsOpen()) return kEnd;
  int budget = WaitBudget();
  if (budget <= 0) {
    Fail(kConnectionTimedOut, "the call took too long");
    return kFailed;
  }
  int got = socket.Receive(buffer, sizeof buffer, budget);
  if (got < 0) {
    if (socket.LastStatus() == platform::SocketStatus::TimedOut)
      Fail(kConnectionTimedOut, "the server stopped answering");
    else
      Fail(kConnectionClosed, "receive failed");
    return kFailed;
  }
  if (got == 0) return kEnd;
  received += size_t(got);
  if (received > limits.maxReply) {
    Fail(kInvalidReply, "the reply is too long");
    return kFailed;
  }
  position = 1;
  filled = got;
  return uint8_t(buffer[0]);
}

template <typename NextFn>
HighscoreConnection::LineResult HighscoreConnection::ReadLineFrom(std::string& line, NextFn next) {
  line.clear();
  for (;;) {
    int c = next();
    if (c == kFailed) return LineResult::Failed;
    if (c == kEnd) return line.empty() ? LineResult::End : LineResult::Line;
    if (c == '\n') return LineResult::Line;
    if (line.size() >= limits.maxLine) {
      Fail(kInvalidReply, "a line is too long");
      return LineResult::Failed;
    }
    line.push_back(char(c));
  }
}

HighscoreConnection::LineResult HighscoreConnection::ReadHeaderLine(std::string& line) {
  LineResult result = ReadLineFrom(line, [this] { return NextByte(); });
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return result;
}

bool HighscoreConnection::ReadStatus() {
  std::string line;
  for (;;) {
    LineResult result = ReadHeaderLine(line);
    if (result == LineResult::Failed) return false;
    if (result == LineResult::End) return Fail(kConnectionClosed, "before the status line");
    int status = 0;
    std::string reason;
    if (!ParseStatusLine(line, status, reason)) {
      std::string shown = "status line \"" + line.substr(0, 60) + "\"";
      return Fail(kInvalidReply, shown.c_str());
    }
    if (status != 200 && (status < 100 || status > 199)) {
      LogPrintf("Error #%d - %s\n", status, reason.c_str());
      Close();
      return false;
    }
    // The header: only the transfer coding matters here.
    bool isChunked = false;
    for (;;) {
      result = ReadHeaderLine(line);
      if (result == LineResult::Failed) return false;
      if (result == LineResult::End) return Fail(kConnectionClosed, "inside the reply header");
      if (line.empty()) break;
      if (strncasecmp(line.c_str(), "Transfer-Encoding:", 18) == 0 && FindSubstringNoCase(line.c_str() + 18, "chunked"))
        isChunked = true;
    }
    if (status != 200) continue;  // an interim reply; the final one follows
    chunked = isChunked;
    bodyEnded = false;
    firstChunk = true;
    chunkLeft = 0;
    return true;
  }
}

bool HighscoreConnection::StartChunk() {
  std::string line;
  LineResult result;
  if (!firstChunk) {
    // The line break that closes the previous chunk's data.
    result = ReadHeaderLine(line);
    if (result != LineResult::Line) {
      bodyEnded = result == LineResult::End;
      return false;
    }
    if (!line.empty()) return Fail(kInvalidReply, "chunk longer than its size");
  }
  firstChunk = false;
  result = ReadHeaderLine(line);
  if (result != LineResult::Line) {
    bodyEnded = result == LineResult::End;
    return false;
  }
  int64_t size = ParseChunkSize(line);
  if (size < 0) return Fail(kInvalidReply, "bad chunk size");
  if (size == 0) {
    // The last chunk: trailer lines up to a blank one end the body.
    while ((result = ReadHeaderLine(line)) == LineResult::Line && !line.empty()) {
    }
    bodyEnded = result != LineResult::Failed;
    return false;
  }
  chunkLeft = size;
  return true;
}

int HighscoreConnection::NextBodyByte() {
  if (!chunked) return NextByte();
  if (bodyEnded) return kEnd;
  if (chunkLeft == 0 && !StartChunk()) return bodyEnded ? kEnd : kFailed;
  --chunkLeft;
  return NextByte();
}

HighscoreConnection::LineResult HighscoreConnection::ReadLine(std::string& line) {
  if (socket.IsOpen() && Now() >= deadline) {
    Fail(kConnectionTimedOut, "the call took too long");
    return LineResult::Failed;
  }
  return ReadLineFrom(line, [this] { return NextBodyByte(); });
}

void HighscoreConnection::Close() {
  socket.Close();
  position = filled = 0;
}
