// The WAV reader: layouts it accepts, the chunk walk with and without RIFF's
// pad byte, conversion of wide samples, and files whose fields or sizes lie.
#include "resources/WavFile.h"

#include <gtest/gtest.h>

#include "common/LogRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Little-endian: low byte first, as RIFF stores its integers.
std::string WavU16(uint16_t value) { return std::string{char(value & 0xFF), char(value >> 8)}; }
// The low 16 bits go first, then the high 16 bits, giving four little-endian bytes.
std::string WavU32(uint32_t value) { return WavU16(uint16_t(value)) + WavU16(uint16_t(value >> 16)); }

// No pad byte is added after an odd body; cases that want RIFF padding append it themselves.
std::string Chunk(const char* id, const std::string& body) { return std::string(id, 4) + WavU32(uint32_t(body.size())) + body; }

// The byte rate is derived as rate × blockAlign, so a case with an inconsistent blockAlign still
// has a matching byte rate and fails only on the field under test.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits) {
  return Chunk("fmt ", WavU16(tag) + WavU16(channels) + WavU32(rate) + WavU32(rate * blockAlign) + WavU16(blockAlign) + WavU16(bits));
}

// The RIFF size counts the "WAVE" tag plus the chunks, hence the extra 4.
std::string Riff(const std::string& chunks) { return "RIFF" + WavU32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks; }

// The bytes count upward from first, so WavBytes(3) is 1, 2, 3; past 255 they wrap within char.
std::string WavBytes(size_t count, char first = 1) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = char(first + i);
  return bytes;
}

// WAVE_FORMAT_EXTENSIBLE: the common fields, cbSize 22, valid bits, a
// channel mask, then the sub-format GUID {tag-0000-0010-8000-00AA00389B71}
// (its third byte replaced by guidByte2 when given). The mask names the
// first speakers of the standard order unless one is given.
std::string Extensible(uint16_t tag, uint16_t channels, uint16_t bits, const char* guidByte2 = "", uint32_t mask = 0) {
  // The block align is the bytes of one frame: 2 channels of 24 bits give 6.
  uint16_t align = uint16_t(channels * bits / 8);
  std::string guid = WavU16(tag) + std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14);
  if (*guidByte2) guid[2] = guidByte2[0];
  // Without a mask, (1 << channels) - 1 sets one bit per channel; for 4 channels this is 0xF.
  return Chunk("fmt ", WavU16(0xFFFE) + WavU16(channels) + WavU32(44100) + WavU32(44100 * align) + WavU16(align) + WavU16(bits) + WavU16(22) +
                           WavU16(bits) + WavU32(mask ? mask : (1u << channels) - 1) + guid);
}

// Each float's IEEE bits are copied into an integer and written little-endian, four bytes per
// sample.
std::string Floats(std::initializer_list<float> values) {
  std::string out;
  for (float value : values) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    out += WavU32(bits);
  }
  return out;
}

int Parse(SoundSample& sample, const std::string& file) {
  return sample.ParseWav(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

// The sample count is the data bytes over the block align: 4000 / 4 = 1000, and 10 / 4 = 2 with
// the two spare bytes dropped. The "extended fmt" body is the 16 common bytes plus a zero cbSize.
// An odd chunk is accepted with or without its pad byte. A trailing chunk whose size runs past the
// end is ignored once data is found.
TEST(WavFileTest, AcceptedLayouts) {
  struct Case {
    const char* name;
    std::string file;
    int samples, channels, bytesPerSample;
  };
  const Case cases[] = {
      {"16-bit stereo", Riff(Fmt(1, 2, 22050, 4, 16) + Chunk("data", WavBytes(4000))), 1000, 2, 2},
      {"8-bit mono", Riff(Fmt(1, 1, 8000, 1, 8) + Chunk("data", WavBytes(300))), 300, 1, 1},
      {"LIST between", Riff(Fmt(1, 2, 22050, 4, 16) + Chunk("LIST", "INFOabcd") + Chunk("data", WavBytes(8))), 2, 2, 2},
      {"extended fmt", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 2, 16).substr(8) + WavU16(0)) + Chunk("data", WavBytes(4))), 2, 1, 2},
      {"odd chunk padded", Riff(Fmt(1, 1, 8000, 1, 8) + Chunk("junk", "abc") + std::string(1, '\0') + Chunk("data", WavBytes(5))),
       5, 1, 1},
      {"odd chunk unpadded", Riff(Fmt(1, 1, 8000, 1, 8) + Chunk("junk", "abc") + Chunk("data", WavBytes(5))), 5, 1, 1},
      {"data before a trailing chunk", Riff(Fmt(1, 1, 8000, 1, 8) + Chunk("data", WavBytes(3)) + "LIST" + WavU32(99)), 3, 1, 1},
      {"partial last block ignored", Riff(Fmt(1, 2, 8000, 4, 16) + Chunk("data", WavBytes(10))), 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundSample sample;
    ASSERT_EQ(Parse(sample, c.file), WAV_OK);
    EXPECT_EQ(sample.sampleCount, c.samples);
    EXPECT_EQ(sample.channels, c.channels);
    EXPECT_EQ(sample.bytesPerSample, c.bytesPerSample);
    EXPECT_EQ(sample.data.size(), size_t(c.samples * c.channels * c.bytesPerSample));
  }
}

