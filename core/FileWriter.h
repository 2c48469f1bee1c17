#pragma once
// A writer stream that owns a writer the file system opened for a path and
// forwards every write to it. Before Open and after Close every write fails
// and marks the writer failed (HasFailed) until the next Open.
//
// Close reports whether everything written reached the file; the file system
// replaces the target only then, so a failed save leaves the old file whole.
// Deleting the writer closes it too, but callers that care about the result
// call Close first.
#include <string>

#include "core/WriterStream.h"

class FileWriter : public WriterStream {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter() override;

  // Closes an open writer, then opens path through the file system with its
  // WriteFlag bits (1 binary, 4 create folders, 8 clear read-only, 32 scramble).
  // False when it cannot be opened.
  bool Open(const char* path, int flags);
  // False when the file was not open or anything written was lost.
  bool Close() override;
  bool IsOpen() const { return inner_ != nullptr; }
  const std::string& GetPath() const { return path_; }

  int VPrintf(const char* format, va_list args) override;
  int PutChar(int byte) override;
  int Write(const void* buffer, int count) override;
  bool Flush() override;
  bool HasFailed() const override;

 private:
  // The open writer; null, marking the writer failed, when there is none.
  WriterStream* Target();

  WriterStream* inner_ = nullptr;  // owned
  std::string path_;
  bool failed_ = false;  // a write without a file, or a failed close
};
