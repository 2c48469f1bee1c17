#pragma once
// Files and folders of the operating system, as the engine's file system uses
// them. Paths are native ('/' separators, a leading '/' is absolute, anything
// else is relative to the process's working folder).
//
// Data authored on a case-insensitive system names files in any case. Every
// query here that can miss first tries the path as given, and only when that
// fails matches each path component without regard to ASCII case, so the
// common case costs one system call. Folder listings come sorted by name
// without regard to case.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The path as it exists on disk: the path itself when it exists, else as many
// leading components as match an existing entry without regard to case (the
// first match in name order), followed by the remaining components as given.
std::string MatchPathCase(const std::string& path);

struct FileInfo {
  bool directory = false;
  bool readOnly = false;  // the owner may not write it, or we may not
  // Last write time in 100-nanosecond intervals since 1601-01-01 (UTC).
  uint64_t writeTime = 0;
  uint64_t size = 0;  // bytes of a file
  // Device and index node: equal on two paths that name the same file.
  uint64_t device = 0;
  uint64_t inode = 0;

  bool IsSameFile(const FileInfo& other) const { return device == other.device && inode == other.inode; }
};

// False when nothing exists at the path.
bool GetFileInfo(const std::string& path, FileInfo& info);
// The same, and the path it found (or, when nothing exists, MatchPathCase's
// answer): one look-up when the path names the file as given.
bool GetFileInfo(const std::string& path, FileInfo& info, std::string& matched);

// Sets or clears the read-only state (the owner's write permission).
bool SetReadOnly(const std::string& path, bool readOnly);
// Sets the last write time to the present moment, as finely as the file
// system stamps it (a file whose time was queried since its last change gets
// a fine time on file systems whose times are otherwise a clock tick coarse).
bool SetWriteTimeNow(const std::string& path);

struct DirectoryEntry {
  std::string name;
  bool directory = false;  // a folder, or a link to one
  bool readOnly = false;
  bool link = false;       // a symbolic link
};

// The entries of a folder except "." and "..", sorted by name without regard
// to case. False when the folder cannot be read.
bool ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);

// True when the folder exists already or was created (its parent must exist).
bool MakeDirectory(const std::string& path);
// Removes an empty folder.
bool RemoveDirectory(const std::string& path);
// Removes a file or a symbolic link (never what the link points to).
bool RemoveFile(const std::string& path);
// Copies a file's bytes and permissions, replacing an existing destination;
// false when the destination is the source itself.
bool CopyFile(const std::string& source, const std::string& destination);

// Sets the permission bits (0755: everyone may run it, the owner may write it).
bool SetPermissions(const std::string& path, unsigned mode);
// The absolute path with every symbolic link, "." and ".." resolved as far as
// the path exists; the part that does not exist yet is appended as written
// (normalised). Two paths naming the same place give the same text.
std::string ResolveLinks(const std::string& path);

// The user's application-data folder: $XDG_DATA_HOME when it is an absolute
// path, else ~/.local/share, with a '/' appended.
std::string UserDataFolder();

// The absolute path of the running program's file; "" when the system does not tell.
std::string ProgramPath();
// The process's working folder, without a trailing '/'; "." when unknown.
std::string WorkingFolder();

// Opens a regular file for reading in binary; null when it is missing, is a
// folder or cannot be read.
FILE* OpenFileForReading(const std::string& path);

// The whole of a regular file in one buffer, with as few system calls as can
// be (open, fstat, one read, close), and its last write time (as FileInfo's)
// when writeTime is given. False when it is missing, a folder or cannot be
// opened; bytes then holds nothing. A read error keeps the bytes read before it.
bool ReadWholeFile(const std::string& path, std::string& bytes, uint64_t* writeTime = nullptr);
// Whether the path is a regular file holding exactly these bytes: its size
// first, then its bytes a block at a time up to the first difference (open,
// fstat, the reads, close).
bool FileHolds(const std::string& path, std::string_view bytes);

// Writes the bytes over an existing file, in place: no temporary file, no
// rename, so it costs a fraction of SaveFile. Only for files a program
// derives again whenever they are missing or unusable (caches, listings),
// since a crash can leave the file half-written. A file that a reader takes
// in has a seal: its first sealBytes bytes are zeroed before anything else
// is written and get their new value last, after the rest and the new
// length, so until the file is whole they hold zeros, which its reader
// rejects. A file that nothing reads back (a listing for people) needs none.
// Not forced to the disk. False, with nothing written, when the path does
// not name a regular file of one link that its owner may write (a link, a
// folder, a read-only or shared file: those are for SaveFile); false after a
// failed write, with the seal still zero.
bool OverwriteFile(const std::string& path, std::string_view bytes, size_t sealBytes);
// FileHolds and OverwriteFile on one open of the file, for a caller that
// would write the bytes unless the file holds them already: Unchanged (its
// write time, when writeTime is given, is the file's), Overwritten (the time
// the writes gave it), NotOpened when it can't be opened for reading and
// writing in place (missing, a link, a folder, no permission), Refused when
// it differs but may not be written in place (as OverwriteFile refuses it)
// or a write failed (the seal still zero). Nothing is written but in
// Overwritten; then only from the first block that differs on (the blocks
// before it were just read and hold the bytes), with the seal as OverwriteFile's.
enum class FileUpdate { Unchanged, Overwritten, NotOpened, Refused };
FileUpdate UpdateFile(const std::string& path, std::string_view bytes, size_t sealBytes, uint64_t* writeTime = nullptr);
// Zeros the first sealBytes bytes of such a file in place (OverwriteFile's
// seal), so its reader rejects it until it is written again: a file that
// is only consistent with another is voided before the other changes. True
// when they are zero now or nothing is at the path; false when a file there
// can't be written so.
bool BreakFileSeal(const std::string& path, size_t sealBytes);

// Writes a file the safe way: the bytes go to a temporary file beside the
// target, which replaces the target only when every write, the flush, the sync
// and the close succeeded. A failed or abandoned save leaves the old file.
class SaveFile {
 public:
  SaveFile() = default;
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;
  ~SaveFile() { Abandon(); }

  // Creates the temporary file; false when the folder is missing or not writable.
  bool Open(const std::string& target);
  FILE* Stream() const { return file; }
  // Flushes, syncs (unless told not to) and closes the temporary file and
  // renames it over the target (keeping the permissions of a file it
  // replaces). Unsynced, it is exchanged with the target and the old file
  // removed; where the file system can't exchange, the target is removed just
  // before the rename, so for that moment the name is missing. False when any
  // step failed; the temporary file is then removed.
  bool Commit(bool sync = true);
  // Closes and removes the temporary file, leaving the target untouched.
  void Abandon();

 private:
  FILE* file = nullptr;
  std::string targetPath;
  std::string tempPath;
};

}  // namespace platform