TEST(WavFileTest, SamplesAreCopiedInOrder) {
  SoundSample sample;
  ASSERT_EQ(Parse(sample, Riff(Fmt(1, 1, 8000, 1, 8) + Chunk("data", "\x10\x20\x30"))), WAV_OK);
  EXPECT_EQ(sample.sampleRate, 8000);
  EXPECT_EQ(sample.data, (std::vector<uint8_t>{0x10, 0x20, 0x30}));
}

// Only the top two bytes of each wide sample are kept: 01 34 12 becomes 34 12 at 24 bits, and 01
// 02 78 56 becomes 78 56 at 32 bits.
TEST(WavFileTest, WideSamplesKeepTheirTop16Bits) {
  SoundSample sample24;
  ASSERT_EQ(Parse(sample24, Riff(Fmt(1, 1, 8000, 3, 24) + Chunk("data", "\x01\x34\x12\xff\xcd\xab"))), WAV_OK);
  EXPECT_EQ(sample24.bytesPerSample, 2);
  EXPECT_EQ(sample24.data, (std::vector<uint8_t>{0x34, 0x12, 0xcd, 0xab}));

  SoundSample sample32;
  ASSERT_EQ(Parse(sample32, Riff(Fmt(1, 2, 8000, 8, 32) + Chunk("data", std::string("\x01\x02\x78\x56\x03\x04\x00\x80", 8)))), WAV_OK);
  EXPECT_EQ(sample32.sampleCount, 1);
  EXPECT_EQ(sample32.data, (std::vector<uint8_t>{0x78, 0x56, 0x00, 0x80}));
}

