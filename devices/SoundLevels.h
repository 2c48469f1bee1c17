#pragma once
// The sound device's number conversions, in the units the engine has always
// used: levels in hundredths of a decibel (0 full, -10000 silent), pan levels
// from -10000 (left) to 10000 (right), frequencies in Hz. Every input is
// safe: NaN and infinities land on a defined value.
#include <cstdint>

constexpr int SOUND_LEVEL_FULL = 0;
constexpr int SOUND_LEVEL_SILENT = -10000;
constexpr int SOUND_PAN_LEFT = -10000;
constexpr int SOUND_PAN_RIGHT = 10000;
// Playback frequencies a voice may be set to; 0 means the buffer's own rate.
constexpr uint32_t SOUND_FREQUENCY_ORIGINAL = 0;
constexpr uint32_t SOUND_FREQUENCY_MIN = 100;
constexpr uint32_t SOUND_FREQUENCY_MAX = 200000;

// Linear volume to level: below 1e-5 (or NaN) silent, above 1 full.
int VolumeToLevel(float volume);
// Level back to a linear volume. Its constant differs slightly from
// VolumeToLevel's, so a read-back drifts a little off the value set.
float LevelToVolume(int level);
// The amplitude factor a level plays at: 10^(level / 2000), 0 when silent.
float LevelToGain(int level);
// Pan -1..1 to a pan level, truncated toward zero and clamped; NaN centres.
int PanToLevel(float pan);
// Rate x pitch truncated, clamped to the frequency range; a result below 1 Hz
// (or NaN) is SOUND_FREQUENCY_ORIGINAL.
uint32_t PitchToFrequency(float pitch, int rate);
