#pragma once
// Image codecs: one object per texture file format behind one interface.
//
// A codec works on a whole file image in memory and never sees a device
// texture. Decoding is two calls on the same bytes: GetTextureFormat reports
// the size, then Load hands every pixel to a callback, so the caller can size
// its target (a locked device texture, a plain buffer) in between. Saving
// pulls every pixel through a callback and writes bytes to a writer stream.
//
// Colours are 0xAARRGGBB; x counts from the left, y from the top row.
//
// Codecs keep per-file state between the two calls, keyed on the data pointer
// and size, so one codec serves one file at a time. Main thread only.
//
// The process-wide codec list holds BMP, PNG and JPEG in that order; it is
// made on first use and released by ReleaseImageCodecs.
#include <cstddef>
#include <vector>

#include "core/Types.h"

class WriterStream;

// Decoding: receives one pixel.
using ImagePixelCallback = void (*)(int x, int y, uint32 colour, void* user);
// Saving: answers the colour of one pixel.
using ImageSourceCallback = uint32 (*)(int x, int y, void* user);

// A plain buffer of 0xAARRGGBB words as a decoding target (a locked 32-bit
// texture, a screenshot buffer): rows from the top, pitch bytes apart. Used
// as the user of StoreImagePixel.
struct ImagePixelRows {
  uint8* pixels;
  int pitch;
  int width;
  int height;

  uint32* Row(int y) const { return reinterpret_cast<uint32*>(pixels + ptrdiff_t(y) * pitch); }
};
// The pixel callback that stores into ImagePixelRows (user), dropping pixels
// outside them. Codecs recognise it and fill whole rows without a call per
// pixel; the result is the same.
void StoreImagePixel(int x, int y, uint32 colour, void* rows);
// The rows to fill directly when pixel is StoreImagePixel and its rows hold a
// width x height image, else null (then every pixel goes through the callback).
ImagePixelRows* FindPixelRows(ImagePixelCallback pixel, void* user, int width, int height);

struct TextureFormat {
  int32 width = 0;
  int32 height = 0;
  int32 bits = 0;  // 24 or 32; 0 when the file is not readable
  int32 flag = 0;  // BMP: 1 for a palettized file
};

// The largest side of an image any codec accepts: no device holds more, and
// the check comes from the header, before anything is allocated.
constexpr int kMaxImageSide = 16384;

class ImageCodec {
 public:
  // The operations stay in this order: it is the codec interface's slot order.
  virtual ~ImageCodec() = default;
  // The file extension this codec reads, without the dot ("bmp").
  virtual const char* GetExtension() = 0;
  // The image's size, or all zero when the bytes are not a readable image.
  virtual TextureFormat GetTextureFormat(const void* data, int size) = 0;
  // Calls pixel once for every pixel of the image; false when the data is
  // damaged (what was delivered before the fault stays delivered).
  virtual bool Load(const void* data, int size, void* user, ImagePixelCallback pixel) = 0;
  // Writes a width x height image whose pixels come from source; the result
  // is the number of bytes written, 0 when nothing usable was written.
  virtual int Save(WriterStream* stream, int width, int height, int bits, int reserved, void* user,
                   ImageSourceCallback source);
  virtual bool CanSave() { return false; }
  // Drops the per-file state.
  virtual void FreeCache() {}
  // The last error text, "" when there is none.
  virtual const char* GetError() { return ""; }
  // Deletes the codec.
  virtual void Release() { delete this; }
};

// The codec list, made on first use: BMP, PNG, JPEG.
const std::vector<ImageCodec*>& GetImageCodecs();
// Releases every codec and empties the list; the next use makes it again.
void ReleaseImageCodecs();
// The first codec whose extension equals extension without regard to case
// (and that can save, when forSaving), or null.
ImageCodec* FindImageCodec(const char* extension, bool forSaving);
