#include "resources/PngCodec.h"

#include <lodepng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// 0xAARRGGBB of the pixel at p.
template <int kChannels>
uint32 ColourAt(const unsigned char* p) {
  const uint32 alpha = kChannels == 4 ? uint32(p[3]) << 24 : 0xFF000000u;
  return alpha | uint32(p[0]) << 16 | uint32(p[1]) << 8 | p[2];
}

// The same from one little-endian load of four bytes (for RGB the fourth is
// the next pixel's red, shifted out): red, green, blue, x reversed is
// 0xRRGGBBxx.
template <int kChannels>
uint32 ColourOfWord(uint32 word) {
  const uint32 reversed = __builtin_bswap32(word);
  return kChannels == 4 ? reversed >> 8 | reversed << 24 : reversed >> 8 | 0xFF000000u;
}

// Hands out rows of 8-bit RGB (kChannels 3, opaque) or RGBA pixels as 0xAARRGGBB.
template <int kChannels>
void DeliverPixels(const unsigned char* in, int width, int height, void* user, ImagePixelCallback pixel) {
  ImagePixelRows* target = FindPixelRows(pixel, user, width, height);
  for (int y = 0; y < height; ++y) {
    if (target) {
      uint32* out = target->Row(y);
      // A four-byte load of the image's last RGB pixel would reach past the pixels.
      const int words = y == height - 1 && kChannels == 3 ? width - 1 : width;
      for (int x = 0; x < words; ++x, in += kChannels) {
        uint32 word;
        std::memcpy(&word, in, 4);
        out[x] = ColourOfWord<kChannels>(word);
      }
      for (int x = words; x < width; ++x, in += kChannels) out[x] = ColourAt<kChannels>(in);
      continue;
    }
    for (int x = 0; x < width; ++x, in += kChannels) pixel(x, y, ColourAt<kChannels>(in), user);
  }
}

// The image data's zlib stream inflated by zlib in place of LodePNG's own
// inflater, which takes about twice as long for the same bytes. The output
// starts at the size the header promises (custom_context) and grows for an
// interlaced file; beyond twice that it is refused, as LodePNG would refuse a
// size that does not match. Adler-32 and the stream's header are checked by zlib.
unsigned InflateWithZlib(unsigned char** out, size_t* outSize, const unsigned char* in, size_t inSize,
                         const LodePNGDecompressSettings* settings) {
  const size_t expected = *static_cast<const size_t*>(settings->custom_context);
  const size_t limit = 2 * expected + 65536;
  if (inSize > UINT32_MAX) return 1;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return 1;
  size_t capacity = expected + 64;
  auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = uInt(inSize);
  int result = Z_OK;
  while (buffer) {
    if (stream.total_out == capacity) {
      if (capacity >= limit) break;
      capacity = std::min(capacity * 2, limit);
      auto* grown = static_cast<unsigned char*>(std::realloc(buffer, capacity));
      if (!grown) break;
      buffer = grown;
    }
    stream.next_out = buffer + stream.total_out;
    stream.avail_out = uInt(capacity - stream.total_out);
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK) break;
  }
  const size_t produced = stream.total_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    std::free(buffer);
    return 1;
  }
  *out = buffer;
  *outSize = produced;
  return 0;
}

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
  size_t expected = 0;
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
    // Each row of the image data is a filter byte and the row's packed pixels.
    const size_t rowBytes = (size_t(width) * lodepng_get_bpp(&header.state.info_png.color) + 7) / 8;
    expected = size_t(height) * (rowBytes + 1);
  }
  // The file's own pixels first: 8-bit RGB and RGBA go from them straight to
  // the caller's words in Load, one pass instead of LodePNG's conversion to
  // RGBA and a second one to 0xAARRGGBB. Any other kind is converted to RGBA
  // by the same LodePNG call its default decode makes.
  DecoderState decoder;
  decoder.state.decoder.color_convert = 0;
  decoder.state.decoder.zlibsettings.custom_zlib = InflateWithZlib;
  decoder.state.decoder.zlibsettings.custom_context = &expected;
  unsigned char* pixels = nullptr;
  unsigned error = lodepng_decode(&pixels, &width, &height, &decoder.state, bytes, size_t(size));
  pixels_.reset(pixels);
  if (error) {
    LogPrintf("PngCodec: %s", lodepng_error_text(error));
    pixels_.reset();
    return format_;
  }
  const LodePNGColorMode& file = decoder.state.info_png.color;
  const bool rgb = file.colortype == LCT_RGB && file.bitdepth == 8 && !file.key_defined;
  const bool rgba = file.colortype == LCT_RGBA && file.bitdepth == 8;
  channels_ = rgb ? 3 : 4;
  if (!rgb && !rgba) {
    LodePNGColorMode wanted;
    lodepng_color_mode_init(&wanted);  // 8-bit RGBA
    unsigned char* converted = static_cast<unsigned char*>(std::malloc(size_t(width) * size_t(height) * 4));
    if (!converted) {
      LogPrintf("PngCodec: no memory for the %u x %u RGBA pixels", width, height);
      pixels_.reset();
      return format_;
    }
    error = lodepng_convert(converted, pixels, &wanted, &file, width, height);
    pixels_.reset(converted);
    if (error) {
      LogPrintf("PngCodec: %s", lodepng_error_text(error));
      pixels_.reset();
      return format_;
    }
  }
  LodePNGColorType type = file.colortype;
  format_.width = int32(width);
  format_.height = int32(height);
  format_.bits = type == LCT_GREY_ALPHA || type == LCT_RGBA ? 32 : 24;
  format_.flag = 0;
  return format_;
}

bool PngCodec::Load(const void* data, int size, void* user, ImagePixelCallback pixel) {
  if (data != data_ || size != size_) GetTextureFormat(data, size);
  if (!pixels_) return false;
  if (channels_ == 3)
    DeliverPixels<3>(pixels_.get(), format_.width, format_.height, user, pixel);
  else
    DeliverPixels<4>(pixels_.get(), format_.width, format_.height, user, pixel);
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
