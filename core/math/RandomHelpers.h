#pragma once
// Random floats drawn from the engine's one generator (NextRandom, the C
// runtime's sequence), so that seeded games replay the same numbers. Each call
// draws one number; the arithmetic follows the C promotions of the original
// expressions (a float product divided by the double 32767.0).

// draw / 32767: 0..1, both ends included.
float RandomUnit();
// draw x max / 32767: 0..max.
float RandomScaled(float max);
// min + (max - min) x draw / 32767: min..max.
float RandomRange(float min, float max);
