#pragma once
// The marked blocks of core/EmbeddedFiles.cpp that the build tools generate:
// the text between a begin-mark line and an end mark is replaced by a tool's
// output, or, with --check, compared with it. Header-only: each tool is one
// source file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The whole file (a source, a font, the target itself); false when it can't
// be opened.
inline bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  bytes = buffer.str();
  return true;
}

// Finds the block between the line holding beginMark and endMark; false (with
// "<tool>: <target> has no <what> block") when the marks are missing.
inline bool FindMarkedBlock(const char* tool, const std::string& target, const std::string& text,
                            const char* beginMark, const char* endMark, const char* what, size_t& begin,
                            size_t& end) {
  begin = text.find(beginMark);
  end = text.find(endMark);
  if (begin == std::string::npos || end == std::string::npos || end < begin) {
    std::fprintf(stderr, "%s: %s has no %s block\n", tool, target.c_str(), what);
    return false;
  }
  begin = text.find('\n', begin) + 1;
  return true;
}

// Puts block between begin and end and writes target when it changed; with
// check, a changed block is reported (naming the build target that updates
// it) instead. The tool's exit status.
inline int UpdateMarkedBlock(const char* tool, const std::string& target, std::string& text, size_t begin,
                             size_t end, const std::string& block, bool check, const char* updateTarget) {
  if (text.compare(begin, end - begin, block) == 0) return 0;
  if (check) {
    std::fprintf(stderr, "%s: %s is out of date; build the %s target\n", tool, target.c_str(), updateTarget);
    return 1;
  }
  text.replace(begin, end - begin, block);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, target.c_str());
    return 1;
  }
  return 0;
}

// Appends "const unsigned char <name>[] = {...};" with 16 bytes a line.
inline void AppendByteArray(const char* name, const std::vector<unsigned char>& bytes, std::string& block) {
  block += std::string("const unsigned char ") + name + "[] = {\n";
  char text[16];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(text, sizeof text, "%s0x%02x,", i % 16 == 0 ? "    " : " ", bytes[i]);
    block += text;
    if (i % 16 == 15 || i + 1 == bytes.size()) block += '\n';
  }
  block += "};\n";
}

// One run of a tool "tool [--check] TARGET ARGUMENT...": the target's text
// and its marked block, and the arguments after the target.
struct MarkedBlockRun {
  const char* tool = "";
  bool check = false;
  std::string target;
  std::string text;
  size_t begin = 0, end = 0;
  std::vector<std::string> arguments;

  // Reads the command line (at least minArguments after the target, at most
  // maxArguments, -1 for any), the target and its block; false after telling
  // why, with the exit status in status.
  bool Start(int argc, char** argv, int minArguments, int maxArguments, const char* usage, const char* beginMark,
             const char* endMark, const char* what, int& status) {
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--check") {
      check = true;
      ++first;
    }
    const int count = argc - first - 1;
    if (count < minArguments || (maxArguments >= 0 && count > maxArguments)) {
      std::fprintf(stderr, "usage: %s [--check] EMBEDDED_FILES_CPP%s\n", tool, usage);
      status = 2;
      return false;
    }
    target = argv[first];
    arguments.assign(argv + first + 1, argv + argc);
    status = 1;
    if (!ReadWholeFile(target, text)) {
      std::fprintf(stderr, "%s: cannot read %s\n", tool, target.c_str());
      return false;
    }
    return FindMarkedBlock(tool, target, text, beginMark, endMark, what, begin, end);
  }
  // Puts the block in place (UpdateMarkedBlock); the exit status.
  int Finish(const std::string& block, const char* updateTarget) {
    return UpdateMarkedBlock(tool, target, text, begin, end, block, check, updateTarget);
  }
};
