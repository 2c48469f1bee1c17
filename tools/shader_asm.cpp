// Build tool: assembles the built-in shader sources (render/shaders/*.vsh,
// *.psh) and writes their token streams, as little-endian bytes, into the
// marked block of core/EmbeddedFiles.cpp. The engine never assembles at run
// time; built-in shaders ship as token streams like any other content.
//
//   shader_asm [--check] EMBEDDED_FILES_CPP SOURCE...
//
// Without --check the block is rewritten when it differs. With --check
// nothing is written and the exit status says whether the block is current
// (a test runs this, so an edited source without a regenerated table fails).
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MarkedBlock.h"
#include "platform/gfx/shader/ShaderAssembly.h"

namespace {

const char kBegin[] = "// BEGIN ASSEMBLED SHADERS";
const char kEnd[] = "// END ASSEMBLED SHADERS";

// "missing.psh" -> "kMissingPshRaw": the array the table entry "missing.psh_raw" points at.
std::string ArrayName(const std::string& fileName) {
  std::string name = "k";
  bool upper = true;
  for (char c : fileName) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      upper = true;
      continue;
    }
    name += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name + "Raw";
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AppendArray(const std::string& path, std::string& block) {
  std::string source, error;
  if (!ReadWholeFile(path, source)) {
    std::fprintf(stderr, "shader_asm: cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<uint32_t> tokens;
  if (!platform::AssembleShader(source, tokens, error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::string name = BaseName(path);
  block += "// " + name + "\n";
  block += "const unsigned char " + ArrayName(name) + "[] = {\n";
  char word[64];
  for (size_t i = 0; i < tokens.size(); ++i) {
    uint32_t t = tokens[i];
    std::snprintf(word, sizeof word, "%s0x%02x, 0x%02x, 0x%02x, 0x%02x,", i % 4 == 0 ? "    " : " ", t & 0xFF,
                  (t >> 8) & 0xFF, (t >> 16) & 0xFF, t >> 24);
    block += word;
    if (i % 4 == 3 || i + 1 == tokens.size()) block += '\n';
  }
  block += "};\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  MarkedBlockRun run;
  run.tool = "shader_asm";
  int status = 0;
  if (!run.Start(argc, argv, 1, -1, " SOURCE...", kBegin, kEnd, "assembled-shader", status)) return status;
  std::string block;
  for (size_t i = 0; i < run.arguments.size(); ++i) {
    if (i > 0) block += '\n';
    if (!AppendArray(run.arguments[i], block)) return 1;
  }
  return run.Finish(block, "update_embedded_shaders");
}
