#pragma once
// Interned runs of 64-bit words: equal runs share one copy, alive while anyone holds
// it. State blocks keep here the plain states that most meshes record alike (render,
// stage and sampler states), so thousands of blocks read one list that stays in the
// cache instead of a copy each.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

using GfxWordRun = std::shared_ptr<const std::vector<uint64_t>>;

// The shared copy of `words`, made when no live run holds the same words.
GfxWordRun InternWordRun(std::vector<uint64_t> words);
// Distinct runs alive.
size_t LiveWordRuns();

}  // namespace platform
