#pragma once
// The engine's one random generator. It reproduces the C runtime's linear
// congruential sequence so that games see the same numbers as on the original
// system; glibc's rand() is a different sequence and is never used.
#include <cstdint>


constexpr int kRandMax = 32767;

// The same sequence on a state of its own, for work that must repeat from a
// seed without moving the game's numbers (layouts rebuilt from a stored seed).
class RandomSequence {
 public:
  explicit RandomSequence(uint32_t seed = 1) : state_(seed) {}
  // Next number in 0..kRandMax.
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return int((state_ >> 16) & 0x7FFF);
  }
  // Next number as a fraction of kRandMax, in 0..1.
  float Unit() { return float(Next()) / float(kRandMax); }
  // a + (b - a) times the next fraction.
  float Range(float a, float b) { return a + (b - a) * float(Next()) / float(kRandMax); }
  uint32_t GetState() const { return state_; }

 private:
  uint32_t state_;
};

// Sets the generator's state (the C runtime's srand).
void SeedRandom(uint32_t seed);
// Next number in 0..kRandMax.
int NextRandom();
// The state, for saving and restoring a sequence around deterministic work.
uint32_t GetRandomState();
