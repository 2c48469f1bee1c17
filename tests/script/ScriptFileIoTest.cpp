// Saving a script's side file only when its bytes change.
#include "script/ScriptFileIo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "script/ProgramFixture.h"

namespace {

class ScriptFileIoTest : public ProgramTest {};

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// A file holding the same bytes is left as it is (the same inode); any
// difference, even in the last byte of the last compared block, or in the
// size either way, writes a new file with the new bytes, and so does a
// missing file.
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
    // A removed file's inode number may be given to the new one.
    bool missing = std::string(c.name) == "missing";
    if (missing) std::remove(path.c_str());
    EXPECT_TRUE(SaveScriptFileUnlessSame(path, c.bytes, true));
    if (!missing) { EXPECT_EQ(InodeOf(path) != before, c.rewritten); }
    EXPECT_TRUE(temp.Read("a.bin") == c.bytes);
  }
}

}  // namespace
