// Buffers, levels and the number conversions of the sound device. Nothing
// here needs an output: a device that was never initialised keeps samples in
// memory and makes no voices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/LogRecorder.h"
#include "common/RecordingSoundDevice.h"
#include "devices/DirectSoundDevice.h"
#include "devices/SoundLevels.h"

namespace {

// These two values are fed to every converter to check its clamping at the edges.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SoundLevels, VolumeToLevelInHundredthsOfADecibel) {
  struct Case {
    float volume;
    int level;
  };
  // The cases fit 600 per halving of volume: 0.5 gives -600, 0.1 gives -1993 and 0.00001 gives
  // -9965. Anything that would fall below -10000, and zero, negative and NaN volumes, gives
  // -10000. Values above 1, including infinity, give 0.
  const Case cases[] = {
      {1.0f, 0},       {0.5f, -600},   {0.00001f, -9965}, {0.000009f, -10000}, {0.0f, -10000},
      {-1.0f, -10000}, {kNaN, -10000}, {2.0f, 0},         {kInf, 0},           {0.1f, -1993},
  };
  for (const Case& c : cases) EXPECT_EQ(VolumeToLevel(c.volume), c.level) << "volume " << c.volume;
}

TEST(SoundLevels, ReadBackDriftsAndGainFollowsTheLevel) {
  // The read-back uses a different constant, so -600 returns 0.49998 rather than 0.5.
  EXPECT_NEAR(LevelToVolume(-600), 0.49998f, 1e-5f);
  EXPECT_NE(LevelToVolume(VolumeToLevel(0.5f)), 0.5f) << "the two constants differ";
  EXPECT_FLOAT_EQ(LevelToVolume(0), 1.0f);
  EXPECT_FLOAT_EQ(LevelToGain(0), 1.0f);
  // The gain is 10^(level/2000): -600 gives 0.501187 and -9965 gives 1.0411e-5. Only -10000 gives
  // exactly 0, which is full silence.
  EXPECT_NEAR(LevelToGain(-600), 0.501187f, 1e-6f);
  EXPECT_NEAR(LevelToGain(-9965), 1.0411e-5f, 1e-8f);
  EXPECT_EQ(LevelToGain(-10000), 0.0f);
}

TEST(SoundLevels, PanAndPitchAreClampedAndNaNSafe) {
  // The pan scales -1..1 to hundredths, so 0.25 gives 2500. Out-of-range pans clamp to the end
  // constants and NaN pans centre at 0.
  EXPECT_EQ(PanToLevel(0.25f), 2500);
  EXPECT_EQ(PanToLevel(-0.33333f), -3333);
  EXPECT_EQ(PanToLevel(3.0f), SOUND_PAN_RIGHT);
  EXPECT_EQ(PanToLevel(-kInf), SOUND_PAN_LEFT);
  EXPECT_EQ(PanToLevel(kNaN), 0);

  struct Case {
    float pitch;
    uint32_t frequency;
  };
  const Case cases[] = {
      {1.0f, 22050},
      {0.5f, 11025},
      {1.5f, 33075},
      {0.0f, SOUND_FREQUENCY_ORIGINAL},
      {-2.0f, SOUND_FREQUENCY_ORIGINAL},
      {kNaN, SOUND_FREQUENCY_ORIGINAL},
      {0.001f, SOUND_FREQUENCY_MIN},
      {100.0f, SOUND_FREQUENCY_MAX},
      {kInf, SOUND_FREQUENCY_MAX},
  };
  // The frequency is the pitch times the buffer's rate, so 1.5 × 22050 gives 33075. Zero, negative
  // and NaN pitches give the original frequency. Tiny and huge pitches clamp to the minimum and
  // maximum.
  for (const Case& c : cases) EXPECT_EQ(PitchToFrequency(c.pitch, 22050), c.frequency) << "pitch " << c.pitch;
}

