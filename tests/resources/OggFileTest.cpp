// The Ogg Vorbis decoder behind the sound resource: the same samples as the
// reference decoder alone, chained streams, files cut short, damaged pages,
// and files that crashed the earlier decoder.
#include "resources/OggFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OggTestFiles.h"
#include "common/LogRecorder.h"

namespace {

OggSound DecodeOgg(const std::string& file, int* error = nullptr) {
  OggSound sound;
  int result = DecodeOgg(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "test.ogg", sound);
  if (error) *error = result;
  return sound;
}

int CountLines(const LogRecorder& log, const std::string& part) {
  int count = 0;
  for (const auto& line : log.Lines()) count += line.text.find(part) != std::string::npos;
  return count;
}

std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(KAVEL_RESOURCES_TEST_DATA) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OggFileTest, DecodesWhatTheReferenceDecoderGivesAlone) {
  LogRecorder log;
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::string file = EncodeOgg(22050, channels, 30000);
    OvReadResult expected = DecodeWithOvRead(file);
    ASSERT_FALSE(expected.samples.empty());
    int error = -1;
    OggSound sound = DecodeOgg(file, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(sound.rate, 22050);
    EXPECT_EQ(sound.channels, channels);
    EXPECT_EQ(sound.samples, 30000);
    EXPECT_EQ(sound.data, expected.samples);
  }
  EXPECT_TRUE(log.Lines().empty());
}

TEST(OggFileTest, ChainedStreamsOfTheSameLayoutPlayOneAfterAnother) {
  const std::string first = EncodeOgg(22050, 2, 5000, 7);
  const std::string second = EncodeOgg(22050, 2, 3000, 8);
  LogRecorder log;
  OggSound sound = DecodeOgg(first + second);
  OggSound alone = DecodeOgg(first);
  OggSound after = DecodeOgg(second);
  ASSERT_EQ(sound.samples, 8000);
  std::vector<int16_t> joined = alone.data;
  joined.insert(joined.end(), after.data.begin(), after.data.end());
  EXPECT_EQ(sound.data, joined);
  EXPECT_TRUE(log.Lines().empty());
}

// Two links of different content: both decode, in order, from the first
// sample, exactly as the reference decoder gives them after seeking to 0.
TEST(OggFileTest, ChainedLinksOfDifferentContentDecodeInOrderFromTheFirstSample) {
  const std::string first = EncodeOgg(44100, 2, 7000, 21, 1.0f);
  const std::string second = EncodeOgg(44100, 2, 4000, 22, 2.7f);
  LogRecorder log;
  OggSound sound = DecodeOgg(first + second);
  OvReadResult reference = DecodeWithOvRead(first + second);
  ASSERT_EQ(sound.samples, 11000);
  EXPECT_EQ(sound.data, reference.samples);
  std::vector<int16_t> joined = DecodeOgg(first).data;
  const std::vector<int16_t> after = DecodeOgg(second).data;
  ASSERT_NE(std::vector<int16_t>(joined.begin(), joined.begin() + 4000 * 2), after);
  joined.insert(joined.end(), after.begin(), after.end());
  EXPECT_EQ(sound.data, joined);
  EXPECT_TRUE(log.Lines().empty());
}

