#pragma once
// A writer stream into a buffer of fixed capacity, given at construction; the
// buffer never grows.
//
// What does not fit is refused, not spread: a formatted text that does not fit
// whole is not written at all (Printf answers 0 and the position stays), a
// byte past the end is dropped, a block write copies what fits. Each of these
// marks the writer as cut: callers that need the whole output check WasCut()
// (also reported by HasFailed) instead of trusting a short buffer.
#include <memory>

#include "core/WriterStream.h"

class MemoryWriter : public WriterStream {
 public:
  explicit MemoryWriter(int capacity);

  // Returns the length written, or 0 when the text did not fit.
  int VPrintf(const char* format, va_list args) override;
  // Returns the byte, or -1 when the buffer is full.
  int PutChar(int byte) override;
  // Returns the count copied: at most the room left.
  int Write(const void* buffer, int count) override;
  bool Flush() override { return true; }
  bool HasFailed() const override { return cut_; }

  // True once any output was refused or shortened for lack of room.
  bool WasCut() const { return cut_; }
  const char* GetData() const { return buffer_.get(); }
  int GetPosition() const { return position_; }
  int GetCapacity() const { return capacity_; }

 private:
  // One byte beyond the capacity holds the terminator of a formatted text
  // that exactly fills the rest; it is never part of the output.
  std::unique_ptr<char[]> buffer_;
  int position_ = 0;
  int capacity_;
  bool cut_ = false;
};
