// Damaged zip archives: a valid archive made with minizip, then cut short,
// each byte replaced, and randomly edited. Loading and unpacking must neither
// crash nor read outside the archive, and a member that unpacks is whole: its
// declared size, and (for a single damaged byte) its original bytes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/FileSystemFixture.h"
#include "common/LogRecorder.h"
#include "common/Mutations.h"
#include "core/ArchiveCache.h"
#include "core/ReaderStream.h"

namespace {

struct Member {
  std::string name;
  std::string bytes;
  int method;  // 0 stored, else deflated
  uint32_t attributes = 0;
};

class ArchiveStreamRobustness : public FileSystemFixture {
 protected:
  // The archive's bytes, made by minizip in a file below the temporary folder.
  std::string MakeZip(const std::vector<Member>& members) {
    std::string path = temp.Path("made.zip");
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const Member& m : members) {
      zip_fileinfo info{};
      info.external_fa = m.attributes;
      EXPECT_EQ(zipOpenNewFileInZip(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, m.method ? Z_DEFLATED : 0,
                                    m.method ? Z_DEFAULT_COMPRESSION : 0),
                ZIP_OK);
      EXPECT_EQ(zipWriteInFileInZip(zip, m.bytes.data(), unsigned(m.bytes.size())), ZIP_OK);
      EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return temp.Read("made.zip");
  }

  // Loads the bytes and unpacks every member the archive may hold.
  static void CheckArchive(const std::string& bytes, const std::vector<Member>& members, bool singleDamage) {
    ZipArchive archive;
    if (!archive.Load(std::vector<uint8_t>(bytes.begin(), bytes.end()))) return;
    std::vector<uint8_t> out;
    ASSERT_FALSE(archive.Unpack("not/there", out));
    for (const Member& m : members) {
      const ArchiveMember* member = archive.Find(m.name.c_str());
      if (!archive.Unpack(m.name.c_str(), out)) continue;
      ASSERT_NE(member, nullptr);
      ASSERT_FALSE(member->directory);
      ASSERT_EQ(out.size(), member->size);
      if (singleDamage) {
        ASSERT_EQ(std::string(out.begin(), out.end()), m.bytes) << m.name;
      }
    }
  }

  LogRecorder log;
};

TEST_F(ArchiveStreamRobustness, DamagedArchivesNeverUnpackWrongBytes) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += "obj" + std::to_string(i) + " {\r\n\tname = \"door\"\r\n}\r\n";
  const std::vector<Member> members = {
      {"Scenes/Level.scene", text, 1}, {"data/raw.bin", std::string("\0\x01\xFFstored", 9), 0}, {"Sub/", "", 0, 0x10}};
  const std::string valid = MakeZip(members);
  ASSERT_GT(valid.size(), 100u);
  CheckArchive(valid, members, true);

  for (size_t length = 0; length < valid.size(); ++length) CheckArchive(valid.substr(0, length), members, true);
  for (size_t at = 0; at < valid.size() && !HasFatalFailure(); ++at) {
    for (char byte : mutation::kSpecialBytes) {
      std::string broken = valid;
      broken[at] = byte;
      CheckArchive(broken, members, true);
      if (HasFatalFailure()) FAIL() << "byte " << at << " set to " << int(uint8_t(byte));
    }
  }
  mutation::Lcg random(7);
  for (int i = 0; i < 300 && !HasFatalFailure(); ++i) CheckArchive(mutation::RandomlyEdited(valid, random), members, false);
}

// Names as long as the format allows are indexed whole, not cut or read
// past their end.
TEST_F(ArchiveStreamRobustness, LongMemberNamesAreFoundWhole) {
  const std::string longName = std::string(1500, 'n') + "/file.txt";
  const std::string cutName = std::string(1023, 'n');
  const std::vector<Member> members = {{longName, "long", 1}, {"short.txt", "short", 1}};
  ZipArchive archive;
  const std::string bytes = MakeZip(members);
  ASSERT_TRUE(archive.Load(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  std::vector<uint8_t> out;
  ASSERT_TRUE(archive.Unpack(longName.c_str(), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "long");
  EXPECT_EQ(archive.Find(cutName.c_str()), nullptr);
  ASSERT_TRUE(archive.Unpack("SHORT.TXT", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "short");
}

// Caps the address space at what is in use now plus 128 MB (enough for any
// honest buffer of these tests), then unpacks: 0 when the member is refused,
// non-zero when it unpacks or the cap cannot be set.
int UnpackWithCappedAddressSpace(ZipArchive& archive, const char* name) {
  unsigned long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 2;
  bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(128) << 20);
  rlimit cap{limit, limit};
  if (!read || setrlimit(RLIMIT_AS, &cap) != 0) return 3;
  std::vector<uint8_t> out;
  return archive.Unpack(name, out) ? 4 : 0;
}

// A header that claims a size far beyond the member's data (here 400 MB for
// 16 stored bytes) must not make Unpack allocate that size up front: with
// the address space capped below it, the member is refused, not a crash.
TEST_F(ArchiveStreamRobustness, ClaimedSizesAreNotAllocatedUpFront) {
  std::string bytes = MakeZip({{"big.bin", "sixteen bytes..", 0}});
  const uint32_t claimed = 400u << 20;
  int patched = 0;
  // The uncompressed size sits 22 bytes into a local header, 24 into a
  // central directory entry; both must agree for minizip to open the member.
  for (size_t at = 0; at + 28 <= bytes.size(); ++at) {
    uint32_t signature;
    std::memcpy(&signature, bytes.data() + at, 4);
    if (signature == 0x04034b50u) std::memcpy(&bytes[at + 22], &claimed, 4), ++patched;
    if (signature == 0x02014b50u) std::memcpy(&bytes[at + 24], &claimed, 4), ++patched;
  }
  ASSERT_EQ(patched, 2);
  ZipArchive archive;
  ASSERT_TRUE(archive.Load(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  ASSERT_EQ(archive.Find("big.bin")->size, claimed);

  EXPECT_EXIT(std::_Exit(UnpackWithCappedAddressSpace(archive, "big.bin")), testing::ExitedWithCode(0), "");
}

// Opening members of damaged archive files through the file system: a null
// stream or one that reads to its end.
TEST_F(ArchiveStreamRobustness, DamagedArchiveFilesOpenOrFailCleanly) {
  const std::vector<Member> members = {{"a.txt", "line one\r\nline two\r\n", 1}};
  const std::string valid = MakeZip(members);
  mutation::Lcg random(11);
  for (int i = 0; i < 40; ++i) {
    std::string name = "damaged" + std::to_string(i) + ".zip";
    temp.Write(name, i == 0 ? valid : mutation::RandomlyEdited(valid, random));
    for (int flags : {0, int(READ_BINARY), int(READ_DESCRAMBLE)}) {
      ReaderStream* reader = fileSystem->OpenRead((name + "/a.txt").c_str(), flags);
      if (!reader) continue;
      std::string read = ReadAll(reader);
      if (i == 0 && flags == 0) {
        EXPECT_EQ(read, "line one\nline two\n");
      }
    }
  }
}

}  // namespace
