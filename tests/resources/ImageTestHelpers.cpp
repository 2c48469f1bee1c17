#include "ImageTestHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

void PixelGrid::Receive(int x, int y, uint32 colour, void* user) {
  PixelGrid* grid = static_cast<PixelGrid*>(user);
  ++grid->delivered;
  if (x < 0 || y < 0 || x >= grid->width || y >= grid->height) {
    ++grid->outside;
    return;
  }
  if (!grid->pixels.empty()) grid->pixels[size_t(y) * size_t(grid->width) + size_t(x)] = colour;
}

uint32 PixelGrid::Supply(int x, int y, void* user) { return static_cast<PixelGrid*>(user)->At(x, y); }

namespace {

void PutU16(std::string& out, uint32 value) {
  out.push_back(char(value));
  out.push_back(char(value >> 8));
}
void PutU32(std::string& out, uint32 value) {
  PutU16(out, value);
  PutU16(out, value >> 16);
}

}  // namespace

std::string MakeBmp(const BmpSpec& spec) {
  uint32 dataStart = 14 + spec.infoSize + uint32(spec.palette.size()) * 4;
  std::string out;
  out += "BM";
  PutU32(out, dataStart + uint32(spec.pixels.size()));
  PutU32(out, 0);
  PutU32(out, dataStart);
  PutU32(out, spec.infoSize);
  PutU32(out, uint32(spec.width));
  PutU32(out, uint32(spec.height));
  PutU16(out, 1);
  PutU16(out, spec.bitCount);
  PutU32(out, spec.compression);
  PutU32(out, uint32(spec.pixels.size()));
  PutU32(out, 2835);
  PutU32(out, 2835);
  PutU32(out, spec.clrUsed);
  PutU32(out, 0);
  if (spec.infoSize > 40) out.append(spec.infoSize - 40, char(spec.infoFill));
  for (uint32 entry : spec.palette) PutU32(out, entry);
  out += spec.pixels;
  return out;
}

std::string MakeJpeg(const PixelGrid& grid, JpegInput input, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(grid.width);
  info.image_height = JDIMENSION(grid.height);
  info.input_components = input == JpegInput::GRAY ? 1 : input == JpegInput::CMYK ? 4 : 3;
  info.in_color_space = input == JpegInput::GRAY ? JCS_GRAYSCALE : input == JpegInput::CMYK ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(size_t(grid.width) * size_t(info.input_components));
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < grid.width; ++x) {
      uint32 colour = grid.At(x, int(info.next_scanline));
      JSAMPLE* out = &row[size_t(x) * size_t(info.input_components)];
      if (input == JpegInput::GRAY) {
        out[0] = JSAMPLE(colour);
      } else if (input == JpegInput::RGB) {
        out[0] = JSAMPLE(colour >> 16);
        out[1] = JSAMPLE(colour >> 8);
        out[2] = JSAMPLE(colour);
      } else {
        for (int c = 0; c < 4; ++c) out[c] = JSAMPLE(colour >> (24 - 8 * c));
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}
