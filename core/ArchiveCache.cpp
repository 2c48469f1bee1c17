#include "core/ArchiveCache.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/ReaderStream.h"

namespace {

using Source = ZipArchive::Source;

// Members larger than this are refused rather than allocated: a broken or
// hostile archive must not exhaust a 32-bit address space.
constexpr uint64_t kMaxMemberSize = 512u << 20;
constexpr size_t kFirstUnpackChunk = 64u << 10;

std::string MemberKey(const char* name) {
  std::string key = name;
  for (char& c : key) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

// minizip reads the archive through these, straight from memory.
voidpf ZCALLBACK OpenSource(voidpf opaque, const void*, int mode) {
  if (mode & ZLIB_FILEFUNC_MODE_WRITE) return nullptr;
  static_cast<Source*>(opaque)->position = 0;
  return opaque;
}

uLong ZCALLBACK ReadSource(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* source = static_cast<Source*>(stream);
  uint64_t left = source->bytes.size() - std::min<uint64_t>(source->position, source->bytes.size());
  uLong count = uLong(std::min<uint64_t>(size, left));
  if (count) std::memcpy(buffer, source->bytes.data() + source->position, count);
  source->position += count;
  return count;
}

uLong ZCALLBACK WriteNothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellSource(voidpf, voidpf stream) {
  return static_cast<Source*>(stream)->position;
}

long ZCALLBACK SeekSource(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* source = static_cast<Source*>(stream);
  uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? source->position
                  : origin == ZLIB_FILEFUNC_SEEK_END ? source->bytes.size()
                                                     : 0;
  uint64_t target = base + offset;
  if (target > source->bytes.size()) return -1;
  source->position = target;
  return 0;
}

int ZCALLBACK CloseSource(voidpf, voidpf) { return 0; }
int ZCALLBACK SourceError(voidpf, voidpf) { return 0; }

ArchiveMember DescribeMember(const unz_file_info64& info, const char* name) {
  ArchiveMember member;
  member.size = uint32_t(std::min<uint64_t>(info.uncompressed_size, UINT32_MAX));
  // The low byte holds the DOS attributes; archives made on Unix also carry
  // the file mode in the high 16 bits.
  uint32_t mode = (info.version >> 8) == 3 ? uint32_t(info.external_fa >> 16) : 0;
  size_t length = std::strlen(name);
  member.directory = (info.external_fa & 0x10) != 0 || (length > 0 && name[length - 1] == '/') ||
                     (mode & 0170000) == 0040000;
  member.readOnly = (info.external_fa & 0x01) != 0 || (mode != 0 && (mode & 0200) == 0);
  return member;
}

}  // namespace

ZipArchive::~ZipArchive() {
  if (zip) unzClose(zip);
}

bool ZipArchive::Load(std::vector<uint8_t> archiveBytes) {
  if (zip) unzClose(zip);
  zip = nullptr;
  index.clear();
  source.bytes = std::move(archiveBytes);
  source.position = 0;

  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenSource;
  functions.zread_file = ReadSource;
  functions.zwrite_file = WriteNothing;
  functions.ztell64_file = TellSource;
  functions.zseek64_file = SeekSource;
  functions.zclose_file = CloseSource;
  functions.zerror_file = SourceError;
  functions.opaque = &source;
  zip = unzOpen2_64("memory", &functions);
  if (!zip) return false;

  std::string name;
  for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
    // minizip terminates a name only when the buffer has room to spare, so
    // the buffer is sized from the name's recorded length (up to 65535).
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    name.assign(size_t(info.size_filename) + 1, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK) break;
    name.resize(std::strlen(name.c_str()));
    unz64_file_pos position;
    if (unzGetFilePos64(zip, &position) != UNZ_OK) break;
    Entry entry;
    entry.member = DescribeMember(info, name.c_str());
    entry.directoryOffset = position.pos_in_zip_directory;
    entry.fileNumber = position.num_of_file;
    index.emplace(MemberKey(name.c_str()), entry);  // the first of equal names wins
  }
  return true;
}

const ZipArchive::Entry* ZipArchive::FindEntry(const char* name) const {
  auto found = index.find(MemberKey(name));
  return found == index.end() ? nullptr : &found->second;
}

const ArchiveMember* ZipArchive::Find(const char* name) const {
  const Entry* entry = FindEntry(name);
  return entry ? &entry->member : nullptr;
}

bool ZipArchive::Unpack(const char* name, std::vector<uint8_t>& out) {
  const Entry* entry = FindEntry(name);
  if (!entry || entry->member.directory) return false;
  unz64_file_pos position{entry->directoryOffset, entry->fileNumber};
  unz_file_info64 info;
  if (unzGoToFilePos64(zip, &position) != UNZ_OK ||
      unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  if (info.uncompressed_size > kMaxMemberSize) {
    LogPrintf("ZipArchive: member %s is too large (%llu bytes)", name,
              (unsigned long long)info.uncompressed_size);
    return false;
  }
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  // The buffer grows with what really unpacks: a damaged header may claim
  // any size up to the limit, and taking that much up front could exhaust
  // the address space for a member of a few bytes.
  const size_t declared = size_t(info.uncompressed_size);
  out.clear();
  size_t done = 0;
  while (done < declared) {
    if (done == out.size()) out.resize(std::min(declared, std::max(2 * done, kFirstUnpackChunk)));
    int got = unzReadCurrentFile(zip, out.data() + done, unsigned(out.size() - done));
    if (got <= 0) break;
    done += size_t(got);
  }
  // Closing checks the CRC once the whole member was read.
  int closed = unzCloseCurrentFile(zip);
  bool ok = done == declared && closed == UNZ_OK;
  if (!ok) LogPrintf("ZipArchive: member %s is damaged", name);
  return ok;
}

ZipArchive* ArchiveCache::Get(const char* archivePath) {
  static std::map<std::string, std::unique_ptr<ZipArchive>> cache;
  auto found = cache.find(archivePath);
  if (found != cache.end()) return found->second.get();

  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem) return nullptr;
  ReaderStream* file = fileSystem->OpenRead(archivePath, READ_BINARY | READ_PATH_AS_GIVEN);
  if (!file) return nullptr;
  std::vector<uint8_t> bytes(size_t(std::max(file->GetSize(), 0)));
  bool complete = file->Read(bytes.data(), int(bytes.size())) == int(bytes.size());
  delete file;
  auto archive = std::make_unique<ZipArchive>();
  if (!complete || !archive->Load(std::move(bytes))) {
    LogPrintf("ArchiveCache: %s is not a readable zip archive", archivePath);
    return nullptr;
  }
  return cache.emplace(archivePath, std::move(archive)).first->second.get();
}
