#include "resources/BmpCodec.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "core/WriterStream.h"

namespace {

uint16 ReadU16(const uint8* bytes) { return uint16(bytes[0] | bytes[1] << 8); }
uint32 ReadU32(const uint8* bytes) {
  return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
}
void WriteU16(uint8*& out, uint16 value) {
  *out++ = uint8(value);
  *out++ = uint8(value >> 8);
}
void WriteU32(uint8*& out, uint32 value) {
  for (int shift = 0; shift < 32; shift += 8) *out++ = uint8(value >> shift);
}

}  // namespace

void BmpCodec::FreeCache() {
  data_ = nullptr;
  size_ = -1;
  valid_ = false;
  dataStart_ = 0;
  format_ = {};
  fileHeader_ = {};
  infoHeader_ = {};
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

bool BmpCodec::ReadHeaders(const uint8* bytes, uint64 size) {
  if (size < 2 || ReadU16(bytes) != 0x4D42) {
    LogPrintf("BmpCodec: the file does not start with \"BM\"");
    return false;
  }
  if (size < uint64(kFileHeaderSize + kInfoHeaderSize)) {
    LogPrintf("BmpCodec: the file (%llu bytes) is shorter than its headers", (unsigned long long)size);
    return false;
  }
  fileHeader_.type = ReadU16(bytes);
  fileHeader_.size = ReadU32(bytes + 2);
  fileHeader_.reserved1 = ReadU16(bytes + 6);
  fileHeader_.reserved2 = ReadU16(bytes + 8);
  fileHeader_.offBits = ReadU32(bytes + 10);
  const uint8* info = bytes + kFileHeaderSize;
  infoHeader_.size = ReadU32(info);
  infoHeader_.width = int32(ReadU32(info + 4));
  infoHeader_.height = int32(ReadU32(info + 8));
  infoHeader_.planes = ReadU16(info + 12);
  infoHeader_.bitCount = ReadU16(info + 14);
  infoHeader_.compression = ReadU32(info + 16);
  infoHeader_.sizeImage = ReadU32(info + 20);
  infoHeader_.xPelsPerMeter = int32(ReadU32(info + 24));
  infoHeader_.yPelsPerMeter = int32(ReadU32(info + 28));
  infoHeader_.clrUsed = ReadU32(info + 32);
  infoHeader_.clrImportant = ReadU32(info + 36);

  dataStart_ = kFileHeaderSize + uint64(std::max<uint32>(infoHeader_.size, kInfoHeaderSize));
  if (dataStart_ > size) {
    LogPrintf("BmpCodec: the info header (%u bytes) runs past the end of the file", infoHeader_.size);
    return false;
  }
  // A negative height marks a top-down file, which is not read.
  if (infoHeader_.width <= 0 || infoHeader_.height <= 0 || infoHeader_.width > kMaxImageSide ||
      infoHeader_.height > kMaxImageSide) {
    LogPrintf("BmpCodec: unusable image size %d x %d (1 to %d a side, bottom-up)", infoHeader_.width,
              infoHeader_.height, kMaxImageSide);
    return false;
  }
  if (infoHeader_.bitCount < 9 && infoHeader_.clrUsed == 0) infoHeader_.clrUsed = 1u << infoHeader_.bitCount;
  return true;
}

bool BmpCodec::Load(const void* data, int size, void* user, ImagePixelCallback pixel) {
  error_.clear();
  if (data != data_ || size != size_) GetTextureFormat(data, size);
  if (!valid_) return false;
  const uint8* bytes = static_cast<const uint8*>(data);
  uint64 end = uint64(size);

  // The palette: at most 256 entries are kept, the pixels follow the whole table.
  static_assert(kMaxPaletteEntries == 256);
  uint32 palette[kMaxPaletteEntries] = {};
  uint64 tableSize = uint64(infoHeader_.clrUsed) * 4;
  uint64 available = (end - dataStart_) / 4;
  uint32 paletteCount = uint32(std::min<uint64>({infoHeader_.clrUsed, kMaxPaletteEntries, available}));
  if (available < infoHeader_.clrUsed) {
    error_ = "Bad palette";
    LogPrintf("BmpCodec::Load: the palette of %u entries runs past the end of the file", infoHeader_.clrUsed);
  }
  for (uint32 i = 0; i < paletteCount; ++i) palette[i] = ReadU32(bytes + dataStart_ + i * 4) | 0xFF000000u;
  uint64 pixelStart = std::min(dataStart_ + tableSize, end);

  PixelData pixels{bytes + pixelStart, end - pixelStart, palette, paletteCount, user, pixel};
  switch (infoHeader_.compression & 3) {
    case 0:
      return LoadUncompressed(pixels);
    case 2:
      return LoadRunLength(pixels, true);
    default:
      return LoadRunLength(pixels, false);
  }
}

bool BmpCodec::LoadUncompressed(const PixelData& data) const {
  int bitCount = infoHeader_.bitCount;
  if (bitCount != 8 && bitCount != 24 && bitCount != 32) {
    LogPrintf("BmpCodec::Load: uncompressed %d-bit pixels are not supported", bitCount);
    return false;
  }
  int bytesPerPixel = bitCount / 8;
  int width = infoHeader_.width;
  int height = infoHeader_.height;
  uint64 rowBytes = uint64(width) * bytesPerPixel;
  uint64 stride = (rowBytes + 3) & ~uint64(3);
  // The last row may go without its padding.
  if (stride * uint64(height - 1) + rowBytes > data.size) {
    LogPrintf("BmpCodec::Load: %d rows of %llu bytes do not fit the %llu bytes of pixel data", height,
              (unsigned long long)rowBytes, (unsigned long long)data.size);
    return false;
  }
  ImagePixelRows* target = FindPixelRows(data.pixel, data.user, width, height);
  for (int row = 0; row < height; ++row) {
    const uint8* in = data.bytes + stride * uint64(row);
    int y = height - 1 - row;  // stored bottom-up
    if (bytesPerPixel == 1) {
      for (int x = 0; x < width; ++x) {
        if (in[x] >= data.paletteCount) {
          LogPrintf("BmpCodec::Load: palette index %d at (%d, %d) is past the %u entries", in[x], x, y,
                    data.paletteCount);
          return false;
        }
      }
    }
    if (target) {
      uint32* out = target->Row(y);
      if (bytesPerPixel == 1) {
        for (int x = 0; x < width; ++x) out[x] = data.palette[in[x]];
      } else if (bytesPerPixel == 3) {
        for (int x = 0; x < width; ++x, in += 3)
          out[x] = 0xFF000000u | uint32(in[2]) << 16 | uint32(in[1]) << 8 | in[0];
      } else {
        for (int x = 0; x < width; ++x, in += 4) out[x] = ReadU32(in);
      }
      continue;
    }
    if (bytesPerPixel == 1) {
      for (int x = 0; x < width; ++x) data.pixel(x, y, data.palette[in[x]], data.user);
    } else if (bytesPerPixel == 3) {
      for (int x = 0; x < width; ++x, in += 3)
        data.pixel(x, y, 0xFF000000u | uint32(in[2]) << 16 | uint32(in[1]) << 8 | in[0], data.user);
    } else {
      for (int x = 0; x < width; ++x, in += 4) data.pixel(x, y, ReadU32(in), data.user);
    }
  }
  return true;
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
