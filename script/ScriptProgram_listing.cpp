// ScriptProgram::WriteListing: the "dat" file beside the script, the source
// lines interleaved with the instructions compiled from them. For each
// instruction: the source lines up to its line not printed yet, as
// "%04d (pc%04d) %s" (line number, the instruction's word index, the text),
// then "---> " and the instruction's listing line. It ends with the CMD_EXIT
// that closes the code; it is empty without code or without the source.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/GrowingBytes.h"
#include "script/ScriptFileIo.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptProgram.h"

namespace {

// What the listing makes room for before each run of instruction lines,
// beyond what the next line alone needs: about forty lines.
constexpr size_t kListingRunRoom = 16384;

// Writes a number of at least four digits, zeros in front, as "%04d" writes
// a count that is never negative.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[size_t(2 * i)] = char('0' + i / 10);
    pairs[size_t(2 * i + 1)] = char('0' + i % 10);
  }
  return pairs;
}();

char* WritePadded(char* out, int value) {
  if (value < 10000) {
    std::memcpy(out, &kDigitPairs[size_t(2 * (value / 100))], 2);
    std::memcpy(out + 2, &kDigitPairs[size_t(2 * (value % 100))], 2);
    return out + 4;
  }
  char digits[12];
  char* end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
  for (auto pad = end - digits; pad < 4; ++pad) *out++ = '0';
  for (const char* digit = digits; digit < end; ++digit) *out++ = *digit;
  return out;
}

// The source's lines, one at a time, as printf's "%s" of each line would show
// it: a line ends at its '\n', its text at its first NUL.
class SourceLines {
 public:
  explicit SourceLines(std::string_view source)
      : rest(source), hasNul(source.find('\0') != std::string_view::npos) {}
  bool AtEnd() const { return rest.empty(); }
  std::string_view Next() {
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) end = rest.size();
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (hasNul) line = line.substr(0, std::min(line.find('\0'), line.size()));
    return line;
  }

 private:
  std::string_view rest;
  bool hasNul;
};

// The source lines up to `line` not printed yet, each as "%04d (pc%04d) %s\n":
// its number, the word index where its code starts and its text; formatted by
// hand, as a listing has one for every line of the script, and the part with
// the pc made once for the lines it starts. Numbers and pc are never
// negative. A text holds no NUL (printf's "%s" would end there).
void WriteSourceLines(GrowingBytes& listing, SourceLines& lines, size_t& printed, size_t line, int pc) {
  if (printed >= line || lines.AtEnd()) return;
  constexpr size_t kPcRoom = 24;  // " (pc", eleven digits at most, ") "
  char pcPart[kPcRoom];
  std::memcpy(pcPart, " (pc", 4);
  char* pcEnd = WritePadded(pcPart + 4, pc);
  *pcEnd++ = ')';
  *pcEnd++ = ' ';
  const size_t pcLength = size_t(pcEnd - pcPart);
  for (; printed < line && !lines.AtEnd(); ++printed) {
    std::string_view text = lines.Next();
    char* out = listing.Room(12 + kPcRoom + text.size() + 1);
    out = WritePadded(out, int(printed + 1));
    std::memcpy(out, pcPart, kPcRoom);
    out += pcLength;
    std::memcpy(out, text.data(), text.size());
    out += text.size();
    *out++ = '\n';
    listing.MoveTo(out);
  }
}

}  // namespace

bool ScriptProgram::WriteListing(const std::string* source) const {
  std::string read;
  if (code.empty() || (!source && !LoadScriptSource(fileName, read))) {
    return SaveScriptFileUnlessSame(GetListingPath(), {}, false, 0);
  }
  const std::string& text = source ? *source : read;
  // The code as compiled: a copy only where breakpoints stand in it.
  std::vector<int32> plainCopy;
  if (!breakpoints.empty()) plainCopy = GetPlainCode();
  const int32* words = breakpoints.empty() ? code.data() : plainCopy.data();
  int size = GetCodeSize();
  // Roughly what the lines take, so the buffer is made once.
  GrowingBytes listing(size_t(size) * 24 + text.size() * 3 + 4096);
  SourceLines lines(text);
  size_t printed = 0;
  // Held in locals: the text is written through char pointers, which could
  // alias the members, so the loop would load them again after every write.
  const int32* table = lineTable.data();
  const size_t tableSize = lineTable.size();
  const bool tableGivesLines = hasLineTable;
  // GetLineFromPc(pc) walked along with pc (below the code size): the line
  // table ascends, so every instruction before the next entry above pc has
  // the same line, and their lines are written as one run.
  size_t linesStarted = 0;
  for (int pc = 0; pc < size;) {
    size_t line = 0;
    int runEnd = size;
    if (!tableGivesLines) {
      line = size_t(std::max(GetLineFromPc(pc), 0));
      runEnd = pc + 1;
    } else if (tableSize == 0) {
      line = 1;
    } else {
      while (linesStarted < tableSize && table[linesStarted] <= pc) ++linesStarted;
      line = 1 + linesStarted;
      if (linesStarted < tableSize) runEnd = std::min(int(table[linesStarted]), size);
    }
    WriteSourceLines(listing, lines, printed, line, pc);
    bool more = true;
    while (more && pc < runEnd) {
      // Room for several lines at once; the run stops where it runs out.
      char* out = listing.Room(kListingRunRoom + InstructionLineRoom(words, size, pc));
      listing.MoveTo(WriteInstructionLines(out, listing.Limit(), words, size, pc, runEnd, more));
    }
    if (more) continue;
    // A line that runs past the code's end leaves pc at the end.
    if (pc + 1 < size && words[pc] == CMD_EXIT) {
      ++pc;  // an exit inside the code; the closing one is the last word
    } else {
      break;
    }
  }
  // Nothing reads the listing back: it needs no seal.
  return SaveScriptFileUnlessSame(GetListingPath(), listing.Text(), false, 0);
}
