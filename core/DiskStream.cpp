#include "core/DiskStream.h"

#include <algorithm>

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
    int slot = (recentHead - givenBack + 1 + kGiveBackDepth) % kGiveBackDepth;
    --givenBack;
    return recent[slot];
  }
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
  if (!binary || descramble) {
    for (int c; done < count && (c = GetChar()) >= 0;) out[done++] = uint8_t(c);
    return done;
  }
  for (; done < count && givenBack > 0; ++done) out[done] = uint8_t(GetChar());
  long start = filePosition;
  int got = int(fread(out + done, 1, size_t(count - done), file));
  filePosition += got;
  for (int i = std::max(0, got - kGiveBackDepth); i < got; ++i) Remember(out[done + i], start + i);
  return done + got;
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
  if (!file) return;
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
  return givenBack == 0 && lookahead < 0 && feof(file);
}
