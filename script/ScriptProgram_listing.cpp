// ScriptProgram::WriteListing: the "dat" file beside the script, the source
// lines interleaved with the instructions compiled from them. For each
// instruction: the source lines up to its line not printed yet, as
// "%04d (pc%04d) %s" (line number, the instruction's word index, the text),
// then "---> " and the instruction's listing line. It ends with the CMD_EXIT
// that closes the code; it is empty without code or without the source.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "script/ScriptFileIo.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptProgram.h"

namespace {

// The lines of the text, without their '\n', as views into it.
void SplitLines(const std::string& text, std::vector<std::string_view>& lines) {
  lines.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text.data() + start, end - start);
    start = end + 1;
  }
}

// Appends a number of at least four digits, zeros in front, as "%04d" writes
// a count that is never negative.
void AppendPadded(char*& out, int value) {
  if (value < 10000) {
    out[0] = char('0' + value / 1000);
    out[1] = char('0' + value / 100 % 10);
    out[2] = char('0' + value / 10 % 10);
    out[3] = char('0' + value % 10);
    out += 4;
    return;
  }
  char digits[12];
  char* end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
  for (auto pad = end - digits; pad < 4; ++pad) *out++ = '0';
  for (const char* digit = digits; digit < end; ++digit) *out++ = *digit;
}

// "%04d (pc%04d) %s\n": the source line's number, the word index where its
// code starts and its text; formatted by hand, as a listing has one for every
// line of the script.
void WriteSourceLine(std::string& listing, int number, int pc, std::string_view text) {
  // As printf's "%s", the text ends at its first NUL.
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  char head[40];
  if (number < 0 || pc < 0) {
    int count = std::snprintf(head, sizeof head, "%04d (pc%04d) ", number, pc);
    listing.append(head, size_t(std::clamp(count, 0, int(sizeof head) - 1)));
    listing.append(text);
    listing += '\n';
    return;
  }
  char* out = head;
  AppendPadded(out, number);
  std::memcpy(out, " (pc", 4);
  out += 4;
  AppendPadded(out, pc);
  *out++ = ')';
  *out++ = ' ';
  listing.append(head, size_t(out - head));
  listing.append(text);
  listing += '\n';
}

}  // namespace

bool ScriptProgram::WriteListing(const std::string* source) const {
  // The whole text in one string, appended to directly.
  std::string listing;
  std::string read;
  std::vector<std::string_view> lines;
  if (!code.empty() && (source || LoadScriptSource(fileName, read))) {
    SplitLines(source ? *source : read, lines);
    std::vector<int32> plain = GetPlainCode();
    int size = int(plain.size());
    listing.reserve(size_t(size) * 24 + (source ? source->size() : read.size()) + lines.size() * 16);
    size_t printed = 0;
    // GetLineFromPc(pc) walked along with pc: the line table ascends.
    size_t linesStarted = 0;
    for (int pc = 0; pc < size;) {
      size_t line = 0;
      if (!hasLineTable) {
        line = size_t(std::max(GetLineFromPc(pc), 0));
      } else if (lineTable.empty()) {
        line = 1;
      } else {
        int index = std::min(pc, GetCodeSize());
        while (linesStarted < lineTable.size() && lineTable[linesStarted] <= index) ++linesStarted;
        line = 1 + linesStarted;
      }
      for (; printed < line && printed < lines.size(); ++printed) WriteSourceLine(listing, int(printed + 1), pc, lines[printed]);
      listing.append("---> ", 5);
      int next = pc;
      bool more = DisassembleInstruction(listing, plain.data(), size, next);
      if (more) {
        pc = next;
      } else if (plain[size_t(pc)] == CMD_EXIT && pc + 1 < size) {
        ++pc;  // an exit inside the code; the closing one is the last word
      } else {
        break;
      }
    }
  }
  return SaveScriptFileUnlessSame(GetListingPath(), listing, false);
}
