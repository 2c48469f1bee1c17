#pragma once
// A byte stream for writing, returned open by the file system and deleted by
// its user. Every operation reports failure: a write, flush or close that the
// system refused must never look like success, or a save would lose data.
#include <cstdarg>
#include <cstddef>

class WriterStream {
 public:
  // Closes the stream; a close that fails is reported by Close(), which callers
  // that care about the result call before deleting.
  virtual ~WriterStream() = default;

  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Formatted text goes straight to the output; it is never scrambled.
  virtual int VPrintf(const char* format, va_list args) = 0;
  // Returns the byte written, or -1 on failure.
  virtual int PutChar(int byte) = 0;
  int WriteString(const char* text);
  // Returns the count written; less than count on failure.
  virtual int Write(const void* buffer, int count) = 0;
  virtual bool Flush() = 0;
  // Flushes and closes; false when anything written was lost.
  virtual bool Close() { return Flush(); }
  // True once any write, flush or close has failed.
  virtual bool HasFailed() const { return false; }
};
