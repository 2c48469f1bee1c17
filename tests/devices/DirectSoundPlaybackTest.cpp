// What the sound device plays, heard exactly: every test renders frames by
// hand from OpenAL Soft's loopback output (44100 Hz stereo floats).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/math/Quaternion.h"
#include "devices/DirectSoundDevice.h"
#include "devices/SoundTestTones.h"
#include "platform/audio/AudioOutput.h"

namespace {

// This matches the loopback output's rate, so one buffer sample is one output frame at pitch 1.
constexpr int kRate = 44100;
// Gain changes ramp in over a few mixing updates; levels are measured after.
constexpr size_t kSettle = 2048;
// The number of frames measured after the settle frames.
constexpr size_t kMeasure = 4096;

class LoopbackSound : public testing::Test {
 protected:
  // A failed Init ends the test with the device's error text.
  void SetUp() override { ASSERT_TRUE(device.Init(5, nullptr, 16, kRate, 2)) << device.GetErrorText(); }

  // A buffer with a 440 Hz tone at half amplitude.
  SoundBuffer* MakeToneBuffer(int samples, uint32_t flags = 0, int bits = 16, int channels = 1,
                              bool bothChannels = false) {
    // The same flags, bits and channel count go to Create and to MakeTone, so the tone bytes match
    // the buffer's format.
    SoundBuffer* buffer = device.CreateBuffer();
    EXPECT_TRUE(buffer->Create(flags, samples, bits, kRate, channels));
    std::vector<uint8_t> tone = MakeTone(samples, kRate, bits, channels, 0.5f, bothChannels);
    EXPECT_TRUE(buffer->SetData(tone.data()));
    return buffer;
  }
  std::vector<float> Render(size_t frames) {
    // Frames are interleaved left and right, two floats each.
    std::vector<float> out(frames * 2);
    device.GetOutput()->RenderFrames(out.data(), int(frames));
    return out;
  }
  // Left and right level once the mix has settled.
  std::pair<double, double> Levels() {
    // The root-mean-square level of each channel is taken over the last kMeasure frames only,
    // after the ramp has settled.
    std::vector<float> frames = Render(kSettle + kMeasure);
    return {ChannelRms(frames, 2, 0, kSettle, kSettle + kMeasure),
            ChannelRms(frames, 2, 1, kSettle, kSettle + kMeasure)};
  }
  // A looping 3D voice with distances 1..100.
  SoundVoice* Make3DVoice() {
    // This is a one-second tone that loops, so it keeps sounding through every measurement.
    SoundVoice* voice = MakeToneBuffer(kRate, SOUND_BUFFER_3D)->CreateVoice(0, true);
    voice->SetMinDistance(1.0f);
    voice->SetMaxDistance(100.0f);
    return voice;
  }