// What sound editors write beyond plain PCM, and the 16-bit samples each must give.
TEST(WavFileTest, ToolLayoutsBecomeSixteenBitPcm) {
  struct Case {
    const char* name;
    std::string file;
    int fileChannels;
    std::vector<int16_t> samples;  // interleaved, at most two channels
  };
  // Traced for the 4-channel 16-bit case: frame one has left (10 + 30) / 2 = 20 and right (20 +
  // 30) / 2 = 25; frame two has (-10 - 40) / 2 = -25 and (-20 - 40) / 2 = -30. The 99 and 5 in the
  // low-frequency slot never appear.
  const Case cases[] = {
      {"extensible PCM 24-bit",
       Riff(Extensible(1, 2, 24) + Chunk("data", std::string("\x11\x34\x12\xff\xcd\xab", 6))), 2,
       {0x1234, int16_t(0xabcd)}},
      {"extensible PCM 32-bit",
       Riff(Extensible(1, 1, 32) + Chunk("data", std::string("\x00\x00\x00\x80\xff\xff\xff\x7f", 8))), 1,
       {-32768, 32767}},
      // 0.5 and -0.25 scale by 32767; 1.5 and -2 clip; NaN is silence.
      {"float 32-bit", Riff(Fmt(3, 1, 8000, 4, 32) + Chunk("data", Floats({0.5f, -0.25f, 1.5f, -2.0f, NAN}))), 1,
       {16384, -8192, 32767, -32768, 0}},
      {"extensible float", Riff(Extensible(3, 2, 32) + Chunk("data", Floats({1.0f, -1.0f}))), 2, {32767, -32767}},
      {"float 64-bit", Riff(Fmt(3, 1, 8000, 8, 64) + Chunk("data", WavU32(0) + WavU32(0x3FE00000))), 1, {16384}},
      // Wider files are mixed to stereo: front left, front right, centre and
      // low frequency in the standard order; the centre goes to both sides,
      // the low frequency to neither, each side the mean of its channels.
      {"4 channels 16-bit",
       Riff(Fmt(1, 4, 8000, 8, 16) + Chunk("data", WavU16(10) + WavU16(20) + WavU16(30) + WavU16(99) + WavU16(uint16_t(-10)) +
                                                       WavU16(uint16_t(-20)) + WavU16(uint16_t(-40)) + WavU16(5))),
       4, {20, 25, -25, -30}},
      // 2.5 rounds away from zero.
      {"extensible 4 channels 24-bit",
       Riff(Extensible(1, 4, 24) + Chunk("data", std::string("\0\1\0\0\2\0\0\3\0\0\4\0", 12))), 4, {2, 3}},
      // Quadraphonic by its channel mask: front and back left, front and back right.
      {"extensible quad",
       Riff(Extensible(1, 4, 16, "", 0x33) + Chunk("data", WavU16(100) + WavU16(1000) + WavU16(300) + WavU16(3000))), 4,
       {200, 2000}},
      // 5.1: left = (front left + centre + back left) / 3, right alike.
      {"5.1 float",
       Riff(Extensible(3, 6, 32) + Chunk("data", Floats({0.25f, -0.5f, 0.5f, 1.0f, 0.75f, -1.0f}))), 6,
       {16384, -10922}},
  };
  // More traced numbers: 0.5 × 32767 = 16383.5 rounds to 16384. In the 24-bit quad case the top 16
  // bits are 1, 2, 3 and 4, so right is (2 + 3) / 2 = 2.5, which becomes 3. For 5.1, left is (0.25
  // + 0.5 + 0.75) / 3 = 0.5, giving 16384, and right is (-0.5 + 0.5 - 1) / 3, giving -10922.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundSample sample;
    ASSERT_EQ(Parse(sample, c.file), WAV_OK);
    EXPECT_EQ(sample.bytesPerSample, 2);
    EXPECT_EQ(sample.fileChannels, c.fileChannels);
    // The output never has more than two channels, whatever the file holds.
    EXPECT_EQ(sample.channels, std::min(c.fileChannels, 2));
    EXPECT_EQ(size_t(sample.sampleCount * sample.channels), c.samples.size());
    std::vector<int16_t> got(sample.data.size() / 2);
    std::memcpy(got.data(), sample.data.data(), got.size() * 2);
    EXPECT_EQ(got, c.samples);
  }
}

// An 8-bit file stays 8-bit when mixed (unsigned around 128), and the mix is
// logged once.
TEST(WavFileTest, EightBitChannelsMixAroundTheirMidpoint) {
  LogRecorder log;
  SoundSample sample;
  sample.name = "wide.wav";
  ASSERT_EQ(Parse(sample, Riff(Fmt(1, 3, 8000, 3, 8) + Chunk("data", std::string("\x9E\xBC\xDA\x00\x80\x40", 6)))),
            WAV_OK);
  EXPECT_EQ(sample.channels, 2);
  EXPECT_EQ(sample.bytesPerSample, 1);
  // (30 + 90) / 2 = 60 and (60 + 90) / 2 = 75 over 128; then (-128 - 64) / 2 and (0 - 64) / 2.
  EXPECT_EQ(sample.data, (std::vector<uint8_t>{188, 203, 32, 96}));
  // A single log line covers the whole file, not one line per frame.
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("WAV file 'wide.wav': 3 channels mixed down to stereo"));
}

