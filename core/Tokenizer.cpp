#include "core/Tokenizer.h"

#include <algorithm>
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
  BLOCK_STOP,      // a line end, string, brace or '#'
  BLOCK_OPERATOR,  // an entry of two or more characters starts with it
};

}  // namespace

void Tokenizer::SetKeywords(const KeywordTable* keywords) {
  keywords_ = keywords;
  std::fill(std::begin(whitespace_), std::end(whitespace_), false);
  for (char c : keywords ? keywords->GetWhitespace() : std::string(" \t\n"))
    whitespace_[static_cast<unsigned char>(c)] = true;
  whitespace_[0] = true;
  for (int c = 0; c < 256; ++c) {
    BlockByte kind = BLOCK_PASS;
    if (whitespace_[c] || IsStrayByte(c)) {
      kind = BLOCK_PASS;
    } else if (c == '\n' || c == '"' || c == '{' || c == '}' || c == '#') {
      kind = BLOCK_STOP;
    } else if (IsWordChar(c)) {
      kind = IsDigit(c) ? BLOCK_NUMBER : BLOCK_WORD;
    } else if (keywords && keywords->HasLongEntryStartingWith(static_cast<unsigned char>(c))) {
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
  void AppendWhile(std::string& text, const bool (&accept)[256]) { reader.MemoryReader::AppendWhile(text, accept); }
  void SkipWhile(const bool (&skip)[256]) { reader.MemoryReader::SkipWhile(skip); }
};

// The text of a word or number whose first byte, first, was just read: a
// view of the reader's bytes when views is set, else copied into text.
// Inlined: it is the loop of every word and number.
template <typename Reader>
__attribute__((always_inline)) inline std::string_view ReadRun(Reader& reader, std::string& text, int first, const bool (&accept)[256], bool views) {
  if constexpr (std::is_same_v<Reader, DirectMemory>) {
    if (views) return reader.reader.RunFromLastByte(accept);
    reader.reader.AssignRunFromLastByte(text, accept);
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
  return ReadToken(reader);
}

int Tokenizer::NextBlockToken(ReaderStream& reader) {
  if (!pushedBack_ && reader.ReadsPlainMemory()) PassOverPlainTokens(static_cast<MemoryReader&>(reader));
  return NextToken(reader);
}

// Steps over whole tokens as ReadToken delimits them, stopping at the start
// of the first one a block skipper needs.
void Tokenizer::PassOverPlainTokens(MemoryReader& reader) const {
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

  if (c == '\n') {
    text_.assign(1, '\n');
    view_ = text_;
    return kind_ = TOKEN_LINE_END;
  }

  if (skimming_ && IsWordChar(c)) {
    text_.clear();
    view_ = {};
    reader.SkipWhile(IsDigit(c) ? kNumberChars.bytes : kWordChars.bytes);
    return kind_ = IsDigit(c) ? TOKEN_NUMBER : TOKEN_WORD;
  }

  if (IsLetter(c) || c == '_') {
    view_ = ReadRun(reader, text_, c, kWordChars.bytes, views_);
    int index = keywords_ ? keywords_->Find(view_) : -1;
    return kind_ = index >= 0 ? keywords_->GetId(index) : TOKEN_WORD;
  }

  if (IsDigit(c)) {
    view_ = ReadRun(reader, text_, c, kNumberChars.bytes, views_);
    return kind_ = TOKEN_NUMBER;
  }

  if (c == '"') {
    view_ = ReadStringContent(reader, text_, views_);
    return kind_ = TOKEN_STRING;
  }

  if (IsStrayByte(c)) {
    text_.assign(1, char(c));
    view_ = text_;
    return kind_ = TOKEN_STRAY;
  }
  return ReadOperator(reader, c);
}

template <typename Reader>
int Tokenizer::ReadOperator(Reader& reader, int first) {
  text_.assign(1, char(first));
  view_ = text_;
  kind_ = first;
  if (!keywords_) return kind_;
  const std::vector<int>& starting = keywords_->EntriesStartingWith(static_cast<unsigned char>(first));
  if (starting.empty()) return kind_;
  // Most operators are one character: when no entry goes on with the next
  // character, that is known without the candidate list.
  int second = reader.GetChar();
  if (second == -1) return kind_;
  reader.UngetChar();
  if (!keywords_->HasEntryStartingWith(static_cast<unsigned char>(first), static_cast<unsigned char>(second)))
    return kind_;

  // Read on while some entry still spells out the input. The longest entry of
  // two or more characters matched completely wins; a lone character never
  // matches an entry, so it comes back as its code.
  candidates_.assign(starting.begin(), starting.end());
  size_t matchedLength = 1;
  for (size_t k = 1; !candidates_.empty(); ++k) {
    int c = reader.GetChar();
    if (c == -1) break;
    text_.push_back(char(c));
    std::erase_if(candidates_, [&](int index) {
      const std::string& text = keywords_->GetText(index);
      return text.size() <= k || text[k] != char(c);
    });
    // Candidates keep their added order, so the first complete one is the
    // entry that Find would answer for this text.
    for (int index : candidates_) {
      if (keywords_->GetText(index).size() == k + 1) {
        matchedLength = k + 1;
        kind_ = keywords_->GetId(index);
        break;
      }
    }
    if (candidates_.size() == 1 && matchedLength == k + 1) break;
  }

  for (size_t extra = text_.size() - matchedLength; extra > 0; --extra) reader.UngetChar();
  text_.resize(matchedLength);
  view_ = text_;
  return kind_;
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
      text_.assign(1, char(c));
      view_ = text_;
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
