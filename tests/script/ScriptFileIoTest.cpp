// Saving a script's side file only when its bytes change.
#include "script/ScriptFileIo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
// size either way, writes a new file with the new bytes.
TEST_F(ScriptFileIoTest, AFileIsRewrittenOnlyWhenItsBytesDiffer) {
  std::string held(40 * 1024, '\0');
  for (size_t i = 0; i < held.size(); ++i) held[i] = char(i * 13 + i / 257);
  std::string lastByteOff = held;
  lastByteOff.back() = char(lastByteOff.back() ^ 1);
  const struct Case {
    const char* name;
    std::string bytes;
    bool rewritten;
  } cases[] = {
      {"same bytes", held, false},
      {"same size, last byte differs", lastByteOff, true},
      {"shorter", held.substr(0, held.size() - 1), true},
      {"longer", held + "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    temp.Write("a.bin", held);
    const std::string path = PathOf("a.bin");
    ino_t before = InodeOf(path);
    EXPECT_TRUE(SaveScriptFileUnlessSame(path, c.bytes, true));
    EXPECT_EQ(InodeOf(path) != before, c.rewritten);
    EXPECT_TRUE(temp.Read("a.bin") == c.bytes);
  }
}

}  // namespace
