#include "core/ZipWriter.h"

#include <zip.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "platform/Files.h"

namespace {

// Sources are read in pieces of this size, so a member of any size costs one
// buffer.
constexpr size_t kReadChunk = 1u << 20;
// Seconds between 1601-01-01 and 1970-01-01 (file times count from 1601).
constexpr uint64_t kEpochDifference = 11644473600ull;
// "Version made by": Unix (3), so readers take the file mode from the high
// half of the external attributes; zip format version 2.0.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;

// minizip writes the archive through these, onto the temporary file.
voidpf ZCALLBACK OpenTarget(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK ReadNothing(voidpf, voidpf, void*, uLong) { return 0; }
uLong ZCALLBACK WriteTarget(voidpf, voidpf stream, const void* buffer, uLong size) {
  return uLong(std::fwrite(buffer, 1, size, static_cast<FILE*>(stream)));
}
ZPOS64_T ZCALLBACK TellTarget(voidpf, voidpf stream) {
  off_t position = ftello(static_cast<FILE*>(stream));
  return position < 0 ? ZPOS64_T(-1) : ZPOS64_T(position);
}
long ZCALLBACK SeekTarget(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
  return fseeko(static_cast<FILE*>(stream), off_t(offset), whence) == 0 ? 0 : -1;
}
int ZCALLBACK CloseNothing(voidpf, voidpf) { return 0; }  // the save file closes itself
int ZCALLBACK TargetError(voidpf, voidpf stream) { return std::ferror(static_cast<FILE*>(stream)); }

// The member's time: the DOS fields in local time, as zip tools show them.
void SetMemberTime(zip_fileinfo& info, int64_t unixTime) {
  time_t seconds = time_t(unixTime);
  tm local{};
  if (!localtime_r(&seconds, &local) || local.tm_year < 80) {
    local = tm{};
    local.tm_year = 80;  // the DOS epoch, 1980-01-01
    local.tm_mday = 1;
  }
  info.tmz_date.tm_sec = uInt(local.tm_sec);
  info.tmz_date.tm_min = uInt(local.tm_min);
  info.tmz_date.tm_hour = uInt(local.tm_hour);
  info.tmz_date.tm_mday = uInt(local.tm_mday);
  info.tmz_date.tm_mon = uInt(local.tm_mon);
  info.tmz_date.tm_year = uInt(local.tm_year + 1900);
}

// The extended time stamp (header 0x5455): the modification time in UTC
// seconds, which the DOS fields cannot carry.
void AppendTimeStamp(std::vector<unsigned char>& extra, int64_t unixTime) {
  uint32_t seconds = uint32_t(unixTime);
  const unsigned char block[9] = {0x55, 0x54, 5, 0, 1, (unsigned char)(seconds), (unsigned char)(seconds >> 8),
                                  (unsigned char)(seconds >> 16), (unsigned char)(seconds >> 24)};
  extra.assign(block, block + sizeof block);
}

}  // namespace

class ZipWriter {
 public:
  platform::SaveFile file;
  zipFile zip = nullptr;
  std::string path;
  std::vector<unsigned char> buffer;
  bool failed = false;
};

ZipWriter* CreateZip(const char* path) {
  FileSystem* fileSystem = FileSystem::Get();
  if (!fileSystem || !path || !*path) {
    LogPrintf("CreateZip: no archive path\n");
    return nullptr;
  }
  auto* archive = new ZipWriter;
  FixedString resolved;
  archive->path = fileSystem->ResolvePath(resolved, path).text;
  if (!archive->file.Open(archive->path)) {
    LogPrintf("CreateZip: cannot write %s\n", archive->path.c_str());
    delete archive;
    return nullptr;
  }
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenTarget;
  functions.zread_file = ReadNothing;
  functions.zwrite_file = WriteTarget;
  functions.ztell64_file = TellTarget;
  functions.zseek64_file = SeekTarget;
  functions.zclose_file = CloseNothing;
  functions.zerror_file = TargetError;
  functions.opaque = archive->file.Stream();
  archive->zip = zipOpen2_64(archive->path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (!archive->zip) {
    LogPrintf("CreateZip: cannot start %s\n", archive->path.c_str());
    delete archive;
    return nullptr;
  }
  archive->buffer.resize(kReadChunk);
  return archive;
}

bool ZipAdd(ZipWriter* archive, const char* name, const char* sourcePath) {
  FileSystem* fileSystem = FileSystem::Get();
  if (!archive || !archive->zip || !name || !*name || !sourcePath || !fileSystem) return false;
  FixedString resolved;
  std::string source = fileSystem->ResolvePath(resolved, sourcePath).text;
  platform::FileInfo info;
  FILE* in = platform::GetFileInfo(source, info) && !info.directory ? platform::OpenFileForReading(source) : nullptr;
  if (!in) {
    LogPrintf("ZipAdd: cannot read %s\n", source.c_str());
    return false;
  }
  // A member name that climbs or is absolute would be written outside the
  // folder an unpacking tool is given.
  std::string member;
  if (!NormalizeRelativePath(name, member) || member.empty() || member.back() == '/') {
    std::fclose(in);
    LogPrintf("ZipAdd: member name \"%s\" is not a relative file path\n", name);
    return false;
  }

  int64_t unixTime = int64_t(info.writeTime / 10000000ull) - int64_t(kEpochDifference);
  zip_fileinfo fields{};
  SetMemberTime(fields, unixTime);
  unsigned mode = 0100000u | (info.readOnly ? 0444u : 0644u);
  fields.external_fa = uLong(mode) << 16 | (info.readOnly ? 0x01u : 0u);
  std::vector<unsigned char> extra;
  AppendTimeStamp(extra, unixTime);
  // zip64 records only where the 32-bit fields cannot hold the size.
  int zip64 = info.size >= 0xFFFFFFFFull ? 1 : 0;
  if (zipOpenNewFileInZip4_64(archive->zip, member.c_str(), &fields, extra.data(), uInt(extra.size()), extra.data(),
                              uInt(extra.size()), nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                              DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0, zip64) != ZIP_OK) {
    std::fclose(in);
    archive->failed = true;
    LogPrintf("ZipAdd: cannot add %s to %s\n", member.c_str(), archive->path.c_str());
    return false;
  }
  bool readOk = true, writeOk = true;
  for (;;) {
    size_t got = std::fread(archive->buffer.data(), 1, archive->buffer.size(), in);
    if (got > 0 && zipWriteInFileInZip(archive->zip, archive->buffer.data(), unsigned(got)) != ZIP_OK) {
      writeOk = false;
      break;
    }
    if (got < archive->buffer.size()) {
      readOk = !std::ferror(in);
      break;
    }
  }
  std::fclose(in);
  writeOk = zipCloseFileInZip(archive->zip) == ZIP_OK && writeOk;
  if (!writeOk) {
    archive->failed = true;
    LogPrintf("ZipAdd: cannot write %s into %s\n", member.c_str(), archive->path.c_str());
  } else if (!readOk) {
    LogPrintf("ZipAdd: reading %s failed part way; member %s is incomplete\n", source.c_str(), member.c_str());
  }
  return readOk && writeOk;
}

bool CloseZip(ZipWriter* archive) {
  if (!archive) return false;
  bool ok = archive->zip && zipClose(archive->zip, nullptr) == ZIP_OK && !archive->failed;
  ok = ok && archive->file.Commit();
  if (!ok) {
    archive->file.Abandon();
    LogPrintf("CloseZip: %s was not written\n", archive->path.c_str());
  }
  delete archive;
  return ok;
}
