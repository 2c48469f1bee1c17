#pragma once
// A reader stream that owns a stream the file system opened for a path and
// forwards every read to it. Before Open and after Close it reads as an empty
// stream (GetChar -1, Read 0, Eof true). The directory operations are not
// supported. Deleting the reader closes the file.
#include <string>

#include "core/ReaderStream.h"

class FileReader : public ReaderStream {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader() override;

  // Closes an open file, then opens path through the file system as text
  // (CR LF read as LF) or binary, optionally descrambling. False when the file
  // cannot be read.
  bool Open(const char* path, bool binary, bool descramble = false);
  void Close();
  bool IsOpen() const { return inner_ != nullptr; }

  int GetChar() override;
  void UngetChar() override;
  int Read(void* buffer, int count) override;
  int GetSize() override;
  int ReadUntil(char* buffer, int delimiter) override;
  void ReadLine(std::string& line, int delimiter = '\n') override;
  int ReadU8() override;  // 0-255, or 255 at the end
  int ReadU16() override;
  unsigned ReadU32() override;
  void Seek(int position) override;
  int Tell() override;
  bool Eof() override;

  void Rewind() { Seek(0); }
  // Reads up to and past the next LF; stores at most size - 1 characters of the
  // line into buffer, terminated, and returns the count stored. The rest of a
  // longer line is consumed, never written past the buffer.
  int ReadLineToBuffer(char* buffer, int size);
  // A NUL-terminated text.
  void ReadZString(std::string& text) { ReadLine(text, '\0'); }
  void ReadString(std::string& text, int delimiter) { ReadLine(text, delimiter); }

 private:
  ReaderStream* inner_ = nullptr;  // owned
};
