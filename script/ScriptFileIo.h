#pragma once
// Whole-file reads and writes of the files a script program keeps beside its
// source (caches, listing). A save goes through the file system's writer,
// which writes a temporary file and renames it over the target, so a failed
// save leaves the old file whole, and the name holds the old or the new file
// at every moment (where the file system can exchange two names; elsewhere
// it is missing for a moment during a save). The files are not forced to the
// disk: a cache lost or damaged at a power cut or a crash fails its check, or
// is missing, and the program is compiled again, which writes them anew. Places that can't hold such files (built-in
// files, web addresses, archive members) and failed writes are logged; the
// caller's program runs on without the file.
#include <cstdint>
#include <string>
#include <string_view>

bool SaveScriptFile(const std::string& path, std::string_view bytes, bool binary);
// SaveScriptFile, but a file that already holds exactly these bytes is left
// as it is (a script compiled again without a change writes nothing): a read
// costs less than writing, renaming and dropping a file. Its time stays, so
// a caller that dates a written file must date this one too.
bool SaveScriptFileUnlessSame(const std::string& path, std::string_view bytes, bool binary);
// The whole file, read at once, and its write time when writeTime is given
// (FileSystem::GetFileTime's). False when the file can't be opened; bytes
// then holds nothing.
bool LoadScriptFile(const std::string& path, std::string& bytes, uint64_t* writeTime = nullptr);
// The script's source as its text: read as a text file (CR LF read as LF),
// whole, so the compiler's passes run over memory. False when it can't be
// opened; text then holds nothing.
bool LoadScriptSource(const std::string& path, std::string& text);
