#include "core/DiskWriter.h"

#include <cstdio>

#include "core/FileSystem.h"
#include "core/Log.h"

DiskWriter::~DiskWriter() {
  if (open && !Close()) LogPrintf("DiskWriter: %s was not saved\n", path.c_str());
}

bool DiskWriter::TryOpen(const std::string& target) {
  std::string matched = platform::MatchPathCase(target);
  platform::FileInfo info;
  if (platform::GetFileInfo(matched, info) && (info.directory || info.readOnly)) return false;
  return save.Open(matched);
}

bool DiskWriter::Open(const char* filePath, int flags) {
  path = filePath;
  scramble = (flags & WRITE_SCRAMBLE) != 0;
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
  return open;
}

bool DiskWriter::WritePending() {
  if (pending.empty()) return !failed;
  if (fwrite(pending.data(), 1, pending.size(), save.Stream()) != pending.size()) failed = true;
  pending.clear();
  return !failed;
}

// Formatted text is not scrambled (the scrambled formats hold none).
int DiskWriter::VPrintf(const char* format, va_list args) {
  if (!open) return -1;
  va_list copy;
  va_copy(copy, args);
  int count = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (count < 0) {
    failed = true;
    return count;
  }
  size_t start = pending.size();
  pending.resize(start + size_t(count) + 1);
  vsnprintf(pending.data() + start, size_t(count) + 1, format, args);
  pending.resize(start + size_t(count));
  if (pending.size() >= kPendingCapacity) WritePending();
  return count;
}

int DiskWriter::PutChar(int byte) {
  if (!open) return -1;
  uint8_t value = uint8_t(byte);
  if (scramble) value = scrambler.Scramble(value);
  pending.push_back(char(value));
  if (pending.size() >= kPendingCapacity && !WritePending()) return -1;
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
  // A block as large as the pending buffer goes to the file as it is: copying
  // it into a buffer grown for it would cost more than the write.
  if (size_t(count) >= kPendingCapacity) {
    if (!WritePending()) return 0;
    if (fwrite(bytes, 1, size_t(count), save.Stream()) != size_t(count)) {
      failed = true;
      return 0;
    }
    return count;
  }
  pending.append(reinterpret_cast<const char*>(bytes), size_t(count));
  if (pending.size() >= kPendingCapacity && !WritePending()) return 0;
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
  failed = !save.Commit();
  return !failed;
}
