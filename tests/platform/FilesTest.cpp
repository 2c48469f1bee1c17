#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "platform/Files.h"

TEST(PlatformFiles, MatchesEachPathComponentWithoutCase) {
  TempFolder temp;
  temp.Write("Data/Textures/Wall.PNG", "x");
  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {
      {"Data/Textures/Wall.PNG", "Data/Textures/Wall.PNG"},  // exact: unchanged
      {"data/textures/wall.png", "Data/Textures/Wall.PNG"},
      {"DATA/textures/", "Data/Textures/"},
      {"data/New/file.txt", "Data/New/file.txt"},  // the rest stays as given
      {"other/wall.png", "other/wall.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::MatchPathCase(temp.Path(c.asked)), temp.Path(c.found)) << c.asked;

  FILE* file = platform::OpenFileForReading(temp.Path("DATA/TEXTURES/WALL.png"));
  ASSERT_NE(file, nullptr);
  fclose(file);
  EXPECT_EQ(platform::OpenFileForReading(temp.Path("Data/Textures")), nullptr) << "a folder is not a file";
}

TEST(PlatformFiles, ListsFoldersSortedWithoutCase) {
  TempFolder temp;
  temp.Write("list/b.txt", "");
  temp.Write("list/A.txt", "");
  temp.Write("list/c/inner.txt", "");
  std::vector<platform::DirectoryEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(temp.Path("list"), entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "A.txt");
  EXPECT_EQ(entries[1].name, "b.txt");
  EXPECT_EQ(entries[2].name, "c");
  EXPECT_TRUE(entries[2].directory);
  EXPECT_FALSE(entries[0].directory);
  EXPECT_FALSE(platform::ListDirectory(temp.Path("missing"), entries));
}

TEST(PlatformFiles, SaveFileReplacesTheTargetOnlyOnCommit) {
  TempFolder temp;
  temp.Write("save.txt", "old");
  {
    platform::SaveFile save;
    ASSERT_TRUE(save.Open(temp.Path("save.txt")));
    fputs("new", save.Stream());
    EXPECT_EQ(temp.Read("save.txt"), "old") << "nothing visible before the commit";
    save.Abandon();
  }
  EXPECT_EQ(temp.Read("save.txt"), "old");
  platform::SaveFile save;
  ASSERT_TRUE(save.Open(temp.Path("save.txt")));
  fputs("new", save.Stream());
  ASSERT_TRUE(save.Commit());
  EXPECT_EQ(temp.Read("save.txt"), "new");
  std::vector<platform::DirectoryEntry> entries;
  platform::ListDirectory(temp.Path(""), entries);
  EXPECT_EQ(entries.size(), 1u) << "no temporary file is left behind";
  EXPECT_FALSE(save.Open(temp.Path("missing/save.txt")));
}

// Synced or not, a commit replaces an existing file (keeping its
// permissions) or makes a new one, and leaves no temporary file.
TEST(PlatformFiles, SaveFileCommitsWithAndWithoutSyncAlike) {
  for (bool sync : {true, false}) {
    TempFolder temp;
    temp.Write("kept.txt", "old");
    chmod(temp.Path("kept.txt").c_str(), 0640);
    for (const char* name : {"kept.txt", "fresh.txt"}) {
      platform::SaveFile save;
      ASSERT_TRUE(save.Open(temp.Path(name)));
      fputs("new", save.Stream());
      ASSERT_TRUE(save.Commit(sync)) << name << " sync " << sync;
      EXPECT_EQ(temp.Read(name), "new") << name << " sync " << sync;
    }
    struct stat st;
    ASSERT_EQ(stat(temp.Path("kept.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "sync " << sync;
    std::vector<platform::DirectoryEntry> entries;
    platform::ListDirectory(temp.Path(""), entries);
    EXPECT_EQ(entries.size(), 2u) << "sync " << sync;
  }
}

// A save under a link's name replaces the link with the new file, which
// takes the permissions of the file the link named; that file stays as it was.
TEST(PlatformFiles, SaveFileOverALinkTakesItsFilesPermissions) {
  for (bool sync : {true, false}) {
    TempFolder temp;
    temp.Write("named.txt", "old");
    chmod(temp.Path("named.txt").c_str(), 0604);
    ASSERT_EQ(symlink(temp.Path("named.txt").c_str(), temp.Path("link.txt").c_str()), 0);
    platform::SaveFile save;
    ASSERT_TRUE(save.Open(temp.Path("link.txt")));
    fputs("new", save.Stream());
    ASSERT_TRUE(save.Commit(sync)) << "sync " << sync;
    struct stat st;
    ASSERT_EQ(lstat(temp.Path("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "sync " << sync;
    EXPECT_EQ(st.st_mode & 0777, 0604u) << "sync " << sync;
    EXPECT_EQ(temp.Read("link.txt"), "new") << "sync " << sync;
    EXPECT_EQ(temp.Read("named.txt"), "old") << "sync " << sync;
  }
}

// A folder where the file should go stays as it was, and the save fails.
TEST(PlatformFiles, SaveFileOntoAFolderFailsAndLeavesTheFolder) {
  for (bool sync : {true, false}) {
    TempFolder temp;
    ASSERT_EQ(mkdir(temp.Path("target.dat").c_str(), 0755), 0);
    temp.Write("target.dat/inside.txt", "kept");
    platform::SaveFile save;
    ASSERT_TRUE(save.Open(temp.Path("target.dat")));
    fputs("new", save.Stream());
    EXPECT_FALSE(save.Commit(sync)) << "sync " << sync;
    EXPECT_EQ(temp.Read("target.dat/inside.txt"), "kept") << "sync " << sync;
    std::vector<platform::DirectoryEntry> entries;
    platform::ListDirectory(temp.Path(""), entries);
    EXPECT_EQ(entries.size(), 1u) << "no temporary file left, sync " << sync;
  }
}

// Overwritten in place: the same file (inode) with exactly the new bytes and
// length, whether they are longer, shorter or as long as the old, and with
// a seal longer than the bytes.
TEST(PlatformFiles, OverwriteFileLeavesExactlyTheNewBytesInTheSameFile) {
  const std::string old = "0123456789abcdefghij";
  const struct Case {
    const char* name;
    std::string bytes;
    size_t seal;
  } cases[] = {
      {"longer, sealed", "HEADERbody that runs past the old end", 6},
      {"shorter, sealed", "HEADERxy", 6},
      {"as long, unsealed", "ABCDEFGHIJKLMNOPQRST", 0},
      {"empty", "", 4},
      {"seal longer than the bytes", "tiny", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write("a.bin", old);
    chmod(temp.Path("a.bin").c_str(), 0640);
    struct stat before {}, after {};
    ASSERT_EQ(stat(temp.Path("a.bin").c_str(), &before), 0);
    EXPECT_TRUE(platform::OverwriteFile(temp.Path("a.bin"), c.bytes, c.seal));
    ASSERT_EQ(stat(temp.Path("a.bin").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(temp.Read("a.bin"), c.bytes);
  }
}

namespace {

// What is at "a.bin" beside "other" (which holds "other bytes"): places that
// are no plain writable file of its own, which an in-place write must leave
// as they are.
struct NoPlainFile {
  const char* name;
  void (*make)(const TempFolder& temp);
};
const NoPlainFile kNoPlainFiles[] = {
    {"missing", [](const TempFolder&) {}},
    {"a link to a file",
     [](const TempFolder& temp) { ASSERT_EQ(symlink(temp.Path("other").c_str(), temp.Path("a.bin").c_str()), 0); }},
    {"a second name of a file",
     [](const TempFolder& temp) { ASSERT_EQ(link(temp.Path("other").c_str(), temp.Path("a.bin").c_str()), 0); }},
    {"read-only",
     [](const TempFolder& temp) {
       temp.Write("a.bin", "old");
       chmod(temp.Path("a.bin").c_str(), 0444);
     }},
    {"a folder", [](const TempFolder& temp) { ASSERT_EQ(mkdir(temp.Path("a.bin").c_str(), 0755), 0); }},
    {"a pipe", [](const TempFolder& temp) { ASSERT_EQ(mkfifo(temp.Path("a.bin").c_str(), 0644), 0); }},
};

// What "a.bin" holds. A pipe is not read: that would wait for a writer.
std::string HeldAtABin(const TempFolder& temp) {
  struct stat st {};
  if (lstat(temp.Path("a.bin").c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return "<pipe>";
  return temp.Read("a.bin");
}

}  // namespace

// What is no plain file of its own is refused with nothing written: the
// safe save handles it (a link is replaced, a shared file is not written
// through its other names, a read-only one is refused).
TEST(PlatformFiles, OverwriteFileRefusesWhatIsNoPlainWritableFileOfItsOwn) {
  for (const NoPlainFile& c : kNoPlainFiles) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write("other", "other bytes");
    c.make(temp);
    std::string held = HeldAtABin(temp);
    EXPECT_FALSE(platform::OverwriteFile(temp.Path("a.bin"), "new bytes", 4));
    EXPECT_EQ(platform::BreakFileSeal(temp.Path("a.bin"), 4), std::string(c.name) == "missing");
    EXPECT_EQ(HeldAtABin(temp), held);
    EXPECT_EQ(temp.Read("other"), "other bytes");
  }
}

// The comparison reads a short first block, then larger ones, the file's
// end with the last: lengths on and beside those block edges, with a
// difference in the last byte or in the length, are told apart both by
// FileHolds and by UpdateFile.
TEST(PlatformFiles, FileComparisonsHoldAtTheReadBlockEdges) {
  const size_t kFirst = 16384, kLater = 4 * 16384;
  for (size_t size : {size_t(0), size_t(1), kFirst - 1, kFirst, kFirst + 1, kFirst + kLater, kFirst + kLater + 1,
                      kFirst + 3 * kLater - 7}) {
    SCOPED_TRACE(size);
    std::string bytes(size, 'a');
    for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + i % 23);
    std::string lastChanged = bytes;
    if (size > 0) lastChanged.back() = '#';
    const struct Case {
      const char* name;
      std::string onDisk;
      bool same;
    } cases[] = {
        {"the same", bytes, true},
        {"the last byte differs", lastChanged, size == 0},
        {"a byte longer", bytes + "z", false},
        {"a byte shorter", bytes.substr(0, size > 0 ? size - 1 : 0), size == 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      TempFolder temp;
      temp.Write("f.bin", c.onDisk);
      EXPECT_EQ(platform::FileHolds(temp.Path("f.bin"), bytes), c.same);
      EXPECT_EQ(platform::UpdateFile(temp.Path("f.bin"), bytes, 4),
                c.same ? platform::FileUpdate::Unchanged : platform::FileUpdate::Overwritten);
      EXPECT_EQ(temp.Read("f.bin"), bytes);
    }
  }
}

// One open compares and overwrites: the file ends holding exactly the new
// bytes, in the same file, with the write time a query of it gives; a file
// that holds them already is not written.
TEST(PlatformFiles, UpdateFileLeavesTheNewBytesAndTellsWhatItDid) {
  const std::string old = "HEADER" + std::string(40000, 'o');
  const struct Case {
    const char* name;
    std::string bytes;
    size_t seal;
    platform::FileUpdate done;
  } cases[] = {
      {"the same bytes", old, 6, platform::FileUpdate::Unchanged},
      {"one byte changed in the first block", "HEADER" + std::string(40000, 'o').replace(10, 1, "x"), 6,
       platform::FileUpdate::Overwritten},
      {"changed past the first block, sealed", "HEADER" + std::string(40000, 'o').replace(30000, 1, "x"), 6,
       platform::FileUpdate::Overwritten},
      {"changed past the first block, unsealed", "HEADER" + std::string(40000, 'o').replace(39999, 1, "x"), 0,
       platform::FileUpdate::Overwritten},
      {"longer", old + "tail", 6, platform::FileUpdate::Overwritten},
      {"shorter", "HEADERxy", 6, platform::FileUpdate::Overwritten},
      {"empty", "", 4, platform::FileUpdate::Overwritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write("a.bin", old);
    chmod(temp.Path("a.bin").c_str(), 0640);
    struct stat before {}, after {};
    ASSERT_EQ(stat(temp.Path("a.bin").c_str(), &before), 0);
    uint64_t writeTime = 0;
    EXPECT_EQ(platform::UpdateFile(temp.Path("a.bin"), c.bytes, c.seal, &writeTime), c.done);
    ASSERT_EQ(stat(temp.Path("a.bin").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(temp.Read("a.bin"), c.bytes);
    platform::FileInfo info;
    ASSERT_TRUE(platform::GetFileInfo(temp.Path("a.bin"), info));
    EXPECT_EQ(writeTime, info.writeTime);
  }
}

// What can't be opened in place is left to the caller's two steps, and what
// is no plain writable file of its own is refused when it differs; neither
// is written. The same bytes in a second name of a file need no write.
TEST(PlatformFiles, UpdateFileWritesNothingItMayNotOverwrite) {
  using platform::FileUpdate;
  // What UpdateFile may answer for each place above, in its order; a
  // read-only file opens for the superuser.
  const std::vector<FileUpdate> answers[] = {
      {FileUpdate::NotOpened},                     // missing
      {FileUpdate::NotOpened},                     // a link to a file
      {FileUpdate::Refused},                       // a second name of a file
      {FileUpdate::NotOpened, FileUpdate::Refused},  // read-only
      {FileUpdate::NotOpened},                     // a folder
      {FileUpdate::Refused},                       // a pipe
  };
  static_assert(std::size(answers) == std::size(kNoPlainFiles));
  for (size_t i = 0; i < std::size(kNoPlainFiles); ++i) {
    const NoPlainFile& c = kNoPlainFiles[i];
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write("other", "other bytes");
    c.make(temp);
    std::string held = HeldAtABin(temp);
    FileUpdate done = platform::UpdateFile(temp.Path("a.bin"), "new bytes", 4);
    EXPECT_NE(std::find(answers[i].begin(), answers[i].end(), done), answers[i].end()) << int(done);
    EXPECT_EQ(HeldAtABin(temp), held);
    EXPECT_EQ(temp.Read("other"), "other bytes");
  }
  TempFolder temp;
  temp.Write("other", "same bytes");
  ASSERT_EQ(link(temp.Path("other").c_str(), temp.Path("a.bin").c_str()), 0);
  EXPECT_EQ(platform::UpdateFile(temp.Path("a.bin"), "same bytes", 4), FileUpdate::Unchanged);
}

// Breaking the seal zeros the file's first bytes and nothing else, never
// making it longer; nothing at the path counts as broken already.
TEST(PlatformFiles, BreakFileSealZerosTheFirstBytesOnly) {
  TempFolder temp;
  temp.Write("long.bin", "HEADERbody");
  temp.Write("short.bin", "HE");
  EXPECT_TRUE(platform::BreakFileSeal(temp.Path("long.bin"), 6));
  EXPECT_EQ(temp.Read("long.bin"), std::string(6, '\0') + "body");
  EXPECT_TRUE(platform::BreakFileSeal(temp.Path("short.bin"), 6));
  EXPECT_EQ(temp.Read("short.bin"), std::string(2, '\0'));
  EXPECT_TRUE(platform::BreakFileSeal(temp.Path("missing.bin"), 6));
  EXPECT_FALSE(std::filesystem::exists(temp.Path("missing.bin")));
}

// A file named in other letter case is the one its reader finds: the seal
// is broken and the bytes written there, not beside it in a new file.
TEST(PlatformFiles, SealAndOverwriteReachAFileNamedInOtherCase) {
  TempFolder temp;
  temp.Write("door.bin", "HEADERbody");
  EXPECT_TRUE(platform::BreakFileSeal(temp.Path("Door.bin"), 6));
  EXPECT_EQ(temp.Read("door.bin"), std::string(6, '\0') + "body");
  EXPECT_TRUE(platform::OverwriteFile(temp.Path("DOOR.BIN"), "SEALEDnew", 6));
  EXPECT_EQ(temp.Read("door.bin"), "SEALEDnew");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(temp.Path("")))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"door.bin"});
}

// Runs write in a child process whose files may not grow past 4,096 bytes (a
// write beyond that fails rather than signals); exitCode gets the child's
// exit status, 0 when write answered true.
template <typename Write>
void RunUnderFileSizeLimit(Write write, int& exitCode) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(write() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  exitCode = WEXITSTATUS(status);
}

// A write that fails part-way (here at the file size limit) leaves the seal
// zero, whatever reached the rest of the file.
TEST(PlatformFiles, AnOverwriteThatFailsPartWayLeavesTheSealZero) {
  TempFolder temp;
  const std::string path = temp.Path("cut.bin");
  temp.Write("cut.bin", "OLDSEAL" + std::string(100, 'o'));
  int exitCode = -1;
  ASSERT_NO_FATAL_FAILURE(RunUnderFileSizeLimit(
      [&] { return !platform::OverwriteFile(path, "NEWSEAL" + std::string(10000, 'n'), 7); }, exitCode));
  EXPECT_EQ(exitCode, 0) << "the cut write reported success";
  EXPECT_EQ(temp.Read("cut.bin").substr(0, 7), std::string(7, '\0'));
}

// The same through UpdateFile when the seal and the first block match and
// the write starts at the block that differs.
TEST(PlatformFiles, AnUpdateThatFailsPartWayLeavesTheSealZero) {
  TempFolder temp;
  const std::string path = temp.Path("cut.bin");
  temp.Write("cut.bin", "OLDSEAL" + std::string(30000, 'o'));
  const std::string bytes = "OLDSEAL" + std::string(20000, 'o') + std::string(10000, 'n');
  int exitCode = -1;
  ASSERT_NO_FATAL_FAILURE(RunUnderFileSizeLimit(
      [&] { return platform::UpdateFile(path, bytes, 7) == platform::FileUpdate::Refused; }, exitCode));
  EXPECT_EQ(exitCode, 0) << "the cut write was not reported";
  EXPECT_EQ(temp.Read("cut.bin").substr(0, 7), std::string(7, '\0'));
}

TEST(PlatformFiles, UserDataFolderFollowsXdgDataHome) {
  const char* saved = getenv("XDG_DATA_HOME");
  std::string previous = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(platform::UserDataFolder(), "/data/home/");
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(platform::UserDataFolder(), "/home/someone/.local/share/");
  if (saved)
    setenv("XDG_DATA_HOME", previous.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

// Somebody else's file that its owner may write is still read-only to us.
// Needs root to hand the file to another user and to become that user in a
// child process.
TEST(PlatformFiles, FileOfAnotherUserWeCannotWriteIsReadOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to change a file's owner";
  TempFolder temp;
  temp.Write("theirs.txt", "x");
  temp.Write("shared.txt", "x");
  const std::string theirs = temp.Path("theirs.txt"), shared = temp.Path("shared.txt");
  chmod(temp.Path(".").c_str(), 0755);
  chmod(theirs.c_str(), 0644);
  chmod(shared.c_str(), 0666);
  platform::FileInfo info;
  ASSERT_TRUE(platform::GetFileInfo(theirs, info));
  EXPECT_FALSE(info.readOnly) << "its owner may write it";
  const uid_t nobody = 65534;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::FileInfo seen, open;
    bool ok = setresgid(nobody, nobody, nobody) == 0 && setresuid(nobody, nobody, nobody) == 0 &&
              platform::GetFileInfo(theirs, seen) && seen.readOnly && platform::GetFileInfo(shared, open) &&
              !open.readOnly;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PlatformFiles, ReadsWholeFilesWithTheirWriteTime) {
  TempFolder temp;
  std::string large(100000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = char(i * 7 + i / 251);  // NULs and CRs among them
  temp.Write("Caches/Big.BIN", large);
  temp.Write("empty.bin", "");
  temp.Write("text.dat", "a\r\nb");
  struct Case {
    const char* asked;
    bool found;
    std::string bytes;
  } cases[] = {
      {"Caches/Big.BIN", true, large},
      {"caches/big.bin", true, large},  // matched without case
      {"empty.bin", true, ""},
      {"text.dat", true, "a\r\nb"},  // binary: line ends untouched
      {"missing.bin", false, ""},
      {"Caches", false, ""},  // a folder is not a file
  };
  for (const Case& c : cases) {
    std::string bytes = "left over";
    uint64_t writeTime = 0;
    EXPECT_EQ(platform::ReadWholeFile(temp.Path(c.asked), bytes, &writeTime), c.found) << c.asked;
    EXPECT_TRUE(bytes == c.bytes) << c.asked;
    platform::FileInfo info;
    if (c.found && platform::GetFileInfo(temp.Path(c.asked), info)) {
      EXPECT_EQ(writeTime, info.writeTime) << c.asked;
    }
  }
}

// A file dated an hour back is dated now (found without regard to case); a
// missing file reports failure.
TEST(PlatformFiles, SetWriteTimeNowDatesTheFileNow) {
  TempFolder temp;
  temp.Write("Cache.bin", "x");
  std::filesystem::last_write_time(temp.Path("Cache.bin"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  platform::FileInfo before, after;
  ASSERT_TRUE(platform::GetFileInfo(temp.Path("Cache.bin"), before));
  std::filesystem::file_time_type asked = std::filesystem::file_time_type::clock::now();
  ASSERT_TRUE(platform::SetWriteTimeNow(temp.Path("cache.BIN")));
  ASSERT_TRUE(platform::GetFileInfo(temp.Path("Cache.bin"), after));
  EXPECT_GT(after.writeTime, before.writeTime + 3000ull * 10000000ull);
  EXPECT_LE(std::chrono::abs(std::filesystem::last_write_time(temp.Path("Cache.bin")) - asked), std::chrono::seconds(5));
  EXPECT_FALSE(platform::SetWriteTimeNow(temp.Path("missing.bin")));
}
