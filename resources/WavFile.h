#pragma once
// A WAV file's PCM samples, read by our own RIFF reader: "RIFF", a size,
// "WAVE", then chunks of {id, size, data}. "fmt " gives the format (PCM
// only), "data" the samples; other chunks are skipped. An odd-sized chunk is
// followed by RIFF's pad byte, except in files whose writers left it out,
// which are recognised by the chunk id that follows.
//
// Every size is checked against the bytes that remain before anything is
// allocated or skipped. 24- and 32-bit samples are converted to 16 bits, so
// the result is always 8- or 16-bit PCM.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Why a WAV file was refused.
enum WavError : int {
  WAV_OK = 0,
  WAV_NOT_RIFF = 1,        // no "RIFF" ... "WAVE" header, or the file cannot be read
  WAV_BAD_FORMAT = 2,      // no "fmt " chunk, or one whose fields make no sample layout
  WAV_NOT_PCM = 3,         // a format tag other than 1
  WAV_NO_SAMPLES = 4,      // no "data" chunk, an empty or short one, or no whole sample
};

struct SoundSample {
  std::string name;
  int sampleCount = 0;     // per channel
  int channels = 0;
  int bytesPerSample = 0;  // 1 or 2 after conversion
  int sampleRate = 0;
  uint32_t headerBytes = 0;
  std::vector<uint8_t> data;  // interleaved samples

  // Reads the file through the file system; WAV_OK or why it was refused.
  int LoadWav(const char* path);
  // The same from bytes in memory.
  int ParseWav(const uint8_t* bytes, size_t size);
};
