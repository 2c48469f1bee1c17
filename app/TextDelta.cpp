#include "app/TextDelta.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

// The equal end is found this many bytes at a time, then byte by byte.
constexpr size_t kCompareChunk = 64;

// The lines of text, each with its '\n' when it has one.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Pairs (source line, target line) of the lines that occur exactly once in
// each, ordered by source line, then cut to the longest run that is ordered by
// target line too: the lines that can stay where they are.
std::vector<std::pair<size_t, size_t>> MatchUniqueLines(const std::vector<std::string_view>& source,
                                                        const std::vector<std::string_view>& target) {
  struct Seen {
    size_t sourceCount = 0, targetCount = 0;
    size_t sourceLine = 0, targetLine = 0;
  };
  std::unordered_map<std::string_view, Seen> seen;
  seen.reserve(source.size() + target.size());
  for (size_t i = 0; i < source.size(); ++i) {
    Seen& entry = seen[source[i]];
    ++entry.sourceCount;
    entry.sourceLine = i;
  }
  for (size_t i = 0; i < target.size(); ++i) {
    Seen& entry = seen[target[i]];
    ++entry.targetCount;
    entry.targetLine = i;
  }
  std::vector<std::pair<size_t, size_t>> pairs;
  for (const std::string_view& line : source) {
    const Seen& entry = seen[line];
    if (entry.sourceCount == 1 && entry.targetCount == 1) pairs.emplace_back(entry.sourceLine, entry.targetLine);
  }

  // Longest increasing run of target lines (patience sorting): tails[k] is
  // the pair ending the best run of length k + 1 found so far.
  std::vector<size_t> tails, previous(pairs.size(), SIZE_MAX);
  for (size_t i = 0; i < pairs.size(); ++i) {
    auto at = std::lower_bound(tails.begin(), tails.end(), pairs[i].second,
                               [&](size_t tail, size_t line) { return pairs[tail].second < line; });
    if (at != tails.begin()) previous[i] = *(at - 1);
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<std::pair<size_t, size_t>> kept(tails.size());
  size_t at = tails.empty() ? SIZE_MAX : tails.back();
  for (size_t k = kept.size(); k-- > 0; at = previous[at]) kept[k] = pairs[at];
  return kept;
}

}  // namespace

// Appends runs in order, joining neighbours of the same kind.
class TextDeltaBuilder {
 public:
  TextDeltaBuilder(TextDelta& delta) : delta_(delta) {}
  void Equal(size_t bytes) {
    if (bytes == 0) return;
    auto& runs = delta_.runs_;
    if (!runs.empty() && runs.back().skip == 0 && runs.back().insert == 0) {
      runs.back().equal += bytes;
    } else {
      runs.push_back({bytes, 0, 0});
    }
  }
  void Change(size_t skip, std::string_view insert) {
    if (skip == 0 && insert.empty()) return;
    auto& runs = delta_.runs_;
    if (runs.empty()) runs.push_back({});
    runs.back().skip += skip;
    runs.back().insert += insert.size();
    delta_.stored_.append(insert);
  }

 private:
  TextDelta& delta_;
};

TextDelta TextDelta::Make(std::string_view source, std::string_view target) {
  TextDelta delta;
  delta.sourceSize_ = source.size();
  delta.targetSize_ = target.size();
  TextDeltaBuilder build(delta);

  // The equal ends first: one edit leaves only its own bytes between them.
  const size_t shorter = std::min(source.size(), target.size());
  size_t prefix = std::mismatch(source.begin(), source.begin() + shorter, target.begin()).first - source.begin();
  const size_t room = shorter - prefix;
  const char* sourceEnd = source.data() + source.size();
  const char* targetEnd = target.data() + target.size();
  size_t suffix = 0;
  while (suffix + kCompareChunk <= room &&
         std::memcmp(sourceEnd - suffix - kCompareChunk, targetEnd - suffix - kCompareChunk, kCompareChunk) == 0) {
    suffix += kCompareChunk;
  }
  while (suffix < room && sourceEnd[-1 - ptrdiff_t(suffix)] == targetEnd[-1 - ptrdiff_t(suffix)]) ++suffix;
  build.Equal(prefix);
  std::string_view sourceMiddle = source.substr(prefix, source.size() - prefix - suffix);
  std::string_view targetMiddle = target.substr(prefix, target.size() - prefix - suffix);

  // Between them, the lines that occur once on both sides stay in place; what
  // lies between two of those is cut to its own equal ends and stored.
  std::vector<std::string_view> sourceLines = SplitLines(sourceMiddle);
  std::vector<std::string_view> targetLines = SplitLines(targetMiddle);
  std::vector<std::pair<size_t, size_t>> anchors;
  if (sourceLines.size() > 1 && targetLines.size() > 1) anchors = MatchUniqueLines(sourceLines, targetLines);
  anchors.emplace_back(sourceLines.size(), targetLines.size());
  auto offset = [](const std::vector<std::string_view>& lines, std::string_view whole, size_t line) {
    return line < lines.size() ? size_t(lines[line].data() - whole.data()) : whole.size();
  };
  size_t s = 0, t = 0;
  for (auto [sourceEnd, targetEnd] : anchors) {
    while (s < sourceEnd && t < targetEnd && sourceLines[s] == targetLines[t]) {
      build.Equal(sourceLines[s].size());
      ++s, ++t;
    }
    size_t tail = 0, sEnd = sourceEnd, tEnd = targetEnd;
    while (sEnd > s && tEnd > t && sourceLines[sEnd - 1] == targetLines[tEnd - 1]) {
      tail += sourceLines[--sEnd].size();
      --tEnd;
    }
    size_t skipFrom = offset(sourceLines, sourceMiddle, s), skipTo = offset(sourceLines, sourceMiddle, sEnd);
    size_t insertFrom = offset(targetLines, targetMiddle, t), insertTo = offset(targetLines, targetMiddle, tEnd);
    build.Change(skipTo - skipFrom, targetMiddle.substr(insertFrom, insertTo - insertFrom));
    build.Equal(tail);
    if (sourceEnd < sourceLines.size()) build.Equal(sourceLines[sourceEnd].size());
    s = sourceEnd + 1;
    t = targetEnd + 1;
  }
  // The equal end needs no run: Apply copies what follows the last one.
  delta.runs_.shrink_to_fit();
  delta.stored_.shrink_to_fit();
  return delta;
}

bool TextDelta::Apply(std::string_view source, std::string& target, TextDelta* inverse) const {
  if (source.size() != sourceSize_) return false;
  std::string built;
  built.reserve(targetSize_);
  TextDelta back;
  if (inverse) {
    back.sourceSize_ = targetSize_;
    back.targetSize_ = sourceSize_;
    back.runs_.reserve(runs_.size());
  }
  size_t at = 0, from = 0;
  for (const Run& run : runs_) {
    built.append(source.substr(at, run.equal));
    at += run.equal;
    if (inverse) {
      back.runs_.push_back({run.equal, run.insert, run.skip});
      back.stored_.append(source.substr(at, run.skip));
    }
    at += run.skip;
    built.append(stored_, from, run.insert);
    from += run.insert;
  }
  built.append(source.substr(at));
  target = std::move(built);
  if (inverse) {
    back.stored_.shrink_to_fit();
    *inverse = std::move(back);
  }
  return true;
}

size_t TextDelta::GetHeldBytes() const { return runs_.capacity() * sizeof(Run) + stored_.capacity(); }
