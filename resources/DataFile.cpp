#include "resources/DataFile.h"

#include <strings.h>

#include <cstring>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "core/WriterStream.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourceRegistry.h"

namespace {

void PutLittleEndian32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

// The source index of grid sample (x, y); conversions truncate.
int64_t GridSourceIndex(int x, int y) {
  return int64_t(int(y * 225.0)) * DataFile::kGridSourceWidth + int(x * 225.03125);
}

}  // namespace

DataFile::DataFile(const char* name, const char* options) : ResourceRef(name, options) {
  if (name && *name) Load();
}

void DataFile::Allocate(uint32_t bytes) {
  buffer.reset(new uint8_t[bytes ? bytes : 1]());
  size = bytes;
}

void DataFile::SetSize(uint32_t bytes) { Allocate(bytes); }

void DataFile::CreateDefaultContent() { Allocate(1); }

void DataFile::Load() {
  buffer.reset();
  size = 0;
  SetState(RESOURCE_LOADED);
  FileSystem* fileSystem = GetFileSystem();
  if (!fileSystem || !fileSystem->Exists(GetPath())) {
    ReportMissingResource(GetPath());
    SetState(RESOURCE_FILE_MISSING);
    return;
  }
  if (HasFileExtension(GetPath(), "txt") || HasFileExtension(GetPath(), "xml"))
    LoadText();
  else if (HasFileExtension(GetPath(), "raw"))
    LoadRaw();
  else if (HasFileExtension(GetPath(), "flt"))
    LoadGrid();
  StoreFileTime();
}

void DataFile::LoadText() {
  std::unique_ptr<ReaderStream> reader(GetFileSystem()->OpenRead(GetPath(), 0));
  if (!reader) return;
  // The size counts CRs that text mode drops; the NUL goes after what was read.
  int bytes = reader->GetSize();
  Allocate(uint32_t(bytes > 0 ? bytes : 0) + 1);
  int got = reader->Read(buffer.get(), bytes);
  size = uint32_t(got > 0 ? got : 0);
  buffer[size] = 0;
}

void DataFile::LoadRaw() {
  std::unique_ptr<ReaderStream> reader(GetFileSystem()->OpenRead(GetPath(), READ_BINARY));
  if (!reader) return;
  int bytes = reader->GetSize();
  Allocate(uint32_t(bytes > 0 ? bytes : 0));
  int got = reader->Read(buffer.get(), int(size));
  size = uint32_t(got > 0 ? got : 0);
}

void DataFile::LoadGrid() {
  std::unique_ptr<ReaderStream> reader(GetFileSystem()->OpenRead(GetPath(), READ_BINARY));
  if (!reader) return;
  const int64_t needed = (GridSourceIndex(kGridSamples - 1, kGridSamples - 1) + 1) * 4;
  if (reader->GetSize() < needed) {
    LogPrintf("DataFile: \"%s\" holds %d bytes; a float grid needs %lld", GetPath(), reader->GetSize(),
              static_cast<long long>(needed));
    SetState(RESOURCE_LOAD_ERROR);
    return;
  }
  Allocate(kGridBytes);
  PutLittleEndian32(buffer.get(), kGridSamples);
  PutLittleEndian32(buffer.get() + 4, kGridSamples);
  // Only the 1,024 sampled values are read: the source is some 200 MB.
  uint8_t* sample = buffer.get() + 8;
  for (int y = 0; y < kGridSamples; ++y)
    for (int x = 0; x < kGridSamples; ++x, sample += 4) {
      reader->Seek(int(GridSourceIndex(x, y) * 4));
      if (reader->Read(sample, 4) != 4) std::memset(sample, 0, 4);
    }
}

bool DataFile::SaveAs(const char* fileName) {
  FileSystem* fileSystem = GetFileSystem();
  bool binary = !HasFileExtension(fileName, "txt");
  std::unique_ptr<WriterStream> writer(fileSystem ? fileSystem->OpenWrite(fileName, binary ? WRITE_BINARY : 0)
                                                  : nullptr);
  if (!writer) {
    LogPrintf("DataFile::SaveAs: \"%s\" cannot be opened for writing", fileName ? fileName : "");
    return false;
  }
  bool written = (size == 0 || writer->Write(buffer.get(), int(size)) == int(size)) && writer->Close();
  if (!written) LogPrintf("DataFile::SaveAs: writing \"%s\" failed", fileName);
  return written;
}

DataFile* GetDataFileResource(const char* name) { return GetResource<DataFile>(name, nullptr); }
