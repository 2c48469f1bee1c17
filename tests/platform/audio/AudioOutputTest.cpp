// The platform's audio output on OpenAL Soft's loopback device: refusals and
// error texts. What the output plays is heard in the sound device's tests.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/AudioOutput.h"

namespace {

using platform::AudioOutput;

TEST(AudioOutput, LoopbackRefusesFormatsItCannotRender) {
  std::string error;
  EXPECT_EQ(AudioOutput::OpenLoopback(44100, 3, &error), nullptr);
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_EQ(AudioOutput::OpenLoopback(0, 2, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(AudioOutput, FailedCallsLeaveTheirTextOnceAndFailTheBatch) {
  std::string error;
  auto output = AudioOutput::OpenLoopback(22050, 1, &error);
  ASSERT_NE(output, nullptr) << error;
  EXPECT_TRUE(output->IsLoopback());
  EXPECT_EQ(output->GetRate(), 22050);
  EXPECT_EQ(output->GetChannels(), 1);
  EXPECT_GT(output->GetMaxSources(), 0);

  uint32_t buffer = output->CreateBuffer();
  ASSERT_NE(buffer, 0u);
  std::vector<uint8_t> samples(100, 0x80);
  EXPECT_FALSE(output->SetBufferData(buffer, samples.data(), 100, 12, 1, 22050)) << "12 bits";
  EXPECT_FALSE(output->SetBufferData(buffer, samples.data(), 100, 8, 3, 22050)) << "3 channels";
  ASSERT_TRUE(output->SetBufferData(buffer, samples.data(), 100, 8, 1, 22050));
  uint32_t source = output->CreateSource(buffer);
  ASSERT_NE(source, 0u);
  EXPECT_EQ(output->TakeError(), "");

  output->BeginBatch();
  output->SetGain(source, -1.0f);  // negative gains are invalid
  EXPECT_FALSE(output->CommitBatch());
  EXPECT_FALSE(output->TakeError().empty());
  EXPECT_EQ(output->TakeError(), "") << "the text is taken once";

  output->BeginBatch();
  output->SetGain(source, 0.5f);
  EXPECT_TRUE(output->CommitBatch());

  output->Play(source, false);
  std::vector<float> frames(256);
  output->RenderFrames(frames.data(), 256);
  EXPECT_EQ(output->GetSampleOffset(source), 0) << "100 samples played out";
  EXPECT_FALSE(output->IsPlaying(source));
  output->DeleteSource(source);
  output->DeleteBuffer(buffer);
  EXPECT_EQ(output->TakeError(), "");
}

}  // namespace