// A later link whose headers are broken: the first link plays and the rest is
// dropped with one line. (Opened for seeking, the reference decoder refuses
// this whole file, and leaks its list of the link's serial numbers.)
TEST(OggFileTest, AChainWithABrokenLaterLinkKeepsTheFirstLink) {
  const std::string first = EncodeOgg(22050, 1, 5000, 31);
  std::string second = EncodeOgg(22050, 1, 3000, 32, 2.0f);
  const std::vector<size_t> pages = OggPages(second);
  ASSERT_GE(pages.size(), 2u);
  second[pages[0] + 28 + 7] = 1;  // a Vorbis version other than 0, with a checksum that fits
  FixChecksum(second, pages[0]);
  LogRecorder log;
  int error = -1;
  OggSound sound = DecodeOgg(first + second, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(sound.data, DecodeOgg(first).data);
  EXPECT_EQ(CountLines(log, "Ogg file 'test.ogg': decoding stopped"), 1);
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(OggFileTest, ALinkOfAnotherLayoutEndsTheSound) {
  const std::string first = EncodeOgg(22050, 2, 5000, 7);
  for (const std::string& other : {EncodeOgg(44100, 2, 3000, 8), EncodeOgg(22050, 1, 3000, 8)}) {
    LogRecorder log;
    OggSound sound = DecodeOgg(first + other);
    EXPECT_EQ(sound.samples, 5000);
    EXPECT_EQ(sound.data, DecodeOgg(first).data);
    EXPECT_EQ(CountLines(log, "Ogg file 'test.ogg': a chained stream of another rate or channel count"), 1);
  }
}

TEST(OggFileTest, AFileCutInsideAPageKeepsWhatDecodesWithOneWarning) {
  const std::string file = EncodeOgg(22050, 1, 40000);
  std::vector<size_t> pages = OggPages(file);
  ASSERT_GE(pages.size(), 5u);
  // Cut in the middle of the third page from the end, and just after the last page's header.
  for (size_t cut : {pages[pages.size() - 3] + 40, pages.back() + 30}) {
    SCOPED_TRACE(cut);
    LogRecorder log;
    int error = -1;
    OggSound sound = DecodeOgg(file.substr(0, cut), &error);
    EXPECT_EQ(error, 0);
    EXPECT_GT(sound.samples, 0);
    EXPECT_LT(sound.samples, 40000);
    std::vector<int16_t> whole = DecodeOgg(file).data;
    EXPECT_TRUE(std::equal(sound.data.begin(), sound.data.end(), whole.begin()));
    EXPECT_EQ(CountLines(log, "Ogg file 'test.ogg' ends before its end-of-stream page"), 1);
    EXPECT_EQ(log.Lines().size(), 1u);
  }
}

TEST(OggFileTest, ADamagedPageIsSkippedAndReported) {
  const std::string file = EncodeOgg(22050, 2, 40000);
  std::vector<size_t> pages = OggPages(file);
  ASSERT_GE(pages.size(), 6u);
  std::string damaged = file;
  damaged[pages[4] + 60] ^= 0x5A;  // inside an audio page's body: its checksum no longer fits
  LogRecorder log;
  int error = -1;
  OggSound sound = DecodeOgg(damaged, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(CountLines(log, "Ogg file 'test.ogg': a damaged or missing page was skipped"), 1);
  // Exactly what the reference decoder keeps: the damaged page's bytes are never played.
  EXPECT_EQ(sound.data, DecodeWithOvRead(damaged).samples);
  EXPECT_LT(sound.samples, 40000);
}

TEST(OggFileTest, RefusesWhatIsNotOggVorbis) {
  LogRecorder quiet;
  const std::string file = EncodeOgg(22050, 1, 3000);
  const std::string cases[] = {"", "OggS", "OggS but not really", file.substr(0, 40), "RIFF" + file.substr(4)};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    int error = 0;
    OggSound sound = DecodeOgg(bytes, &error);
    EXPECT_LT(error, 0);
    EXPECT_EQ(sound.samples, 0);
    EXPECT_TRUE(sound.data.empty());
  }
}

// Mutations of the suite's tone that crashed the earlier decoder (a free of an
// invalid pointer, a read out of bounds): they load or are refused, cleanly.
TEST(OggFileTest, FilesThatCrashedTheEarlierDecoderAreHandled) {
  LogRecorder quiet;
  for (const char* name : {"mutated-double-free.ogg", "mutated-double-free-2.ogg", "mutated-bad-read.ogg"}) {
    SCOPED_TRACE(name);
    const std::string file = ReadFixture(name);
    ASSERT_FALSE(file.empty());
    int error = 0;
    OggSound sound = DecodeOgg(file, &error);
    if (error == 0) {
      EXPECT_EQ(sound.data.size(), size_t(sound.samples) * size_t(sound.channels));
      EXPECT_EQ(sound.data, DecodeWithOvRead(file).samples);
    }
  }
}

TEST(OggFileTest, PageWalkFindsCutAndUnfinishedStreams) {
  const std::string file = EncodeOgg(22050, 1, 3000);
  const auto ends = [](const std::string& bytes) {
    return OggEndsEarly(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  EXPECT_FALSE(ends(file));
  EXPECT_FALSE(ends(file + EncodeOgg(22050, 1, 3000, 2)));
  EXPECT_TRUE(ends(file.substr(0, file.size() - 1)));
  EXPECT_TRUE(ends(file.substr(0, OggPages(file).back())));  // whole pages, none with the end flag
  EXPECT_TRUE(ends(file.substr(0, OggPages(file).back() + 10)));
}

}  // namespace
