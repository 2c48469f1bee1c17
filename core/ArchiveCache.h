#pragma once
// Zip archives held in memory. The first use of an archive reads its file
// whole and indexes its members once; the archive then stays loaded for as
// long as the program runs (the deployed game keeps all its data in one), so
// opening a member costs one lookup and one decompression, no disk access.
//
// Member names are matched without regard to ASCII case, with '\' taken as
// '/' and a trailing '/' ignored ("Scenes\A.scene" finds "scenes/a.scene").
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct ArchiveMember {
  bool directory = false;
  bool readOnly = false;
  uint32_t size = 0;  // unpacked bytes
};

class ZipArchive {
 public:
  ZipArchive() = default;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  // The archive's bytes and the read position minizip moves through them.
  struct Source {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
  };

  // Takes the archive's bytes and indexes its members; false when they are
  // not a readable zip archive.
  bool Load(std::vector<uint8_t> bytes);
  // Null when the archive holds no such member.
  const ArchiveMember* Find(const char* name) const;
  // Unpacks a member whole into out (resized to fit); false when it is
  // missing or its data is broken.
  bool Unpack(const char* name, std::vector<uint8_t>& out);

 private:
  struct Entry {
    ArchiveMember member;
    uint64_t directoryOffset = 0;  // where minizip finds the member again
    uint64_t fileNumber = 0;
  };
  const Entry* FindEntry(const char* name) const;

  Source source;
  void* zip = nullptr;  // minizip's handle
  std::unordered_map<std::string, Entry> index;
};

class ArchiveCache {
 public:
  // The archive at this path (compared exactly), loaded on first use through
  // the file system with the path as given; null when it cannot be read.
  // A failed load is tried again on the next call.
  static ZipArchive* Get(const char* archivePath);
};
