#pragma once
// Test sounds and measurements shared by the sound device tests: sine tones
// as PCM bytes, and the level (RMS) and pitch (zero crossings) of rendered or
// recorded frames.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

constexpr int kToneHz = 440;

// A sine tone at amplitude (0..1) as PCM of the given bits; stereo tones
// carry it on the left channel only unless bothChannels.
inline std::vector<uint8_t> MakeTone(int samples, int rate, int bits, int channels, float amplitude,
                                     bool bothChannels = false) {
  std::vector<uint8_t> bytes(size_t(samples) * size_t(channels) * size_t(bits / 8));
  for (int i = 0; i < samples; ++i) {
    double phase = 2.0 * std::numbers::pi * kToneHz * i / rate;
    double value = amplitude * std::sin(phase);
    for (int c = 0; c < channels; ++c) {
      double v = (c == 0 || bothChannels) ? value : 0.0;
      size_t at = size_t(i) * size_t(channels) + size_t(c);
      if (bits == 8) {
        bytes[at] = uint8_t(std::lround(128.0 + 127.0 * v));
      } else {
        int16_t word = int16_t(std::lround(32767.0 * v));
        std::memcpy(&bytes[at * 2], &word, 2);
      }
    }
  }
  return bytes;
}

// Root mean square of one channel of interleaved frames [first, last).
inline double ChannelRms(const std::vector<float>& frames, int channels, int channel, size_t first, size_t last) {
  double sum = 0.0;
  size_t count = 0;
  for (size_t f = first; f < last && f * size_t(channels) < frames.size(); ++f, ++count) {
    double v = frames[f * size_t(channels) + size_t(channel)];
    sum += v * v;
  }
  return count ? std::sqrt(sum / double(count)) : 0.0;
}

// Frequency of one channel from its upward zero crossings over [first, last).
inline double ChannelFrequency(const std::vector<float>& frames, int channels, int channel, size_t first, size_t last,
                               int rate) {
  int crossings = 0;
  for (size_t f = first + 1; f < last && f * size_t(channels) < frames.size(); ++f)
    if (frames[(f - 1) * size_t(channels) + size_t(channel)] < 0.0f &&
        frames[f * size_t(channels) + size_t(channel)] >= 0.0f)
      ++crossings;
  return double(crossings) * rate / double(last - first);
}
