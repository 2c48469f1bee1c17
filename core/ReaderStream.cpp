#include "core/ReaderStream.h"

int ReaderStream::ReadUntil(char* buffer, int delimiter) {
  int count = 0;
  for (int c = GetChar(); c != -1 && c != delimiter; c = GetChar()) {
    if (buffer) buffer[count] = char(c);
    ++count;
  }
  if (buffer) buffer[count] = '\0';
  return count;
}

void ReaderStream::ReadLine(std::string& line, int delimiter) {
  line.clear();
  AppendUntil(line, delimiter);
}

bool ReaderStream::AppendUntil(std::string& text, int delimiter) {
  int c = GetChar();
  if (c == -1) return false;
  for (; c != -1 && c != delimiter; c = GetChar()) text.push_back(char(c));
  return true;
}

void ReaderStream::AppendWhile(std::string& text, const bool (&accept)[256]) {
  int c = GetChar();
  for (; c != -1 && accept[c & 0xFF]; c = GetChar()) text.push_back(char(c));
  if (c != -1) UngetChar();
}

void ReaderStream::SkipWhile(const bool (&skip)[256]) {
  int c = GetChar();
  while (c != -1 && skip[c & 0xFF]) c = GetChar();
  if (c != -1) UngetChar();
}

int ReaderStream::ReadU16() {
  int low = GetChar() & 0xFF;
  int high = GetChar() & 0xFF;
  return low | (high << 8);
}

unsigned ReaderStream::ReadU32() {
  unsigned value = 0;
  for (int shift = 0; shift < 32; shift += 8) value |= unsigned(GetChar() & 0xFF) << shift;
  return value;
}