class SilentSound : public testing::Test {
 protected:
  // This makes a buffer with no flags at 22050 Hz. The test is flagged, but still runs on, if
  // Create fails.
  SoundBuffer* Make(int samples, int bits, int channels) {
    SoundBuffer* buffer = device.CreateBuffer();
    EXPECT_TRUE(buffer->Create(0, samples, bits, 22050, channels));
    return buffer;
  }
  DirectSoundDevice device;  // never initialised: no output
};

TEST_F(SilentSound, SamplesAreSignedBothWays) {
  struct Case {
    int bits;
    int32_t value;
    int32_t readBack;
    uint8_t low, high;  // the stored bytes (high only for 16 bits)
  };
  // 8-bit samples keep the top byte plus a 0x80 offset, so 0 is stored as 0x80 and INT32_MAX reads
  // back as 0x7F000000. 16-bit samples keep the top two bytes, low byte first, so -0x10000 is
  // stored as 0xFF 0xFF.
  const Case cases[] = {
      {8, 0, 0, 0x80, 0},
      {8, INT32_MIN, INT32_MIN, 0x00, 0},
      {8, INT32_MAX, 0x7F000000, 0xFF, 0},
      {8, -0x01000000, -0x01000000, 0x7F, 0},
      {16, 0, 0, 0x00, 0x00},
      {16, INT32_MIN, INT32_MIN, 0x00, 0x80},
      {16, INT32_MAX, 0x7FFF0000, 0xFF, 0x7F},
      {16, -0x00010000, -0x00010000, 0xFF, 0xFF},
  };
  // The recording device of the other subsystems' tests keeps the same conventions.
  RecordingSoundDevice recording;
  // Each case runs against both devices, so the recording device cannot drift from these
  // conventions.
  for (const Case& c : cases)
    for (SoundDevice* owner : {static_cast<SoundDevice*>(&device), static_cast<SoundDevice*>(&recording)}) {
      SoundBuffer* buffer = owner->CreateBuffer();
      ASSERT_TRUE(buffer->Create(0, 4, c.bits, 22050, 1));
      ASSERT_TRUE(buffer->Lock(SOUND_LOCK_WRITE));
      buffer->SetSample(2, c.value);
      EXPECT_EQ(buffer->GetSample(2), c.readBack) << c.bits << " bits, value " << c.value;
      auto* bytes = static_cast<uint8_t*>(buffer->GetData());
      // Sample 2 starts at byte 2 for 8 bits and at byte 4 for 16 bits.
      int at = 2 * c.bits / 8;
      EXPECT_EQ(bytes[at], c.low) << c.bits << " bits, value " << c.value;
      if (c.bits == 16) {
        EXPECT_EQ(bytes[at + 1], c.high);
      }
      EXPECT_EQ(buffer->GetSample(0), 0) << "a new buffer is silent";
      ASSERT_TRUE(buffer->Lock(SOUND_UNLOCKED));
      // Once the buffer is unlocked, GetSample returns 0 even for the sample just written.
      EXPECT_EQ(buffer->GetSample(2), 0) << "unlocked";
    }
}

TEST_F(SilentSound, SamplesOutsideTheBufferOrUnlockedAreIgnoredAndLoggedOnce) {
  SetLogMask("error");
  LogRecorder log;
  // 3 samples × 2 channels give interleaved slots 0..5.
  SoundBuffer* buffer = Make(3, 16, 2);
  buffer->SetSample(0, 0x10000);  // unlocked
  EXPECT_EQ(buffer->GetSample(0), 0);
  ASSERT_TRUE(buffer->Lock(SOUND_LOCK_WRITE));
  EXPECT_EQ(buffer->GetSample(0), 0);
  // Slot 5 is the last in range. Slots 6 and -1 below fall outside and are dropped.
  buffer->SetSample(5, 0x7FFF0000);  // the last sample of the right channel
  buffer->SetSample(6, 0x10000);
  buffer->SetSample(-1, 0x10000);
  EXPECT_EQ(buffer->GetSample(6), 0);
  EXPECT_EQ(buffer->GetSample(5), 0x7FFF0000);
  // The unlocked write, the unlocked read and the out-of-range accesses together produce a single
  // error line.
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("not accessible"));
  SetLogMask("");
}

