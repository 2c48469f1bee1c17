#pragma once
// Windows bitmap files, read and written by our own code.
//
// Reads uncompressed 8-bit (palette), 24-bit and 32-bit (alpha as stored)
// files and 4- and 8-bit run-length encoded ones, stored bottom-up; writes
// uncompressed 24-bit files. The palette and pixel data start right behind
// the info header (the header's own data offset is not used).
//
// Every field and run is checked against the buffer and the image: a damaged
// header gives a zero format, damaged pixel data makes Load fail, and no byte
// outside the buffer or pixel outside the image is touched. RLE data must end
// with its end-of-bitmap code. Images are limited to kMaxImageSide a side and
// top-down files (negative height) are refused.
//
// Load re-reads the headers when it is given other bytes (pointer or size)
// than the last GetTextureFormat.
#include <string>

#include "resources/ImageCodec.h"

class BmpCodec : public ImageCodec {
 public:
  struct FileHeader {
    uint16 type = 0;  // "BM" = 0x4D42
    uint32 size = 0;
    uint16 reserved1 = 0;
    uint16 reserved2 = 0;
    uint32 offBits = 0;
  };
  struct InfoHeader {
    uint32 size = 0;
    int32 width = 0;
    int32 height = 0;
    uint16 planes = 0;
    uint16 bitCount = 0;
    uint32 compression = 0;
    uint32 sizeImage = 0;
    int32 xPelsPerMeter = 0;
    int32 yPelsPerMeter = 0;
    uint32 clrUsed = 0;
    uint32 clrImportant = 0;
  };
  static constexpr int kFileHeaderSize = 14;
  static constexpr int kInfoHeaderSize = 40;
  static constexpr int kMaxPaletteEntries = 256;

  const char* GetExtension() override { return "bmp"; }
  TextureFormat GetTextureFormat(const void* data, int size) override;
  bool Load(const void* data, int size, void* user, ImagePixelCallback pixel) override;
  // Always 24 bits: bits and reserved are ignored.
  int Save(WriterStream* stream, int width, int height, int bits, int reserved, void* user,
           ImageSourceCallback source) override;
  bool CanSave() override { return true; }
  void FreeCache() override;
  const char* GetError() override { return error_.c_str(); }

 private:
  // The pixels behind the palette, with what every decoder needs.
  struct PixelData {
    const uint8* bytes;
    uint64 size;
    const uint32* palette;
    uint32 paletteCount;  // entries read; indices at or past it are refused
    void* user;
    ImagePixelCallback pixel;
  };

  bool ReadHeaders(const uint8* bytes, uint64 size);
  bool LoadUncompressed(const PixelData& data) const;
  // BmpCodec_rle.cpp
  bool LoadRunLength(const PixelData& data, bool fourBit) const;

  // The bytes the cached headers belong to.
  const void* data_ = nullptr;
  int size_ = -1;
  bool valid_ = false;
  uint64 dataStart_ = 0;  // palette, then pixels
  TextureFormat format_;
  FileHeader fileHeader_;
  InfoHeader infoHeader_;
  std::string error_;
};
