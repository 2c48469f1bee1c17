#pragma once
// DataFile: a resource holding a file's content as one block of bytes, for
// nodes that keep free-form data (the VarData node's variable file) and for
// generated blocks kept in an unnamed DataFile (the collision terrain's float
// planes, sized with SetSize and filled by their owner).
//
// Content by the path's extension (ASCII case folded):
//   "txt", "xml"  the bytes read in text mode (CR LF as LF), then one NUL that
//                 size does not count, so the content is also a C string;
//   "raw"         the bytes read in binary;
//   "flt"         a 32 x 32 sample of a float grid 7201 values wide (below);
//   any other     no content.
// A "flt" buffer is 4104 bytes, little-endian: columns (32) and rows (32) as
// 32-bit integers, then 32 x 32 floats row after row; sample (x, y) is source
// row (int)(y * 225.0), column (int)(x * 225.03125). Only the sampled values
// are read from the source, never the whole grid; a source too short for the
// grid is refused (logged, RESOURCE_LOAD_ERROR).
//
// A reload frees the previous buffer: holders read Data() anew afterwards.
#include <cstdint>
#include <memory>

#include "resources/ResourceRef.h"

class DataFile : public ResourceRef {
 public:
  static constexpr int kGridSamples = 32;
  static constexpr int kGridSourceWidth = 7201;
  static constexpr int kGridBytes = 8 + kGridSamples * kGridSamples * 4;

  // Loads the file when the name is not empty.
  DataFile(const char* name, const char* options);

  void Load() override;
  // A one-byte block holding 0.
  void CreateDefaultContent() override;
  // Writes size bytes of the buffer, in text mode for "txt", else in binary.
  // False (logged) when the file cannot be opened or written.
  bool SaveAs(const char* fileName) override;
  uint32_t GetMemoryUsage() override { return size; }

  // Replaces the buffer by one of bytes bytes, zero-filled.
  void SetSize(uint32_t bytes);

  uint8_t* Data() { return buffer.get(); }
  const uint8_t* Data() const { return buffer.get(); }
  uint32_t GetSize() const { return size; }

 private:
  void LoadText();
  void LoadRaw();
  void LoadGrid();
  void Allocate(uint32_t bytes);

  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;  // content bytes; a text file's NUL is not counted
};

// The data file of that name through the one get-or-create sequence (shared,
// loaded, or a placeholder in state RESOURCE_FILE_MISSING); null for an empty
// name. The caller owns one reference.
DataFile* GetDataFileResource(const char* name);
