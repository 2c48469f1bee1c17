#pragma once
// One exchange of the highscore client with its server: a GET over a platform
// TCP socket and the reply read back as lines. The reply's status line and
// header are taken apart here (interim 1xx replies skipped, a chunked body
// decoded), so the caller sees only the body's lines.
//
// Everything that waits is bounded (HighscoreLimits): each wait for the
// server, the name lookup, the whole call (every exchange from StartCall on:
// an insert makes three), one line and the whole reply. A broken exchange
// leaves its reason in Error() (one of the texts below) and one log line; the
// caller decides what a failure means.
//
// Lines end at a line feed, which is not part of them; a carriage return
// before it stays part of the line. The last line may end with the
// connection instead.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Socket.h"

struct HighscoreLimits {
  int waitMs = 5000;               // longest single wait for the server
  int callMs = 5000;               // longest call, all its exchanges, from its first lookup to its last line
  size_t maxLine = 4096;           // longest line, header lines included
  size_t maxReply = size_t(1) << 20;  // most bytes of one reply, header included
  int64_t (*nowMs)() = nullptr;    // the clock the call limit reads; null: the platform's
};

// The texts of Error().
inline constexpr const char* kHostNotFound = "Host not found";
inline constexpr const char* kSocketNotEstablished = "Socket could not be established";
inline constexpr const char* kConnectionFailed = "Connection failed";
inline constexpr const char* kRequestNotSent = "Request could not be sent";
inline constexpr const char* kConnectionTimedOut = "Connection timed out";
inline constexpr const char* kConnectionClosed = "Connection closed by the server";
inline constexpr const char* kInvalidReply = "Invalid reply";

class HighscoreConnection {
 public:
  enum class LineResult {
    Line,    // a line of the body
    End,     // the body is over (the connection closed, or the last chunk came)
    Failed,  // see Error()
  };

  // Starts the time of one call: its exchanges share limits.callMs.
  void StartCall(const HighscoreLimits& limits);
  // Closes an open connection first. host is "name", "name:port",
  // "[IPv6]" or "[IPv6]:port"; without a port it is 80. The name lookup and
  // the connect wait no longer than the call has left.
  bool Connect(const std::string& host);
  // Sends "GET path" with the Host header and "Connection: close".
  bool SendGet(const std::string& host, const std::string& path);
  // Reads the status and the header of the reply. True for 200; another
  // status is logged as "Error #<status> - <reason>" and leaves Error() empty.
  bool ReadStatus();
  LineResult ReadLine(std::string& line);
  void Close();
  bool IsOpen() const { return socket.IsOpen(); }

  const std::string& Error() const { return error; }

 private:
  enum : int { kEnd = -1, kFailed = -2 };

  bool Fail(const char* text, const char* detail = "");
  int64_t Now() const;
  // The remaining time of the exchange for one wait, at most the wait limit; 0 when it is up.
  int WaitBudget() const;
  // The next byte of the reply as it arrives, kEnd or kFailed.
  int NextByte() {
    if (position < filled) return uint8_t(buffer[position++]);
    return Refill();
  }
  int Refill();
  // The next byte of the body, through the chunk decoding when the reply is chunked.
  int NextBodyByte();
  bool StartChunk();
  // A line of the status or the header, or a chunk size line; the CR before the LF is dropped.
  LineResult ReadHeaderLine(std::string& line);
  template <typename NextFn>
  LineResult ReadLineFrom(std::string& line, NextFn next);

  platform::TcpSocket socket;
  HighscoreLimits limits;
  std::string error;
  int64_t deadline = 0;
  char buffer[4096];
  int position = 0;
  int filled = 0;
  size_t received = 0;
  bool chunked = false;
  bool bodyEnded = false;
  bool firstChunk = true;
  int64_t chunkLeft = 0;
};
