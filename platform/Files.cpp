#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;

uint64_t WriteTimeOf(const struct stat& st) {
  return (uint64_t(st.st_mtim.tv_sec) + kEpochDifference) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
}

bool StatPath(const std::string& path, struct stat& st) { return stat(path.c_str(), &st) == 0; }

bool LessNoCase(const DirectoryEntry& a, const DirectoryEntry& b) {
  int order = strcasecmp(a.name.c_str(), b.name.c_str());
  return order != 0 ? order < 0 : a.name < b.name;
}

// The entry of `folder` named `name` without regard to case; "" when none.
std::string FindNoCase(const std::string& folder, const std::string& name) {
  std::vector<DirectoryEntry> entries;
  if (!ListDirectory(folder.empty() ? "." : folder, entries)) return {};
  for (const DirectoryEntry& entry : entries)
    if (strcasecmp(entry.name.c_str(), name.c_str()) == 0) return entry.name;
  return {};
}

}  // namespace

std::string MatchPathCase(const std::string& path) {
  struct stat st;
  if (path.empty() || StatPath(path, st)) return path;
  std::string result;
  bool matching = true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string part = path.substr(start, end - start);
    if (matching && !part.empty() && part != "." && part != "..") {
      if (!StatPath(result + part, st)) {
        std::string found = FindNoCase(result, part);
        if (found.empty())
          matching = false;
        else
          part = found;
      }
    }
    result += part;
    if (end < path.size()) result += '/';
    start = end + 1;
  }
  return result;
}

bool GetFileInfo(const std::string& path, FileInfo& info) {
  std::string matched;
  return GetFileInfo(path, info, matched);
}

bool GetFileInfo(const std::string& path, FileInfo& info, std::string& matched) {
  struct stat st;
  matched = path;
  if (path.empty()) return false;
  if (!StatPath(path, st)) {
    matched = MatchPathCase(path);
    if (matched == path || !StatPath(matched, st)) return false;
  }
  info.directory = S_ISDIR(st.st_mode);
  info.readOnly = (st.st_mode & S_IWUSR) == 0;
  // Somebody else's file may be closed to us although its owner may write it.
  if (!info.readOnly && st.st_uid != geteuid())
    info.readOnly = access(matched.c_str(), W_OK) != 0;
  info.writeTime = WriteTimeOf(st);
  info.size = uint64_t(st.st_size);
  info.device = uint64_t(st.st_dev);
  info.inode = uint64_t(st.st_ino);
  return true;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  std::string matched = MatchPathCase(path);
  struct stat st;
  if (!StatPath(matched, st)) return false;
  mode_t mode = st.st_mode & 07777;
  mode = readOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  return chmod(matched.c_str(), mode) == 0;
}

bool SetWriteTimeNow(const std::string& path) {
  // The case matched only for a name not found as it stands.
  if (utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0) return true;
  if (errno != ENOENT && errno != ENOTDIR) return false;
  std::string matched = MatchPathCase(path);
  return matched != path && utimensat(AT_FDCWD, matched.c_str(), nullptr, 0) == 0;
}

bool ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  std::string folder = MatchPathCase(path);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  while (dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry;
    entry.name = name;
    struct stat st;
    if (fstatat(dirfd(dir), item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) entry.link = S_ISLNK(st.st_mode);
    if (fstatat(dirfd(dir), item->d_name, &st, 0) == 0) {
      entry.directory = S_ISDIR(st.st_mode);
      entry.readOnly = (st.st_mode & S_IWUSR) == 0;
    }
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), LessNoCase);
  return true;
}

bool MakeDirectory(const std::string& path) {
  std::string matched = MatchPathCase(path);
  if (mkdir(matched.c_str(), 0777) == 0) return true;
  struct stat st;
  return errno == EEXIST && StatPath(matched, st) && S_ISDIR(st.st_mode);
}

bool RemoveDirectory(const std::string& path) { return rmdir(MatchPathCase(path).c_str()) == 0; }

