#pragma once
// The compiler's view of a script's tokens: the shared Tokenizer with the
// script keyword table, plus what both passes need around it. Comments are
// skipped here ('#' and "//" to the end of the line, "/*" to "*/"), every
// line end is counted once (a token given back and read again is not counted
// twice), and the code pass can have each line end append to its line table
// the code size at which the next line's code starts. A block comment or a string that the end of the
// file cuts off is reported through the error function; the token stream then
// simply ends, so no caller can loop on it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Tokenizer.h"
#include "core/Types.h"
#include "script/ScriptKeywords.h"

class ReaderStream;

class ScriptTokens {
 public:
  ScriptTokens(ReaderStream& reader, std::function<void(const char*)> reportError);

  // The next token (a keyword id, a TokenKind, or a character code). Inline
  // for the common token that needs nothing around it; line ends, comments,
  // strings and a line table waiting for code go through NextAfter.
  int Next() { return NextFrom(false); }
  // Next for skipping a braced block (Tokenizer::NextBlockToken): braces,
  // strings, comments and the end all come back, words, numbers and most
  // one-character operators need not, and line ends from plain memory are
  // counted without coming back.
  int NextInBlock() { return NextFrom(true); }
  // The next Next answers the current token again. The tokenizer is not
  // told: the token stays current in it, and Next answers its kind without
  // a call.
  void Back() { pushedBack = true; }
  int Kind() const { return tokenizer.GetKind(); }
  // The current token's text (Tokenizer::SetTextViews): a word, number or
  // string from a memory source views the source's bytes; an operator's text
  // is rewritten by the next token read. A name that is kept is copied.
  std::string_view Text() const { return tokenizer.GetView(); }
  // Lines counted so far, from 1.
  int Line() const { return line; }
  // The line on which the current token stands (a line end's own line).
  int TokenLine() const { return tokenLine; }

  // Words and numbers without their texts or keyword look-up
  // (Tokenizer::SetSkimming), for skipping a function body.
  void SetSkimming(bool skim) { tokenizer.SetSkimming(skim); }

  // Drops the rest of the current line, its end included. Nothing when the
  // current token, given back or not, is itself the line end (or the end of
  // the file); a give-back is taken either way.
  void SkipLine();
  // Reads raw characters up to (not including) the delimiter on this line;
  // false when the line or the file ends first (the line end stays unread).
  bool ReadRawUntil(char delimiter, std::string& text);

  // From now on each line end appends to table the code size at the moment
  // the next token after it is read (or FlushLines is called).
  void SetLineTable(std::vector<int32>* table, const std::vector<int32>* code);
  void FlushLines();

 private:
  // Kinds that Next cannot hand out as they come: TOKEN_STRING,
  // TOKEN_LINE_END, '#' and the two comment openers.
  static bool NeedsCare(int kind) {
    constexpr uint64 kSmallKinds = (uint64(1) << TOKEN_STRING) | (uint64(1) << TOKEN_LINE_END) | (uint64(1) << '#');
    if (uint32(kind) < 64) return (kSmallKinds >> kind) & 1;
    return kind == KW_LINE_COMMENT || kind == KW_COMMENT_BEGIN;
  }
  int NextFrom(bool inBlock) {
    if (pushedBack) {
      pushedBack = false;
      return tokenizer.GetKind();
    }
    int kind;
    if (inBlock) {
      int lineEnds = 0;
      kind = tokenizer.NextBlockToken(reader, lineEnds);
      if (lineEnds > 0) CountLines(lineEnds);
    } else {
      kind = tokenizer.NextToken(reader);
    }
    tokenLine = line;
    if (!NeedsCare(kind)) {
      if (pendingLines > 0) FlushLines();
      return kind;
    }
    if (kind == TOKEN_LINE_END) {
      CountLine();
      return kind;
    }
    return NextAfter(kind);
  }
  // Next's work from the token kind just read.
  int NextAfter(int kind);
  // A line's code starts where the first token after its end is read: the
  // statement before it may still emit words after looking at the line end.
  void CountLines(int count) {
    line += count;
    if (lineTable) pendingLines += count;
  }
  void CountLine() { CountLines(1); }
  bool StringWasClosed();

  ReaderStream& reader;
  Tokenizer tokenizer;
  std::function<void(const char*)> reportError;
  int line = 1;
  int pendingLines = 0;
  int tokenLine = 1;
  bool pushedBack = false;
  std::vector<int32>* lineTable = nullptr;
  const std::vector<int32>* code = nullptr;
};
