#pragma once
// One-dimensional value noise: a fixed pseudo-random value in (-1, 1] at every
// integer, blended linearly in between, and a sum of octaves of it. The
// integer hash wraps in 32 bits, so the values are the same on every machine.
// Cheap: a few integer multiplies per sample.

// Noise at x; at an integer k it is exactly the value of k.
float Noise1D(float x);
// Sum over the octaves of Noise1D(x 2^i) persistence^i; 0 for octaves < 1.
float PerlinNoise1D(float x, int octaves, float persistence);
