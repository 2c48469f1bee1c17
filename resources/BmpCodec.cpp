#include "resources/BmpCodec.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/Log.h"
#include "core/WriterStream.h"

namespace {

void WriteU16(uint8*& out, uint16 value) {
  *out++ = uint8(value);
  *out++ = uint8(value >> 8);
}
void WriteU32(uint8*& out, uint32 value) {
  for (int shift = 0; shift < 32; shift += 8) *out++ = uint8(value >> shift);
}

std::string Formatted(const char* format, va_list args) {
  char text[256];
  vsnprintf(text, sizeof text, format, args);
  return text;
}

}  // namespace

void BmpCodec::FreeCache() {
  data_ = nullptr;
  size_ = -1;
  valid_ = false;
  paletteStart_ = 0;
  paletteEntrySize_ = 4;
  paletteEntries_ = 0;
  pixelStart_ = 0;
  topDown_ = false;
  masks_ = {};
  format_ = {};
  fileHeader_ = {};
  infoHeader_ = {};
  headerError_.clear();
}

TextureFormat BmpCodec::GetTextureFormat(const void* data, int size) {
  FreeCache();
  data_ = data;
  size_ = size;
  if (ReadHeaders(static_cast<const uint8*>(data), uint64(std::max(size, 0)))) {
    valid_ = true;
    format_.width = infoHeader_.width;
    format_.height = infoHeader_.height;
    format_.bits = 24;
    format_.flag = infoHeader_.bitCount < 9 ? 1 : 0;
  }
  return format_;
}

bool BmpCodec::Refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Formatted(format, args);
  va_end(args);
  // The first cause stays: a short palette explains the rows it leaves out.
  if (error_.empty()) error_ = text;
  LogPrintf("BmpCodec::Load: %s", text.c_str());
  return false;
}

