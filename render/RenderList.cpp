#include "render/RenderList.h"

void RenderList::Reorder(const std::vector<unsigned>& order) {
  // The two arrays trade places, so both keep the larger capacity.
  scratch_.clear();
  scratch_.reserve(entries_.capacity());
  for (unsigned index : order) scratch_.push_back(entries_[index]);
  entries_.swap(scratch_);
}
