#include "core/FileSystem.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ArchiveCache.h"
#include "core/ArchiveStream.h"
#include "core/DiskStream.h"
#include "core/DiskWriter.h"
#include "core/EmbeddedFiles.h"
#include "core/EmbeddedStream.h"
#include "core/HttpStream.h"
#include "core/Log.h"
#include "platform/Files.h"

namespace {

FileSystem* g_fileSystem = nullptr;

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool HasArchivePart(const char* path) { return std::strstr(path, ".zip/") || std::strstr(path, ".vrk/"); }

int AttributesOf(bool directory, bool readOnly) {
  return (readOnly ? FILE_READ_ONLY : 0) | (directory ? FILE_DIRECTORY : 0);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Copies resolved disk paths; true only when every file was copied. `busy`
// holds the folders that must not be entered again: the destination (a folder
// copied into itself, added by the first folder) and the source folders on
// the way down (a link back up).
bool CopyOnDisk(const std::string& source, std::string destination, std::vector<platform::FileInfo>& busy) {
  platform::FileInfo info;
  if (!platform::GetFileInfo(source, info)) return false;
  if (!info.directory) {
    if (!destination.empty() && destination.back() == '/') {
      FixedString name;
      name.AssignFileName(source.c_str());
      destination += name.text;
    }
    return platform::CopyFile(source, destination);
  }
  for (const platform::FileInfo& folder : busy) {
    if (folder.IsSameFile(info)) {
      LogPrintf("FileSystem::Copy: %s is skipped, it is a folder being copied or written\n", source.c_str());
      return true;
    }
  }
  if (!platform::MakeDirectory(destination)) return false;
  std::vector<platform::DirectoryEntry> entries;
  if (!platform::ListDirectory(source, entries)) return false;
  if (busy.empty()) {
    platform::FileInfo made;
    if (platform::GetFileInfo(destination, made)) busy.push_back(made);
  }
  busy.push_back(info);
  bool ok = true;
  for (const platform::DirectoryEntry& entry : entries) {
    std::string from = JoinPath(source, entry.name);
    std::string to = JoinPath(destination, entry.name);
    ok = CopyOnDisk(from, entry.directory ? to + "/" : to, busy) && ok;
  }
  busy.pop_back();
  return ok;
}

bool DeleteOnDisk(const std::string& folder, bool recursive) {
  if (recursive) {
    std::vector<platform::DirectoryEntry> entries;
    platform::ListDirectory(folder, entries);
    for (const platform::DirectoryEntry& entry : entries) {
      std::string entryPath = JoinPath(folder, entry.name);
      if (entry.directory && !entry.link)
        DeleteOnDisk(entryPath, true);
      else
        platform::RemoveFile(entryPath);
    }
  }
  return platform::RemoveDirectory(folder);
}

}  // namespace

FileSystem* FileSystem::Create() {
  delete g_fileSystem;
  g_fileSystem = new FileSystem;
  return g_fileSystem;
}

FileSystem* FileSystem::Get() { return g_fileSystem; }

FileSystem::~FileSystem() {
  if (g_fileSystem == this) g_fileSystem = nullptr;
}

ReaderStream* FileSystem::OpenDiskStream(const char* path) {
  auto* stream = new DiskStream;
  stream->Describe(path ? path : "", (GetAttributes(path) & FILE_DIRECTORY) != 0, false);
  return stream;
}

ReaderStream* FileSystem::OpenRead(const char* path, int flags) {
  if (!path || !*path) return nullptr;
  FixedString resolved;
  bool inArchive = HasArchivePart(path) ||
                   (!(flags & READ_PATH_AS_GIVEN) && HasArchivePart(ResolvePath(resolved, path).text));
  if (inArchive) {
    auto* stream = new ArchiveStream;
    if (stream->Open(path, flags)) return stream;
    delete stream;
  } else if (StartsWith(path, "res://")) {
    auto* stream = new EmbeddedStream;
    if (stream->Open(path, (flags & READ_BINARY) != 0)) return stream;
    delete stream;
  } else if (StartsWith(path, "http:/")) {
    auto* stream = new HttpStream;
    if (stream->Open(path, webHost.c_str())) return stream;
    delete stream;
  } else {
    auto* stream = new DiskStream;
    if (stream->Open(path, flags)) return stream;
    delete stream;
  }
  return nullptr;
}

bool FileSystem::ReadWholeFile(const char* path, std::string& bytes, uint64_t* writeTime) {
  bytes.clear();
  if (!path || !*path) return false;
  FixedString resolved;
  ResolvePath(resolved, path);
  if (IsDiskPath(path, resolved.text)) return platform::ReadWholeFile(resolved.text, bytes, writeTime);
  std::unique_ptr<ReaderStream> stream(OpenRead(path, READ_BINARY));
  if (!stream) return false;
  int size = stream->GetSize();
  if (size < 0) return false;
  bytes.resize(size_t(size));
  int read = size ? stream->Read(bytes.data(), size) : 0;
  bytes.resize(size_t(read > 0 ? read : 0));
  if (writeTime) *writeTime = GetFileTime(path);
  return true;
}

bool FileSystem::IsDiskPath(const char* path, const char* resolved) {
  return !HasArchivePart(path) && !HasArchivePart(resolved) && !StartsWith(path, "res://") &&
         !StartsWith(path, "http:/");
}

bool FileSystem::ReadWholeText(const char* path, std::string& text, uint64_t* writeTime) {
  text.clear();
  if (writeTime) *writeTime = 0;
  if (!path || !*path) return false;
  FixedString resolved;
  ResolvePath(resolved, path);
  if (IsDiskPath(path, resolved.text)) {
    if (!platform::ReadWholeFile(resolved.text, text, writeTime)) return false;
    // As the disk stream's text mode: a CR right before an LF is dropped.
    if (text.find('\r') != std::string::npos) RemoveCarriageReturnsBeforeLineFeeds(text);
    return true;
  }
  std::unique_ptr<ReaderStream> stream(OpenRead(path, 0));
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

WriterStream* FileSystem::OpenWrite(const char* path, int flags) {
  if (!path || !*path) return nullptr;
  auto* writer = new DiskWriter;
  if (writer->Open(path, flags)) return writer;
  delete writer;
  return nullptr;
}

int FileSystem::GetAttributes(const char* path) {
  if (!path || !*path) return FILE_MISSING;
  FixedString resolved, archive, member;
  ResolvePath(resolved, path);
  if (SplitArchivePath(resolved.text, archive, member)) {
    ZipArchive* zip = ArchiveCache::Get(archive.text);
    const ArchiveMember* found = zip ? zip->Find(member.text) : nullptr;
    return found ? AttributesOf(found->directory, found->readOnly) : FILE_MISSING;
  }
  if (StartsWith(resolved.text, "res://")) return FindEmbeddedId(resolved.text + 6) ? FILE_READ_ONLY : FILE_MISSING;
  if (StartsWith(resolved.text, "http://")) return FILE_READ_ONLY;
  platform::FileInfo info;
  if (!platform::GetFileInfo(resolved.text, info)) return FILE_MISSING;
  return AttributesOf(info.directory, info.readOnly);
}

void FileSystem::SetReadOnly(const char* path, int mask, int value) {
  if (!(mask & FILE_READ_ONLY) || !path) return;
  FixedString resolved;
  ResolvePath(resolved, path);
  platform::FileInfo info;
  if (platform::GetFileInfo(resolved.text, info)) platform::SetReadOnly(resolved.text, (value & FILE_READ_ONLY) != 0);
}

void FileSystem::SetBasePath(const char* path) {
  basePath.Assign(path ? path : "");
  for (uint32_t i = 0; i < basePath.length; ++i)
    if (basePath.text[i] == '\\') basePath.text[i] = '/';
  if (basePath.length > 0 && basePath.text[basePath.length - 1] != '/') basePath.Concat(basePath.text, "/");
}

bool FileSystem::IsUnderBasePath(const char* path) const { return path && StartsWith(path, basePath.text); }

std::string FileSystem::ResolveUncut(const char* path) const {
  if (!path) path = "";
  std::string out;
  if (StartsWith(path, "user://"))
    out = std::string(userPath.text) + (path + 7);
  else if (std::strchr(path, ':') || path[0] == '/')
    return path;
  else
    out = std::string(basePath.text) + path;
  // Old data writes relative paths with '\'.
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

FixedString& FileSystem::ResolvePath(FixedString& out, const char* path) const {
  out.Assign(ResolveUncut(path).c_str());
  return out;
}

bool FileSystem::ResolvedPathFits(const char* path) const {
  return ResolveUncut(path).size() < FixedString::kCapacity;
}

const char* FileSystem::StripBasePath(const char* path) const {
  return path && StartsWith(path, basePath.text) ? path + basePath.length : path;
}

int FileSystem::FindEmbeddedId(const char* name) {
  if (!name) return 0;
  for (const EmbeddedFile& file : GetEmbeddedFiles())
    if (strcasecmp(file.name, name) == 0) return file.id;
  return 0;
}

bool FileSystem::Exists(const char* path) { return path && *path && GetAttributes(path) != FILE_MISSING; }

bool FileSystem::ExistsOnDisk(const char* path) {
  FixedString resolved;
  platform::FileInfo info;
  return platform::GetFileInfo(ResolvePath(resolved, path).text, info);
}

uint64_t FileSystem::GetFileTime(const char* path) {
  FixedString resolved;
  platform::FileInfo info;
  return platform::GetFileInfo(ResolvePath(resolved, path).text, info) ? info.writeTime : 0;
}

bool FileSystem::SetFileTimeNow(const char* path) {
  FixedString resolved;
  return platform::SetWriteTimeNow(ResolvePath(resolved, path).text);
}

bool FileSystem::CreateDirectory(const char* path) {
  FixedString resolved;
  return platform::MakeDirectory(ResolvePath(resolved, path).text);
}

bool FileSystem::DeleteDirectory(const char* path, bool recursive) {
  FixedString resolved;
  return DeleteOnDisk(ResolvePath(resolved, path).text, recursive);
}

bool FileSystem::CreateDirectories(const char* path) {
  FixedString resolved;
  std::string full = ResolvePath(resolved, path).text;
  for (size_t slash = full.find('/', 1); slash != std::string::npos; slash = full.find('/', slash + 1)) {
    if (full[slash - 1] == '/') continue;  // an empty level ("a//b")
    if (!platform::MakeDirectory(full.substr(0, slash))) return false;
  }
  return true;
}

bool FileSystem::Copy(const char* source, const char* destination) {
  FixedString from, to;
  std::vector<platform::FileInfo> busy;
  return CopyOnDisk(ResolvePath(from, source).text, ResolvePath(to, destination).text, busy);
}

bool FileSystem::CopyWithPath(const char* source, const char* destination) {
  CreateDirectories(destination);
  return Copy(source, destination);
}

bool FileSystem::DeleteFile(const char* path) {
  FixedString resolved;
  return platform::RemoveFile(ResolvePath(resolved, path).text);
}

FixedString& FileSystem::ParentPath(FixedString& out, const char* path) {
  size_t length = path ? std::strlen(path) : 0;
  if (length > 0 && path[length - 1] == '/') --length;
  while (length > 0 && path[length - 1] != '/') --length;
  std::string parent(path ? path : "", length);
  out.Assign(parent.c_str());
  return out;
}

bool FileSystem::SplitArchivePath(const char* path, FixedString& archive, FixedString& member) {
  if (!path) return false;
  const char* zip = std::strstr(path, ".zip/");
  const char* vrk = std::strstr(path, ".vrk/");
  const char* split = zip && vrk ? (zip < vrk ? zip : vrk) : (zip ? zip : vrk);
  if (!split) return false;
  std::string archivePath(path, size_t(split + 4 - path));
  archive.Assign(archivePath.c_str());
  member.Assign(split + 5);
  return true;
}
