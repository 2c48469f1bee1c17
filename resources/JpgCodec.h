#pragma once
// JPEG files, decoded by libjpeg (no saving).
//
// GetTextureFormat reads the header and remembers the output size; Load
// decodes the whole image a scanline at a time and refuses an image whose size
// differs from the one remembered (the two calls belong to one file).
// Grayscale files are decoded as RGB; other colour spaces (CMYK, YCCK) make
// Load fail. Images above kMaxImageSide a side are refused from the header.
//
// libjpeg's fatal errors come back as a long jump into the codec and its
// warnings go to the log. No C++ object with a destructor lives across a
// libjpeg call that can jump.
#include <string>

#include "resources/ImageCodec.h"

class JpgCodec : public ImageCodec {
 public:
  const char* GetExtension() override { return "jpg"; }
  TextureFormat GetTextureFormat(const void* data, int size) override;
  bool Load(const void* data, int size, void* user, ImagePixelCallback pixel) override;
  void FreeCache() override { format_ = {}; }
  const char* GetError() override { return error_.c_str(); }

 private:
  TextureFormat format_;  // of the last header query
  std::string error_;
};
