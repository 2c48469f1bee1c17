#include "script/ScriptTokens.h"

#include <algorithm>

#include "core/ReaderStream.h"
#include "script/ScriptKeywords.h"

ScriptTokens::ScriptTokens(ReaderStream& stream, std::function<void(const char*)> report)
    : reader(stream), tokenizer(&GetScriptKeywords()), reportError(std::move(report)) {
  tokenizer.SetTextViews(true);
}

void ScriptTokens::SetLineTable(std::vector<int32>* table, const std::vector<int32>* codeWords) {
  lineTable = table;
  code = codeWords;
}

void ScriptTokens::FlushLines() {
  for (; pendingLines > 0; --pendingLines) lineTable->push_back(int32(code->size()));
}

int ScriptTokens::NextAfter(int kind) {
  for (;; kind = tokenizer.NextToken(reader), tokenLine = line) {
    switch (kind) {
      case TOKEN_LINE_END:
        CountLine();
        return kind;
      case '#':
      case KW_LINE_COMMENT: {
        // The comment's line end is the token that ends the line.
        int c = reader.GetChar();
        while (c != -1 && c != '\n') c = reader.GetChar();
        if (c == '\n') reader.UngetChar();
        continue;
      }
      case KW_COMMENT_BEGIN: {
        int inner = tokenizer.NextToken(reader);
        while (inner != KW_COMMENT_END && inner != TOKEN_END) {
          if (inner == TOKEN_LINE_END) CountLine();
          inner = tokenizer.NextToken(reader);
        }
        if (inner == TOKEN_END) {
          FlushLines();
          reportError("Comment begin without matching end");
          return TOKEN_END;
        }
        continue;
      }
      case TOKEN_STRING:
        for (char c : tokenizer.GetView())
          if (c == '\n') CountLine();
        FlushLines();
        if (!StringWasClosed()) {
          FlushLines();
          reportError("String without closing '\"'");
          // Nothing of the cut string is compiled: the file ends here.
          while (tokenizer.NextToken(reader) != TOKEN_END) {
          }
          return TOKEN_END;
        }
        return kind;
      default:
        if (pendingLines > 0) FlushLines();
        return kind;
    }
  }
}

// The tokenizer keeps a string that the end of the input cut off. A closed
// string's last byte read is its closing quote.
bool ScriptTokens::StringWasClosed() {
  if (!reader.Eof()) return true;
  // An empty text needs both of its quotes among the last bytes.
  int needed = tokenizer.GetView().empty() ? 2 : 1;
  if (reader.Tell() < needed) return false;
  for (int i = 0; i < needed; ++i) reader.UngetChar();
  bool closed = true;
  for (int i = 0; i < needed; ++i) closed = (reader.GetChar() == '"') && closed;
  return closed;
}

void ScriptTokens::SkipLine() {
  // A token given back is still the tokenizer's current one.
  pushedBack = false;
  if (Kind() == TOKEN_LINE_END || Kind() == TOKEN_END) return;
  for (int kind = Next(); kind != TOKEN_LINE_END && kind != TOKEN_END; kind = Next()) {
  }
}

bool ScriptTokens::ReadRawUntil(char delimiter, std::string& text) {
  text.clear();
  for (int c = reader.GetChar(); c != -1; c = reader.GetChar()) {
    if (c == delimiter) return true;
    if (c == '\n') {
      reader.UngetChar();
      return false;
    }
    text.push_back(char(c));
  }
  return false;
}
