#pragma once
// A WAV file's PCM samples, read by our own RIFF reader: "RIFF", a size,
// "WAVE", then chunks of {id, size, data}. "fmt " gives the format, "data"
// the samples; other chunks are skipped. An odd-sized chunk is followed by
// RIFF's pad byte, except in files whose writers left it out, which are
// recognised by the chunk id that follows.
//
// Formats: integer PCM of 8 to 32 bits, IEEE float of 32 or 64 bits, and
// WAVE_FORMAT_EXTENSIBLE whose sub-format is one of those two (what many
// tools write for 24-bit, 32-bit and multichannel files). 24- and 32-bit
// integers keep their top 16 bits; floats become 16 bits, clipped to the
// 16-bit range. A sound buffer holds mono or stereo, so files of more than
// two channels are mixed down to stereo (one log line says so): every channel
// is placed by its speaker (the extensible format's channel mask, else the
// standard WAVE order: front left, front right, front centre, low frequency,
// back left, back right, ...); left speakers go to the left output, right
// ones to the right, centre ones to both, the low-frequency channel to
// neither, and each output is the mean of its channels. fileChannels tells
// how many there were. The result is always 8- or 16-bit PCM of one or two
// channels.
//
// Every size is checked against the bytes that remain before anything is
// allocated or skipped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Why a WAV file was refused.
enum WavError : int {
  WAV_OK = 0,
  WAV_NOT_RIFF = 1,        // no "RIFF" ... "WAVE" header, or the file cannot be read
  WAV_BAD_FORMAT = 2,      // no "fmt " chunk, or one whose fields make no sample layout
  WAV_NOT_PCM = 3,         // a format other than PCM or IEEE float
  WAV_NO_SAMPLES = 4,      // no "data" chunk, an empty or short one, or no whole sample
};

struct SoundSample {
  std::string name;
  int sampleCount = 0;     // per channel
  int channels = 0;        // 1 or 2
  int fileChannels = 0;    // as the file has them
  int bytesPerSample = 0;  // 1 or 2 after conversion
  int sampleRate = 0;
  uint32_t headerBytes = 0;
  std::vector<uint8_t> data;  // interleaved samples

  // Reads the file through the file system; WAV_OK or why it was refused.
  int LoadWav(const char* path);
  // The same from bytes in memory.
  int ParseWav(const uint8_t* bytes, size_t size);

 private:
  void MixDownToStereo(const uint8_t* samples, int blockAlign, int sampleBytes, bool isFloat, uint32_t channelMask);
};
