/*
 * Exercises the disk reader streams and the byte scrambler they share with the writers. Files are
 * written raw through the fixture's temp folder, then opened with text or binary and descramble
 * flags. The tests check that CR LF becomes LF only in text mode, and that characters given back
 * with UngetChar come again through both GetChar and block Read. They also check that Tell reports
 * file offsets rather than delivered counts. Finally, scrambling or descrambling a run split
 * anywhere into two blocks must give the same bytes as one byte at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/FileSystemFixture.h"
#include "core/ReaderStream.h"
#include "core/Scrambler.h"

namespace {

class DiskStreamTest : public FileSystemFixture {};

// Produces the bytes as they would lie on disk, one byte at a time through a fresh Scrambler; the
// other tests compare their block results against this.
std::string Scrambled(const std::string& plain) {
  Scrambler scrambler;
  std::string stored;
  for (char c : plain) stored.push_back(char(scrambler.Scramble(uint8_t(c))));
  return stored;
}

}  // namespace

TEST(Scrambling, MatchesTheKnownBytesAndRoundTrips) {
  // R and S start at 0; S steps by 0xD3: 0x41, 0x42^0x41^0xD3, 0x43^0x42^0xA6, 0x44^0x43^0x79.
  EXPECT_EQ(Scrambled("ABCD"), std::string("\x41\xD0\xA7\x7E"));
  std::string all;
  // 7 is odd, so i * 7 modulo 256 reaches every byte value within the first 256 steps, and 600
  // bytes run the keys well beyond that.
  for (int i = 0; i < 600; ++i) all.push_back(char(i * 7));
  std::string stored = Scrambled(all);
  // A fresh Scrambler starts from the same state as the one that scrambled, so descrambling in the
  // same order recovers the text.
  Scrambler reader;
  std::string plain;
  for (char c : stored) plain.push_back(char(reader.Descramble(uint8_t(c))));
  EXPECT_EQ(plain, all);
}

TEST(Scrambling, BlocksOfAnyLengthAndStartDescrambleAsByteByByte) {
  std::string all;
  for (int i = 0; i < 300; ++i) all.push_back(char(i * 37 + 11));
  std::string stored = Scrambled(all);
  // Two blocks split at every place, so the word-wide walk starts at every
  // key and meets every tail length.
  for (size_t cut = 0; cut <= stored.size(); ++cut) {
    // Each split starts from a fresh copy and a fresh reader, so the second call must continue
    // from whatever key state the first left; cut 0 and the full size give an empty block.
    std::string bytes = stored;
    Scrambler reader;
    reader.Descramble(reinterpret_cast<uint8_t*>(bytes.data()), cut);
    reader.Descramble(reinterpret_cast<uint8_t*>(bytes.data()) + cut, bytes.size() - cut);
    ASSERT_EQ(bytes, all) << "split at " << cut;
  }
}

TEST(Scrambling, BlocksOfAnyLengthAndStartScrambleAsByteByByte) {
  std::string all;
  for (int i = 0; i < 300; ++i) all.push_back(char(i * 53 + 5));
  std::string stored = Scrambled(all);
  for (size_t cut = 0; cut <= all.size(); ++cut) {
    std::string bytes = all;
    Scrambler writer;
    writer.Scramble(reinterpret_cast<uint8_t*>(bytes.data()), cut);
    writer.Scramble(reinterpret_cast<uint8_t*>(bytes.data()) + cut, bytes.size() - cut);
    ASSERT_EQ(bytes, stored) << "split at " << cut;
    // From one block into another, as the code cache is scrambled.
    std::string into(all.size(), '\0');
    Scrambler copier;
    const auto* from = reinterpret_cast<const uint8_t*>(all.data());
    // This overload reads from one buffer and writes to another, leaving the source unchanged, so
    // the same text feeds every split.
    copier.Scramble(from, reinterpret_cast<uint8_t*>(into.data()), cut);
    copier.Scramble(from + cut, reinterpret_cast<uint8_t*>(into.data()) + cut, all.size() - cut);
    ASSERT_EQ(into, stored) << "into another block, split at " << cut;
  }
}

TEST_F(DiskStreamTest, TextModeTurnsCrLfIntoLf) {
  struct Case {
    std::string bytes;
    int flags;
    std::string read;
  } cases[] = {
      {"a\r\nb\r", 0, "a\nb\r"},  // a lone CR stays
      {"\r\r\n\r", 0, "\r\n\r"},
      {"x\r\n\r\ny", 0, "x\n\ny"},
      {"a\r\nb\r", READ_BINARY, "a\r\nb\r"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same file, then reads it twice: once through ReadAll and once with
    // a single Read into 16 bytes, more than any case needs.
    temp.Write("crlf.txt", c.bytes);
    EXPECT_EQ(ReadAll(fileSystem->OpenRead("crlf.txt", c.flags)), c.read) << c.flags;
    ReaderStream* reader = fileSystem->OpenRead("crlf.txt", c.flags);
    char block[16] = {};
    EXPECT_EQ(reader->Read(block, sizeof block), int(c.read.size()));
    EXPECT_EQ(std::string(block, c.read.size()), c.read);
    EXPECT_EQ(reader->GetMode(), c.flags & READ_BINARY ? STREAM_MODE_BINARY : STREAM_MODE_TEXT);
    // GetSize counts bytes on disk, so in text mode it exceeds what Read returns: "a\r\nb\r" is 5
    // bytes but reads as 4.
    EXPECT_EQ(reader->GetSize(), int(c.bytes.size())) << "the size on disk";
    delete reader;
  }
  temp.Write("lines.txt", "first\r\nsecond\r\n");
  ReaderStream* reader = fileSystem->OpenRead("lines.txt", 0);
  std::string line;
  // ReadLine drops the delimiter; after the second line nothing is left, so GetChar gives -1 and
  // Eof is set.
  reader->ReadLine(line, '\n');
  EXPECT_EQ(line, "first");
  reader->ReadLine(line, '\n');
  EXPECT_EQ(line, "second");
  EXPECT_EQ(reader->GetChar(), -1);
  EXPECT_TRUE(reader->Eof());
  delete reader;
}

TEST_F(DiskStreamTest, GivesBackSeveralCharactersInEveryMode) {
  const std::string plain = "ab\r\ncdefgh";
  temp.Write("plain.txt", plain);
  temp.Write("scrambled.txt", Scrambled(plain));
  struct Case {
    const char* file;
    int flags;
    std::string expected;
  } cases[] = {
      {"plain.txt", READ_BINARY, plain},
      {"plain.txt", 0, "ab\ncdefgh"},
      {"scrambled.txt", READ_DESCRAMBLE | READ_BINARY, plain},
      {"scrambled.txt", READ_DESCRAMBLE, "ab\ncdefgh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " flags " + std::to_string(c.flags));
    ReaderStream* reader = fileSystem->OpenRead(c.file, c.flags);
    ASSERT_NE(reader, nullptr);
    std::string read;
    for (int i = 0; i < 5; ++i) read.push_back(char(reader->GetChar()));
    EXPECT_EQ(read, c.expected.substr(0, 5));
    // Giving back four of the five leaves only 'a' taken, so Tell gives file offset 1, the same in
    // every mode.
    for (int i = 0; i < 4; ++i) reader->UngetChar();
    int offset = reader->Tell();
    std::string again;
    for (int i = 0; i < 4; ++i) again.push_back(char(reader->GetChar()));
    EXPECT_EQ(again, c.expected.substr(1, 4)) << "the same plain characters, keys unmoved";
    reader->UngetChar();
    reader->UngetChar();
    char block[32] = {};
    // After reading to index 5 and giving back two, index 3 is next. The block read must therefore
    // start with the given-back characters and then continue from the file.
    int count = reader->Read(block, sizeof block);
    EXPECT_EQ(std::string(block, size_t(count)), c.expected.substr(3)) << "block reads deliver given-back bytes";
    EXPECT_EQ(reader->GetChar(), -1);
    reader->UngetChar();  // the end is no character: the last one comes back
    EXPECT_EQ(reader->GetChar(), c.expected.back());
    EXPECT_EQ(reader->GetChar(), -1);

    // Seeking back past the block read lands on index 1 because Tell gave a file offset, not a
    // count of delivered characters.
    reader->Seek(offset);
    EXPECT_EQ(char(reader->GetChar()), c.expected[1]) << "Tell names the next character's file offset";
    delete reader;
  }
}

TEST_F(DiskStreamTest, ReadsLittleEndianNumbersAndDelimitedText) {
  temp.Write("numbers.bin", std::string("\x34\x12\x78\x56\x34\x12name;rest", 15));
  ReaderStream* reader = fileSystem->OpenRead("numbers.bin", READ_BINARY);
  // Numbers are stored low byte first, so bytes 34 12 read as 0x1234.
  EXPECT_EQ(reader->ReadU16(), 0x1234);
  EXPECT_EQ(reader->ReadU32(), 0x12345678u);
  // ReadUntil returns the count before the delimiter and consumes the delimiter too; with a null
  // buffer those bytes are only skipped.
  EXPECT_EQ(reader->ReadUntil(nullptr, ';'), 4) << "a null buffer skips past the delimiter";
  char rest[8];
  // This call stops at end of file rather than at a ';' and still terminates the buffer, which
  // holds 4 characters plus the terminator.
  EXPECT_EQ(reader->ReadUntil(rest, ';'), 4);
  EXPECT_STREQ(rest, "rest");
  EXPECT_EQ(reader->Tell(), 15);
  delete reader;
}

TEST_F(DiskStreamTest, BlockReadsMatchCharacterReadsAtEveryBlockEdge) {
  // CRs alone, in pairs, before LF and last, so that some block of every size
  // ends on each of them; repeated past the give-back depth.
  std::string plain;
  for (int i = 0; i < 4; ++i) plain += "a\r\nb\r\r\nc\r\rd\r\n\r\nxyz\r";
  temp.Write("plain.txt", plain);
  temp.Write("scrambled.txt", Scrambled(plain));
  // The text as delivered in text mode, and the file offset of each character.
  std::string text;
  // offsets[k] is the file offset of the k-th delivered character, plus a final entry for end of
  // file, so Tell can be checked after a read of any length.
  std::vector<int> offsets;
  for (size_t i = 0; i < plain.size(); ++i) {
    offsets.push_back(int(i));
    // Only a CR directly before an LF collapses; a CR at the very end or before another CR is
    // kept.
    bool crLf = plain[i] == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n';
    text.push_back(crLf ? '\n' : plain[i]);
    if (crLf) ++i;
  }
  offsets.push_back(int(plain.size()));
  struct Case {
    const char* file;
    int flags;
  } cases[] = {{"plain.txt", 0}, {"scrambled.txt", READ_DESCRAMBLE}};
  for (const Case& c : cases) {
    // Block sizes 1 to 9 make some read end on each CR pattern.
    for (int block = 1; block <= 9; ++block) {
      SCOPED_TRACE(std::string(c.file) + " block " + std::to_string(block));
      ReaderStream* reader = fileSystem->OpenRead(c.file, c.flags);
      ASSERT_NE(reader, nullptr);
      std::string read;
      char buffer[16];
      for (int got; (got = reader->Read(buffer, block)) > 0;) {
        read.append(buffer, size_t(got));
        ASSERT_EQ(reader->Tell(), offsets[read.size()]);
        if (read.size() < 2) continue;
        // Give two back across the block edge; they come back unchanged.
        reader->UngetChar();
        // The two given back may straddle a CR LF pair, so Tell must step back by the file bytes
        // they covered, which can be 3 rather than 2.
        reader->UngetChar();
        ASSERT_EQ(reader->Tell(), offsets[read.size() - 2]);
        ASSERT_EQ(reader->GetChar(), uint8_t(read[read.size() - 2]));
        ASSERT_EQ(reader->GetChar(), uint8_t(read[read.size() - 1]));
      }
      EXPECT_EQ(read, text);
      EXPECT_TRUE(reader->Eof());
      delete reader;
    }
  }
}

TEST_F(DiskStreamTest, SeekBeforeTheStartChangesNothing) {
  temp.Write("plain.txt", "a\rb");
  temp.Write("scrambled.txt", Scrambled("a\rb"));
  for (int flags : {0, int(READ_DESCRAMBLE)}) {
    ReaderStream* reader = fileSystem->OpenRead(flags ? "scrambled.txt" : "plain.txt", flags);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetChar(), 'a');
    EXPECT_EQ(reader->GetChar(), '\r');  // 'b' was read to see past the CR
    // A negative seek must leave everything in place, including 'b', which was read ahead to judge
    // the CR: Tell stays 2 and 'b' is still delivered.
    reader->Seek(-1);
    EXPECT_EQ(reader->Tell(), 2) << flags;
    EXPECT_EQ(reader->GetChar(), 'b') << flags;
    reader->UngetChar();
    EXPECT_EQ(reader->GetChar(), 'b') << flags;
    delete reader;
  }
}
