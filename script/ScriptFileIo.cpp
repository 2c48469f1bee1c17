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

bool LoadScriptFile(const std::string& path, std::string& bytes, uint64_t* writeTime) {
  bytes.clear();
  FileSystem* fileSystem = FileSystem::Get();
  return fileSystem && fileSystem->ReadWholeFile(path.c_str(), bytes, writeTime);
}

bool LoadScriptSource(const std::string& path, std::string& text) {
  text.clear();
  FileSystem* fileSystem = FileSystem::Get();
  std::unique_ptr<ReaderStream> stream(fileSystem ? fileSystem->OpenRead(path.c_str(), 0) : nullptr);
  if (!stream) return false;
  // The size counts the CRs that the reading drops, and a stream may not know
  // its size: read until it gives nothing more.
  int block = std::max(stream->GetSize(), 0) + 1;
  for (;;) {
    size_t used = text.size();
    text.resize(used + size_t(block));
    int got = stream->Read(text.data() + used, block);
    text.resize(used + size_t(std::max(got, 0)));
    if (got <= 0) return true;
    block = std::max(block, 4096);
  }
}
