#include "script/ScriptFileIo.h"

#include <algorithm>
#include <cstring>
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

// Whether the file holds exactly these bytes: sizes first, then a block at a
// time (a listing can be large, and a buffer for all of it, fresh pages
// each time, would cost more than the comparison saves).
bool FileHolds(FileSystem& fileSystem, const std::string& path, const std::string& bytes) {
  std::unique_ptr<ReaderStream> reader(fileSystem.OpenRead(path.c_str(), READ_BINARY));
  if (!reader || reader->GetSize() < 0 || size_t(reader->GetSize()) != bytes.size()) return false;
  char block[16384];
  for (size_t at = 0; at < bytes.size();) {
    int want = int(std::min(sizeof block, bytes.size() - at));
    if (reader->Read(block, want) != want || std::memcmp(block, bytes.data() + at, size_t(want)) != 0) return false;
    at += size_t(want);
  }
  return true;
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
  // Unwritable places are refused and logged as by any save.
  if (fileSystem && !UnwritablePlace(*fileSystem, path) && FileHolds(*fileSystem, path, bytes)) return true;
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