TEST_F(SilentSound, CreateRefusesImpossibleFormats) {
  SetLogMask("error");
  LogRecorder log;
  struct Case {
    int samples, bits, rate, channels;
    const char* why;
  };
  const Case cases[] = {
      {0, 16, 22050, 1, "no samples"},
      {-5, 16, 22050, 1, "negative samples"},
      {100, 12, 22050, 1, "12 bits"},
      {100, 32, 22050, 1, "32 bits"},
      {100, 16, 22050, 0, "no channels"},
      {100, 16, 22050, 6, "six channels"},
      {100, 16, 0, 1, "no rate"},
      {0x40000001, 16, 22050, 1, "over 2^31 bytes"},
      {0x7FFFFFFF, 16, 22050, 2, "far over 2^31 bytes"},
  };
  for (const Case& c : cases) {
    auto* buffer = static_cast<DirectSoundBuffer*>(device.CreateBuffer());
    EXPECT_FALSE(buffer->Create(0, c.samples, c.bits, c.rate, c.channels)) << c.why;
    EXPECT_STREQ(buffer->GetErrorText(), "Failed to create audio buffer") << c.why;
    // A refused Create leaves a buffer of size 0 that cannot be locked.
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    EXPECT_FALSE(buffer->Lock(SOUND_LOCK_WRITE)) << c.why;
  }
  EXPECT_TRUE(log.Contains("Failed to create audio buffer"));
  SetLogMask("");
}

TEST_F(SilentSound, BuffersTakeSamplesButMakeNoVoices) {
  SoundBuffer* buffer = Make(100, 16, 2);
  // 100 samples × 2 bytes × 2 channels is 400 bytes.
  EXPECT_EQ(buffer->GetSizeInBytes(), 400u);
  EXPECT_EQ(buffer->GetNumSamples(), 100);
  std::vector<uint8_t> data(400, 0x11);
  EXPECT_TRUE(buffer->SetData(data.data()));
  EXPECT_EQ(buffer->GetLockMode(), SOUND_UNLOCKED);
  EXPECT_EQ(buffer->GetData(), nullptr);
  ASSERT_TRUE(buffer->Lock(SOUND_LOCK_READ));
  // Each 16-bit sample reads 0x1111 and returns it in the top half.
  EXPECT_EQ(buffer->GetSample(3), 0x11110000);
  // With no output there is nothing to duplicate, so no voice is made and the error text says so.
  EXPECT_EQ(buffer->CreateVoice(0, false), nullptr);
  EXPECT_STREQ(static_cast<DirectSoundBuffer*>(buffer)->GetErrorText(), "Failed to duplicate sound buffer");
  EXPECT_EQ(device.GetFreeBuffers(), 0);
  EXPECT_EQ(device.GetCaps(), 0u);
  EXPECT_TRUE(device.Update());
  device.SetMasterVolume(0.5f);
  device.StopAll();

  EXPECT_EQ(device.GetNumBuffers(), 1);
  // Releasing the buffer takes it off the device's count.
  ReleaseSoundBuffer(buffer);
  EXPECT_EQ(device.GetNumBuffers(), 0);
}

TEST_F(SilentSound, CreateSoundDeviceMakesTheGlobalDevice) {
  std::unique_ptr<SoundDevice> made(CreateSoundDevice());
  ASSERT_NE(made, nullptr);
  // Creating the device also makes it the global device. The unique_ptr owns it for the test.
  EXPECT_EQ(GlobalSoundDevice, made.get());
  EXPECT_STREQ(made->GetName(), "DirectSound");
  // The tests' output is OpenAL Soft's null backend: a device, silently.
  EXPECT_TRUE(made->Init(5, nullptr, 16, 22050, 2)) << made->GetErrorText();
  // Only after Init does the device report the created and 3D-listener capabilities that an
  // uninitialised one lacks.
  EXPECT_EQ(made->GetCaps(), DirectSoundDevice::CAPS_CREATED | DirectSoundDevice::CAPS_LISTENER_3D);
}

}  // namespace
