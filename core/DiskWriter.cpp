#include "core/DiskWriter.h"

#include <cstdio>
#include <cstring>

#include "core/FileSystem.h"
#include "core/Log.h"

DiskWriter::~DiskWriter() {
  if (open && !Close()) LogPrintf("DiskWriter: %s was not saved\n", path.c_str());
}

bool DiskWriter::TryOpen(const std::string& target) {
  std::string matched;
  platform::FileInfo info;
  if (platform::GetFileInfo(target, info, matched) && (info.directory || info.readOnly)) return false;
  return save.Open(matched);
}

bool DiskWriter::Open(const char* filePath, int flags) {
  path = filePath;
  scramble = (flags & WRITE_SCRAMBLE) != 0;
  sync = (flags & WRITE_NO_SYNC) == 0;
  FileSystem* fileSystem = FileSystem::Get();
  FixedString resolved;
  std::string target = fileSystem->ResolvePath(resolved, filePath).text;
  // A cut path names another file: writing there would report success and
  // maybe replace something else.
  if (!fileSystem->ResolvedPathFits(filePath)) {
    LogPrintf("DiskWriter: the path %s is too long\n", filePath);
    return false;
  }
  open = TryOpen(target);
  if (!open && (flags & WRITE_CREATE_FOLDERS) && !fileSystem->ExistsOnDisk(filePath)) {
    fileSystem->CreateDirectories(filePath);
    open = TryOpen(target);
  }
  if (!open && (flags & WRITE_CLEAR_READ_ONLY)) {
    platform::FileInfo info;
    if (platform::GetFileInfo(target, info) && info.readOnly && !info.directory &&
        platform::SetReadOnly(target, false))
      open = TryOpen(target);
  }
  if (!open) LogPrintf("DiskWriter: cannot write %s\n", target.c_str());
  // The bytes gather in pending: each write of it goes to the file in one
  // system call rather than through the stream's own smaller buffer.
  if (open) setvbuf(save.Stream(), nullptr, _IONBF, 0);
  if (open && !pending) pending = std::make_unique_for_overwrite<char[]>(kPendingCapacity);
  return open;
}

bool DiskWriter::WritePending() {
  if (pendingUsed == 0) return !failed;
  if (fwrite(pending.get(), 1, pendingUsed, save.Stream()) != pendingUsed) failed = true;
  pendingUsed = 0;
  return !failed;
}

bool DiskWriter::WriteThrough(const void* bytes, size_t count) {
  if (!WritePending()) return false;
  if (fwrite(bytes, 1, count, save.Stream()) != count) failed = true;
  return !failed;
}

// Formatted text is not scrambled (the scrambled formats hold none).
int DiskWriter::VPrintf(const char* format, va_list args) {
  if (!open) return -1;
  va_list copy;
  va_copy(copy, args);
  // Most formatted pieces are short: they are formatted in place.
  size_t room = kPendingCapacity - pendingUsed;
  int count = vsnprintf(pending.get() + pendingUsed, room, format, copy);
  va_end(copy);
  if (count < 0) {
    failed = true;
    return count;
  }
  if (size_t(count) < room) {
    pendingUsed += size_t(count);
  } else {
    std::string text(size_t(count), '\0');
    vsnprintf(text.data(), text.size() + 1, format, args);
    if (!WriteThrough(text.data(), text.size())) return -1;
  }
  return count;
}

int DiskWriter::PutChar(int byte) {
  if (!open) return -1;
  uint8_t value = uint8_t(byte);
  if (scramble) value = scrambler.Scramble(value);
  if (pendingUsed == kPendingCapacity && !WritePending()) return -1;
  pending[pendingUsed++] = char(value);
  return uint8_t(byte);
}

int DiskWriter::Write(const void* buffer, int count) {
  if (!open || count <= 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (scramble) {
    int done = 0;
    while (done < count && PutChar(bytes[done]) >= 0) ++done;
    return done;
  }
  size_t size = size_t(count);
  // A large piece with nothing gathered before it (a whole file's bytes) goes
  // straight to the file, without a copy through the buffer.
  if (pendingUsed == 0 && size >= kPendingCapacity / 4) return WriteThrough(bytes, size) ? count : 0;
  if (size <= kPendingCapacity - pendingUsed) {
    std::memcpy(pending.get() + pendingUsed, bytes, size);
    pendingUsed += size;
    return count;
  }
  // A piece larger than the room left: what is gathered goes first, then
  // the piece itself, whole if it would fill the buffer anyway.
  if (!WritePending()) return 0;
  if (size >= kPendingCapacity) return WriteThrough(bytes, size) ? count : 0;
  std::memcpy(pending.get(), bytes, size);
  pendingUsed = size;
  return count;
}

bool DiskWriter::Flush() {
  if (!open) return false;
  WritePending();
  if (fflush(save.Stream()) != 0) failed = true;
  return !failed;
}

bool DiskWriter::Close() {
  if (!open) return !failed;
  WritePending();
  open = false;
  if (failed) {
    save.Abandon();
    return false;
  }
  failed = !save.Commit(sync);
  return !failed;
}
