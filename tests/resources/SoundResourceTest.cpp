// Sound resources on a recording sound device: WAV and Ogg files into
// buffers, the placeholder of every failure, states, reloads and the absence
// of a device.
#include "resources/SoundResource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "OggTestFiles.h"
#include "ResourceFixture.h"
#include "common/LogRecorder.h"
#include "common/RecordingSoundDevice.h"


namespace {

std::string U16(uint16_t value) { return std::string{char(value & 0xFF), char(value >> 8)}; }
std::string U32(uint32_t value) { return U16(uint16_t(value)) + U16(uint16_t(value >> 16)); }

// A PCM WAV file with the given layout and data bytes.
std::string Wav(uint16_t tag, uint16_t channels, uint16_t bits, const std::string& data, uint32_t rate = 22050) {
  uint16_t align = uint16_t(channels * bits / 8);
  std::string fmt = U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
  std::string chunks = "fmt " + U32(16) + fmt + "data" + U32(uint32_t(data.size())) + data;
  return "RIFF" + U32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

std::string ReadSoundFixture(const char* name) {
  std::ifstream in(std::string(KAVEL_RESOURCES_TEST_DATA) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int CountSoundLines(const LogRecorder& log, const std::string& part) {
  int count = 0;
  for (const auto& line : log.Lines()) count += line.text.find(part) != std::string::npos;
  return count;
}

class SoundResourceTest : public ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    device = std::make_unique<RecordingSoundDevice>();
  }
  void TearDown() override {
    device.reset();
    ResourceFixture::TearDown();
  }

  static RecordingSoundBuffer* Recorded(SoundResource* sound) {
    return static_cast<RecordingSoundBuffer*>(sound->GetBuffer());
  }

  // The placeholder's 1024 bytes: silence but for a sawtooth at 33-255.
  static void ExpectPlaceholder(SoundResource* sound) {
    RecordingSoundBuffer* buffer = Recorded(sound);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetBits(), 8);
    EXPECT_EQ(buffer->GetRate(), 8192);
    EXPECT_EQ(buffer->GetChannels(), 1);
    EXPECT_EQ(buffer->TestFlags(SOUND_BUFFER_3D), 0u);
    ASSERT_EQ(buffer->bytes.size(), 1024u);
    for (int i = 0; i < 1024; ++i) {
      int expected = (i >= 33 && i <= 255) ? 64 + 8 * ((i + 8) % 16) : 128;
      ASSERT_EQ(buffer->bytes[size_t(i)], expected) << "sample " << i;
    }
    EXPECT_EQ(sound->GetMemoryUsage(), 1024u);
  }

  std::unique_ptr<RecordingSoundDevice> device;
};

TEST_F(SoundResourceTest, WavFillsA3DBufferWithItsSamples) {
  std::string data(4000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  temp.Write("step.wav", Wav(1, 2, 16, data));
  SoundResource* sound = GetSoundResource("step.wav");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->GetState(), RESOURCE_CONTENT_SET);
  RecordingSoundBuffer* buffer = Recorded(sound);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetNumSamples(), 1000);
  EXPECT_EQ(buffer->GetChannels(), 2);
  EXPECT_EQ(buffer->GetBits(), 16);
  EXPECT_EQ(buffer->GetRate(), 22050);
  EXPECT_EQ(buffer->TestFlags(SOUND_BUFFER_3D), SOUND_BUFFER_3D);
  EXPECT_EQ(std::string(buffer->bytes.begin(), buffer->bytes.end()), data);
  EXPECT_EQ(sound->GetMemoryUsage(), 4000u);
  sound->Release();
  EXPECT_EQ(device->GetNumBuffers(), 0);
}

TEST_F(SoundResourceTest, WideWavSamplesReachTheDeviceAs16Bits) {
  temp.Write("wide.wav", Wav(1, 1, 24, std::string("\x01\x34\x12", 3)));
  SoundResource* sound = GetSoundResource("wide.wav");
  ASSERT_NE(Recorded(sound), nullptr);
  EXPECT_EQ(Recorded(sound)->GetBits(), 16);
  EXPECT_EQ(Recorded(sound)->bytes, (std::vector<uint8_t>{0x34, 0x12}));
  sound->Release();
}

TEST_F(SoundResourceTest, WavOfFourChannelsIsMixedToStereoAndSaysSo) {
  LogRecorder log;
  temp.Write("quad.wav", Wav(1, 4, 8, "abcdefgh"));
  SoundResource* sound = GetSoundResource("quad.wav");
  ASSERT_NE(Recorded(sound), nullptr);
  EXPECT_EQ(sound->GetState(), RESOURCE_CONTENT_SET);
  EXPECT_EQ(Recorded(sound)->GetChannels(), 2);
  // Front left, front right, centre, low frequency: left (a + c) / 2, right (b + c) / 2.
  EXPECT_EQ(Recorded(sound)->bytes, (std::vector<uint8_t>{'b', 'b', 'f', 'f'}));
  EXPECT_TRUE(log.Contains("quad.wav': 4 channels mixed down to stereo"));
  sound->Release();
}

