#pragma once
// The one text tokenizer of the program: scene and branch files, script
// signatures, atlas lists, mesh and database text files and the script
// compiler all read their tokens through it.
//
// It pulls characters one at a time from a ReaderStream and keeps no input of
// its own: a character read too far is given back with UngetChar, so callers
// may mix token reads with direct reads (whole lines, raw bytes) on the same
// stream. The reader must accept several UngetChar calls in a row (as many as
// the longest operator of the keyword table has characters, minus one).
//
// Token kinds:
//   TOKEN_WORD       a word (letter or '_', then letters, digits, '_') that is
//                    not a keyword; text = the word
//   TOKEN_NUMBER     a digit, then digits, '.', 'x', a-f, A-F; the value is not
//                    converted ("0x1F", "1.5", "3e" are each one token; a minus
//                    sign is a token of its own)
//   TOKEN_STRING     "..."; text = the content without quotes, no escapes; a
//                    string cut by the end of input keeps what was read
//   TOKEN_END        end of input (a byte 0xFF is an ordinary character)
//   TOKEN_STRAY      a byte 0x01-0x04, which starts no token: as a character
//                    code it would read as one of the kinds above, so it has
//                    a kind of its own; text = that byte
//   TOKEN_LINE_END   a LF, only when LF is not whitespace; text = "\n"
//   keyword id       a word, or an operator of two or more characters, found in
//                    the keyword table (words are matched exactly, case included)
//   character code   any other character; text = that character. A one-character
//                    operator comes back as its code even when the table has it.
// Operators are matched longest first: of the table's operators that the input
// spells out, the longest wins, and characters read beyond it are given back.
//
// NUL bytes count as whitespace. Token texts have no length limit.
#include <string>
#include <string_view>

#include "core/KeywordTable.h"
#include "core/ReaderStream.h"
#include "core/Types.h"

class MemoryReader;

enum TokenKind {
  TOKEN_WORD = 1,
  TOKEN_NUMBER = 2,
  TOKEN_STRING = 3,
  TOKEN_END = 4,
  TOKEN_LINE_END = 10,
  // Outside every character code (signed or not) and every kind above.
  TOKEN_STRAY = -256,
};

class Tokenizer {
 public:
  // No keyword table; whitespace " \t\n".
  Tokenizer();
  // The table is not owned and must outlive the tokenizer; its whitespace set,
  // and which bytes start an entry of two or more characters (for
  // NextBlockToken), are taken now (whitespace " \t\n" when keywords is null).
  // userWord is kept for the caller.
  explicit Tokenizer(const KeywordTable* keywords, uint32 userWord = 0);

  void SetKeywords(const KeywordTable* keywords);

  // Reads the next token, stores its text and kind and returns the kind.
  int NextToken(ReaderStream& reader);
  // The next NextToken returns the current token again without reading.
  void PushBack() { pushedBack_ = true; }
  // While skimming, a word or number comes back as TOKEN_WORD or TOKEN_NUMBER
  // with an empty text: no keyword look-up, no copy. For readers that only
  // look for operators and the end, such as one skipping a braced block.
  void SetSkimming(bool skim) { skimming_ = skim; }
  // With text views on, a token read from plain memory
  // (ReaderStream::ReadsPlainMemory) is not copied: GetView answers its bytes
  // in the reader's buffer, and GetText is not kept for it. The view stays
  // valid while that buffer lives; a token from any other reader has its
  // view into the tokenizer's own text, valid until the next token is read.
  void SetTextViews(bool on) { views_ = on; }
  // For a reader skipping a braced block, which needs only line ends,
  // braces, '#', strings, operators of two or more characters and the end:
  // NextToken, except that from plain memory (ReaderStream::ReadsPlainMemory)
  // whitespace, words, numbers and the other one-character tokens are passed
  // over in one loop, so the token returned is the next one of those kinds
  // (or a one-character operator that an entry of two or more characters
  // starts with). What it returns is always a token NextToken would return
  // at that place; from other readers, every token comes back.
  int NextBlockToken(ReaderStream& reader);
  // The same, except that from plain memory line ends are passed over too,
  // each one counted in lineEnds (which is not cleared), for a skipper that
  // needs their number only. From other readers line ends come back.
  int NextBlockToken(ReaderStream& reader, int& lineEnds);
  // Drops the rest of the current line (up to and including its LF); the
  // current token becomes a line end.
  void SkipLine(ReaderStream& reader);
  // Reads up to the first character in set, which becomes the token (kind =
  // its code as a signed byte, so 0x80-0xFE give negative kinds); TOKEN_END
  // when the input ends first.
  int SkipUntilAny(ReaderStream& reader, std::string_view set);
  // Reads a "name = value" line of the text formats: skips lines whose first
  // token is '#', reads the name (left as the current text) and the sign
  // (any token), and returns the rest of the line unchanged (leading blanks
  // and a trailing CR included, the LF dropped).
  std::string ReadValueLine(ReaderStream& reader);

  const std::string& GetText() const { return text_; }
  // The current token's text, whether text views are on or not.
  std::string_view GetView() const { return view_; }
  int GetKind() const { return kind_; }
  uint32 GetUserWord() const { return userWord_; }

 private:
  // The token loop over any reader kind: the stream itself, or a MemoryReader
  // called directly (ReaderStream::ReadsPlainMemory).
  template <typename Reader>
  int ReadToken(Reader& reader);
  int ReadStreamToken(ReaderStream& reader);
  // A one-byte token's text: a view of the byte read, or a copy (SetTextViews).
  template <typename Reader>
  void KeepByteText(Reader& reader, int c);
  template <typename Reader>
  int ReadOperator(Reader& reader, int first);
  // ReadToken's rarer cases, kept out of its body (noinline) so that the
  // common tokens (words, numbers, one-character operators, line ends) do
  // not pay for their registers at every call.
  void CopyByteText(int c);
  template <typename Reader>
  int ReadString(Reader& reader);
  template <typename Reader>
  int SkimRun(Reader& reader, int c);
  bool IsWhitespace(int c) const { return whitespace_[c & 0xFF]; }
  // A token's first byte sorted once per table (StartKind), so ReadToken
  // takes one look-up rather than a chain of tests.
  enum StartByte : unsigned char {
    START_CHARACTER,  // a one-character token: no entry of two or more characters starts with it
    START_OPERATOR,   // an entry of two or more characters starts with it
    START_LINE_END,
    START_WORD,
    START_NUMBER,
    START_STRING,
    START_STRAY,
  };
  static StartByte StartKind(int c);
  // lineEnds null: a line end stops the loop; else they are counted there.
  void PassOverPlainTokens(MemoryReader& reader, int* lineEnds) const;

  const KeywordTable* keywords_ = nullptr;
  bool whitespace_[256] = {};
  uint32 userWord_ = 0;
  std::string text_;
  // The current token's text: into the source or into text_ (of this very
  // object, so a copied or moved tokenizer is only sound between texts, as
  // a fresh one is).
  std::string_view view_;
  int kind_ = 0;
  bool pushedBack_ = false;
  bool skimming_ = false;
  bool views_ = false;
  // What PassOverPlainTokens does at each byte (BlockByte).
  unsigned char blockBytes_[256] = {};
  StartByte startBytes_[256] = {};
};
