#include "core/FileReader.h"

#include "core/FileSystem.h"

FileReader::~FileReader() { Close(); }

bool FileReader::Open(const char* path, bool binary, bool descramble) {
  Close();
  this->path = path;
  mode = binary ? STREAM_MODE_BINARY : STREAM_MODE_TEXT;
  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem) return false;
  int flags = (binary ? READ_BINARY : 0) | (descramble ? READ_DESCRAMBLE : 0);
  inner_ = fileSystem->OpenRead(path, flags);
  return inner_ != nullptr;
}

void FileReader::Close() {
  delete inner_;
  inner_ = nullptr;
}

int FileReader::GetChar() { return inner_ ? inner_->GetChar() : -1; }

void FileReader::UngetChar() {
  if (inner_) inner_->UngetChar();
}

int FileReader::Read(void* buffer, int count) { return inner_ ? inner_->Read(buffer, count) : 0; }

int FileReader::GetSize() { return inner_ ? inner_->GetSize() : 0; }

int FileReader::ReadUntil(char* buffer, int delimiter) {
  if (inner_) return inner_->ReadUntil(buffer, delimiter);
  if (buffer) buffer[0] = '\0';
  return 0;
}

void FileReader::ReadLine(std::string& line, int delimiter) {
  if (inner_) {
    inner_->ReadLine(line, delimiter);
  } else {
    line.clear();
  }
}

int FileReader::ReadU8() { return inner_ ? inner_->ReadU8() & 0xFF : 0xFF; }

int FileReader::ReadU16() { return inner_ ? inner_->ReadU16() : 0xFFFF; }

unsigned FileReader::ReadU32() { return inner_ ? inner_->ReadU32() : 0xFFFFFFFFu; }

void FileReader::Seek(int position) {
  if (inner_) inner_->Seek(position);
}

int FileReader::Tell() { return inner_ ? inner_->Tell() : 0; }

bool FileReader::Eof() { return inner_ ? inner_->Eof() : true; }

int FileReader::ReadLineToBuffer(char* buffer, int size) {
  if (!buffer || size <= 0) return ReadUntil(nullptr, '\n');
  int count = 0;
  for (int c = GetChar(); c != -1 && c != '\n'; c = GetChar()) {
    if (count < size - 1) buffer[count++] = char(c);
  }
  buffer[count] = '\0';
  return count;
}
