#include "resources/WavFile.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "core/FileSystem.h"
#include "core/ReaderStream.h"

namespace {

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

bool IsChunkId(const uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    if (!isprint(p[i])) return false;
  return true;
}

struct Format {
  bool read = false;
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
};

// Little-endian samples of 3 or 4 bytes keep their top 16 bits.
std::vector<uint8_t> To16Bits(const uint8_t* samples, size_t count, int bytesPerSample) {
  std::vector<uint8_t> out(count * 2);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* sample = samples + i * size_t(bytesPerSample);
    out[i * 2] = sample[bytesPerSample - 2];
    out[i * 2 + 1] = sample[bytesPerSample - 1];
  }
  return out;
}

}  // namespace

int SoundSample::LoadWav(const char* path) {
  name = path ? path : "";
  FileSystem* fileSystem = FileSystem::Get();
  std::unique_ptr<ReaderStream> reader(fileSystem ? fileSystem->OpenRead(name.c_str(), READ_BINARY) : nullptr);
  if (!reader) return WAV_NOT_RIFF;
  int size = reader->GetSize();
  std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
  if (size > 0 && reader->Read(bytes.data(), size) != size) return WAV_NOT_RIFF;
  return ParseWav(bytes.data(), bytes.size());
}

int SoundSample::ParseWav(const uint8_t* bytes, size_t size) {
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return WAV_NOT_RIFF;
  Format format;
  const uint8_t* samples = nullptr;
  uint32_t dataSize = 0;
  headerBytes = 12;
  size_t at = 12;
  while (size - at >= 8) {
    const uint8_t* chunk = bytes + at;
    const uint32_t chunkSize = Read32(chunk + 4);
    const size_t left = size - at - 8;
    if (chunkSize > left) {
      // A chunk past the end: the samples would come from beyond the file.
      return std::memcmp(chunk, "fmt ", 4) == 0 ? WAV_BAD_FORMAT : WAV_NO_SAMPLES;
    }
    const uint8_t* body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunkSize < 16) return WAV_BAD_FORMAT;
      format.read = true;
      format.tag = Read16(body);
      format.channels = Read16(body + 2);
      format.rate = Read32(body + 4);
      format.blockAlign = Read16(body + 12);
      format.bits = Read16(body + 14);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      samples = body;
      dataSize = chunkSize;
    }
    headerBytes += chunkSize + 8;
    at += 8 + size_t(chunkSize);
    // RIFF pads odd chunks to even sizes; some writers leave the pad out.
    if ((chunkSize & 1) && at < size && (size - at - 1 < 4 || IsChunkId(bytes + at + 1) || !IsChunkId(bytes + at)))
      ++at;
    if (samples && format.read) break;
  }
  if (!format.read) return WAV_BAD_FORMAT;
  if (format.tag != 1) return WAV_NOT_PCM;
  const int sampleBytes = format.bits / 8;
  if (format.bits % 8 != 0 || sampleBytes < 1 || sampleBytes > 4 || format.channels == 0 || format.rate == 0 ||
      format.blockAlign != format.channels * sampleBytes)
    return WAV_BAD_FORMAT;
  if (!samples || dataSize == 0) return WAV_NO_SAMPLES;
  sampleCount = int(dataSize / format.blockAlign);
  if (sampleCount <= 0) return WAV_NO_SAMPLES;
  channels = format.channels;
  sampleRate = int(format.rate);
  const size_t values = size_t(sampleCount) * channels;
  if (sampleBytes > 2) {
    data = To16Bits(samples, values, sampleBytes);
    bytesPerSample = 2;
  } else {
    data.assign(samples, samples + values * size_t(sampleBytes));
    bytesPerSample = sampleBytes;
  }
  return WAV_OK;
}
