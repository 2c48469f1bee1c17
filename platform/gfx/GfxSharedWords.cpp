#include "platform/gfx/GfxSharedWords.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct RunTable {
  std::mutex mutex;
  std::map<std::vector<uint64_t>, std::weak_ptr<const std::vector<uint64_t>>> runs;
  size_t sizeAtLastSweep = 0;

  // Entries whose run went are dropped once the table has doubled since the last
  // sweep, so a scene that keeps changing its materials does not grow it for ever.
  void SweepWhenGrown() {
    if (runs.size() < 2 * sizeAtLastSweep + 16) return;
    for (auto entry = runs.begin(); entry != runs.end();)
      entry = entry->second.expired() ? runs.erase(entry) : std::next(entry);
    sizeAtLastSweep = runs.size();
  }
};

// Never destroyed: blocks released during static destruction still find it.
RunTable& Table() {
  static RunTable* table = new RunTable();
  return *table;
}

}  // namespace

GfxWordRun InternWordRun(std::vector<uint64_t> words) {
  RunTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.runs.find(words);
  if (found != table.runs.end())
    if (GfxWordRun run = found->second.lock()) return run;
  auto run = std::make_shared<const std::vector<uint64_t>>(words);
  if (found != table.runs.end()) {
    found->second = run;
  } else {
    table.SweepWhenGrown();
    table.runs.emplace(std::move(words), run);
  }
  return run;
}

size_t LiveWordRuns() {
  RunTable& table = Table();
  std::lock_guard lock(table.mutex);
  size_t live = 0;
  for (const auto& entry : table.runs) live += entry.second.expired() ? 0 : 1;
  return live;
}

}  // namespace platform
