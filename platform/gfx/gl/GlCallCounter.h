#pragma once
// Counts the OpenGL calls one device makes while the counter lives, by entry point,
// and keeps the uniform uploads (entry point, location, element count) in the order
// they were made. Every entry of the device's table is swapped for a forwarder that
// counts and calls the original; the destructor puts the originals back, so a
// counter must not outlive its device. One counter at a time, on the thread that
// draws: for tests and benchmarks, never for a game.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class GlDevice;

class GlCallCounter {
 public:
  struct UniformUpload {
    std::string entry;  // "Uniform4fv", "UniformMatrix4fv", ...
    int location = -1;
    int count = 1;  // elements of an array upload; 1 for the single-value forms
  };

  explicit GlCallCounter(GlDevice& device);
  ~GlCallCounter();
  GlCallCounter(const GlCallCounter&) = delete;
  GlCallCounter& operator=(const GlCallCounter&) = delete;

  // Calls of one entry point, named without the "gl" prefix ("DrawElementsBaseVertex").
  uint64_t Count(const char* entry) const;
  uint64_t Total() const;
  const std::vector<UniformUpload>& Uniforms() const { return uniforms_; }
  void Clear();
  // One line per entry point called, "Name count", most called first.
  std::string Summary() const;

 private:
  friend struct GlCallCounterAccess;
  GlDevice& device_;
  std::vector<uint64_t> counts_;
  std::vector<UniformUpload> uniforms_;
};

}  // namespace platform
