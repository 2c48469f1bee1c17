#pragma once
// Reader streams over bytes in memory that the caller owns and keeps alive for
// as long as the reader is used: the tokenizer and the text-format readers run
// on them exactly as on files.
//
// MemoryReader delivers bytes 0-255. StringReader reads a NUL-terminated text
// and delivers each byte as a signed character, so bytes 0x80-0xFE come back
// negative and a 0xFF byte reads as the end (-1). Everything is O(1) per byte.
//
// Positions are kept inside the data: UngetChar stops at the start and Seek
// clamps to [0, size], so no read can leave the buffer.
#include <string>
#include <string_view>

#include "core/ReaderStream.h"

class MemoryReader : public ReaderStream {
 public:
  MemoryReader(const void* data, int size);

  // Inline, for the tokenizer's direct calls (ReaderStream::ReadsPlainMemory).
  int GetChar() override {
    if (position_ >= size_) return -1;
    return data_[position_++];
  }
  void UngetChar() override {
    if (position_ > 0) --position_;
  }
  int Read(void* buffer, int count) override;
  int GetSize() override { return size_; }
  void Seek(int position) override;
  int Tell() override { return position_; }
  bool Eof() override { return position_ >= size_; }
  bool AppendUntil(std::string& text, int delimiter) override;
  void AppendWhile(std::string& text, const bool (&accept)[256]) override {
    int end = position_;
    while (end < size_ && accept[data_[end]]) ++end;
    text.append(reinterpret_cast<const char*>(data_ + position_), size_t(end - position_));
    position_ = end;
  }
  void SkipWhile(const bool (&skip)[256]) override {
    int end = position_;  // a local: the member would be stored at every byte
    while (end < size_ && skip[data_[end]]) ++end;
    position_ = end;
  }
  // For the tokenizer's direct reads: the bytes, and text becomes the byte just read (there
  // must be one) and the bytes after it that accept takes, in one assignment.
  const unsigned char* GetBytes() const { return data_; }
  void AssignRunFromLastByte(std::string& text, const bool (&accept)[256]) { text.assign(RunFromLastByte(accept)); }
  // The view form of the read above: the bytes stay in the buffer.
  std::string_view RunFromLastByte(const bool (&accept)[256]) {
    int start = position_ - 1;
    int end = position_;
    while (end < size_ && accept[data_[end]]) ++end;
    position_ = end;
    return {reinterpret_cast<const char*>(data_ + start), size_t(end - start)};
  }
  // AppendUntil's bytes (the delimiter is consumed), at the end or not.
  std::string_view RunUntil(int delimiter);

 protected:
  const unsigned char* data_;  // not owned
  int position_ = 0;
  int size_;
};

// Overrides MemoryReader's reads: not plain memory for the tokenizer.
class StringReader : public MemoryReader {
 public:
  explicit StringReader(const char* text);

  int GetChar() override;
  // Bytes read as signed characters and 0xFF as the end: the character loops.
  bool AppendUntil(std::string& text, int delimiter) override { return ReaderStream::AppendUntil(text, delimiter); }
  void AppendWhile(std::string& text, const bool (&accept)[256]) override { ReaderStream::AppendWhile(text, accept); }
  void SkipWhile(const bool (&skip)[256]) override { ReaderStream::SkipWhile(skip); }
};
