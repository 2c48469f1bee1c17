#pragma once
// Ogg Vorbis files made in the test with libvorbisenc, the reference decoder
// run alone as the oracle, and page surgery (serial numbers, checksums) for
// chained and damaged files.
#include <cstdint>
#include <string>
#include <vector>

// frames samples per channel of a sine sweep (pitch scales its frequencies),
// a page every four packets.
std::string EncodeOgg(int rate, int channels, int frames, uint32_t serial = 1, float pitch = 1.0f);

// What ov_read alone gives from the first sample: interleaved 16-bit samples
// (holes skipped), read after a seekable open and a seek back to sample 0.
struct OvReadResult {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};
OvReadResult DecodeWithOvRead(const std::string& file);

// The byte offset of every page, in order.
std::vector<size_t> OggPages(const std::string& file);
// Every page gets serial and a checksum that fits its new bytes.
std::string WithSerial(std::string file, uint32_t serial);
// The page's checksum computed again after its bytes were changed.
void FixChecksum(std::string& file, size_t page);
