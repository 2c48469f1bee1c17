#include "script/ScriptFileIo.h"

#include <algorithm>
#include <memory>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/ReaderStream.h"
#include "core/WriterStream.h"

namespace {

// Why the path can't hold a written file, or null when it can.
const char* UnwritablePlace(FileSystem& fileSystem, const std::string& path) {
  FixedString resolved, archive, member;
  fileSystem.ResolvePath(resolved, path.c_str());
  std::string_view text(resolved.text);
  if (text.starts_with("res://")) return "built-in files are read-only";
  if (text.starts_with("http://")) return "web files are read-only";
  if (FileSystem::SplitArchivePath(resolved.text, archive, member)) return "archive members are read-only";
  return nullptr;
}

}  // namespace

bool SaveScriptFile(const std::string& path, const std::string& bytes, bool binary) {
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

bool SaveScriptFileUnlessSame(const std::string& path, const std::string& bytes, bool binary) {
  FileSystem* fileSystem = FileSystem::Get();
  std::string held;
  // Unwritable places are refused and logged as by any save.
  if (fileSystem && !UnwritablePlace(*fileSystem, path) && fileSystem->ReadWholeFile(path.c_str(), held) &&
      held == bytes)
    return true;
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
