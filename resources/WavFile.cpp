#include "resources/WavFile.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/ReaderStream.h"

namespace {

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

bool IsChunkId(const uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    if (!isprint(p[i])) return false;
  return true;
}

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The extensible "fmt " body: the 16 common bytes, cbSize, valid bits,
// channel mask, then a sub-format GUID whose first two bytes are a format tag
// and whose other 14 are these.
constexpr uint32_t kExtensibleFmtBytes = 40;
constexpr size_t kChannelMaskAt = 20;
constexpr size_t kSubFormatAt = 24;
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr int kKeptChannels = 2;

struct Format {
  bool read = false;
  uint16_t tag = 0;  // PCM or float once an extensible format is resolved
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  uint32_t channelMask = 0;  // the extensible format's speakers; 0: the standard order
};

// Where a speaker of the WAVE channel mask goes in a stereo mix, by its bit:
// front left, front right, front centre, low frequency, back left and right,
// front left and right of centre, back centre, side left and right, then the
// top speakers (centre, front left, centre and right, back left, centre and right).
enum class Side : uint8_t { Left, Right, Centre, None };
constexpr Side kSpeakerSides[18] = {Side::Left,  Side::Right, Side::Centre, Side::None,  Side::Left,   Side::Right,
                                    Side::Left,  Side::Right, Side::Centre, Side::Left,  Side::Right,  Side::Centre,
                                    Side::Left,  Side::Centre, Side::Right, Side::Left,  Side::Centre, Side::Right};

// The side of every channel: the mask names the speakers in bit order; a file
// without a mask, and channels past its bits, follow the standard order.
std::vector<Side> ChannelSides(uint32_t mask, int channels) {
  std::vector<Side> sides;
  for (int bit = 0; bit < 32 && int(sides.size()) < channels; ++bit)
    if (mask & (1u << bit)) sides.push_back(bit < 18 ? kSpeakerSides[bit] : Side::Centre);
  for (int next = int(sides.size()); int(sides.size()) < channels; ++next)
    sides.push_back(next < 18 ? kSpeakerSides[next] : Side::Centre);
  return sides;
}

// The tag an extensible format stands for; 0 when its sub-format is not one
// of the standard tags.
uint16_t ExtensibleTag(const uint8_t* body) {
  const uint8_t* guid = body + kSubFormatAt;
  return std::memcmp(guid + 2, kSubFormatTail, sizeof kSubFormatTail) == 0 ? Read16(guid) : 0;
}

// A float sample as 16 bits, clipped; NaN is silence.
void PutFloat(double value, uint8_t* out) {
  const double scaled = std::isnan(value) ? 0.0 : std::clamp(std::nearbyint(value * 32767.0), -32768.0, 32767.0);
  const uint16_t bits = uint16_t(int16_t(scaled));
  out[0] = uint8_t(bits);
  out[1] = uint8_t(bits >> 8);
}

// A converted 8- or 16-bit sample as a signed value (8-bit samples are
// unsigned around 128), and back.
int SignedValue(const uint8_t* sample, int bytes) {
  return bytes == 1 ? int(sample[0]) - 128 : int(int16_t(uint16_t(sample[0] | sample[1] << 8)));
}
void PutSignedValue(int value, int bytes, uint8_t* out) {
  if (bytes == 1) {
    out[0] = uint8_t(value + 128);
  } else {
    out[0] = uint8_t(value);
    out[1] = uint8_t(uint16_t(value) >> 8);
  }
}

// One sample into its 8- or 16-bit form: integers of 3 or 4 bytes keep their
// top 16 bits.
void ConvertSample(const uint8_t* in, int bytes, bool isFloat, uint8_t* out) {
  if (isFloat) {
    uint64_t bits = bytes == 4 ? Read32(in) : uint64_t(Read32(in)) | uint64_t(Read32(in + 4)) << 32;
    PutFloat(bytes == 4 ? double(std::bit_cast<float>(uint32_t(bits))) : std::bit_cast<double>(bits), out);
  } else if (bytes <= 2) {
    std::memcpy(out, in, size_t(bytes));
  } else {
    out[0] = in[bytes - 2];
    out[1] = in[bytes - 1];
  }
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
      if (format.tag == kTagExtensible) {
        if (chunkSize < kExtensibleFmtBytes) return WAV_BAD_FORMAT;
        format.tag = ExtensibleTag(body);
        format.channelMask = Read32(body + kChannelMaskAt);
      }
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
  if (format.tag != kTagPcm && format.tag != kTagFloat) return WAV_NOT_PCM;
  const bool isFloat = format.tag == kTagFloat;
  const int sampleBytes = format.bits / 8;
  const bool bitsUsable = isFloat ? (format.bits == 32 || format.bits == 64) : (sampleBytes >= 1 && sampleBytes <= 4);
  if (format.bits % 8 != 0 || !bitsUsable || format.channels == 0 || format.rate == 0 ||
      format.blockAlign != format.channels * sampleBytes)
    return WAV_BAD_FORMAT;
  if (!samples || dataSize == 0) return WAV_NO_SAMPLES;
  sampleCount = int(dataSize / format.blockAlign);
  if (sampleCount <= 0) return WAV_NO_SAMPLES;
  fileChannels = format.channels;
  channels = std::min<int>(format.channels, kKeptChannels);
  sampleRate = int(format.rate);
  bytesPerSample = isFloat || sampleBytes > 2 ? 2 : sampleBytes;
  if (!isFloat && bytesPerSample == sampleBytes && channels == fileChannels) {
    data.assign(samples, samples + size_t(sampleCount) * format.blockAlign);
    return WAV_OK;
  }
  data.resize(size_t(sampleCount) * size_t(channels) * size_t(bytesPerSample));
  uint8_t* out = data.data();
  if (fileChannels > kKeptChannels) {
    MixDownToStereo(samples, format.blockAlign, sampleBytes, isFloat, format.channelMask);
    return WAV_OK;
  }
  for (size_t frame = 0; frame < size_t(sampleCount); ++frame) {
    const uint8_t* in = samples + frame * format.blockAlign;
    for (int channel = 0; channel < channels; ++channel, out += bytesPerSample)
      ConvertSample(in + channel * sampleBytes, sampleBytes, isFloat, out);
  }
  return WAV_OK;
}

void SoundSample::MixDownToStereo(const uint8_t* samples, int blockAlign, int sampleBytes, bool isFloat,
                                  uint32_t channelMask) {
  // Each output takes the mean of the channels that go to it, so the mix never
  // clips. A side that gets nothing copies the other; a file of nothing but
  // low-frequency channels plays them on both.
  std::vector<Side> sides = ChannelSides(channelMask, fileChannels);
  int leftCount = 0, rightCount = 0;
  for (Side side : sides) {
    leftCount += side == Side::Left || side == Side::Centre;
    rightCount += side == Side::Right || side == Side::Centre;
  }
  if (leftCount + rightCount == 0) std::fill(sides.begin(), sides.end(), Side::Centre);
  LogPrintf("WAV file '%s': %d channels mixed down to stereo\n", name.c_str(), fileChannels);
  uint8_t* out = data.data();
  uint8_t converted[2];
  for (size_t frame = 0; frame < size_t(sampleCount); ++frame) {
    const uint8_t* in = samples + frame * size_t(blockAlign);
    int64_t left = 0, right = 0;
    int toLeft = 0, toRight = 0;
    for (int channel = 0; channel < fileChannels; ++channel) {
      ConvertSample(in + channel * sampleBytes, sampleBytes, isFloat, converted);
      const int value = SignedValue(converted, bytesPerSample);
      if (sides[size_t(channel)] == Side::Left || sides[size_t(channel)] == Side::Centre) left += value, ++toLeft;
      if (sides[size_t(channel)] == Side::Right || sides[size_t(channel)] == Side::Centre) right += value, ++toRight;
    }
    if (toLeft == 0) left = right, toLeft = toRight;
    if (toRight == 0) right = left, toRight = toLeft;
    PutSignedValue(int(std::lround(double(left) / toLeft)), bytesPerSample, out);
    PutSignedValue(int(std::lround(double(right) / toRight)), bytesPerSample, out + bytesPerSample);
    out += 2 * bytesPerSample;
  }
}
