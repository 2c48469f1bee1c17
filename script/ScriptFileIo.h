#pragma once
// Whole-file reads and writes of the files a script program keeps beside its
// source (caches, listing). SaveScriptFile goes through the file system's
// writer, which writes a temporary file and renames it over the target, so a
// failed save leaves the old file whole, and the name holds the old or the
// new file at every moment (where the file system can exchange two names;
// elsewhere it is missing for a moment during a save). These files are all
// derived from the script, so an existing one is rather overwritten in place
// (SaveScriptFileUnlessSame), with a seal that leaves a half-written cache
// rejected when the program stops half-way (a crash, a failed write). The
// files are not forced to the disk, so the seal does not hold across a power
// cut: the disk may keep the new seal over an older body. A cache missing or
// failing its check is no fault: the program is compiled again, which writes
// them anew. Places that can't hold such files
// (built-in files, web addresses, archive members) and failed writes are
// logged; the caller's program runs on without the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

bool SaveScriptFile(const std::string& path, std::string_view bytes, bool binary);
// Saves a file the program derives from the script again when it is missing
// or unusable (caches, listing). A file that already holds exactly these
// bytes is left as it is (a script compiled again without a change writes
// nothing): a read costs less than any write. Its time stays, so a caller
// that dates a written file must date this one too. Another file on disk is
// overwritten in place on the same open (platform::UpdateFile: from the first
// block that differs, its first sealBytes bytes written last), which costs
// far less than a new file renamed over it; a half-written file is left with
// those bytes zero, which its reader rejects. Anything else (no file yet, a
// link, a read-only file) is saved by SaveScriptFile. writeTime, when given,
// gets the file's write time as the comparison or the overwrite found it
// (FileSystem::GetFileTime's), or 0 when it was saved otherwise.
bool SaveScriptFileUnlessSame(const std::string& path, std::string_view bytes, bool binary, size_t sealBytes,
                              uint64_t* writeTime = nullptr);
// Whether the file on disk holds exactly these bytes (the test above).
bool ScriptFileHolds(const std::string& path, std::string_view bytes);
// SaveScriptFileUnlessSame without that test, for a caller that made it.
bool OverwriteScriptFile(const std::string& path, std::string_view bytes, bool binary, size_t sealBytes);
// Voids a file saved with a seal until it is saved again (platform::BreakFileSeal):
// true when its reader would reject it now, or it is missing.
bool BreakScriptFileSeal(const std::string& path, size_t sealBytes);
// The whole file, read at once, and its write time when writeTime is given
// (FileSystem::GetFileTime's). False when the file can't be opened; bytes
// then holds nothing.
bool LoadScriptFile(const std::string& path, std::string& bytes, uint64_t* writeTime = nullptr);
// The script's source as its text: read as a text file (CR LF read as LF),
// whole, so the compiler's passes run over memory. False when it can't be
// opened; text then holds nothing. writeTime, when given, gets the time of
// a disk file as it was read (FileSystem::GetFileTime's), else 0.
bool LoadScriptSource(const std::string& path, std::string& text, uint64_t* writeTime = nullptr);
