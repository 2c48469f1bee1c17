#include "core/Random.h"

namespace {
RandomSequence g_random(1);
}

void SeedRandom(uint32_t seed) { g_random = RandomSequence(seed); }

int NextRandom() { return g_random.Next(); }

uint32_t GetRandomState() { return g_random.GetState(); }
