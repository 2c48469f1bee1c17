#include "core/Tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "core/MemoryReader.h"

namespace {

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsWordChar(int c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsNumberChar(int c) {
  return IsDigit(c) || c == '.' || c == 'x' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Bytes whose codes equal the kinds of words, numbers, strings and the end.
bool IsStrayByte(int c) { return c >= TOKEN_WORD && c <= TOKEN_END; }

struct ByteTable {
  bool bytes[256] = {};
};

template <typename Test>
ByteTable MakeTable(Test test) {
  ByteTable table;
  for (int c = 0; c < 256; ++c) table.bytes[c] = test(c);
  return table;
}

const ByteTable kWordChars = MakeTable(IsWordChar);
const ByteTable kNumberChars = MakeTable(IsNumberChar);

}  // namespace

Tokenizer::Tokenizer() : Tokenizer(nullptr) {}

Tokenizer::Tokenizer(const KeywordTable* keywords, uint32 userWord) : userWord_(userWord) {
  SetKeywords(keywords);
}

namespace {

// What a byte at a token's start means to PassOverPlainTokens, in the order
// ReadToken tests it: whitespace, a line end, a word or number, a string,
// a stray byte, then an operator.
enum BlockByte : unsigned char {
  BLOCK_PASS,      // whitespace, a stray byte or a one-character operator
  BLOCK_WORD,      // a word's first byte
  BLOCK_NUMBER,    // a number's first byte
  BLOCK_STOP,      // a string, brace or '#'
  BLOCK_LINE_END,  // a line end: a stop unless line ends are counted
  BLOCK_OPERATOR,  // an entry of two or more characters starts with it
};

}  // namespace

// What ReadToken does with the first byte of a token (whitespace already
// skipped), in the order it would test for them, before the keyword table
// makes operators of some of the one-character tokens.
Tokenizer::StartByte Tokenizer::StartKind(int c) {
  if (c == '\n') return START_LINE_END;
  if (IsLetter(c) || c == '_') return START_WORD;
  if (IsDigit(c)) return START_NUMBER;
  if (c == '"') return START_STRING;
  if (IsStrayByte(c)) return START_STRAY;
  return START_CHARACTER;
}

void Tokenizer::SetKeywords(const KeywordTable* keywords) {
  // Sorted once: tokenizers are made for every compile and signature.
  static const auto kStartKinds = [] {
    std::array<StartByte, 256> kinds;
    for (int c = 0; c < 256; ++c) kinds[size_t(c)] = StartKind(c);
    return kinds;
  }();
  keywords_ = keywords;
  std::fill(std::begin(whitespace_), std::end(whitespace_), false);
  for (char c : keywords ? keywords->GetWhitespace() : std::string(" \t\n"))
    whitespace_[static_cast<unsigned char>(c)] = true;
  whitespace_[0] = true;
  for (int c = 0; c < 256; ++c) {
    bool longEntry = keywords && keywords->HasLongEntryStartingWith(static_cast<unsigned char>(c));
    StartByte start = kStartKinds[size_t(c)];
    startBytes_[c] = start == START_CHARACTER && longEntry ? START_OPERATOR : start;
    BlockByte kind = BLOCK_PASS;
    if (whitespace_[c] || start == START_STRAY) {
      kind = BLOCK_PASS;
    } else if (c == '\n') {
      kind = BLOCK_LINE_END;
    } else if (c == '"' || c == '{' || c == '}' || c == '#') {
      kind = BLOCK_STOP;
    } else if (start == START_WORD || start == START_NUMBER) {
      kind = start == START_NUMBER ? BLOCK_NUMBER : BLOCK_WORD;
    } else if (longEntry) {
      kind = BLOCK_OPERATOR;
    }
    blockBytes_[c] = kind;
  }
}

namespace {

// A MemoryReader's reads as its own functions: no virtual call per character
// run, and they inline into the token loop.
struct DirectMemory {
  MemoryReader& reader;
  int GetChar() { return reader.MemoryReader::GetChar(); }
  void UngetChar() { reader.MemoryReader::UngetChar(); }
  bool AppendUntil(std::string& text, int delimiter) { return reader.MemoryReader::AppendUntil(text, delimiter); }
  void SkipWhile(const bool (&skip)[256]) { reader.MemoryReader::SkipWhile(skip); }
};

// A run copied out of the reader: out of line, as the rarer case (views off).
__attribute__((noinline)) void CopyRunFromLastByte(MemoryReader& reader, std::string& text, const bool (&accept)[256]) {
  reader.AssignRunFromLastByte(text, accept);
}

// The text of a word or number whose first byte, first, was just read: a
// view of the reader's bytes when views is set, else copied into text.
// Inlined: it is the loop of every word and number.
template <typename Reader>
__attribute__((always_inline)) inline std::string_view ReadRun(Reader& reader, std::string& text, int first, const bool (&accept)[256], bool views) {
  if constexpr (std::is_same_v<Reader, DirectMemory>) {
    if (views) return reader.reader.RunFromLastByte(accept);
    CopyRunFromLastByte(reader.reader, text, accept);
  } else {
    text.assign(1, char(first));
    reader.AppendWhile(text, accept);
  }
  return text;
}

// A string's content after its opening quote, the same way.
template <typename Reader>
std::string_view ReadStringContent(Reader& reader, std::string& text, bool views) {
  if constexpr (std::is_same_v<Reader, DirectMemory>) {
    if (views) return reader.reader.RunUntil('"');
  }
  text.clear();
  reader.AppendUntil(text, '"');
  return text;
}

}  // namespace

int Tokenizer::NextToken(ReaderStream& reader) {
  if (pushedBack_) {
    pushedBack_ = false;
    return kind_;
  }
  if (reader.ReadsPlainMemory()) {
    DirectMemory direct{static_cast<MemoryReader&>(reader)};
    return ReadToken(direct);
  }
  return ReadStreamToken(reader);
}

// Kept out of NextToken: inlined there, the general loop would make every
// call from memory pay for its registers.
__attribute__((noinline)) int Tokenizer::ReadStreamToken(ReaderStream& reader) { return ReadToken(reader); }

int Tokenizer::NextBlockToken(ReaderStream& reader) {
  if (!pushedBack_ && reader.ReadsPlainMemory()) PassOverPlainTokens(static_cast<MemoryReader&>(reader), nullptr);
  return NextToken(reader);
}

int Tokenizer::NextBlockToken(ReaderStream& reader, int& lineEnds) {
  if (!pushedBack_ && reader.ReadsPlainMemory()) PassOverPlainTokens(static_cast<MemoryReader&>(reader), &lineEnds);
  return NextToken(reader);
}

// Steps over whole tokens as ReadToken delimits them, stopping at the start
// of the first one a block skipper needs.
void Tokenizer::PassOverPlainTokens(MemoryReader& reader, int* lineEnds) const {
  const unsigned char* data = reader.GetBytes();
  int size = reader.MemoryReader::GetSize();
  int p = reader.MemoryReader::Tell();
  while (p < size) {
    unsigned char c = data[p];
    switch (blockBytes_[c]) {
      case BLOCK_PASS:
        ++p;
        continue;
      case BLOCK_WORD:
      case BLOCK_NUMBER: {
        const bool* run = blockBytes_[c] == BLOCK_NUMBER ? kNumberChars.bytes : kWordChars.bytes;
        for (++p; p < size && run[data[p]];) ++p;
        continue;
      }
      case BLOCK_OPERATOR:
        // One character unless an entry goes on with the next byte (ReadOperator's test).
        if (p + 1 < size && keywords_->HasEntryStartingWith(c, data[p + 1])) break;
        ++p;
        continue;
      case BLOCK_LINE_END:
        if (!lineEnds) break;
        ++*lineEnds;
        ++p;
        continue;
      default:
        break;
    }
    break;
  }
  reader.MemoryReader::Seek(p);
}

template <typename Reader>
int Tokenizer::ReadToken(Reader& reader) {
  reader.SkipWhile(whitespace_);
  int c = reader.GetChar();
  if (c == -1) return kind_ = TOKEN_END;

  switch (startBytes_[c & 0xFF]) {
    case START_LINE_END:
      KeepByteText(reader, c);
      return kind_ = TOKEN_LINE_END;
    case START_WORD:
      if (skimming_) return SkimRun(reader, c);
      view_ = ReadRun(reader, text_, c, kWordChars.bytes, views_);
      if (keywords_) {
        int index = keywords_->Find(view_);
        if (index >= 0) return kind_ = keywords_->GetId(index);
      }
      return kind_ = TOKEN_WORD;
    case START_NUMBER:
      if (skimming_) return SkimRun(reader, c);
      view_ = ReadRun(reader, text_, c, kNumberChars.bytes, views_);
      return kind_ = TOKEN_NUMBER;
    case START_STRING:
      return ReadString(reader);
    case START_STRAY:
      KeepByteText(reader, c);
      return kind_ = TOKEN_STRAY;
    case START_OPERATOR:
      if constexpr (std::is_same_v<Reader, DirectMemory>) {
        // Most operators are one character: the next byte tells that at once.
        MemoryReader& memory = reader.reader;
        int next = memory.MemoryReader::Tell();
        if (next >= memory.MemoryReader::GetSize() || !keywords_->HasEntryStartingWith(static_cast<unsigned char>(c), memory.GetBytes()[next])) {
          KeepByteText(reader, c);
          return kind_ = c;
        }
      }
      return ReadOperator(reader, c);
    default:
      KeepByteText(reader, c);
      return kind_ = c;
  }
}

template <typename Reader>
__attribute__((noinline)) int Tokenizer::ReadString(Reader& reader) {
  view_ = ReadStringContent(reader, text_, views_);
  return kind_ = TOKEN_STRING;
}

// A skimmed word or number, whose first byte c was read.
template <typename Reader>
__attribute__((noinline)) int Tokenizer::SkimRun(Reader& reader, int c) {
  text_.clear();
  view_ = {};
  reader.SkipWhile(IsDigit(c) ? kNumberChars.bytes : kWordChars.bytes);
  return kind_ = IsDigit(c) ? TOKEN_NUMBER : TOKEN_WORD;
}

__attribute__((noinline)) void Tokenizer::CopyByteText(int c) {
  text_.assign(1, char(c));
  view_ = text_;
}

template <typename Reader>
void Tokenizer::KeepByteText(Reader& reader, int c) {
  if constexpr (std::is_same_v<Reader, DirectMemory>) {
    if (views_) {
      view_ = {reinterpret_cast<const char*>(reader.reader.GetBytes()) + reader.reader.MemoryReader::Tell() - 1, 1};
      return;
    }
  }
  CopyByteText(c);
}

// first starts an entry of two or more characters. The entries that start
// with it come longest first, so the first one the input spells out wins; a
// lone character never matches an entry and comes back as its code.
template <typename Reader>
__attribute__((noinline)) int Tokenizer::ReadOperator(Reader& reader, int first) {
  kind_ = first;
  const std::vector<int>& entries = keywords_->LongEntriesStartingWith(static_cast<unsigned char>(first));
  if constexpr (std::is_same_v<Reader, DirectMemory>) {
    // From plain memory the entries are compared with the bytes in place.
    MemoryReader& memory = reader.reader;
    int start = memory.MemoryReader::Tell() - 1;
    size_t left = size_t(memory.MemoryReader::GetSize() - start);
    const unsigned char* at = memory.GetBytes() + start;
    size_t length = 1;
    // Most operators are one character: the next byte tells that at once.
    if (left >= 2 && keywords_->HasEntryStartingWith(at[0], at[1])) {
      for (int index : entries) {
        const std::string& text = keywords_->GetText(index);
        if (text.size() <= left && std::memcmp(at, text.data(), text.size()) == 0) {
          memory.MemoryReader::Seek(start + int(text.size()));
          length = text.size();
          kind_ = keywords_->GetId(index);
          break;
        }
      }
    }
    view_ = {reinterpret_cast<const char*>(at), length};
    if (!views_) {
      text_.assign(view_);
      view_ = text_;
    }
    return kind_;
  } else {
    text_.assign(1, char(first));
    // Other readers: read on while some entry still spells out the input,
    // then give back what the match does not take.
    size_t longest = keywords_->GetText(entries.front()).size();
    auto spelledOut = [&](int index) { return keywords_->GetText(index).starts_with(text_); };
    while (text_.size() < longest) {
      int c = reader.GetChar();
      if (c == -1) break;
      text_.push_back(char(c));
      if (std::none_of(entries.begin(), entries.end(), spelledOut)) break;
    }
    size_t matchedLength = 1;
    for (int index : entries) {
      const std::string& text = keywords_->GetText(index);
      if (std::string_view(text_).starts_with(text)) {
        matchedLength = text.size();
        kind_ = keywords_->GetId(index);
        break;
      }
    }
    for (size_t extra = text_.size() - matchedLength; extra > 0; --extra) reader.UngetChar();
    text_.resize(matchedLength);
    view_ = text_;
    return kind_;
  }
}

void Tokenizer::SkipLine(ReaderStream& reader) {
  std::string rest;
  reader.ReadLine(rest, '\n');
  text_.assign(1, '\n');
  view_ = text_;
  kind_ = TOKEN_LINE_END;
  pushedBack_ = false;
}

int Tokenizer::SkipUntilAny(ReaderStream& reader, std::string_view set) {
  pushedBack_ = false;
  for (int c = reader.GetChar(); c != -1; c = reader.GetChar()) {
    if (set.find(char(c)) != std::string_view::npos) {
      KeepByteText(reader, c);
      return kind_ = static_cast<signed char>(c);
    }
  }
  return kind_ = TOKEN_END;
}

std::string Tokenizer::ReadValueLine(ReaderStream& reader) {
  std::string line;
  while (NextToken(reader) == '#') reader.ReadLine(line, '\n');
  std::string name(view_);  // text_ holds no word read as a view
  NextToken(reader);
  text_ = std::move(name);
  view_ = text_;
  reader.ReadLine(line, '\n');
  return line;
}
