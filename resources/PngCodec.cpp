#include "resources/PngCodec.h"

#include <lodepng.h>

#include <vector>

#include "core/Log.h"
#include "core/WriterStream.h"

namespace {

// LodePNG's decoder state, cleaned up on every way out.
class DecoderState {
 public:
  DecoderState() { lodepng_state_init(&state); }
  ~DecoderState() { lodepng_state_cleanup(&state); }
  DecoderState(const DecoderState&) = delete;
  DecoderState& operator=(const DecoderState&) = delete;

  LodePNGState state;
};

}  // namespace

void PngCodec::FreeCache() {
  data_ = nullptr;
  size_ = -1;
  format_ = {};
  pixels_.reset();
}

TextureFormat PngCodec::GetTextureFormat(const void* data, int size) {
  FreeCache();
  data_ = data;
  size_ = size;
  if (size <= 0) return format_;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  unsigned width = 0;
  unsigned height = 0;
  {
    DecoderState header;
    unsigned error = lodepng_inspect(&width, &height, &header.state, bytes, size_t(size));
    if (error) {
      LogPrintf("PngCodec: %s", lodepng_error_text(error));
      return format_;
    }
    if (width > unsigned(kMaxImageSide) || height > unsigned(kMaxImageSide)) {
      LogPrintf("PngCodec: the image is %u x %u, more than %d a side", width, height, kMaxImageSide);
      return format_;
    }
  }
  DecoderState decoder;  // decodes to 8-bit RGBA by default
  unsigned char* pixels = nullptr;
  unsigned error = lodepng_decode(&pixels, &width, &height, &decoder.state, bytes, size_t(size));
  pixels_.reset(pixels);
  if (error) {
    LogPrintf("PngCodec: %s", lodepng_error_text(error));
    pixels_.reset();
    return format_;
  }
  LodePNGColorType type = decoder.state.info_png.color.colortype;
  format_.width = int32(width);
  format_.height = int32(height);
  format_.bits = type == LCT_GREY_ALPHA || type == LCT_RGBA ? 32 : 24;
  format_.flag = 0;
  return format_;
}

bool PngCodec::Load(const void* data, int size, void* user, ImagePixelCallback pixel) {
  if (data != data_ || size != size_) GetTextureFormat(data, size);
  if (!pixels_) return false;
  const unsigned char* in = pixels_.get();
  ImagePixelRows* target = FindPixelRows(pixel, user, format_.width, format_.height);
  for (int y = 0; y < format_.height; ++y) {
    if (target) {
      uint32* out = target->Row(y);
      for (int x = 0; x < format_.width; ++x, in += 4)
        out[x] = uint32(in[3]) << 24 | uint32(in[0]) << 16 | uint32(in[1]) << 8 | in[2];
      continue;
    }
    for (int x = 0; x < format_.width; ++x, in += 4)
      pixel(x, y, uint32(in[3]) << 24 | uint32(in[0]) << 16 | uint32(in[1]) << 8 | in[2], user);
  }
  return true;
}

int PngCodec::Save(WriterStream* stream, int width, int height, int bits, int reserved, void* user,
                   ImageSourceCallback source) {
  (void)bits;
  (void)reserved;
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    LogPrintf("PngCodec::Save: unusable image size %d x %d", width, height);
    return 0;
  }
  std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
  unsigned char* out = rgba.data();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32 colour = source(x, y, user);
      *out++ = uint8(colour >> 16);
      *out++ = uint8(colour >> 8);
      *out++ = uint8(colour);
      *out++ = uint8(colour >> 24);
    }
  unsigned char* encoded = nullptr;
  size_t encodedSize = 0;
  unsigned error = lodepng_encode_memory(&encoded, &encodedSize, rgba.data(), unsigned(width), unsigned(height),
                                         LCT_RGBA, 8);
  std::unique_ptr<unsigned char, FreeDeleter> owner(encoded);
  if (error) {
    LogPrintf("PngCodec::Save: %s", lodepng_error_text(error));
    return 0;
  }
  if (encodedSize > size_t(INT32_MAX) || stream->Write(encoded, int(encodedSize)) != int(encodedSize)) {
    LogPrintf("PngCodec::Save: the stream refused the %zu encoded bytes", encodedSize);
    return 0;
  }
  return int(encodedSize);
}
