// ScriptProgram::WriteListing: the "dat" file beside the script, the source
// lines interleaved with the instructions compiled from them. For each
// instruction: the source lines up to its line not printed yet, as
// "%04d (pc%04d) %s" (line number, the instruction's word index, the text),
// then "---> " and the instruction's listing line. It ends with the CMD_EXIT
// that closes the code; it is empty without code or without the source.
#include <memory>

#include "core/FileSystem.h"
#include "core/Format.h"
#include "core/ReaderStream.h"
#include "core/StringWriter.h"
#include "script/ScriptFileIo.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptProgram.h"

namespace {

bool ReadSourceLines(const std::string& path, std::vector<std::string>& lines) {
  FileSystem* fileSystem = FileSystem::Get();
  std::unique_ptr<ReaderStream> stream(fileSystem ? fileSystem->OpenRead(path.c_str(), 0) : nullptr);
  if (!stream) return false;
  std::string line;
  while (stream->AppendUntil(line, '\n')) {
    lines.push_back(line);
    line.clear();
  }
  return true;
}

}  // namespace

bool ScriptProgram::WriteListing() const {
  std::string text;
  std::vector<std::string> lines;
  if (!code.empty() && ReadSourceLines(fileName, lines)) {
    std::vector<int32> plain = GetPlainCode();
    int size = int(plain.size());
    size_t printed = 0;
    for (int pc = 0; pc < size;) {
      size_t line = size_t(std::max(GetLineFromPc(pc), 0));
      for (; printed < line && printed < lines.size(); ++printed)
        text += FormatString("%04d (pc%04d) %s\n", int(printed + 1), pc, lines[printed].c_str());
      text += "---> ";
      StringWriter writer;
      int next = pc;
      bool more = DisassembleInstruction(writer, plain.data(), size, next);
      text += writer.GetText();
      if (more) {
        pc = next;
      } else if (plain[size_t(pc)] == CMD_EXIT && pc + 1 < size) {
        ++pc;  // an exit inside the code; the closing one is the last word
      } else {
        break;
      }
    }
  }
  return SaveScriptFile(GetListingPath(), text, false);
}
