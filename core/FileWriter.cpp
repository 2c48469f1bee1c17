#include "core/FileWriter.h"

#include "core/FileSystem.h"
#include "core/Log.h"

FileWriter::~FileWriter() {
  if (inner_ && !Close()) LogPrintf("FileWriter: writing \"%s\" failed", path_.c_str());
}

bool FileWriter::Open(const char* path, int flags) {
  if (inner_ && !Close()) LogPrintf("FileWriter::Open: writing \"%s\" failed", path_.c_str());
  path_ = path;
  FileSystem* fileSystem = FileSystem::Get();
  inner_ = fileSystem ? fileSystem->OpenWrite(path, flags) : nullptr;
  return inner_ != nullptr;
}

bool FileWriter::Close() {
  if (!inner_) return false;
  bool written = inner_->Close() && !inner_->HasFailed();
  delete inner_;
  inner_ = nullptr;
  return written;
}

int FileWriter::VPrintf(const char* format, va_list args) {
  return inner_ ? inner_->VPrintf(format, args) : -1;
}

int FileWriter::PutChar(int byte) { return inner_ ? inner_->PutChar(byte) : -1; }

int FileWriter::Write(const void* buffer, int count) { return inner_ ? inner_->Write(buffer, count) : 0; }

bool FileWriter::Flush() { return inner_ && inner_->Flush(); }

bool FileWriter::HasFailed() const { return inner_ && inner_->HasFailed(); }