bool RemoveFile(const std::string& path) {
  std::string matched = MatchPathCase(path);
  struct stat st;
  if (lstat(matched.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(matched.c_str()) == 0;
}

bool CopyFile(const std::string& source, const std::string& destination) {
  int in = open(MatchPathCase(source).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  std::string target = MatchPathCase(destination);
  struct stat existing;
  if (StatPath(target, existing) && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
    close(in);  // opening it for writing would empty the source
    return false;
  }
  int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      ssize_t put = write(out, buffer + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      done += put;
    }
    if (!ok) break;
  }
  ok = fchmod(out, st.st_mode & 07777) == 0 && ok;
  ok = close(out) == 0 && ok;
  close(in);
  return ok;
}

bool SetPermissions(const std::string& path, unsigned mode) {
  return chmod(MatchPathCase(path).c_str(), mode_t(mode & 07777)) == 0;
}

std::string ResolveLinks(const std::string& path) {
  std::string absolute = !path.empty() && path[0] == '/' ? path : WorkingFolder() + "/" + path;
  // Walk up to the deepest part that exists, resolve it, then add the rest
  // back one name at a time ("." dropped, ".." taking one name off).
  std::vector<std::string> rest;
  std::string existing = MatchPathCase(absolute);
  while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
  char* real = nullptr;
  while (!(real = realpath(existing.c_str(), nullptr))) {
    size_t slash = existing.rfind('/');
    if (slash == std::string::npos || existing == "/") break;
    rest.push_back(existing.substr(slash + 1));
    existing = slash == 0 ? "/" : existing.substr(0, slash);
  }
  std::string result = real ? real : "/";
  free(real);
  for (auto name = rest.rbegin(); name != rest.rend(); ++name) {
    if (name->empty() || *name == ".") continue;
    if (*name == "..") {
      size_t slash = result.rfind('/');
      result.resize(slash == 0 ? 1 : slash);
      continue;
    }
    if (result.back() != '/') result += '/';
    result += *name;
  }
  return result;
}

std::string ProgramPath() {
  std::string path(4096, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return "";
    if (size_t(length) < path.size()) {
      path.resize(size_t(length));
      return path;
    }
    path.resize(path.size() * 2);  // the link may have been cut: read it again, larger
  }
}

std::string WorkingFolder() {
  std::string folder(4096, '\0');
  while (!getcwd(folder.data(), folder.size())) {
    if (errno != ERANGE) return ".";
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

std::string UserDataFolder() {
  const char* data = getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/";
  const char* home = getenv("HOME");
  if (!home || !*home) {
    passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : "";
  }
  return std::string(home) + "/.local/share/";
}

FILE* OpenFileForReading(const std::string& path) {
  if (path.empty()) return nullptr;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file && (errno == ENOENT || errno == ENOTDIR)) {
    std::string matched = MatchPathCase(path);
    if (matched != path) file = fopen(matched.c_str(), "rb");
  }
  if (!file) return nullptr;
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    fclose(file);
    return nullptr;
  }
  return file;
}

namespace {

// A descriptor of the path opened with these flags, tried as given and then
// with its case matched (named in other letter case, the file is still the
// one its reader finds); -1 when it can't be opened.
int OpenMatchingCase(const std::string& path, int flags) {
  if (path.empty()) return -1;
  int fd = open(path.c_str(), flags);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    std::string matched = MatchPathCase(path);
    if (matched != path) fd = open(matched.c_str(), flags);
  }
  return fd;
}

int OpenDescriptorForReading(const std::string& path) { return OpenMatchingCase(path, O_RDONLY | O_CLOEXEC); }

// Reads up to count bytes at to and answers how many came before an error
// or the file's end (count when all of them did). Each read asks for extra
// bytes more, which to has room for: more than count came when the file
// goes on.
size_t ReadUpTo(int fd, char* to, size_t count, size_t extra = 0) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = read(fd, to + done, count + extra - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, uint64_t* writeTime) {
  bytes.clear();
  int fd = OpenDescriptorForReading(path);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  if (ok) {
    // The size the file had when it was opened, read in one call (a short
    // read, a signal or a file cut meanwhile just takes more calls or ends it).
    bytes.resize(size_t(st.st_size));
    bytes.resize(ReadUpTo(fd, bytes.data(), bytes.size()));
    if (writeTime) *writeTime = WriteTimeOf(st);
  }
  close(fd);
  return ok;
}

namespace {

// Compares the file, read from its start, with bytes: a first short block
// alone (a changed file mostly differs early), the rest in blocks four times
// as large, up to the first difference. Answers where the block that
// differs starts, so the bytes before it are known to be on disk already
// (bytes.size() when none differs). The file's size was found equal to
// bytes.size() first; whole tells whether the file also ends there (one that
// grew since its size was taken is not the same). Both blocks on the stack:
// a heap buffer this large would be handed back to the system after each
// check and its pages faulted in anew at the next.
size_t MatchingLead(int fd, std::string_view bytes, bool& whole) {
  constexpr size_t kFirstBlock = 16384;
  char block[4 * kFirstBlock + 1];
  size_t at = 0;
  whole = false;
  while (at < bytes.size()) {
    size_t count = std::min(at == 0 ? kFirstBlock : sizeof block - 1, bytes.size() - at);
    // The last block asks for a byte more: the file's end then comes with it,
    // with no read of its own.
    bool last = at + count == bytes.size();
    size_t got = ReadUpTo(fd, block, count, last ? 1 : 0);
    if (got < count || std::memcmp(block, bytes.data() + at, count) != 0) break;
    at += count;
    whole = last && got == count;
  }
  if (bytes.empty()) whole = read(fd, block, 1) == 0;
  return at;
}

}  // namespace

bool FileHolds(const std::string& path, std::string_view bytes) {
  int fd = OpenDescriptorForReading(path);
  if (fd < 0) return false;
  struct stat st;
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == bytes.size();
  bool whole = false;
  same = same && MatchingLead(fd, bytes, whole) == bytes.size() && whole;
  close(fd);
  return same;
}

namespace {

// Writes count bytes at offset; false at an error.
bool WriteFullyAt(int fd, const char* from, size_t count, off_t offset) {
  size_t done = 0;
  while (done < count) {
    ssize_t put = pwrite(fd, from + done, count - done, offset + off_t(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += size_t(put);
  }
  return true;
}

constexpr int kInPlaceFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Opens an existing file with these access flags (OpenMatchingCase). Neither
// waits at a pipe nor takes a terminal nor follows a link.
int OpenInPlace(const std::string& path, int access) { return OpenMatchingCase(path, access | kInPlaceFlags); }

// Whether a file of this status may be written in place: a regular file of
// one link that its owner may write.
bool MayOverwrite(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_mode & S_IWUSR) != 0;
}

// Opens an existing file to be written in place, and its status: -1 unless
// MayOverwrite. Queried before the first write, as SaveFile does: the writes
// then date the file finely where the file system stamps queried files so.
int OpenForOverwriting(const std::string& path, struct stat& st) {
  int fd = OpenInPlace(path, O_WRONLY);
  if (fd < 0) return -1;
  if (fstat(fd, &st) == 0 && MayOverwrite(st)) return fd;
  close(fd);
  return -1;
}

constexpr char kZeros[64] = {};

bool WriteZerosAt(int fd, size_t count) {
  bool ok = true;
  for (size_t at = 0; ok && at < count; at += sizeof kZeros)
    ok = WriteFullyAt(fd, kZeros, std::min(sizeof kZeros, count - at), off_t(at));
  return ok;
}

// Writes `zeros` zeros (no more than kZeros holds) at the file's start and
// count bytes right after them, in one call where the file takes them all.
bool WriteZerosThenAt(int fd, size_t zeros, const char* from, size_t count) {
  size_t done = 0;
  const size_t total = zeros + count;
  while (done < total) {
    iovec parts[2];
    int used = 0;
    if (done < zeros) parts[used++] = {const_cast<char*>(kZeros) + done, zeros - done};
    size_t rest = done < zeros ? 0 : done - zeros;
    parts[used++] = {const_cast<char*>(from) + rest, count - rest};
    ssize_t put = pwritev(fd, parts, used, off_t(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += size_t(put);
  }
  return true;
}

// Writes bytes over the file open at fd whose first `from` bytes hold them
// already: the seal zeroed first, then the rest from `from` on, the length
// cut when cut is set, the seal last.
bool WriteInPlace(int fd, std::string_view bytes, size_t sealBytes, size_t from, bool cut) {
  size_t seal = std::min(sealBytes, bytes.size());
  from = std::max(from, seal);
  // The file's old length is of no matter to the zeros. Zeros right before
  // the rest go in the same call: the file takes them first all the same.
  bool ok = from == seal && seal > 0 && seal <= sizeof kZeros
                ? WriteZerosThenAt(fd, seal, bytes.data() + seal, bytes.size() - seal)
                : WriteZerosAt(fd, seal) && WriteFullyAt(fd, bytes.data() + from, bytes.size() - from, off_t(from));
  ok = ok && (!cut || ftruncate(fd, off_t(bytes.size())) == 0);
  return ok && WriteFullyAt(fd, bytes.data(), seal, 0);
}

}  // namespace

bool OverwriteFile(const std::string& path, std::string_view bytes, size_t sealBytes) {
  struct stat st;
  int fd = OpenForOverwriting(path, st);
  if (fd < 0) return false;
  bool ok = WriteInPlace(fd, bytes, sealBytes, 0, uint64_t(st.st_size) > bytes.size());
  return close(fd) == 0 && ok;
}

FileUpdate UpdateFile(const std::string& path, std::string_view bytes, size_t sealBytes, uint64_t* writeTime) {
  int fd = OpenInPlace(path, O_RDWR);
  if (fd < 0) return FileUpdate::NotOpened;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return FileUpdate::Refused;
  }
  // Queried before the first write, as OverwriteFile's.
  size_t lead = 0;
  bool whole = false;
  if (uint64_t(st.st_size) == bytes.size()) lead = MatchingLead(fd, bytes, whole);
  if (lead == bytes.size() && whole) {
    if (writeTime) *writeTime = WriteTimeOf(st);
    close(fd);
    return FileUpdate::Unchanged;
  }
  if (!MayOverwrite(st)) {
    close(fd);
    return FileUpdate::Refused;
  }
  // The lead that matched is on disk already. A file that grew while it was
  // compared is cut back to the bytes.
  bool ok = WriteInPlace(fd, bytes, sealBytes, lead, uint64_t(st.st_size) > bytes.size() || lead == bytes.size());
  if (ok && writeTime) *writeTime = fstat(fd, &st) == 0 ? WriteTimeOf(st) : 0;
  ok = close(fd) == 0 && ok;
  return ok ? FileUpdate::Overwritten : FileUpdate::Refused;
}

bool BreakFileSeal(const std::string& path, size_t sealBytes) {
  struct stat st;
  int fd = OpenForOverwriting(path, st);
  if (fd < 0) return lstat(MatchPathCase(path).c_str(), &st) != 0 && errno == ENOENT;
  // Zeros over what the file holds only: it does not grow.
  bool ok = WriteZerosAt(fd, std::min(sealBytes, size_t(st.st_size)));
  return close(fd) == 0 && ok;
}

bool SaveFile::Open(const std::string& target) {
  Abandon();
  targetPath = target;
  std::string pattern = target + ".save-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  tempPath = pattern;
  // Queried once before its first write: file systems that stamp queried
  // files finely then give the new file a fine write time, so a save soon
  // after the file was last written still dates it later (readers compare
  // write times to notice a change).
  struct stat st;
  fstat(fd, &st);
  file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(tempPath.c_str());
    tempPath.clear();
    return false;
  }
  return true;
}

bool SaveFile::Commit(bool sync) {
  if (!file) return false;
  // What stands at the target, looked at once (a link itself, not followed).
  // A replaced file keeps its permissions (a link's: those of the file it
  // names); a new one gets the usual ones.
  struct stat at;
  bool entryThere = lstat(targetPath.c_str(), &at) == 0;
  struct stat st = at;
  mode_t mode;
  if (entryThere && (!S_ISLNK(at.st_mode) || StatPath(targetPath, st))) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fflush(file) == 0 && !ferror(file);
  ok = ok && fchmod(fileno(file), mode) == 0;
  ok = ok && (!sync || fsync(fileno(file)) == 0);
  ok = fclose(file) == 0 && ok;
  file = nullptr;
  if (ok && !sync) {
    // Renaming over a file makes some file systems (ext4) write the new data
    // out at once, the cost an unsynced save chose not to pay. Exchanged with
    // the target instead, the name holds the old or the new file at every
    // moment, and the old one leaves under the temporary name. Where the
    // file system can't exchange, the target is removed first (the name is
    // missing for that moment).
    // Only a file (or a link) is exchanged: a folder at the target would be
    // moved aside, so it is left to the rename to refuse.
    bool fileThere = entryThere && (S_ISREG(at.st_mode) || S_ISLNK(at.st_mode));
    if (fileThere &&
        renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, targetPath.c_str(), RENAME_EXCHANGE) == 0) {
      if (unlink(tempPath.c_str()) == 0) {
        tempPath.clear();
        return true;
      }
      // The old file could not leave: put it back under its name.
      renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, targetPath.c_str(), RENAME_EXCHANGE);
      ok = false;
    } else if (fileThere) {
      unlink(targetPath.c_str());
    }
  }
  ok = ok && rename(tempPath.c_str(), targetPath.c_str()) == 0;
  if (!ok) unlink(tempPath.c_str());
  tempPath.clear();
  return ok;
}

void SaveFile::Abandon() {
  if (file) fclose(file);
  file = nullptr;
  if (!tempPath.empty()) unlink(tempPath.c_str());
  tempPath.clear();
}

}  // namespace platform
