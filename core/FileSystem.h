#pragma once
// The virtual file system: one object that resolves every path the engine
// opens and hides four sources behind ReaderStream:
//   - disk files, taken from the base path unless the path is absolute;
//   - members of zip archives held in memory ("dir/data.vrk/scenes/a.scene":
//     the text up to ".zip" or ".vrk" names the archive, the rest the member,
//     matched without regard to case);
//   - files built into the program ("res://" + name, see EmbeddedFiles.h);
//   - the one web request ("http://..."), sent to the configured web host.
// "user://" + rest names a file in the user path (per-user saves).
//
// Path rules: '/' separates folders (a '\' in a relative path is taken as
// '/'); a path holding ':' anywhere ("res://", "user://", "http://", a drive
// letter of old data) or starting with '/' is not put under the base path.
// Resolved paths are cut at 259 characters. On disk, a path that does not
// exist as written is matched without regard to case, component by component.
//
// Failures answer null, false, 0 or the attribute FILE_MISSING; nothing here
// shows a box. Main thread only.
#include <cstdint>
#include <string>

#include "core/FixedString.h"

class ReaderStream;
class WriterStream;

// Bits of GetAttributes: FILE_MISSING alone, or a set of the others
// (0 is an existing writable file).
enum FileAttribute { FILE_MISSING = 1, FILE_READ_ONLY = 2, FILE_DIRECTORY = 4 };

// Flags of OpenRead. Text mode (no READ_BINARY) turns CR LF into LF on disk
// files and archive members.
enum ReadFlag { READ_BINARY = 1, READ_DESCRAMBLE = 4, READ_PATH_AS_GIVEN = 8 };

// Flags of OpenWrite. Files are written with LF line ends in either mode.
enum WriteFlag {
  WRITE_BINARY = 1,
  WRITE_CREATE_FOLDERS = 4,     // create missing folders and retry
  WRITE_CLEAR_READ_ONLY = 8,    // clear a read-only attribute and retry
  WRITE_SCRAMBLE = 32,          // scramble every byte not written by Printf
  // A file the program builds again whenever it is missing or damaged (a
  // cache, a listing): it still replaces the target whole, but is not forced
  // to the disk, and the new one is exchanged with the old one, which is then
  // removed (renaming over a file makes ext4 write the new one out at once).
  WRITE_NO_SYNC = 64,
};

class FileSystem {
 public:
  // Makes the single object with empty paths and no web host and makes it the
  // global one (replacing and deleting an earlier one).
  static FileSystem* Create();
  // The global object, or null before Create.
  static FileSystem* Get();
  ~FileSystem();  // clears the global pointer

  const char* GetPlatformName() const { return "Linux"; }

  // A disk stream on the path without opening it, for walking folders.
  ReaderStream* OpenDiskStream(const char* path);
  // A stream on the path (ReadFlag bits), or null when it cannot be read.
  ReaderStream* OpenRead(const char* path, int flags);
  // The whole file in one buffer (binary); writeTime, when given, gets
  // GetFileTime's value. A disk file costs an open, an fstat, one read and a
  // close; archive members, built-in files and web addresses go through
  // OpenRead. False when it cannot be read; bytes then holds nothing.
  bool ReadWholeFile(const char* path, std::string& bytes, uint64_t* writeTime = nullptr);
  // The whole file as a text stream reads it (OpenRead without READ_BINARY:
  // CR LF as LF on disk and in archives); a disk file in one read. writeTime,
  // when given, gets a disk file's time as it was read (GetFileTime's), and 0
  // for anything else.
  bool ReadWholeText(const char* path, std::string& text, uint64_t* writeTime = nullptr);
  // A writer on the path (WriteFlag bits), or null. The file is replaced only
  // when the writer closes without a failed write.
  WriterStream* OpenWrite(const char* path, int flags);

  // FILE_MISSING, or FILE_READ_ONLY / FILE_DIRECTORY bits.
  int GetAttributes(const char* path);
  // When mask has FILE_READ_ONLY: sets or clears read-only after value's
  // FILE_READ_ONLY bit. A missing file is left alone.
  void SetReadOnly(const char* path, int mask, int value);

  // Stores the path with '\' turned into '/' and a '/' appended when missing.
  void SetBasePath(const char* path);
  const char* GetBasePath() const { return basePath.text; }
  // True when path begins with the base path (case-sensitive); an empty base
  // path matches every path.
  bool IsUnderBasePath(const char* path) const;
  FixedString& ResolvePath(FixedString& out, const char* path) const;
  // False when ResolvePath has to cut the path (more than 259 characters).
  bool ResolvedPathFits(const char* path) const;
  // The rest of path after the base path when it begins with it, else path.
  const char* StripBasePath(const char* path) const;

  void SetUserPath(const char* path) { userPath.Assign(path ? path : ""); }
  const char* GetUserPath() const { return userPath.text; }

  // The host of the web request: a name or address, optionally ":port"
  // (default port 80). Empty (the default) makes every web request fail.
  void SetWebHost(const char* host) { webHost = host ? host : ""; }
  const char* GetWebHost() const { return webHost.c_str(); }

  // The resource id of a built-in file name (compared without regard to
  // case), 0 when there is none.
  static int FindEmbeddedId(const char* name);

  // False for a null or empty path, else GetAttributes != FILE_MISSING.
  bool Exists(const char* path);
  // The resolved path names a file or folder on disk.
  bool ExistsOnDisk(const char* path);
  // Last write time of the resolved disk path in 100-ns units since
  // 1601-01-01 UTC; 0 when not found.
  uint64_t GetFileTime(const char* path);
  // Sets the resolved disk file's last write time to now
  // (platform::SetWriteTimeNow); false when it can't be set.
  bool SetFileTimeNow(const char* path);

  // True when the resolved folder exists already or was created.
  bool CreateDirectory(const char* path);
  // Removes the resolved folder, first emptying it depth first when
  // recursive (links are removed, never followed). True when the folder went.
  bool DeleteDirectory(const char* path, bool recursive);
  // Creates every missing folder along the resolved path up to its last '/';
  // false at the first level that cannot be created.
  bool CreateDirectories(const char* path);
  // Copies a file (into a folder when the destination ends with '/') or a
  // whole folder tree; true only when every file was copied.
  bool Copy(const char* source, const char* destination);
  // CreateDirectories(destination), then Copy.
  bool CopyWithPath(const char* source, const char* destination);
  bool DeleteFile(const char* path);

  // The path with one trailing '/' ignored, cut after its last '/': "a/b/c"
  // and "a/b/c/" give "a/b/"; empty when there is no '/'.
  static FixedString& ParentPath(FixedString& out, const char* path);
  // Splits at the first ".zip/" or ".vrk/": archive = the text up to and
  // including ".zip"/".vrk", member = the text after the '/'. False when the
  // path names no archive member.
  static bool SplitArchivePath(const char* path, FixedString& archive, FixedString& member);

 private:
  // Whether the path names a plain file on disk (resolved: its resolved form).
  static bool IsDiskPath(const char* path, const char* resolved);
  FileSystem() = default;
  std::string ResolveUncut(const char* path) const;

  FixedString basePath;
  FixedString userPath;
  std::string webHost;
};