// Each refusal maps to one code. Wrong container tags give WAV_NOT_RIFF. Other encodings or
// sub-formats give WAV_NOT_PCM. A missing, short or inconsistent fmt, or one running past the end,
// gives WAV_BAD_FORMAT. Missing or unreadable samples give WAV_NO_SAMPLES, including a data chunk
// claiming 100 bytes with 10 present and a LIST size near 2^32 whose addition to the offset
// overflows 32 bits.
TEST(WavFileTest, RefusedFiles) {
  const std::string data = Chunk("data", WavBytes(8));
  struct Case {
    const char* name;
    std::string file;
    int error;
  };
  const Case cases[] = {
      {"not RIFF", "RIFX" + Riff(Fmt(1, 1, 8000, 1, 8) + data).substr(4), WAV_NOT_RIFF},
      {"not WAVE", Riff(Fmt(1, 1, 8000, 1, 8) + data).replace(8, 4, "AVI "), WAV_NOT_RIFF},
      {"header only", "RIFF", WAV_NOT_RIFF},
      {"ADPCM", Riff(Fmt(2, 1, 8000, 4, 32) + data), WAV_NOT_PCM},
      {"extensible ADPCM", Riff(Extensible(2, 1, 16) + data), WAV_NOT_PCM},
      {"extensible of another GUID", Riff(Extensible(1, 1, 16, "\x01") + data), WAV_NOT_PCM},
      {"extensible fmt cut to 18 bytes", Riff(Chunk("fmt ", Fmt(0xFFFE, 1, 8000, 2, 16).substr(8) + WavU16(0)) + data),
       WAV_BAD_FORMAT},
      {"16-bit float", Riff(Fmt(3, 1, 8000, 2, 16) + data), WAV_BAD_FORMAT},
      {"no fmt", Riff(data), WAV_BAD_FORMAT},
      {"fmt under 16 bytes", Riff(Chunk("fmt ", WavU16(1) + WavU16(1) + WavU32(8000)) + data), WAV_BAD_FORMAT},
      {"12 bits", Riff(Fmt(1, 1, 8000, 2, 12) + data), WAV_BAD_FORMAT},
      {"block align 0", Riff(Fmt(1, 1, 8000, 0, 16) + data), WAV_BAD_FORMAT},
      {"block align not channels x bytes", Riff(Fmt(1, 2, 8000, 2, 16) + data), WAV_BAD_FORMAT},
      {"no channels", Riff(Fmt(1, 0, 8000, 0, 16) + data), WAV_BAD_FORMAT},
      {"rate 0", Riff(Fmt(1, 1, 0, 2, 16) + data), WAV_BAD_FORMAT},
      {"40 bits", Riff(Fmt(1, 1, 8000, 5, 40) + data), WAV_BAD_FORMAT},
      {"no data", Riff(Fmt(1, 1, 8000, 1, 8)), WAV_NO_SAMPLES},
      {"empty data", Riff(Fmt(1, 1, 8000, 1, 8) + Chunk("data", "")), WAV_NO_SAMPLES},
      {"data shorter than a block", Riff(Fmt(1, 2, 8000, 4, 16) + Chunk("data", "abc")), WAV_NO_SAMPLES},
      {"data past the end", Riff(Fmt(1, 1, 8000, 1, 8) + "data" + WavU32(100) + WavBytes(10)), WAV_NO_SAMPLES},
      {"size that wraps", Riff(Fmt(1, 1, 8000, 1, 8) + "LIST" + WavU32(0xFFFFFFF8u) + data), WAV_NO_SAMPLES},
      {"fmt past the end", Riff("fmt " + WavU32(0x7FFFFFFF) + WavBytes(16)), WAV_BAD_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundSample sample;
    EXPECT_EQ(Parse(sample, c.file), c.error);
  }
}

// Every prefix is refused, including cuts inside the padded LIST chunk and inside the 40 data
// bytes. The whole file is parsed last, so the refusals cannot come from a file the parser would
// reject anyway.
TEST(WavFileTest, EveryTruncationIsRefused) {
  const std::string file =
      Riff(Fmt(1, 2, 22050, 4, 16) + Chunk("LIST", "INFOabc") + std::string(1, '\0') + Chunk("data", WavBytes(40)));
  for (size_t length = 0; length < file.size(); ++length) {
    SCOPED_TRACE(length);
    // A copy of exactly that length, so the sanitizers see any read past it.
    std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(length));
    SoundSample sample;
    EXPECT_NE(sample.ParseWav(cut.data(), cut.size()), WAV_OK);
  }
  SoundSample whole;
  EXPECT_EQ(Parse(whole, file), WAV_OK);
}

}  // namespace