namespace {

// Why a header is refused: logged at once, kept for Load's error text.
bool RefuseHeader(std::string& error, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool RefuseHeader(std::string& error, const char* format, ...) {
  va_list args;
  va_start(args, format);
  error = Formatted(format, args);
  va_end(args);
  LogPrintf("BmpCodec: %s", error.c_str());
  return false;
}

constexpr uint32 kRgb = 0;
constexpr uint32 kRunLength8 = 1;
constexpr uint32 kRunLength4 = 2;
constexpr uint32 kBitFields = 3;
constexpr uint32 kAlphaBitFields = 6;
// Info headers from this size on hold the masks themselves (52: red, green,
// blue; 56 and more: alpha too); the 64-byte OS/2 header holds other fields.
constexpr uint32 kHeaderWithMasks = 52;
constexpr uint32 kHeaderWithAlphaMask = 56;
constexpr uint32 kOs2InfoHeaderSize = 64;

// A mask's set bits must form one run.
bool Contiguous(uint32 mask) {
  if (mask == 0) return true;
  uint32 shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

}  // namespace

bool BmpCodec::ReadHeaders(const uint8* bytes, uint64 size) {
  if (size < 2 || ReadU16(bytes) != 0x4D42)
    return RefuseHeader(headerError_, "the file does not start with \"BM\"");
  if (size < uint64(kFileHeaderSize + 4))
    return RefuseHeader(headerError_, "the file (%llu bytes) is shorter than its headers", (unsigned long long)size);
  fileHeader_.type = ReadU16(bytes);
  fileHeader_.size = ReadU32(bytes + 2);
  fileHeader_.reserved1 = ReadU16(bytes + 6);
  fileHeader_.reserved2 = ReadU16(bytes + 8);
  fileHeader_.offBits = ReadU32(bytes + 10);
  const uint8* info = bytes + kFileHeaderSize;
  infoHeader_ = {};
  infoHeader_.size = ReadU32(info);
  int64 height = 0;
  if (infoHeader_.size == kCoreHeaderSize) {
    if (size < uint64(kFileHeaderSize + kCoreHeaderSize))
      return RefuseHeader(headerError_, "the file (%llu bytes) is shorter than its headers", (unsigned long long)size);
    infoHeader_.width = ReadU16(info + 4);
    height = ReadU16(info + 6);
    infoHeader_.planes = ReadU16(info + 8);
    infoHeader_.bitCount = ReadU16(info + 10);
    paletteEntrySize_ = 3;
    paletteStart_ = kFileHeaderSize + kCoreHeaderSize;
  } else {
    if (size < uint64(kFileHeaderSize + kInfoHeaderSize))
      return RefuseHeader(headerError_, "the file (%llu bytes) is shorter than its headers", (unsigned long long)size);
    infoHeader_.width = int32(ReadU32(info + 4));
    height = int32(ReadU32(info + 8));
    infoHeader_.planes = ReadU16(info + 12);
    infoHeader_.bitCount = ReadU16(info + 14);
    infoHeader_.compression = ReadU32(info + 16);
    infoHeader_.sizeImage = ReadU32(info + 20);
    infoHeader_.xPelsPerMeter = int32(ReadU32(info + 24));
    infoHeader_.yPelsPerMeter = int32(ReadU32(info + 28));
    infoHeader_.clrUsed = ReadU32(info + 32);
    infoHeader_.clrImportant = ReadU32(info + 36);
    paletteEntrySize_ = 4;
    paletteStart_ = kFileHeaderSize + uint64(std::max<uint32>(infoHeader_.size, kInfoHeaderSize));
  }
  if (paletteStart_ > size)
    return RefuseHeader(headerError_, "the info header (%u bytes) runs past the end of the file", infoHeader_.size);
  // A negative height marks a file stored from the top row down.
  topDown_ = height < 0;
  if (topDown_) height = -height;
  if (infoHeader_.width <= 0 || height <= 0 || infoHeader_.width > kMaxImageSide || height > kMaxImageSide)
    return RefuseHeader(headerError_, "unusable image size %d x %lld (1 to %d a side)", infoHeader_.width,
                        (long long)height, kMaxImageSide);
  infoHeader_.height = int32(height);
  return ReadLayout(bytes, size);
}

// The pixel layout: depth and compression, masks, palette and pixel start.
bool BmpCodec::ReadLayout(const uint8* bytes, uint64 size) {
  const uint32 compression = infoHeader_.compression;
  const uint16 bits = infoHeader_.bitCount;
  bool known = false;
  switch (compression) {
    case kRgb:
      known = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
      break;
    case kRunLength8:
      known = bits == 8;
      break;
    case kRunLength4:
      known = bits == 4;
      break;
    case kBitFields:
    case kAlphaBitFields:
      known = bits == 16 || bits == 32;
      break;
    default:
      return RefuseHeader(headerError_, "compression %u (embedded JPEG or PNG, or unknown) is not read", compression);
  }
  if (!known) return RefuseHeader(headerError_, "%u-bit pixels with compression %u are not read", bits, compression);
  if (topDown_ && (compression == kRunLength8 || compression == kRunLength4))
    return RefuseHeader(headerError_, "a run-length encoded file cannot be stored top-down");

  uint64 afterMasks = paletteStart_;
  if (compression == kBitFields || compression == kAlphaBitFields) {
    const uint32 headerSize = infoHeader_.size;
    bool inHeader = headerSize >= kHeaderWithMasks && headerSize != kOs2InfoHeaderSize;
    uint64 at = inHeader ? kFileHeaderSize + uint64(kInfoHeaderSize) : paletteStart_;
    int count = compression == kAlphaBitFields || (inHeader && headerSize >= kHeaderWithAlphaMask) ? 4 : 3;
    if (at + uint64(count) * 4 > size)
      return RefuseHeader(headerError_, "the colour masks run past the end of the file");
    masks_.red = ReadU32(bytes + at);
    masks_.green = ReadU32(bytes + at + 4);
    masks_.blue = ReadU32(bytes + at + 8);
    masks_.alpha = count == 4 ? ReadU32(bytes + at + 12) : 0;
    if (!inHeader) afterMasks += uint64(count) * 4;
    uint32 fits = bits == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    for (uint32 mask : {masks_.red, masks_.green, masks_.blue, masks_.alpha}) {
      if ((mask & ~fits) || !Contiguous(mask))
        return RefuseHeader(headerError_, "colour mask 0x%08X does not fit %u-bit pixels", mask, bits);
    }
  } else if (bits == 16) {
    masks_ = {0x7C00, 0x03E0, 0x001F, 0};
  } else if (bits == 32) {
    masks_ = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  }

  // The colour table: its declared entries (all the depth allows when 0; a
  // core header always has all of them). A palette of more entries than the
  // pixels can index is cut to what they can: the extra ones are never used,
  // and the pixels still start at the data offset. Past 8 bits the table only
  // hints colours, and one longer than the file is a damaged header.
  if (bits < 9 && (infoHeader_.clrUsed == 0 || infoHeader_.clrUsed > 1u << bits)) infoHeader_.clrUsed = 1u << bits;
  paletteStart_ = afterMasks;
  if (bits > 8 && uint64(infoHeader_.clrUsed) * paletteEntrySize_ > size - std::min(paletteStart_, size))
    return RefuseHeader(headerError_, "a colour table of %u entries is longer than the file", infoHeader_.clrUsed);
  paletteEntries_ = infoHeader_.clrUsed;
  uint64 tableEnd = paletteStart_ + uint64(paletteEntries_) * paletteEntrySize_;
  pixelStart_ = std::min(tableEnd, size);
  const uint64 offset = fileHeader_.offBits;
  if (offset < size && offset >= tableEnd) {
    pixelStart_ = offset;
  } else if (offset < size && offset > paletteStart_ && bits < 9) {
    // The data offset leaves room for a shorter palette than the depth allows.
    paletteEntries_ = uint32((offset - paletteStart_) / paletteEntrySize_);
    pixelStart_ = offset;
  }
  return true;
}

bool BmpCodec::Load(const void* data, int size, void* user, ImagePixelCallback pixel) {
  error_.clear();
  if (data != data_ || size != size_) GetTextureFormat(data, size);
  if (!valid_) {
    error_ = headerError_;
    return false;
  }
  const uint8* bytes = static_cast<const uint8*>(data);
  uint64 end = uint64(size);

  // The palette: at most 256 entries are kept.
  static_assert(kMaxPaletteEntries == 256);
  uint32 palette[kMaxPaletteEntries] = {};
  uint32 available = uint32(std::min<uint64>((end - paletteStart_) / paletteEntrySize_, 0xFFFFFFFFu));
  uint32 paletteCount = std::min<uint32>({paletteEntries_, uint32(kMaxPaletteEntries), available});
  if (available < paletteEntries_) {
    error_ = "Bad palette";
    LogPrintf("BmpCodec::Load: the palette of %u entries runs past the end of the file", paletteEntries_);
  }
  for (uint32 i = 0; i < paletteCount; ++i) {
    const uint8* entry = bytes + paletteStart_ + uint64(i) * paletteEntrySize_;
    palette[i] = 0xFF000000u | uint32(entry[2]) << 16 | uint32(entry[1]) << 8 | entry[0];
  }

  PixelData pixels{bytes + pixelStart_, end - pixelStart_, palette, paletteCount, user, pixel};
  switch (infoHeader_.compression) {
    case kRunLength8:
      return LoadRunLength(pixels, false);
    case kRunLength4:
      return LoadRunLength(pixels, true);
    default:
      return LoadUncompressed(pixels);
  }
}

int BmpCodec::Save(WriterStream* stream, int width, int height, int bits, int reserved, void* user,
                   ImageSourceCallback source) {
  (void)bits;
  (void)reserved;
  if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide) {
    LogPrintf("BmpCodec::Save: unusable image size %d x %d", width, height);
    return 0;
  }
  uint32 padding = uint32(width) % 4;
  uint32 rowSize = 3 * uint32(width) + padding;
  uint32 imageSize = rowSize * uint32(height);
  uint8 header[kFileHeaderSize + kInfoHeaderSize] = {};
  uint8* out = header;
  WriteU16(out, 0x4D42);
  WriteU32(out, kFileHeaderSize + kInfoHeaderSize + imageSize);
  WriteU32(out, 0);  // both reserved words
  WriteU32(out, kFileHeaderSize + kInfoHeaderSize);
  WriteU32(out, kInfoHeaderSize);
  WriteU32(out, uint32(width));
  WriteU32(out, uint32(height));
  WriteU16(out, 1);   // planes
  WriteU16(out, 24);  // bits per pixel
  WriteU32(out, 0);   // uncompressed
  WriteU32(out, imageSize);
  // The remaining fields stay 0.
  bool written = stream->Write(header, sizeof header) == int(sizeof header);

  std::string row(rowSize, '\0');
  for (int y = height - 1; y >= 0 && written; --y) {
    uint8* pixel = reinterpret_cast<uint8*>(row.data());
    for (int x = 0; x < width; ++x) {
      uint32 colour = source(x, y, user);
      *pixel++ = uint8(colour);
      *pixel++ = uint8(colour >> 8);
      *pixel++ = uint8(colour >> 16);
    }
    written = stream->Write(row.data(), int(rowSize)) == int(rowSize);
  }
  if (!written) {
    LogPrintf("BmpCodec::Save: the stream refused the bytes");
    return 0;
  }
  return int(sizeof header + imageSize);
}
