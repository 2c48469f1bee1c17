#pragma once
// Windows bitmap files, read and written by our own code.
//
// Reads what image tools write: 1-, 2-, 4- and 8-bit palettes (also shorter
// than the depth allows), 16-bit (5-5-5 by default, or any masks with
// BI_BITFIELDS), 24-bit, and 32-bit (B, G, R and a fourth byte, or any masks),
// uncompressed, bottom-up or top-down (negative height); 4- and 8-bit
// run-length encoded files (bottom-up only, as the format has them); the
// 12-byte OS/2 core header with its 3-byte palette entries and every longer
// info header. Writes uncompressed 24-bit files.
//
// Alpha: a 32-bit file's fourth byte (or the alpha mask's bits) is read as
// stored, unless every pixel's alpha is zero: then the file is opaque, since
// most writers leave the unused byte 0. A file without an alpha mask is opaque.
//
// The palette follows the info header (and the three or four masks of a
// 40-byte header); the pixels follow the palette, or start at the file
// header's data offset when that points past the palette and into the file
// (a file whose offset leaves room for fewer entries than the depth allows
// has that shorter palette).
//
// A palette declared longer than the depth can index is cut to 2^bits
// entries; one that runs past the end of the file keeps the entries the file
// holds ("Bad palette"; indices past them are refused). Fields that do not
// shape the pixels (planes, the file size, the image size, the resolutions,
// the important-colour count, an info header of an unusual size) are not
// checked.
//
// Every field and run is checked against the buffer and the image: a damaged
// or unsupported header gives a zero format, damaged pixel data makes Load
// fail, and every refusal leaves its reason in GetError (also logged). No byte
// outside the buffer or pixel outside the image is touched. RLE data must end
// with its end-of-bitmap code; pixels its codes do not reach are transparent
// black. Images are limited to kMaxImageSide a side.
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
  static constexpr int kCoreHeaderSize = 12;  // OS/2: 16-bit sides, 3-byte palette entries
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
  // Where each colour channel sits in a 16- or 32-bit pixel; a zero mask
  // reads 0 (alpha: opaque).
  struct ChannelMasks {
    uint32 red = 0;
    uint32 green = 0;
    uint32 blue = 0;
    uint32 alpha = 0;
  };
  // The pixels behind the palette, with what every decoder needs.
  struct PixelData {
    const uint8* bytes;
    uint64 size;
    const uint32* palette;
    uint32 paletteCount;  // entries read; indices at or past it are refused
    void* user;
    ImagePixelCallback pixel;
  };

  // Little-endian fields and pixels.
  static uint16 ReadU16(const uint8* bytes) { return uint16(bytes[0] | bytes[1] << 8); }
  static uint32 ReadU32(const uint8* bytes) {
    return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
  }
  bool ReadHeaders(const uint8* bytes, uint64 size);
  bool ReadLayout(const uint8* bytes, uint64 size);
  // Logs "BmpCodec::Load: <cause>" and keeps the cause as the error; false.
  bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // BmpCodec_pixels.cpp
  bool LoadUncompressed(const PixelData& data);
  // BmpCodec_rle.cpp
  bool LoadRunLength(const PixelData& data, bool fourBit);

  // The bytes the cached headers belong to.
  const void* data_ = nullptr;
  int size_ = -1;
  bool valid_ = false;
  uint64 paletteStart_ = 0;
  uint32 paletteEntrySize_ = 4;  // 3 behind a core header
  uint32 paletteEntries_ = 0;    // in the file's table, before the 256 kept
  uint64 pixelStart_ = 0;
  bool topDown_ = false;
  ChannelMasks masks_;
  std::string headerError_;  // why the last header was refused
  TextureFormat format_;
  FileHeader fileHeader_;
  InfoHeader infoHeader_;
  std::string error_;
};
