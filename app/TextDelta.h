#pragma once
// A line delta that makes one text (the target) from another (the source): runs
// of equal text are kept as byte counts, references into whatever source it is
// applied to; only the target's changed lines are stored. The undo stack keeps
// one scene snapshot whole and every other as a delta against its neighbour, so
// a small edit on a large scene costs about its changed lines, not the scene.
//
// Making one compares the two texts once: the equal ends are cut off with a
// plain comparison, and the middle is matched on the lines that occur exactly
// once on either side (a scene text's object headers), so a change in a few
// distant objects stays a few short runs. Applying one is a few copies, and can
// hand back the inverse delta (the source from the target) at the same time,
// which is how the whole snapshot moves along the stack without a new compare.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TextDelta {
 public:
  // The delta that turns source into target.
  static TextDelta Make(std::string_view source, std::string_view target);

  // target = this delta applied to source; with inverse, also the delta that
  // turns target back into source. False (target and inverse untouched) when
  // source is not as long as the text the delta was made from.
  bool Apply(std::string_view source, std::string& target, TextDelta* inverse = nullptr) const;

  // The heap bytes held (runs and stored lines), not counting the object.
  size_t GetHeldBytes() const;
  size_t GetSourceSize() const { return sourceSize_; }
  size_t GetTargetSize() const { return targetSize_; }

 private:
  // Copy `equal` bytes of the source, skip `skip` bytes of it, then take
  // `insert` bytes of stored_. Whatever follows the last run is equal.
  struct Run {
    size_t equal = 0;
    size_t skip = 0;
    size_t insert = 0;
  };
  friend class TextDeltaBuilder;

  std::vector<Run> runs_;
  std::string stored_;
  size_t sourceSize_ = 0;
  size_t targetSize_ = 0;
};
