#pragma once
// A reader stream on a disk file, or a handle on a folder for walking it.
//
// Text mode (the default) turns every CR directly followed by LF into LF; a
// lone CR stays. With descrambling, bytes are descrambled first (Scrambler.h)
// and line ends are looked at afterwards, as the writer scrambled plain text.
// Read takes whole blocks from the file in every mode and reshapes them in
// place, so loading a file through Read costs little more than copying it;
// GetChar is the per-character path.
//
// Give-back: UngetChar may be called several times in a row (up to
// kGiveBackDepth characters). The characters given back are the plain ones
// already delivered; reading them again does not touch the file or move the
// descrambling keys, so a descrambling stream reads the same text again.
// The end of the file is not a character: UngetChar after -1 gives back the
// last character before the end, as on the memory streams. Seek forgets what
// could be given back; on a descrambling stream it replays the keys from the
// start of the file, so reading after a seek still gives plain bytes. A seek
// to a negative position changes nothing.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ReaderStream.h"
#include "core/Scrambler.h"
#include "platform/Files.h"

class DiskStream : public ReaderStream {
 public:
  static constexpr int kGiveBackDepth = 32;

  DiskStream() = default;
  DiskStream(const DiskStream&) = delete;
  DiskStream& operator=(const DiskStream&) = delete;
  ~DiskStream() override;

  // Opens the file (flags: READ_BINARY, READ_DESCRAMBLE, READ_PATH_AS_GIVEN
  // of FileSystem.h); false when it is missing, a folder or unreadable.
  bool Open(const char* path, int flags);
  // Names a file or folder without opening anything, for ScanEntries and
  // OpenEntry. The path is resolved by the file system unless asGiven.
  void Describe(const char* path, bool directory, bool asGiven);

  // A stream on the folder that holds this path (FileSystem::ParentPath);
  // null when the path names no parent.
  ReaderStream* OpenParent() override;
  // Lists the folder (sorted by name without regard to case); the count.
  int ScanEntries() override;
  // A new, unopened stream on entry `index` of the last listing.
  ReaderStream* OpenEntry(int index) override;
  bool IsDirectory() override { return directory; }

  int GetChar() override;
  void UngetChar() override;
  int Read(void* buffer, int count) override;
  // The file's length in bytes (CRs included).
  int GetSize() override;
  void Seek(int position) override;
  // The file offset of the next character to be delivered.
  int Tell() override;
  bool Eof() override;

 private:
  std::string DiskPath() const;
  int ReadByte();   // next byte of the file, descrambled; -1 at the end
  int ReadPlain();  // next character after line-end handling
  // Up to count characters straight from the file, descrambled and with line
  // ends handled; 0 at the end. Nothing may be given back or looked ahead.
  int ReadBlock(uint8_t* out, int count);
  void Remember(int c, long offset);

  FILE* file = nullptr;
  bool binary = false;
  bool directory = false;
  bool asGiven = false;
  bool descramble = false;
  Scrambler scrambler;
  std::vector<platform::DirectoryEntry> entries;

  long filePosition = 0;   // bytes taken from the file so far
  int lookahead = -1;      // a character read past a CR, not yet delivered
  long lookaheadOffset = 0;
  // The last characters delivered and their file offsets, a ring ending at
  // recentHead; givenBack of them (the newest) wait to be delivered again.
  uint8_t recent[kGiveBackDepth] = {};
  long recentOffset[kGiveBackDepth] = {};
  int recentHead = 0;
  int recentCount = 0;
  int givenBack = 0;
};
