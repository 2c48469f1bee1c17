#pragma once
// The writer stream on a disk file (FileSystem::OpenWrite).
//
// The bytes go to a temporary file beside the target, which replaces the
// target when the writer closes (Close, or the destructor), so a save that
// fails half-way leaves the old file whole. A failed write, flush or close is
// reported: Write answers fewer bytes, PutChar -1, Flush and Close false, and
// HasFailed stays true; a writer that failed never replaces the target.
//
// Scrambling (WRITE_SCRAMBLE) runs over PutChar, Write and WriteString;
// Printf and VPrintf write their text plainly.
#include <memory>
#include <string>

#include "core/Scrambler.h"
#include "core/WriterStream.h"
#include "platform/Files.h"

class DiskWriter : public WriterStream {
 public:
  DiskWriter() = default;
  DiskWriter(const DiskWriter&) = delete;
  DiskWriter& operator=(const DiskWriter&) = delete;
  ~DiskWriter() override;

  // Opens for writing at the resolved path (flags: WriteFlag of FileSystem.h).
  // Without WRITE_CLEAR_READ_ONLY a read-only file is never replaced. A path
  // that resolves to more than 259 characters is refused.
  bool Open(const char* path, int flags);

  int VPrintf(const char* format, va_list args) override;
  int PutChar(int byte) override;
  int Write(const void* buffer, int count) override;
  bool Flush() override;
  bool Close() override;
  bool HasFailed() const override { return failed; }

 private:
  bool TryOpen(const std::string& target);
  // Hands the gathered bytes to the file; false, and failed, when it refuses.
  bool WritePending();
  // Hands `count` bytes straight to the file, past the gathering buffer.
  bool WriteThrough(const void* bytes, size_t count);

  // Saves write many short pieces (a line is several): they gather here and
  // reach the file in large writes. A write the file refuses is reported by
  // the next Flush or Close, which every save checks. A plain array with its
  // own fill count: a piece is one bounds check and one copy.
  static constexpr size_t kPendingCapacity = 64 * 1024;
  std::unique_ptr<char[]> pending;
  size_t pendingUsed = 0;

  platform::SaveFile save;
  std::string path;  // as given
  bool open = false;
  bool scramble = false;
  bool sync = true;  // false with WRITE_NO_SYNC
  bool failed = false;
  Scrambler scrambler;
};
