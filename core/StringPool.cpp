#include "core/StringPool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/Log.h"

namespace {

constexpr int kPoolSize = 65536;
constexpr int kWrapLimit = kPoolSize - 1024;

char g_pool[kPoolSize];
int g_writePosition = 0;

// Cuts counted while a batch is open, and the longest text among them.
int g_batchDepth = 0;
int g_batchCuts = 0;
size_t g_batchLongest = 0;

void LogCuts(int cuts, size_t longest) {
  if (cuts == 1)
    LogPrintf("StringPoolStore: text of %zu bytes cut to the pool's %d", longest, kPoolSize - 1);
  else
    LogPrintf("StringPoolStore: %d texts of up to %zu bytes cut to the pool's %d", cuts, longest, kPoolSize - 1);
}

}  // namespace

void BeginStringPoolCutBatch() { ++g_batchDepth; }

void EndStringPoolCutBatch() {
  if (g_batchDepth == 0 || --g_batchDepth > 0 || g_batchCuts == 0) return;
  LogCuts(g_batchCuts, g_batchLongest);
  g_batchCuts = 0;
  g_batchLongest = 0;
}

int StringPoolBytesLeft() { return kPoolSize - g_writePosition; }

char* StringPoolWritePointer() { return g_pool + g_writePosition; }

const char* StringPoolCommit() {
  char* text = g_pool + g_writePosition;
  int room = StringPoolBytesLeft();
  int length = int(strnlen(text, size_t(room)));
  if (length == room) {
    LogPrintf("StringPoolCommit: text of %d bytes or more has no room for its end; cut", room);
    text[--length] = '\0';
  }
  g_writePosition += length + 1;
  if (g_writePosition > kWrapLimit) g_writePosition = 0;
  return text;
}

const char* StringPoolStore(const char* text) {
  size_t length = std::strlen(text);
  if (length + 1 > size_t(StringPoolBytesLeft())) g_writePosition = 0;
  if (length + 1 > size_t(kPoolSize)) {
    if (g_batchDepth > 0) {
      ++g_batchCuts;
      g_batchLongest = std::max(g_batchLongest, length);
    } else {
      LogCuts(1, length);
    }
    length = kPoolSize - 1;
  }
  char* target = StringPoolWritePointer();
  std::memmove(target, text, length);  // text may itself lie in the pool
  target[length] = '\0';
  return StringPoolCommit();
}

const char* StringPoolStoreJoined(const char* first, size_t firstLength, const char* second, size_t secondLength) {
  size_t length = firstLength + secondLength;
  char* target = StringPoolWritePointer();
  // Whether a part overlaps the bytes the joined text and its terminator take.
  auto overlaps = [&](const char* part, size_t partLength) {
    auto start = reinterpret_cast<uintptr_t>(part), at = reinterpret_cast<uintptr_t>(target);
    return start < at + length + 1 && start + partLength > at;
  };
  if (length + 1 > size_t(StringPoolBytesLeft()) || overlaps(first, firstLength) || overlaps(second, secondLength)) {
    std::string joined;
    joined.reserve(length);
    joined.append(first, firstLength).append(second, secondLength);
    return StringPoolStore(joined.c_str());
  }
  std::memcpy(target, first, firstLength);
  std::memcpy(target + firstLength, second, secondLength);
  target[length] = '\0';
  g_writePosition += int(length) + 1;
  if (g_writePosition > kWrapLimit) g_writePosition = 0;
  return target;
}

bool StringPoolContains(const char* text) {
  // Compared as addresses: a pointer into another object is never inside the pool.
  auto address = reinterpret_cast<uintptr_t>(text);
  auto start = reinterpret_cast<uintptr_t>(g_pool);
  return address >= start && address < start + kPoolSize;
}

void ResetStringPool() {
  g_writePosition = 0;
  g_batchCuts = 0;
  g_batchLongest = 0;
}
