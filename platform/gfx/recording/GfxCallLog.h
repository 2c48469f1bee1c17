#pragma once
// The call log of a device: one text line per call, in call order, with enumerations
// by name, colours in hex and objects by kind and number:
//   SetRenderState(CullMode, CW)
//   Present(0,0,640,480 -> 10,20,650,500)
//   Texture#3.LockRect(0, all, Discard)
// Tests compare lines exactly; the log is also a debugging aid for any backend.
#include <string>
#include <vector>

namespace platform {

class GfxCallLog {
 public:
  void Add(const std::string& line) { lines_.push_back(line); }
  void Clear() { lines_.clear(); }
  const std::vector<std::string>& Lines() const { return lines_; }
  // Lines from `first` on.
  std::vector<std::string> LinesFrom(size_t first) const;
  // True when a line equals `line`.
  bool Contains(const std::string& line) const;
  // Number of lines starting with `prefix`.
  size_t CountStartingWith(const std::string& prefix) const;
  // All lines, each ended by a newline.
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace platform
