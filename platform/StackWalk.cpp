#include "platform/StackWalk.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/AddressSanitizer.h"
#include "platform/SignalSafeText.h"

extern char** environ;

namespace platform {
namespace {

constexpr size_t kPathCapacity = 1024;
// Frames of the walk itself and of the signal delivery come before the fault.
constexpr int kWalkOverhead = 16;

char g_programPath[kPathCapacity];
char g_addr2linePath[kPathCapacity];

// Fixed storage for one addr2line run: its arguments and its output.
char g_argumentText[kMaxStackFrames * 24];
char* g_arguments[kMaxStackFrames + 4];
char g_output[kMaxStackFrames * (kMaxSourcePath + 32)];

void FindAddr2line() {
  g_addr2linePath[0] = '\0';
  const char* path = std::getenv("PATH");
  if (!path || !*path) path = "/usr/bin:/bin";
  while (*path) {
    const char* end = std::strchr(path, ':');
    size_t length = end ? size_t(end - path) : std::strlen(path);
    SignalSafeText candidate(g_addr2linePath, sizeof g_addr2linePath);
    candidate.Append(length ? path : ".", length ? length : 1);
    candidate.Append("/addr2line");
    if (!candidate.Overflowed() && access(g_addr2linePath, X_OK) == 0) return;
    g_addr2linePath[0] = '\0';
    if (!end) break;
    path = end + 1;
  }
}

// Starts program with the arguments, its standard output into outputFd and
// its input and errors on /dev/null. vfork: the child shares our memory
// until execve and touches only descriptors, so nothing is copied or locked
// (fork would run the allocator's fork handlers, which may hang here).
pid_t StartProcess(const char* program, char* const* arguments, int outputFd) {
#if KAVEL_ADDRESS_SANITIZER
  // The sanitizer's interceptors keep state in memory a vfork child would
  // share with us; a sanitized build is a test build and may fork.
  pid_t child = fork();
#else
  pid_t child = vfork();
#endif
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDERR_FILENO);
    }
    dup2(outputFd, STDOUT_FILENO);
    execve(program, arguments, environ);
    _exit(127);
  }
  return child;
}

// Runs addr2line on one module's addresses; the output, "file:line" per
// address, ends up in g_output. Its length, or -1 when it could not run.
long RunAddr2line(const char* module, const uintptr_t* addresses, int count) {
  SignalSafeText text(g_argumentText, sizeof g_argumentText);
  int argumentCount = 0;
  g_arguments[argumentCount++] = g_addr2linePath;
  g_arguments[argumentCount++] = const_cast<char*>("-e");
  g_arguments[argumentCount++] = const_cast<char*>(module);
  for (int i = 0; i < count; ++i) {
    size_t start = text.Length();
    text.Append("0x");
    text.AppendHex(addresses[i], 1, false);
    text.AppendChar('\0');
    if (text.Overflowed()) return -1;
    g_arguments[argumentCount++] = g_argumentText + start;
  }
  g_arguments[argumentCount] = nullptr;

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  pid_t child = StartProcess(g_addr2linePath, g_arguments, pipeEnds[1]);
  close(pipeEnds[1]);
  if (child < 0) {
    close(pipeEnds[0]);
    return -1;
  }
  size_t length = 0;
  for (;;) {
    char discard[256];
    bool full = length + 1 >= sizeof g_output;
    ssize_t got = full ? read(pipeEnds[0], discard, sizeof discard)
                       : read(pipeEnds[0], g_output + length, sizeof g_output - 1 - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (!full) length += size_t(got);
  }
  close(pipeEnds[0]);
  g_output[length] = '\0';
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return long(length);
}

// One output line: "file:line", "file:line (discriminator n)", "??:0" or "??:?".
void ParseSourceLine(const char* begin, const char* end, SourceLine* line) {
  for (const char* c = begin; c + 2 < end; ++c)
    if (c[0] == ' ' && c[1] == '(') {
      end = c;
      break;
    }
  const char* colon = nullptr;
  for (const char* c = begin; c < end; ++c)
    if (*c == ':') colon = c;
  if (!colon || (colon - begin == 2 && begin[0] == '?' && begin[1] == '?')) return;
  int number = 0;
  for (const char* c = colon + 1; c < end && *c >= '0' && *c <= '9'; ++c) number = number * 10 + (*c - '0');
  SignalSafeText file(line->file, sizeof line->file);
  file.Append(begin, size_t(colon - begin));
  line->line = number;
}

}  // namespace

void PrepareStackWalk() {
  void* frames[4];
  backtrace(frames, 4);
  ssize_t length = readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
  g_programPath[length > 0 ? length : 0] = '\0';
  FindAddr2line();
}

int WalkStackFrom(uintptr_t instructionPointer, uintptr_t* frames, int capacity) {
  if (capacity <= 0) return 0;
  void* raw[kMaxStackFrames + kWalkOverhead];
  int count = backtrace(raw, kMaxStackFrames + kWalkOverhead);
  for (int first = 0; first < count; ++first) {
    if (uintptr_t(raw[first]) != instructionPointer) continue;
    int taken = 0;
    for (int i = first; i < count && taken < capacity; ++i) frames[taken++] = uintptr_t(raw[i]);
    return taken;
  }
  frames[0] = instructionPointer;
  return 1;
}

bool FindModule(uintptr_t address, ModuleInfo* module) {
  Dl_info info;
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(address), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      !map)
    return false;
  // The program itself has an empty name in the loader's list.
  module->path = map->l_name && map->l_name[0] ? map->l_name : g_programPath;
  module->loadBias = uintptr_t(map->l_addr);
  return true;
}

const char* FindSymbol(uintptr_t address, uintptr_t* displacement) {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_sname) return nullptr;
  if (displacement) *displacement = address - uintptr_t(info.dli_saddr);
  return info.dli_sname;
}

void FindSourceLines(const uintptr_t* addresses, int count, SourceLine* lines) {
  if (count > kMaxStackFrames) count = kMaxStackFrames;
  bool done[kMaxStackFrames] = {};
  ModuleInfo modules[kMaxStackFrames];
  for (int i = 0; i < count; ++i) {
    lines[i].file[0] = '\0';
    lines[i].line = 0;
    done[i] = !FindModule(addresses[i], &modules[i]);
  }
  for (int i = 0; i < count; ++i) {
    if (done[i]) continue;
    uintptr_t group[kMaxStackFrames];
    int members[kMaxStackFrames];
    int groupSize = 0;
    for (int j = i; j < count; ++j) {
      if (done[j] || modules[j].path != modules[i].path || modules[j].loadBias != modules[i].loadBias) continue;
      group[groupSize] = addresses[j] - modules[j].loadBias;
      members[groupSize++] = j;
      done[j] = true;
    }
    if (!g_addr2linePath[0] || !modules[i].path[0] || access(modules[i].path, R_OK) != 0) continue;
    long length = RunAddr2line(modules[i].path, group, groupSize);
    const char* cursor = g_output;
    const char* end = g_output + (length > 0 ? length : 0);
    for (int k = 0; k < groupSize && cursor < end; ++k) {
      const char* lineEnd = cursor;
      while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
      ParseSourceLine(cursor, lineEnd, &lines[members[k]]);
      cursor = lineEnd + 1;
    }
  }
}

}  // namespace platform
