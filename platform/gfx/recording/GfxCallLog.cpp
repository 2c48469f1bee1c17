#include "platform/gfx/recording/GfxCallLog.h"

#include <algorithm>

namespace platform {

std::vector<std::string> GfxCallLog::LinesFrom(size_t first) const {
  if (first >= lines_.size()) return {};
  return std::vector<std::string>(lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.end());
}

bool GfxCallLog::Contains(const std::string& line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

size_t GfxCallLog::CountStartingWith(const std::string& prefix) const {
  return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
    return line.compare(0, prefix.size(), prefix) == 0;
  }));
}

std::string GfxCallLog::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}

}  // namespace platform
