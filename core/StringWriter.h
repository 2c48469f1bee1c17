#pragma once
// A writer stream into a growing text held in memory: nothing written is ever
// refused, so whole scene texts (clones, snapshots) can be built without
// guessing their size in advance. Cheap: amortised appends to one string.
#include <string>

#include "core/WriterStream.h"

class StringWriter final : public WriterStream {
 public:
  int VPrintf(const char* format, va_list args) override;
  int PutChar(int byte) override;
  int Write(const void* buffer, int count) override;
  bool Flush() override { return true; }

  // Room for bytes in one allocation, when the caller knows about how much
  // will be written (a snapshot of a scene whose last one it holds).
  void Reserve(size_t bytes) { text_.reserve(bytes); }
  const std::string& GetText() const { return text_; }
  std::string TakeText() { return std::move(text_); }

 private:
  std::string text_;
};
