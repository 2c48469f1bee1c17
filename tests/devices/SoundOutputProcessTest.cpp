// The sound device on a real output, each case in a process of its own
// (OpenAL Soft reads its configuration once per process). CTest starts them
// with KAVEL_SOUND_PROCESS naming the case and the environment it needs;
// anywhere else they skip.
//   wave: ALSOFT_CONF names a configuration whose driver is "wave", writing
//         KAVEL_SOUND_WAVE_FILE; the one test that waits in real time.
//   none: ALSOFT_DRIVERS names no backend at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "common/LogRecorder.h"
#include "devices/DirectSoundDevice.h"
#include "devices/SoundTestTones.h"

namespace {

bool IsProcessCase(const char* name) {
  const char* which = std::getenv("KAVEL_SOUND_PROCESS");
  return which && std::strcmp(which, name) == 0;
}

uint32_t ReadLe(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = 0; i < size; ++i) value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
  return value;
}

struct WaveData {
  int channels = 0, rate = 0, bits = 0;
  std::vector<float> frames;  // interleaved, -1..1
};

// The 16-bit PCM samples of a RIFF WAVE file.
bool ReadWave(const std::string& path, WaveData* wave) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    std::string id = bytes.substr(at, 4);
    size_t size = ReadLe(bytes, at + 4, 4);
    size_t body = at + 8;
    if (id == "fmt " && body + 16 <= bytes.size()) {
      wave->channels = int(ReadLe(bytes, body + 2, 2));
      wave->rate = int(ReadLe(bytes, body + 4, 4));
      wave->bits = int(ReadLe(bytes, body + 14, 2));
    } else if (id == "data") {
      if (wave->bits != 16) return false;
      size_t end = std::min(bytes.size(), body + size);
      for (size_t s = body; s + 2 <= end; s += 2)
        wave->frames.push_back(float(int16_t(ReadLe(bytes, s, 2))) / 32768.0f);
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

TEST(SoundOutputProcess, WaveDriverRecordsTheTone) {
  if (!IsProcessCase("wave")) GTEST_SKIP() << "runs in its own process (CTest SoundOutputWaveDriver)";
  const char* path = std::getenv("KAVEL_SOUND_WAVE_FILE");
  ASSERT_NE(path, nullptr);
  std::remove(path);
  {
    DirectSoundDevice device;
    ASSERT_TRUE(device.Init(5, nullptr, 16, 22050, 2)) << device.GetErrorText();
    SoundBuffer* buffer = device.CreateBuffer();
    ASSERT_TRUE(buffer->Create(0, 22050, 16, 22050, 1));
    std::vector<uint8_t> tone = MakeTone(22050, 22050, 16, 1, 0.5f);
    ASSERT_TRUE(buffer->SetData(tone.data()));
    ASSERT_NE(buffer->CreateVoice(0, true), nullptr);
    // The wave writer mixes in real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  WaveData wave;
  ASSERT_TRUE(ReadWave(path, &wave)) << path;
  ASSERT_EQ(wave.channels, 2);
  // The writer runs before the voice starts and after it is gone, and under
  // load it catches up in bursts: measure where the tone is.
  size_t frames = wave.frames.size() / 2, first = frames, last = 0;
  for (size_t f = 0; f < frames; ++f)
    if (std::fabs(wave.frames[2 * f]) > 0.1f) {
      first = std::min(first, f);
      last = f;
    }
  ASSERT_LT(first, last);
  ASSERT_GT(last - first, size_t(wave.rate) / 10) << "at least a tenth of a second of tone";
  EXPECT_NEAR(ChannelFrequency(wave.frames, 2, 0, first, last, wave.rate), kToneHz, kToneHz * 0.03);
  EXPECT_GT(ChannelRms(wave.frames, 2, 0, first, last), 0.05);
  EXPECT_GT(ChannelRms(wave.frames, 2, 1, first, last), 0.05);
}

TEST(SoundOutputProcess, NoBackendGivesASilentDevice) {
  if (!IsProcessCase("none")) GTEST_SKIP() << "runs in its own process (CTest SoundOutputNoBackend)";
  SetLogMask("error");
  LogRecorder log;
  std::unique_ptr<SoundDevice> device(CreateSoundDevice());
  EXPECT_FALSE(device->Init(5, nullptr, 16, 22050, 2));
  EXPECT_STREQ(device->GetErrorText(),
               "Couldn't create DirectSound object. This application requires a DirectSound compatible sound card "
               "to run.");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].text.find(device->GetErrorText()), std::string::npos);
  EXPECT_EQ(device->GetCaps(), 0u);

  // Sounds still load; nothing plays.
  SoundBuffer* buffer = device->CreateBuffer();
  ASSERT_TRUE(buffer->Create(SOUND_BUFFER_3D, 100, 8, 22050, 1));
  std::vector<uint8_t> tone = MakeTone(100, 22050, 8, 1, 0.5f);
  EXPECT_TRUE(buffer->SetData(tone.data()));
  EXPECT_EQ(buffer->CreateVoice(0, true), nullptr);
  device->SetListenerPosition(float3(1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(device->Update());
  device->SetEnabled(false);
  device->SetEnabled(true);
  EXPECT_EQ(log.Lines().size(), 1u) << "the missing output is reported once";
  SetLogMask("");
}

}  // namespace
