#include "core/FileWriter.h"

#include "core/FileSystem.h"
#include "core/Log.h"

FileWriter::~FileWriter() {
  if (inner_ && !Close()) LogPrintf("FileWriter: writing \"%s\" failed", path_.c_str());
}

bool FileWriter::Open(const char* path, int flags) {
  if (inner_ && !Close()) LogPrintf("FileWriter::Open: writing \"%s\" failed", path_.c_str());
  path_ = path;
  failed_ = false;
  FileSystem* fileSystem = FileSystem::Get();
  inner_ = fileSystem ? fileSystem->OpenWrite(path, flags) : nullptr;
  return inner_ != nullptr;
}

bool FileWriter::Close() {
  bool written = inner_ && inner_->Close() && !inner_->HasFailed();
  delete inner_;
  inner_ = nullptr;
  if (!written) failed_ = true;
  return written;
}

WriterStream* FileWriter::Target() {
  if (!inner_) failed_ = true;
  return inner_;
}

int FileWriter::VPrintf(const char* format, va_list args) {
  WriterStream* target = Target();
  return target ? target->VPrintf(format, args) : -1;
}

int FileWriter::PutChar(int byte) {
  WriterStream* target = Target();
  return target ? target->PutChar(byte) : -1;
}

int FileWriter::Write(const void* buffer, int count) {
  WriterStream* target = Target();
  return target ? target->Write(buffer, count) : 0;
}

bool FileWriter::Flush() {
  WriterStream* target = Target();
  return target && target->Flush();
}

bool FileWriter::HasFailed() const { return failed_ || (inner_ && inner_->HasFailed()); }
