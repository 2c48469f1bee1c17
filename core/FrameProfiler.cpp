#include "core/FrameProfiler.h"

#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "core/Log.h"
#include "platform/Clock.h"

namespace {

ProfilerSlot g_slots[kProfilerSlotCount];
ProfilerReportRow g_report[kProfilerSlotCount];
// Cut section name -> slot, ordered byte-wise; a name refused for want of room
// stays in the map with slot -1 so that it is refused (and logged) once.
std::map<std::string, int, std::less<>> g_namedSlots;

bool g_enabled = false;
int g_frameCount = 0;
uint64 g_lastReportTicks = 0;
TickSource g_readTicks = platform::ReadTickCounter;

bool IsSlot(int slot) { return slot >= 0 && slot < kProfilerSlotCount; }

std::string_view CutName(const char* name) {
  if (!name) return {};
  return std::string_view(name, strnlen(name, kProfilerNameLength));
}

}  // namespace

void ProfilerSetEnabled(bool enabled) {
  // The first interval starts when profiling is switched on, not at program start.
  if (enabled && !g_enabled) g_lastReportTicks = g_readTicks();
  g_enabled = enabled;
}
bool ProfilerIsEnabled() { return g_enabled; }

void ProfilerBeginSlot(int slot, const char* name) {
  if (!g_enabled || !IsSlot(slot)) return;
  ProfilerSlot& s = g_slots[slot];
  s.calls++;
  s.start = g_readTicks();
  std::string_view cut = CutName(name);
  memcpy(s.name, cut.data(), cut.size());
  s.name[cut.size()] = 0;
  s.nameLength = uint32(cut.size());
}

void ProfilerEndSlot(int slot) {
  if (!g_enabled || !IsSlot(slot)) return;
  ProfilerSlot& s = g_slots[slot];
  uint64 now = g_readTicks();
  uint64 span = now >= s.start ? now - s.start : s.start - now;
  s.total += span;
  if (span > s.longest) s.longest = span;
}

int ProfilerClassSlot(int classIndex) {
  return classIndex >= 0 && classIndex < kProfilerFirstNamedSlot ? classIndex : -1;
}

int ProfilerBegin(const char* name) {
  std::string_view cut = CutName(name);
  auto found = g_namedSlots.find(cut);
  int slot;
  if (found != g_namedSlots.end()) {
    slot = found->second;
  } else {
    slot = kProfilerFirstNamedSlot + int(g_namedSlots.size());
    if (!IsSlot(slot)) {
      LogPrintf("ProfilerBegin: no free slot for section \"%.*s\"", int(cut.size()), cut.data());
      slot = -1;
    }
    g_namedSlots.emplace(cut, slot);
  }
  ProfilerBeginSlot(slot, name);
  return slot;
}

void ProfilerEnd(const char* name) {
  auto found = g_namedSlots.find(CutName(name));
  if (found != g_namedSlots.end()) ProfilerEndSlot(found->second);
}

void ProfilerCountFrame() {
  if (g_enabled) g_frameCount++;
}

int ProfilerGetFrameCount() { return g_frameCount; }

void ProfilerFrameReport() {
  if (g_frameCount == 0) return;
  uint64 now = g_readTicks();
  uint64 elapsed = now - g_lastReportTicks;
  g_lastReportTicks = now;
  float frequency = float(platform::TickFrequency());
  for (int i = 0; i < kProfilerSlotCount; i++) {
    ProfilerSlot& s = g_slots[i];
    ProfilerReportRow& row = g_report[i];
    // Percent with two decimals; an interval of no ticks has no share to give.
    row.share = elapsed ? float(s.total * 10000 / elapsed) * 0.01f : 0.0f;
    row.averageSeconds = float(s.total / uint64(g_frameCount)) / frequency;
    row.longestSeconds = float(s.longest) / frequency;
    row.count = int(s.calls - s.reportedCalls);
    row.countPerFrame = float(row.count) / float(g_frameCount);
    s.reportedCalls = s.calls;
    s.total = 0;
    s.longest = 0;
    s.name[0] = 0;
    s.nameLength = 0;
  }
  g_frameCount = 0;
}

const ProfilerSlot* ProfilerGetSlot(int slot) { return IsSlot(slot) ? &g_slots[slot] : nullptr; }

const ProfilerReportRow* ProfilerGetReportRow(int row) { return IsSlot(row) ? &g_report[row] : nullptr; }

void ProfilerSetTickSource(TickSource source) { g_readTicks = source ? source : platform::ReadTickCounter; }

void ProfilerReset() {
  for (ProfilerSlot& s : g_slots) s = ProfilerSlot();
  for (ProfilerReportRow& row : g_report) row = ProfilerReportRow();
  g_namedSlots.clear();
  g_enabled = false;
  g_frameCount = 0;
  g_lastReportTicks = 0;
  g_readTicks = platform::ReadTickCounter;
}