TEST_F(SoundResourceTest, FailuresGiveThePlaceholderAndTheirLine) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* line;
  };
  const Case cases[] = {
      {"adpcm.wav", Wav(2, 1, 32, std::string(8, '\0')), "Invalid wav file: 'adpcm.wav'"},
      {"short.wav", Wav(1, 1, 16, "ab").substr(0, 40), "Invalid wav file: 'short.wav'"},
      {"song.MP3", "ID3", "Mp3 files are not supported in this version"},
      {"sound.xyz", "abc", "Unknown sound format: 'sound.xyz'"},
      {"bad.ogg", "OggS but not really", "Error while loading ogg file 'bad.ogg': error code "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    temp.Write(c.name, c.bytes);
    SoundResource* sound = GetSoundResource(c.name);
    EXPECT_EQ(sound->GetState(), RESOURCE_LOAD_ERROR);
    EXPECT_TRUE(log.Contains(c.line));
    ExpectPlaceholder(sound);
    sound->Release();
  }
}

TEST_F(SoundResourceTest, MissingFileIsReportedOnceAcrossReloads) {
  LogRecorder log;
  SoundResource* sound = GetSoundResource("gone.wav");
  EXPECT_EQ(sound->GetState(), RESOURCE_FILE_MISSING);
  ExpectPlaceholder(sound);
  sound->Load();
  sound->Load();
  EXPECT_EQ(sound->GetState(), RESOURCE_FILE_MISSING);
  EXPECT_EQ(CountSoundLines(log, "Missing resource: \"gone.wav\""), 1);
  EXPECT_EQ(device->GetNumBuffers(), 1);
  sound->Release();
}

TEST_F(SoundResourceTest, ReloadReplacesTheBuffer) {
  temp.Write("beep.wav", Wav(1, 1, 8, "abcd"));
  SoundResource* sound = GetSoundResource("beep.wav");
  temp.Write("beep.wav", Wav(1, 1, 8, "abcdefgh"));
  sound->Load();
  EXPECT_EQ(device->released, 1);
  EXPECT_EQ(device->GetNumBuffers(), 1);
  EXPECT_EQ(Recorded(sound)->GetNumSamples(), 8);
  sound->Release();
}

TEST_F(SoundResourceTest, RefusedBufferIsNeverFilled) {
  LogRecorder log;
  temp.Write("beep.wav", Wav(1, 1, 8, "abcd"));
  device->refuseCreate = true;
  SoundResource* sound = GetSoundResource("beep.wav");
  EXPECT_EQ(sound->GetState(), RESOURCE_LOAD_ERROR);
  EXPECT_EQ(sound->GetBuffer(), nullptr);  // the placeholder was refused too
  EXPECT_EQ(device->GetNumBuffers(), 0);
  EXPECT_TRUE(log.Contains("the sound device refused a buffer of 4 samples"));
  EXPECT_EQ(sound->GetMemoryUsage(), 0u);
  sound->Release();
}

TEST_F(SoundResourceTest, WithoutADeviceNothingLoads) {
  device.reset();
  temp.Write("beep.wav", Wav(1, 1, 8, "abcd"));
  SoundResource* sound = GetSoundResource("beep.wav");
  EXPECT_EQ(sound->GetState(), RESOURCE_LOADED);
  EXPECT_EQ(sound->GetBuffer(), nullptr);
  sound->Release();
}

TEST_F(SoundResourceTest, DeviceGoneBeforeTheSoundLeavesNothingDangling) {
  temp.Write("beep.wav", Wav(1, 1, 8, "abcd"));
  SoundResource* sound = GetSoundResource("beep.wav");
  device.reset();  // deletes its buffers
  sound->Release();
  device = std::make_unique<RecordingSoundDevice>();
}

TEST_F(SoundResourceTest, OggDecodesToWhatTheDecoderGivesAlone) {
  const std::string file = ReadSoundFixture("tone.ogg");
  ASSERT_FALSE(file.empty());
  temp.Write("tone.ogg", file);
  OvReadResult expected = DecodeWithOvRead(file);
  const int samples = int(expected.samples.size() / 2);
  ASSERT_GT(samples, 0);

  SoundResource* sound = GetSoundResource("tone.ogg");
  EXPECT_EQ(sound->GetState(), RESOURCE_CONTENT_SET);
  RecordingSoundBuffer* buffer = Recorded(sound);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetChannels(), 2);
  EXPECT_EQ(buffer->GetRate(), 11025);
  EXPECT_EQ(buffer->GetBits(), 16);
  EXPECT_EQ(buffer->GetNumSamples(), samples);
  ASSERT_EQ(buffer->bytes.size(), size_t(samples) * 2 * 2);
  EXPECT_EQ(std::memcmp(buffer->bytes.data(), expected.samples.data(), buffer->bytes.size()), 0);
  sound->Release();
}

TEST_F(SoundResourceTest, OggCutShortLoadsWhatDecodesAndWarnsOnce) {
  const std::string file = EncodeOgg(22050, 1, 40000);
  temp.Write("cut.ogg", file.substr(0, OggPages(file).back() + 30));
  LogRecorder log;
  SoundResource* sound = GetSoundResource("cut.ogg");
  EXPECT_EQ(sound->GetState(), RESOURCE_CONTENT_SET);
  ASSERT_NE(Recorded(sound), nullptr);
  EXPECT_GT(Recorded(sound)->GetNumSamples(), 0);
  EXPECT_LT(Recorded(sound)->GetNumSamples(), 40000);
  EXPECT_EQ(CountSoundLines(log, "cut.ogg"), 1);
  sound->Release();
}

}  // namespace
