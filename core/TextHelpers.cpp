#include "core/TextHelpers.h"

#include <cstring>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

bool StartsWithNoCase(const char* text, const char* word, size_t wordLength) {
  for (size_t i = 0; i < wordLength; ++i) {
    if (text[i] == 0 || LowerAscii(text[i]) != LowerAscii(word[i])) return false;
  }
  return true;
}

}  // namespace

size_t BoundedStrCopy(char* buffer, const char* source, size_t offset, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  if (!source) source = "";
  size_t position = offset;
  while (position < capacity) {
    buffer[position] = *source;
    if (*source == 0) return position;
    ++position;
    ++source;
  }
  buffer[capacity - 1] = 0;
  return capacity - 1;
}

size_t CopyString(char* buffer, const char* source, size_t capacity) {
  return BoundedStrCopy(buffer, source, 0, capacity);
}

size_t AppendString(char* buffer, const char* source, size_t capacity) {
  if (!buffer) return 0;
  return BoundedStrCopy(buffer, source, strnlen(buffer, capacity), capacity);
}

int SplitIntoTokens(const char* text, const char* separators, char* const* pieces, int maxPieces,
                    int maxLength) {
  if (!text || maxPieces < 1) return 0;
  if (!separators) separators = "";
  size_t limit = maxLength < 0 ? 0 : size_t(maxLength);
  int count = 0;
  while (count < maxPieces && *text) {
    size_t length = strcspn(text, separators);
    size_t copied = length < limit ? length : limit;
    memcpy(pieces[count], text, copied);
    pieces[count][copied] = 0;
    ++count;
    text += length;
    if (*text) ++text;  // step over the separator
  }
  return count;
}

const char* FindFirstOf(const char* text, const char* set) {
  if (!text || !set) return nullptr;
  const char* found = text + strcspn(text, set);
  return *found ? found : nullptr;
}

const char* FindSubstringNoCase(const char* text, const char* word) {
  if (!text || !*text) return nullptr;
  if (!word) word = "";
  size_t wordLength = strlen(word);
  for (const char* at = text; *at; ++at) {
    if (StartsWithNoCase(at, word, wordLength)) return at;
  }
  return nullptr;
}

bool IsInSemicolonList(const char* word, const char* list) {
  if (!word || !*word || !list || !*list) return false;
  size_t wordLength = strlen(word);
  for (const char* entry = list;;) {
    const char* end = strchr(entry, ';');
    size_t entryLength = end ? size_t(end - entry) : strlen(entry);
    if (entryLength == wordLength && StartsWithNoCase(entry, word, wordLength)) return true;
    if (!end) return false;
    entry = end + 1;
  }
}

void ReplaceChar(char* text, char from, char to) {
  if (!text) return;
  for (; *text; ++text) {
    if (*text == from) *text = to;
  }
}

void ToLowerAscii(char* text) {
  if (!text) return;
  for (; *text; ++text) *text = LowerAscii(*text);
}

void ReplaceCharInString(std::string& text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
}

void RemoveChar(std::string& text, char c) { std::erase(text, c); }

std::string StripCarriageReturns(const char* text) {
  std::string result = text ? text : "";
  RemoveChar(result, '\r');
  return result;
}

std::string ExpandNewlines(const char* text) {
  std::string result;
  if (!text) return result;
  for (; *text; ++text) {
    if (*text == '\n') result += '\r';
    result += *text;
  }
  return result;
}

size_t UnescapeString(const char* source, char* target) {
  if (!source || !target) return 0;
  char* out = target;
  while (*source) {
    char c = *source++;
    if (c != '\\') {
      *out++ = c;
      continue;
    }
    char escaped = *source;
    if (escaped == 0) break;  // a trailing backslash is dropped
    ++source;
    switch (escaped) {
      case '"': *out++ = '"'; break;
      case '\\': *out++ = '\\'; break;
      case 'n': *out++ = '\n'; break;
      case 't': *out++ = '\t'; break;
      default: break;  // an unknown pair is dropped whole
    }
  }
  *out = 0;
  return size_t(out - target);
}

uint32_t StringChecksum(const char* text) {
  if (!text) return 0;
  uint32_t sum = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  while (*bytes) {
    uint32_t word = 0;
    for (int i = 0; i < 4 && bytes[i]; ++i) word |= uint32_t(bytes[i]) << (8 * i);
    sum += word;
    if (!bytes[1] || !bytes[2] || !bytes[3]) break;
    bytes += 4;
  }
  return sum;
}
