#pragma once
// PNG files, decoded and encoded by LodePNG with its default settings, except
// that the decoder's image data is inflated by zlib.
//
// GetTextureFormat decodes the whole image and keeps the pixels (8-bit RGB as
// the file holds them, everything else as 8-bit RGBA),
// so Load on the same bytes (pointer and size) only hands them out; other
// bytes are decoded again first. The pixels live until the next file,
// FreeCache or the codec's release. The image size is checked from the header
// (at most kMaxImageSide a side) before anything is decoded.
//
// Bits are 32 when the file's colour type has an alpha channel, else 24.
#include <cstdlib>
#include <memory>

#include "resources/ImageCodec.h"

class PngCodec : public ImageCodec {
 public:
  const char* GetExtension() override { return "png"; }
  TextureFormat GetTextureFormat(const void* data, int size) override;
  bool Load(const void* data, int size, void* user, ImagePixelCallback pixel) override;
  // RGBA; bits and reserved are ignored.
  int Save(WriterStream* stream, int width, int height, int bits, int reserved, void* user,
           ImageSourceCallback source) override;
  bool CanSave() override { return true; }
  void FreeCache() override;

 private:
  struct FreeDeleter {
    void operator()(unsigned char* pixels) const { std::free(pixels); }
  };

  // The bytes the cached pixels belong to.
  const void* data_ = nullptr;
  int size_ = -1;
  TextureFormat format_;
  std::unique_ptr<unsigned char, FreeDeleter> pixels_;  // rows from the top, allocated by malloc
  int channels_ = 4;                                    // 3: RGB, 4: RGBA
};
