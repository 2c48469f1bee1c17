// Saving a script's side file only when its bytes change, in place when it
// is a plain file of its own.
#include "script/ScriptFileIo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/FileWriteWatch.h"
#include "common/LogRecorder.h"
#include "script/ProgramFixture.h"

namespace {

class ScriptFileIoTest : public ProgramTest {};

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// A file holding the same bytes is not written; any difference, even in the
// last byte of the last compared block, or in the size either way, writes the
// new bytes over the old file in place (the same inode), and a missing file
// is created.
TEST_F(ScriptFileIoTest, AFileIsRewrittenOnlyWhenItsBytesDiffer) {
  // Compared in a first block and then in several larger ones, the last short.
  std::string held(300 * 1024 + 17, '\0');
  for (size_t i = 0; i < held.size(); ++i) held[i] = char(i * 13 + i / 257);
  std::string lastByteOff = held, firstByteOff = held;
  lastByteOff.back() = char(lastByteOff.back() ^ 1);
  firstByteOff.front() = char(firstByteOff.front() ^ 1);
  const struct Case {
    const char* name;
    std::string bytes;
    bool rewritten;
  } cases[] = {
      {"same bytes", held, false},
      {"same size, last byte differs", lastByteOff, true},
      {"same size, first byte differs", firstByteOff, true},
      {"shorter", held.substr(0, held.size() - 1), true},
      {"longer", held + "x", true},
      {"missing", held, true},
      {"empty, none held", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("a.bin");
    temp.Write("a.bin", c.bytes.empty() ? "" : held);
    ino_t before = InodeOf(path);
    bool missing = std::string(c.name) == "missing";
    if (missing) std::remove(path.c_str());
    FileWriteWatch watch(temp.Path(""));
    ASSERT_TRUE(watch.IsWatching());
    EXPECT_TRUE(SaveScriptFileUnlessSame(path, c.bytes, true, 12));
    EXPECT_EQ(watch.Written().count("a.bin") == 1, c.rewritten);
    // A removed file's inode number may be given to the new one.
    if (!missing) { EXPECT_EQ(InodeOf(path), before); }
    EXPECT_TRUE(temp.Read("a.bin") == c.bytes);
  }
}

// What is not a plain file of its own is saved the safe way, as before: a
// link is replaced by a file and what it names is left, a second name of a
// file is parted from the first, a read-only file is refused and logged.
TEST_F(ScriptFileIoTest, LinksSharedAndReadOnlyFilesAreNotWrittenInPlace) {
  const struct Case {
    const char* name;
    void (*make)(const std::string& target, const std::string& other);
    bool saved;
  } cases[] = {
      {"a link",
       [](const std::string& target, const std::string& other) {
         EXPECT_EQ(symlink(other.c_str(), target.c_str()), 0);
       },
       true},
      {"a second name",
       [](const std::string& target, const std::string& other) {
         EXPECT_EQ(link(other.c_str(), target.c_str()), 0);
       },
       true},
      {"read-only",
       [](const std::string& target, const std::string&) {
         std::ofstream(target) << "old";
         chmod(target.c_str(), 0444);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(PathOf("a.bin").c_str());
    temp.Write("other", "other bytes");
    c.make(PathOf("a.bin"), PathOf("other"));
    std::string held = temp.Read("a.bin");
    LogRecorder log;
    EXPECT_EQ(SaveScriptFileUnlessSame(PathOf("a.bin"), "new bytes", true, 4), c.saved);
    EXPECT_EQ(temp.Read("a.bin"), c.saved ? "new bytes" : held);
    EXPECT_EQ(temp.Read("other"), "other bytes");
    EXPECT_EQ(log.Contains("can't be written"), !c.saved);
  }
}

}  // namespace
