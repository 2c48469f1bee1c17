#pragma once
// The engine's one random generator. It reproduces the C runtime's linear
// congruential sequence so that games see the same numbers as on the original
// system; glibc's rand() is a different sequence and is never used.
#include <cstdint>


constexpr int kRandMax = 32767;

// Sets the generator's state (the C runtime's srand).
void SeedRandom(uint32_t seed);
// Next number in 0..kRandMax.
int NextRandom();
// The state, for saving and restoring a sequence around deterministic work.
uint32_t GetRandomState();

