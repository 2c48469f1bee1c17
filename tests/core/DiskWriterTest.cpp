/*
 * Tests the disk writer streams, whose output does not replace the target file until Close, so a
 * failed or unfinished save leaves the old contents. The tests cover the flags for creating
 * folders, clearing read-only and scrambling. They also cover case-insensitive folder matching,
 * overlong paths, and how a failure of the file system to take the data shows through Write,
 * Flush, Close and HasFailed. Each test writes through fileSystem and reads the result back
 * through the fixture's temp folder.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "common/FileSystemFixture.h"
#include "core/ReaderStream.h"
#include "core/WriterStream.h"

namespace {

class DiskWriterTest : public FileSystemFixture {};

}  // namespace

TEST_F(DiskWriterTest, ReplacesTheFileWhenItCloses) {
  temp.Write("save.txt", "old");
  WriterStream* writer = fileSystem->OpenWrite("save.txt", 0);
  ASSERT_NE(writer, nullptr);
  // Printf and WriteString return the byte count written; PutChar returns the character.
  EXPECT_EQ(writer->Printf("%d-%s\n", 7, "x"), 4);
  EXPECT_EQ(writer->WriteString("line"), 4);
  EXPECT_EQ(writer->PutChar('!'), '!');
  EXPECT_TRUE(writer->Flush());
  EXPECT_EQ(temp.Read("save.txt"), "old") << "the old file stays whole until the close";
  EXPECT_TRUE(writer->Close());
  EXPECT_FALSE(writer->HasFailed());
  delete writer;
  EXPECT_EQ(temp.Read("save.txt"), "7-x\nline!");

  writer = fileSystem->OpenWrite("user://prefs.txt", WRITE_CREATE_FOLDERS);
  ASSERT_NE(writer, nullptr);
  writer->WriteString("u");
  delete writer;  // the destructor closes as well
  EXPECT_EQ(temp.Read("user/prefs.txt"), "u");
}

// Pieces of any size, large ones first, between small ones or beyond the
// gathering buffer, reach the file whole and in order.
TEST_F(DiskWriterTest, PiecesOfEverySizeArriveInOrder) {
  // The sizes mix single bytes with runs of 16384, 65535, 70000 and 100000 bytes, so pieces fill,
  // split or bypass the gathering buffer.
  const std::vector<std::vector<size_t>> sequences = {
      {20000},           {20000, 3, 20000}, {5, 70000, 5},
      {16384, 16384, 16384, 16384, 1}, {1, 65535, 2}, {100000},
  };
  for (const std::vector<size_t>& sizes : sequences) {
    WriterStream* writer = fileSystem->OpenWrite("pieces.bin", WRITE_BINARY);
    ASSERT_NE(writer, nullptr);
    std::string expected;
    for (size_t size : sizes) {
      std::string piece(size, '\0');
      // Each byte depends on its position in the whole output, so a reordered or repeated piece
      // changes the result.
      for (size_t i = 0; i < size; ++i) piece[i] = char(expected.size() + i * 7);
      EXPECT_EQ(writer->Write(piece.data(), int(size)), int(size));
      expected += piece;
    }
    EXPECT_TRUE(writer->Close());
    delete writer;
    // Comparing with == keeps a failure from printing strings of up to 100000 bytes.
    EXPECT_TRUE(temp.Read("pieces.bin") == expected) << sizes.size() << " pieces, first " << sizes[0];
  }
}

TEST_F(DiskWriterTest, FlagsCreateFoldersAndClearReadOnly) {
  // Without WRITE_CREATE_FOLDERS a missing parent folder makes OpenWrite return null.
  EXPECT_EQ(fileSystem->OpenWrite("new/deep/file.txt", 0), nullptr);
  WriterStream* writer = fileSystem->OpenWrite("new/deep/file.txt", WRITE_CREATE_FOLDERS);
  ASSERT_NE(writer, nullptr);
  writer->WriteString("made");
  delete writer;
  EXPECT_EQ(temp.Read("new/deep/file.txt"), "made");

  temp.Write("locked.txt", "keep");
  fileSystem->SetReadOnly("locked.txt", FILE_READ_ONLY, FILE_READ_ONLY);
  // A read-only target is refused even with other flags, and its contents stay. Only
  // WRITE_CLEAR_READ_ONLY opens it, and it leaves attributes at 0.
  EXPECT_EQ(fileSystem->OpenWrite("locked.txt", WRITE_CREATE_FOLDERS), nullptr);
  EXPECT_EQ(temp.Read("locked.txt"), "keep");
  writer = fileSystem->OpenWrite("locked.txt", WRITE_CLEAR_READ_ONLY);
  ASSERT_NE(writer, nullptr);
  writer->WriteString("changed");
  delete writer;
  EXPECT_EQ(temp.Read("locked.txt"), "changed");
  EXPECT_EQ(fileSystem->GetAttributes("locked.txt"), 0);

  EXPECT_EQ(fileSystem->OpenWrite("new", WRITE_CLEAR_READ_ONLY | WRITE_CREATE_FOLDERS), nullptr)
      << "a folder is never replaced";
  EXPECT_EQ(fileSystem->GetAttributes("new"), FILE_DIRECTORY);
}

TEST_F(DiskWriterTest, RefusesPathsTooLongToResolve) {
  std::string name = "long/" + std::string(250, 'n') + ".txt";
  // With the temp folder in front, the full path exceeds 259 characters. The "long" folder may
  // still be created, but it must hold no file under a shortened name.
  ASSERT_GT(temp.Path(name).size(), 259u);
  EXPECT_EQ(fileSystem->OpenWrite(name.c_str(), WRITE_CREATE_FOLDERS), nullptr);
  ReaderStream* folder = fileSystem->OpenDiskStream("long");
  EXPECT_EQ(folder->ScanEntries(), 0) << "no file under a cut name";
  delete folder;
}

TEST_F(DiskWriterTest, WritesIntoExistingFoldersWhateverTheirCase) {
  temp.Write("Saves/slot.txt", "old");
  // Folder and file names match whatever their case, and the existing entry keeps its own
  // spelling.
  WriterStream* writer = fileSystem->OpenWrite("saves/SLOT.txt", 0);
  ASSERT_NE(writer, nullptr);
  writer->WriteString("new");
  delete writer;
  EXPECT_EQ(temp.Read("Saves/slot.txt"), "new");
}

TEST_F(DiskWriterTest, ScramblesAllButFormattedText) {
  WriterStream* writer = fileSystem->OpenWrite("s.bin", WRITE_SCRAMBLE | WRITE_BINARY);
  ASSERT_NE(writer, nullptr);
  // Write, PutChar and WriteString all scramble and continue one key sequence; the bytes equal
  // those Scrambled("ABCD") gives.
  writer->Write("AB", 2);
  writer->PutChar('C');
  writer->WriteString("D");
  delete writer;
  EXPECT_EQ(temp.Read("s.bin"), std::string("\x41\xD0\xA7\x7E"));

  std::string text = "line one\r\nline two\n";
  for (int i = 0; i < 300; ++i) text.push_back(char(i));
  writer = fileSystem->OpenWrite("text.dat", WRITE_SCRAMBLE);
  // This is text mode with scrambling. Reading back in binary gives the exact text, so the writer
  // neither adds nor drops CR characters here.
  writer->Write(text.data(), int(text.size()));
  delete writer;
  EXPECT_NE(temp.Read("text.dat"), text);
  EXPECT_EQ(ReadAll(fileSystem->OpenRead("text.dat", READ_DESCRAMBLE | READ_BINARY)), text);
  ReaderStream* reader = fileSystem->OpenRead("text.dat", READ_DESCRAMBLE | READ_BINARY);
  std::string block(text.size(), '\0');
  EXPECT_EQ(reader->Read(block.data(), int(block.size())), int(text.size()));
  EXPECT_EQ(block, text) << "block reads descramble like GetChar";
  delete reader;

  writer = fileSystem->OpenWrite("mixed.txt", WRITE_SCRAMBLE);
  // Printf output is stored unscrambled even with WRITE_SCRAMBLE set.
  writer->Printf("%s", "plain");
  delete writer;
  EXPECT_EQ(temp.Read("mixed.txt"), "plain");
}

TEST_F(DiskWriterTest, FailedWritesAreReportedAndKeepTheOldFile) {
  temp.Write("big.dat", "old");
  WriterStream* writer = fileSystem->OpenWrite("big.dat", WRITE_BINARY);
  ASSERT_NE(writer, nullptr);
  // Files may not grow past 1 KiB from here on (this test runs in its own process).
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{1024, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string block(64 * 1024, 'x');
  int written = writer->Write(block.data(), int(block.size()));
  bool flushed = writer->Flush();
  bool closed = writer->Close();
  limit.rlim_cur = RLIM_INFINITY;
  setrlimit(RLIMIT_FSIZE, &limit);
  // The failure may show at Write or only at Flush, so either is accepted; Close must report it
  // either way.
  EXPECT_TRUE(written < int(block.size()) || !flushed);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(writer->HasFailed());
  EXPECT_LT(writer->PutChar('y'), 0) << "a closed writer writes nothing";
  delete writer;
  EXPECT_EQ(temp.Read("big.dat"), "old");
  // Counting the entries of the fixture's root: 1 means only big.dat is there.
  ReaderStream* folder = fileSystem->OpenDiskStream("");
  EXPECT_EQ(folder->ScanEntries(), 1) << "no temporary file is left beside big.dat";
  delete folder;
}
