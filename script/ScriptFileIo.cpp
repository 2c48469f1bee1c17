#include "script/ScriptFileIo.h"

#include <memory>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/WriterStream.h"
#include "platform/Files.h"

namespace {

// Why the resolved path can't hold a written file, or null when it can.
const char* UnwritablePlace(const char* resolved) {
  std::string_view text(resolved);
  FixedString archive, member;
  if (text.starts_with("res://")) return "built-in files are read-only";
  if (text.starts_with("http://")) return "web files are read-only";
  if (FileSystem::SplitArchivePath(resolved, archive, member)) return "archive members are read-only";
  return nullptr;
}

const char* UnwritablePlace(FileSystem& fileSystem, const std::string& path) {
  FixedString resolved;
  return UnwritablePlace(fileSystem.ResolvePath(resolved, path.c_str()).text);
}

// The disk path of a file that may be written, or null (an unwritable place,
// or a path cut by the resolving, which names another file).
const char* WritableDiskPath(FixedString& resolved, const std::string& path) {
  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem || !fileSystem->ResolvedPathFits(path.c_str())) return nullptr;
  const char* place = fileSystem->ResolvePath(resolved, path.c_str()).text;
  return UnwritablePlace(place) ? nullptr : place;
}

}  // namespace

bool SaveScriptFile(const std::string& path, std::string_view bytes, bool binary) {
  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem) return false;
  if (const char* why = UnwritablePlace(*fileSystem, path)) {
    LogPrintf("Script file '%s' can't be written: %s", path.c_str(), why);
    return false;
  }
  std::unique_ptr<WriterStream> writer(fileSystem->OpenWrite(path.c_str(), (binary ? WRITE_BINARY : 0) | WRITE_NO_SYNC));
  bool saved = writer && writer->Write(bytes.data(), int(bytes.size())) == int(bytes.size()) && writer->Close();
  if (!saved) LogPrintf("Script file '%s' can't be written", path.c_str());
  return saved;
}

// The comparison and the overwrite reach the disk file itself: a stream
// would look at its size more than once, for no gain here. Unwritable places
// are left to the save, which refuses and logs them.
bool ScriptFileHolds(const std::string& path, std::string_view bytes) {
  FixedString resolved;
  const char* place = WritableDiskPath(resolved, path);
  return place && platform::FileHolds(place, bytes);
}

bool OverwriteScriptFile(const std::string& path, std::string_view bytes, bool binary, size_t sealBytes) {
  FixedString resolved;
  const char* place = WritableDiskPath(resolved, path);
  if (place && platform::OverwriteFile(place, bytes, sealBytes)) return true;
  return SaveScriptFile(path, bytes, binary);
}

bool SaveScriptFileUnlessSame(const std::string& path, std::string_view bytes, bool binary, size_t sealBytes,
                              uint64_t* writeTime) {
  if (writeTime) *writeTime = 0;
  FixedString resolved;
  const char* place = WritableDiskPath(resolved, path);
  if (!place) return SaveScriptFile(path, bytes, binary);
  // One open for the comparison and the overwrite; a file that can't be
  // opened so (a link, one only readable or only writable) takes the two steps.
  switch (platform::UpdateFile(place, bytes, sealBytes, writeTime)) {
    case platform::FileUpdate::Unchanged:
    case platform::FileUpdate::Overwritten:
      return true;
    case platform::FileUpdate::NotOpened:
      if (platform::FileHolds(place, bytes) || platform::OverwriteFile(place, bytes, sealBytes)) return true;
      break;
    case platform::FileUpdate::Refused:
      break;
  }
  return SaveScriptFile(path, bytes, binary);
}

bool BreakScriptFileSeal(const std::string& path, size_t sealBytes) {
  FixedString resolved;
  const char* place = WritableDiskPath(resolved, path);
  return place && platform::BreakFileSeal(place, sealBytes);
}

bool LoadScriptFile(const std::string& path, std::string& bytes, uint64_t* writeTime) {
  bytes.clear();
  FileSystem* fileSystem = FileSystem::Get();
  return fileSystem && fileSystem->ReadWholeFile(path.c_str(), bytes, writeTime);
}

bool LoadScriptSource(const std::string& path, std::string& text, uint64_t* writeTime) {
  text.clear();
  if (writeTime) *writeTime = 0;
  FileSystem* fileSystem = FileSystem::Get();
  return fileSystem && fileSystem->ReadWholeText(path.c_str(), text, writeTime);
}
