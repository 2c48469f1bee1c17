#pragma once
// A byte stream for reading. Every file the engine reads arrives as one of
// these, whatever its source (disk, zip archive, built-in file, web reply,
// memory). Streams are created open and deleted by their user; the destructor
// closes the source.
//
// Reads past the end answer -1 (GetChar) or fewer bytes (Read). Characters can
// be given back with UngetChar, several in a row on every kind (at least 32);
// the tokenizer relies on that to read ahead without buffering input of its
// own. The end is no character: UngetChar after -1 gives back the last
// character before it. Streams come from FileSystem::OpenRead (FileSystem.h).
#include <cstddef>
#include <string>

enum StreamMode { STREAM_MODE_UNSET = 0, STREAM_MODE_TEXT = 1, STREAM_MODE_BINARY = 2 };

class ReaderStream {
 public:
  virtual ~ReaderStream() = default;

  // Directory operations (disk streams only; the others answer null, 0, false).
  virtual ReaderStream* OpenParent() { return nullptr; }
  virtual int ScanEntries() { return 0; }
  virtual ReaderStream* OpenEntry(int /*index*/) { return nullptr; }
  virtual bool IsDirectory() { return false; }

  virtual int GetMode() { return mode; }
  // The next byte 0-255, or -1 at the end.
  virtual int GetChar() = 0;
  // Steps back one character.
  virtual void UngetChar() = 0;
  virtual int Read(void* buffer, int count) = 0;
  virtual int GetSize() = 0;
  // Reads until the delimiter (consumed, not stored) or the end; stores into
  // buffer when it is not null and terminates it. Returns the count stored.
  virtual int ReadUntil(char* buffer, int delimiter);
  virtual void ReadLine(std::string& line, int delimiter = '\n');
  // Bulk forms of the character loops of the tokenizers; each is exactly the
  // loop of GetChar calls it describes, and streams over memory answer them
  // with one pass over their bytes.
  // Appends characters up to the delimiter (consumed, not stored) or the end;
  // false, reading nothing, when the stream is already at its end.
  virtual bool AppendUntil(std::string& text, int delimiter);
  // Appends characters c while accept[c] holds; the first other character
  // stays unread.
  virtual void AppendWhile(std::string& text, const bool (&accept)[256]);
  // Skips characters c while skip[c] holds; the first other one stays unread.
  virtual void SkipWhile(const bool (&skip)[256]);
  virtual int ReadU8() { return GetChar(); }
  virtual int ReadU16();
  virtual unsigned ReadU32();
  virtual void Seek(int position) = 0;
  virtual int Tell() = 0;
  virtual bool Eof() = 0;

  const std::string& GetPath() const { return path; }
  // A MemoryReader whose reads are MemoryReader's own (no kind overrides
  // them): the tokenizer then calls them directly rather than through the
  // virtual table, once per token.
  bool ReadsPlainMemory() const { return plainMemory; }

 protected:
  bool plainMemory = false;
  std::string path;               // as given to open
  int mode = STREAM_MODE_UNSET;   // text or binary, where the kind sets it
};
