#include "platform/gfx/gl/GlCallCounter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFunctions.h"

namespace platform {

// Entry points in table order; the forwarders are indexed by it.
enum GlEntry : size_t {
#define KAVEL_GL_ENTRY(name, type) kGlEntry##name,
  KAVEL_GL_FUNCTIONS(KAVEL_GL_ENTRY)
#undef KAVEL_GL_ENTRY
      kGlEntryCount
};

namespace {

constexpr const char* kEntryNames[] = {
#define KAVEL_GL_NAME(name, type) #name,
    KAVEL_GL_FUNCTIONS(KAVEL_GL_NAME)
#undef KAVEL_GL_NAME
};
static_assert(std::size(kEntryNames) == kGlEntryCount);

GlCallCounter* g_counter = nullptr;

}  // namespace

struct GlCallCounterAccess {
  static GlFunctions& Table(GlDevice& device) { return *device.gl_; }
  static void Note(size_t entry) {
    if (g_counter) ++g_counter->counts_[entry];
  }
  static void NoteUniform(size_t entry, int location, int count) {
    if (g_counter) g_counter->uniforms_.push_back({kEntryNames[entry], location, count});
  }
};

namespace {

constexpr bool IsUniformEntry(std::string_view name) { return name.starts_with("Uniform"); }
// The array forms ("Uniform4fv", "UniformMatrix4fv") pass an element count second.
constexpr bool IsUniformArrayEntry(std::string_view name) { return IsUniformEntry(name) && name.ends_with("v"); }

template <size_t Entry, typename F>
struct Forwarder;

template <size_t Entry, typename R, typename... A>
struct Forwarder<Entry, R (*)(A...)> {
  static inline R (*original)(A...) = nullptr;
  static R Call(A... args) {
    GlCallCounterAccess::Note(Entry);
    if constexpr (IsUniformEntry(kEntryNames[Entry])) {
      // Every uniform entry point starts with the location.
      auto tuple = std::forward_as_tuple(args...);
      int count = 1;
      if constexpr (IsUniformArrayEntry(kEntryNames[Entry])) count = int(std::get<1>(tuple));
      GlCallCounterAccess::NoteUniform(Entry, int(std::get<0>(tuple)), count);
    }
    return original(args...);
  }
  static R (*Swap(R (*entry)(A...)))(A...) {
    original = entry;
    return &Call;
  }
  static R (*Restore())(A...) { return original; }
};

}  // namespace

GlCallCounter::GlCallCounter(GlDevice& device) : device_(device), counts_(kGlEntryCount, 0) {
  if (g_counter) GfxError("GlCallCounter: a second counter replaces the first");
  g_counter = this;
  GlFunctions& gl = GlCallCounterAccess::Table(device_);
#define KAVEL_GL_SWAP(name, type) gl.name = Forwarder<kGlEntry##name, type>::Swap(gl.name);
  KAVEL_GL_FUNCTIONS(KAVEL_GL_SWAP)
#undef KAVEL_GL_SWAP
}

GlCallCounter::~GlCallCounter() {
  GlFunctions& gl = GlCallCounterAccess::Table(device_);
#define KAVEL_GL_RESTORE(name, type) gl.name = Forwarder<kGlEntry##name, type>::Restore();
  KAVEL_GL_FUNCTIONS(KAVEL_GL_RESTORE)
#undef KAVEL_GL_RESTORE
  if (g_counter == this) g_counter = nullptr;
}

uint64_t GlCallCounter::Count(const char* entry) const {
  for (size_t i = 0; i < kGlEntryCount; ++i)
    if (std::strcmp(kEntryNames[i], entry) == 0) return counts_[i];
  return 0;
}

uint64_t GlCallCounter::Total() const {
  uint64_t total = 0;
  for (uint64_t count : counts_) total += count;
  return total;
}

void GlCallCounter::Clear() {
  std::fill(counts_.begin(), counts_.end(), 0);
  uniforms_.clear();
}

std::string GlCallCounter::Summary() const {
  std::vector<std::pair<uint64_t, const char*>> called;
  for (size_t i = 0; i < kGlEntryCount; ++i)
    if (counts_[i]) called.emplace_back(counts_[i], kEntryNames[i]);
  std::stable_sort(called.begin(), called.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string text;
  for (const auto& [count, name] : called) text += std::string(name) + " " + std::to_string(count) + "\n";
  return text;
}

}  // namespace platform
