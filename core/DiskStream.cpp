/*
 * Reads a disk file through stdio, descrambling bytes when asked and folding CR LF into LF in text
 * mode, or stands for a folder whose entries become new unopened streams. GetChar goes through
 * ReadPlain, which may hold one byte read past a CR in lookahead. Read uses ReadBlock once that
 * slot and the give-back count are empty. Both paths record each delivered character and its raw
 * file offset in the ring that UngetChar and Tell use and Seek clears.
 */
#include "core/DiskStream.h"

#include <algorithm>
#include <cstring>

#include "core/FileSystem.h"

DiskStream::~DiskStream() {
  if (file) fclose(file);
}

std::string DiskStream::DiskPath() const {
  if (asGiven) return path;
  FixedString resolved;
  return FileSystem::Get()->ResolvePath(resolved, path.c_str()).text;
}

bool DiskStream::Open(const char* filePath, int flags) {
  binary = (flags & READ_BINARY) != 0;
  mode = binary ? STREAM_MODE_BINARY : STREAM_MODE_TEXT;
  descramble = (flags & READ_DESCRAMBLE) != 0;
  asGiven = (flags & READ_PATH_AS_GIVEN) != 0;
  path = filePath;
  file = platform::OpenFileForReading(DiskPath());
  return file != nullptr;
}

void DiskStream::Describe(const char* filePath, bool isDirectory, bool pathAsGiven) {
  path = filePath;
  directory = isDirectory;
  asGiven = pathAsGiven;
}

ReaderStream* DiskStream::OpenParent() {
  FixedString parent;
  FileSystem::ParentPath(parent, path.c_str());
  if (parent.length == 0) return nullptr;
  auto* stream = new DiskStream;
  stream->Describe(parent.text, true, asGiven);
  return stream;
}

int DiskStream::ScanEntries() {
  platform::ListDirectory(DiskPath(), entries);
  return int(entries.size());
}

ReaderStream* DiskStream::OpenEntry(int index) {
  if (index < 0 || index >= int(entries.size())) return nullptr;
  std::string entryPath = path;
  // With entry "a.txt", both "data" and "data/" give "data/a.txt"; an empty path gives the bare
  // name.
  if (!entryPath.empty() && entryPath.back() != '/') entryPath += '/';
  entryPath += entries[size_t(index)].name;
  auto* stream = new DiskStream;
  stream->Describe(entryPath.c_str(), entries[size_t(index)].directory, asGiven);
  return stream;
}

int DiskStream::ReadByte() {
  int c = getc(file);
  if (c == EOF) return -1;
  ++filePosition;
  return descramble ? scrambler.Descramble(uint8_t(c)) : c;
}

int DiskStream::ReadPlain() {
  int c = lookahead;
  if (c >= 0)
    lookahead = -1;
  else
    c = ReadByte();
  // A text-mode CR costs one more byte: an LF folds the pair into '\n', while any other byte waits
  // in lookahead at offset filePosition - 1 and the CR goes out alone.
  if (c == '\r' && !binary) {
    int next = ReadByte();
    if (next == '\n') return '\n';
    if (next >= 0) {
      lookahead = next;
      lookaheadOffset = filePosition - 1;
    }
  }
  return c;
}

void DiskStream::Remember(int c, long offset) {
  recentHead = (recentHead + 1) % kGiveBackDepth;
  recent[recentHead] = uint8_t(c);
  recentOffset[recentHead] = offset;
  recentCount = std::min(recentCount + 1, kGiveBackDepth);
}

int DiskStream::GetChar() {
  if (!file) return -1;
  if (givenBack > 0) {
    // The oldest given-back character comes first: recentHead 5 with givenBack 2 reads slot 4,
    // then slot 5. Redelivered characters are not remembered again, so the ring stays as it was.
    int slot = (recentHead - givenBack + 1 + kGiveBackDepth) % kGiveBackDepth;
    --givenBack;
    return recent[slot];
  }
  // A pending lookahead is delivered first, with its saved offset; a folded CR LF keeps the CR's
  // offset.
  long offset = lookahead >= 0 ? lookaheadOffset : filePosition;
  int c = ReadPlain();
  if (c >= 0) Remember(c, offset);
  return c;
}

void DiskStream::UngetChar() {
  if (givenBack < recentCount) ++givenBack;
}

int DiskStream::Read(void* buffer, int count) {
  if (!file || count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int done = 0;
  while (done < count) {
    // ReadBlock needs nothing pending, so a given-back or lookahead character is drained singly
    // here. A block ending in CR may set a new lookahead, which the next pass delivers this way.
    if (givenBack > 0 || lookahead >= 0) {
      int c = GetChar();
      if (c < 0) break;
      out[done++] = uint8_t(c);
      continue;
    }
    int got = ReadBlock(out + done, count - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

int DiskStream::ReadBlock(uint8_t* out, int count) {
  long start = filePosition;
  int got = int(fread(out, 1, size_t(count), file));
  if (got <= 0) return 0;
  filePosition += got;
  if (descramble) scrambler.Descramble(out, size_t(got));
  // With nothing to fold, only the last kGiveBackDepth bytes are remembered, since the ring keeps
  // no more.
  if (binary || !std::memchr(out, '\r', size_t(got))) {
    for (int i = std::max(0, got - kGiveBackDepth); i < got; ++i) Remember(out[i], start + i);
    return got;
  }
  // Line ends shrink the block in place: the write index never passes the read index.
  int kept = 0;
  // "a\r\nb" read at offset 10 becomes "a\nb", remembered at offsets 10, 11 and 13.
  for (int i = 0; i < got; ++i) {
    long offset = start + i;
    uint8_t c = out[i];
    if (c == '\r') {
      // A CR ending the block needs the file's next byte to decide.
      int next = i + 1 < got ? out[i + 1] : ReadByte();
      if (next == '\n') {
        c = '\n';
        ++i;
      } else if (i + 1 == got && next >= 0) {
        lookahead = next;
        lookaheadOffset = filePosition - 1;
      }
    }
    out[kept++] = c;
    Remember(c, offset);
  }
  return kept;
}

int DiskStream::GetSize() {
  if (!file) return 0;
  long here = ftell(file);
  fseek(file, 0, SEEK_END);
  long size = ftell(file);
  fseek(file, here, SEEK_SET);
  return int(size);
}

void DiskStream::Seek(int position) {
  // Before the start there is nothing: the stream stays where it is.
  if (!file || position < 0) return;
  lookahead = -1;
  recentCount = 0;
  givenBack = 0;
  if (!descramble) {
    if (fseek(file, position, SEEK_SET) == 0) filePosition = position;
    return;
  }
  // The keys depend on every byte before the position: replay them.
  if (fseek(file, 0, SEEK_SET) != 0) return;
  filePosition = 0;
  scrambler = Scrambler();
  // When the file is shorter than position, the replay stops at its end.
  while (filePosition < position && ReadByte() >= 0) {
  }
}

int DiskStream::Tell() {
  if (givenBack > 0)
    return int(recentOffset[(recentHead - givenBack + 1 + kGiveBackDepth) % kGiveBackDepth]);
  return int(lookahead >= 0 ? lookaheadOffset : filePosition);
}

bool DiskStream::Eof() {
  if (!file) return true;
  // feof turns true only after a read has hit the end, so right after the last byte this may still
  // answer false.
  return givenBack == 0 && lookahead < 0 && feof(file);
}