  // With loopback output, frames are mixed only when Render asks for them.
  DirectSoundDevice device{DirectSoundDevice::Output::Loopback};
};

TEST_F(LoopbackSound, HalfVolumePlaysAtMinusSixDecibels) {
  SoundVoice* voice = MakeToneBuffer(kRate)->CreateVoice(0, true);
  auto [fullLeft, fullRight] = Levels();
  EXPECT_GT(fullLeft, 0.05);
  EXPECT_NEAR(fullLeft, fullRight, fullLeft * 0.01) << "a centred 2D voice";
  EXPECT_NEAR(ChannelFrequency(Render(kMeasure), 2, 0, 0, kMeasure, kRate), kToneHz, 10.0);

  voice->SetVolume(0.5f);
  auto [halfLeft, halfRight] = Levels();
  // Volume 0.5 becomes level -600, and level -600 becomes a gain of 10^(-0.3) ≈ 0.501, within 2%.
  EXPECT_NEAR(halfLeft / fullLeft, 0.501, 0.501 * 0.02);
  EXPECT_NEAR(halfRight / fullRight, 0.501, 0.501 * 0.02);

  // Master volume scales the whole mix the same way.
  voice->SetVolume(1.0f);
  device.SetMasterVolume(0.5f);
  // Master volume 0.5 on its own gives the same 0.501 ratio.
  EXPECT_NEAR(Levels().first / fullLeft, 0.501, 0.501 * 0.02);
}

TEST_F(LoopbackSound, ThreeDVoiceIsPlacedInTheEnginesLeftHandedSpace) {
  SoundVoice* voice = Make3DVoice();
  voice->SetPosition(float3(5.0f, 0.0f, 0.0f));
  // Positions take effect only at Update.
  ASSERT_TRUE(device.Update());
  auto [left, right] = Levels();
  EXPECT_GT(right, 2.0 * left) << "engine +x is on the right";

  voice->SetPosition(float3(0.0f, 0.0f, 5.0f));
  ASSERT_TRUE(device.Update());
  std::tie(left, right) = Levels();
  EXPECT_GT(left, 0.01);
  EXPECT_NEAR(left, right, left * 0.02) << "engine +z is straight ahead";

  quaternion turned;
  // A half turn about +y faces the listener backwards, so +x swaps sides.
  turned.FromAxisAngle(std::numbers::pi_v<float>, float3(0.0f, 1.0f, 0.0f));
  device.SetListenerOrientation(turned);
  voice->SetPosition(float3(5.0f, 0.0f, 0.0f));
  ASSERT_TRUE(device.Update());
  std::tie(left, right) = Levels();
  EXPECT_GT(left, 2.0 * right) << "turned round, +x is on the left";
}

TEST_F(LoopbackSound, MovesAreHeardOnlyAfterUpdate) {
  SoundVoice* voice = Make3DVoice();
  voice->SetPosition(float3(5.0f, 0.0f, 0.0f));
  ASSERT_TRUE(device.Update());
  voice->SetPosition(float3(-5.0f, 0.0f, 0.0f));
  // The new position is pending until the next Update. The mix still places the voice on the right
  // while GetPosition already returns the new value.
  EXPECT_TRUE(device.IsListenerDirty());
  auto [left, right] = Levels();
  EXPECT_GT(right, 2.0 * left) << "the move waits for the commit";
  EXPECT_EQ(voice->GetPosition(), float3(-5.0f, 0.0f, 0.0f));

  ASSERT_TRUE(device.Update());
  EXPECT_FALSE(device.IsListenerDirty());
  std::tie(left, right) = Levels();
  EXPECT_GT(left, 2.0 * right);
}

TEST_F(LoopbackSound, DistanceAttenuatesInverselyAndMutesPastMaximum) {
  SoundVoice* voice = Make3DVoice();
  voice->SetPosition(float3(0.0f, 0.0f, 1.0f));
  ASSERT_TRUE(device.Update());
  double atMinimum = Levels().first;
  voice->SetPosition(float3(0.0f, 0.0f, 4.0f));
  ASSERT_TRUE(device.Update());
  // The level goes as min/distance: at 4 × min it is a quarter.
  EXPECT_NEAR(Levels().first / atMinimum, 0.25, 0.25 * 0.02) << "inverse distance: a quarter at 4 x min";

  voice->SetPosition(float3(0.0f, 0.0f, 150.0f));
  ASSERT_TRUE(device.Update());
  // At 150, past the maximum of 100, the voice is muted rather than attenuated.
  EXPECT_TRUE(static_cast<DirectSoundVoice*>(voice)->IsMuted());
  EXPECT_LT(Levels().first, 1e-6) << "silent beyond the maximum distance";

  voice->SetPosition(float3(0.0f, 0.0f, 90.0f));
  ASSERT_TRUE(device.Update());
  // At 90, inside the maximum, the inverse law holds again: 1/90 within 5%.
  EXPECT_NEAR(Levels().first / atMinimum, 1.0 / 90.0, 1.0 / 90.0 * 0.05);
}

TEST_F(LoopbackSound, StopSilencesWithinTenMilliseconds) {
  SoundVoice* voice = MakeToneBuffer(kRate)->CreateVoice(0, true);
  Render(kSettle);
  voice->Stop();
  EXPECT_EQ(voice->GetState(), VOICE_STOPPED);
  // 441 frames (10 ms at 44100 Hz) let the stop fade out. After that every sample must be exactly
  // zero.
  Render(kRate / 100);
  std::vector<float> after = Render(kMeasure);
  for (float sample : after) ASSERT_EQ(sample, 0.0f);
}

TEST_F(LoopbackSound, VoiceFinishesAtTheSoundsEnd) {
  SoundVoice* voice = MakeToneBuffer(1000)->CreateVoice(0, false);
  EXPECT_EQ(voice->GetState(), VOICE_PLAYING);
  // The 1000 non-looping samples run out well within 4096 frames.
  Render(4096);
  EXPECT_EQ(voice->GetState(), VOICE_FINISHED);

  voice->Play(0, false);  // starts again from the beginning
  EXPECT_EQ(voice->GetState(), VOICE_PLAYING);
  Render(4096);
  EXPECT_EQ(voice->GetState(), VOICE_FINISHED);
}

TEST_F(LoopbackSound, PlayPositionFollowsTheFramesRendered) {
  SoundVoice* voice = MakeToneBuffer(kRate)->CreateVoice(0, false);
  Render(4410);
  // The position counts samples played, so it must track frames rendered, here within 64.
  EXPECT_NEAR(voice->GetPlayPosition(), 4410, 64);

  voice->Pause();
  EXPECT_EQ(voice->GetState(), VOICE_PAUSED);
  int paused = voice->GetPlayPosition();
  Render(4410);
  EXPECT_EQ(voice->GetPlayPosition(), paused);

  voice->SetPlayPosition(kRate / 2);
  EXPECT_EQ(voice->GetPlayPosition(), kRate / 2);

  // Double pitch runs through the samples twice as fast.
  voice->Play(0, false);
  voice->SetPitch(2.0f);
  EXPECT_FLOAT_EQ(voice->GetPitch(), 2.0f);
  Render(4410);
  // At pitch 2, 4410 frames consume 8820 samples. The position was reset to 0 by Play, so it lands
  // near 8820.
  EXPECT_NEAR(voice->GetPlayPosition(), 8820, 128);
}

TEST_F(LoopbackSound, EightBitAndSixteenBitTonesPlayAlike) {
  SoundVoice* wide = MakeToneBuffer(kRate, 0, 16)->CreateVoice(0, true);
  double level16 = Levels().first;
  wide->Stop();
  MakeToneBuffer(kRate, 0, 8)->CreateVoice(0, true);
  // The 8-bit tone has the same amplitude, so its level must match the 16-bit one within 2%.
  EXPECT_NEAR(Levels().first / level16, 1.0, 0.02);
}

TEST_F(LoopbackSound, StereoBufferKeepsItsChannelsAndPans) {
  // The tone is on the left channel only.
  SoundVoice* voice = MakeToneBuffer(kRate, 0, 16, 2)->CreateVoice(0, true);
  auto [left, right] = Levels();
  EXPECT_GT(left, 0.05);
  // Nothing is written to the right channel, so only mixing leakage may reach it.
  EXPECT_LT(right, left * 0.5);

  voice->SetPan(1.0f);
  EXPECT_FLOAT_EQ(voice->GetPan(), 1.0f);
  std::tie(left, right) = Levels();
  EXPECT_GT(right, 2.0 * left) << "panned hard right, the left channel moves right";
}

TEST_F(LoopbackSound, PanPlacesAMonoVoiceOnTheLeftRightArc) {
  SoundVoice* voice = MakeToneBuffer(kRate)->CreateVoice(0, true);
  voice->SetPan(-1.0f);
  auto [left, right] = Levels();
  EXPECT_GT(left, 2.0 * right);
  voice->SetPan(0.0f);
  std::tie(left, right) = Levels();
  EXPECT_NEAR(left, right, left * 0.01);
  voice->SetPan(0.5f);
  std::tie(left, right) = Levels();
  EXPECT_GT(right, 2.0 * left);
  // A half-right pan still leaves some signal on the left.
  EXPECT_GT(left, 0.0) << "half right still reaches the left";
}

TEST_F(LoopbackSound, StereoBufferWithThe3DFlagIsPlain) {
  SoundBuffer* buffer = MakeToneBuffer(kRate, SOUND_BUFFER_3D, 16, 2, true);
  EXPECT_EQ(buffer->TestFlags(SOUND_BUFFER_3D), SOUND_BUFFER_3D);
  SoundVoice* voice = buffer->CreateVoice(0, true);
  // A stereo buffer makes a plain voice even with the 3D flag set. Turning 3D on is refused, and
  // position and distance settings are ignored, leaving the defaults.
  EXPECT_FALSE(voice->Is3DEnabled());
  voice->Set3DEnabled(true);
  EXPECT_FALSE(voice->Is3DEnabled());
  voice->SetPosition(float3(5.0f, 0.0f, 0.0f));
  voice->SetMaxDistance(1.0f);
  EXPECT_EQ(voice->GetPosition(), float3());
  EXPECT_EQ(voice->GetConeOrientation(), float3(0.0f, 0.0f, 1.0f));
  voice->SetPan(0.5f);
  EXPECT_FLOAT_EQ(voice->GetPan(), 0.5f);
}

TEST_F(LoopbackSound, ThreeDVoiceWithThreeDOffIsCentredAndPans) {
  SoundVoice* voice = Make3DVoice();
  voice->SetPosition(float3(5.0f, 0.0f, 0.0f));
  voice->SetPan(1.0f);
  // A 3D voice reads its pan as 0 and drops the pan it was given.
  EXPECT_EQ(voice->GetPan(), 0.0f) << "3D voices have no pan";
  voice->Set3DEnabled(false);
  ASSERT_TRUE(device.Update());
  auto [left, right] = Levels();
  // With 3D off, the +5 position no longer counts and the voice plays centred.
  EXPECT_NEAR(left, right, left * 0.02);
  voice->SetPan(-1.0f);
  std::tie(left, right) = Levels();
  EXPECT_GT(left, 2.0 * right);
}

TEST_F(LoopbackSound, SetFlagsIsRefusedWhileTheBufferHasAVoice) {
  SoundBuffer* buffer = MakeToneBuffer(kRate, SOUND_BUFFER_3D);
  SoundVoice* voice = buffer->CreateVoice(0, true);
  // This is refused while the voice exists, so the 3D flag stays set.
  buffer->SetFlags(SOUND_BUFFER_3D, 0);
  EXPECT_EQ(buffer->TestFlags(SOUND_BUFFER_3D), SOUND_BUFFER_3D);
  delete voice;
  EXPECT_EQ(buffer->GetNumVoices(), 0);
  buffer->SetFlags(SOUND_BUFFER_3D, 0);
  EXPECT_EQ(buffer->TestFlags(SOUND_BUFFER_3D), 0u);
  // With 3D cleared, a new voice starts in 2D.
  EXPECT_FALSE(buffer->CreateVoice(0, true)->Is3DEnabled()) << "voices of a buffer with 3D cleared start in 2D";
}

TEST_F(LoopbackSound, UpdateWaitsForAPlayingVoice) {
  ASSERT_TRUE(device.Update());  // commits nothing: no voice plays
  // Update returns true, but the listener stays dirty until there is a playing voice to commit to.
  EXPECT_TRUE(device.IsListenerDirty());
  SoundVoice* voice = Make3DVoice();
  voice->Stop();
  device.SetListenerPosition(float3(1.0f, 2.0f, 3.0f));
  // A stopped voice does not count as playing, so the listener stays dirty.
  EXPECT_TRUE(device.Update());
  EXPECT_TRUE(device.IsListenerDirty());
  voice->Play(0, true);
  EXPECT_TRUE(device.Update());
  EXPECT_FALSE(device.IsListenerDirty());
  EXPECT_EQ(device.GetListenerPosition(), float3(1.0f, 2.0f, 3.0f));
}

TEST_F(LoopbackSound, DisablingStopsAndMutes) {
  SoundVoice* voice = MakeToneBuffer(kRate)->CreateVoice(0, true);
  device.SetEnabled(false);
  EXPECT_FALSE(device.IsEnabled());
  EXPECT_EQ(voice->GetState(), VOICE_STOPPED);
  voice->Play(0, true);
  EXPECT_LT(Levels().first, 1e-6);
  device.SetEnabled(true);
  EXPECT_GT(Levels().first, 0.05);
}

TEST_F(LoopbackSound, DeviceReportsCapsSourcesAndListener) {
  EXPECT_EQ(device.GetCaps(), DirectSoundDevice::CAPS_CREATED | DirectSoundDevice::CAPS_LISTENER_3D);
  EXPECT_STREQ(device.GetName(), "DirectSound");
  EXPECT_EQ(device.GetRate(), kRate);
  EXPECT_EQ(device.GetBits(), 16);
  EXPECT_EQ(device.GetChannels(), 2);
  int free = device.GetFreeBuffers();
  // One voice takes one from the free count.
  EXPECT_GT(free, 16);
  SoundBuffer* buffer = MakeToneBuffer(100);
  buffer->CreateVoice(0, false);
  EXPECT_EQ(device.GetFreeBuffers(), free - 1);

  quaternion orientation = QuaternionFromEuler(0.3f, -1.1f, 0.2f);
  device.SetListenerOrientation(orientation);
  quaternion back = device.GetListenerOrientation();
  float dot = back.x * orientation.x + back.y * orientation.y + back.z * orientation.z + back.w * orientation.w;
  // q and -q are the same rotation, so the read-back must match up to sign: |dot| ≈ 1.
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
  // A listener with no velocity set reports zero velocity.
  EXPECT_EQ(device.GetListenerVelocity(), float3());
}

TEST_F(LoopbackSound, VoiceHolderIsClearedWhenItsBufferGoes) {
  SoundBuffer* buffer = MakeToneBuffer(kRate);
  SoundVoice* held = buffer->CreateVoice(0, true);
  // The device writes null through a registered holder when it deletes that voice.
  held->SetHolder(&held);
  SoundVoice* other = buffer->CreateVoice(0, true);
  SoundVoice* otherCopy = other;
  other->SetHolder(&otherCopy);
  // Create on a buffer that has voices deletes them first, nulling both holders.
  ASSERT_TRUE(buffer->Create(0, 200, 16, kRate, 1)) << "a reload deletes the voices";
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(otherCopy, nullptr);

  held = buffer->CreateVoice(0, true);
  held->SetHolder(&held);
  // ReleaseBuffer deletes the buffer's voices too, so the holder is nulled and the buffer count
  // drops to 0.
  device.ReleaseBuffer(buffer);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(device.GetNumBuffers(), 0);
}

TEST(DirectSoundShutdown, DeviceDeletesBuffersAndClearsHolders) {
  // Constructing the device sets the global pointer before Init.
  auto* device = new DirectSoundDevice(DirectSoundDevice::Output::Loopback);
  EXPECT_EQ(GlobalSoundDevice, device);
  ASSERT_TRUE(device->Init(1, nullptr, 16, kRate, 2));
  SoundBuffer* buffer = device->CreateBuffer();
  ASSERT_TRUE(buffer->Create(0, 100, 8, kRate, 1));
  SoundVoice* held = buffer->CreateVoice(0, true);
  ASSERT_NE(held, nullptr);
  held->SetHolder(&held);
  // Deleting the device deletes its buffers and voices, nulls each holder and clears the global
  // pointer.
  delete device;
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(GlobalSoundDevice, nullptr);
}

}  // namespace
