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

bool SaveScriptFileUnlessSame(const std::string& path, std::string_view bytes, bool binary) {
  FileSystem* fileSystem = FileSystem::Get();
  // Unwritable places are refused and logged as by any save. The comparison
  // reads the disk file itself: a stream would look at its size more than
  // once, for no gain here.
  // A path cut by the resolving names another file: the save refuses it.
  if (fileSystem && fileSystem->ResolvedPathFits(path.c_str())) {
    FixedString resolved;
    const char* place = fileSystem->ResolvePath(resolved, path.c_str()).text;
    if (!UnwritablePlace(place) && platform::FileHolds(place, bytes)) return true;
  }
  return SaveScriptFile(path, bytes, binary);
}

bool LoadScriptFile(const std::string& path, std::string& bytes, uint64_t* writeTime) {
  bytes.clear();
  FileSystem* fileSystem = FileSystem::Get();
  return fileSystem && fileSystem->ReadWholeFile(path.c_str(), bytes, writeTime);
}

bool LoadScriptSource(const std::string& path, std::string& text) {
  text.clear();
  FileSystem* fileSystem = FileSystem::Get();
  return fileSystem && fileSystem->ReadWholeText(path.c_str(), text);
}
