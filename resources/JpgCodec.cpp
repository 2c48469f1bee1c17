#include "resources/JpgCodec.h"

// libjpeg's header needs size_t and FILE declared first.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include "core/Log.h"

namespace {

constexpr const char* kSizeMismatch =
    "JPG format did not match header info. Did you call GetTextureFormat() and Load() on the same file? NOTE: it is "
    "not thread-safe!";

// libjpeg hands its error manager back to the exits, so the jump target
// travels behind it.
struct JpegErrorManager {
  jpeg_error_mgr standard;
  jmp_buf jump;
};

// One decompression: plain data only, so that a long jump leaves nothing
// undestroyed behind.
struct JpegSession {
  jpeg_decompress_struct info;
  JpegErrorManager error;
};

void JpegErrorExit(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  info->err->format_message(info, message);
  LogPrintf("JpgCodec: %s", message);
  longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  info->err->format_message(info, message);
  LogPrintf("JpgCodec: warning: %s", message);
}

// Everything up to the point where the output size is known: error manager,
// decompressor, memory source, header. The caller has set the jump target.
// False (decompressor destroyed) for an image larger than any device holds.
bool BeginSession(JpegSession* session, const void* data, int size) {
  session->info.err = jpeg_std_error(&session->error.standard);
  session->error.standard.error_exit = JpegErrorExit;
  session->error.standard.output_message = JpegOutputMessage;
  jpeg_create_decompress(&session->info);
  jpeg_mem_src(&session->info, static_cast<const unsigned char*>(data), size > 0 ? (unsigned long)size : 0);
  jpeg_read_header(&session->info, TRUE);
  if (session->info.image_width > unsigned(kMaxImageSide) || session->info.image_height > unsigned(kMaxImageSide)) {
    LogPrintf("JpgCodec: the image is %u x %u, more than %d a side", session->info.image_width,
              session->info.image_height, kMaxImageSide);
    jpeg_destroy_decompress(&session->info);
    return false;
  }
  // Grayscale is expanded to RGB by the library; every other colour space
  // keeps its own components and is refused by the pixel loop.
  if (session->info.jpeg_color_space == JCS_GRAYSCALE) session->info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&session->info);
  return true;
}

bool ReadFormat(JpegSession* session, const void* data, int size, TextureFormat* format) {
  if (setjmp(session->error.jump)) {
    jpeg_destroy_decompress(&session->info);
    return false;
  }
  if (!BeginSession(session, data, size)) return false;
  format->width = int32(session->info.output_width);
  format->height = int32(session->info.output_height);
  format->bits = 32;
  format->flag = 0;
  jpeg_destroy_decompress(&session->info);
  return true;
}

// Reads every scanline and hands out its pixels. Kept out of the function
// that sets the jump target, where the compiler keeps every local in memory;
// a long jump out of here leaves nothing to destroy.
__attribute__((noinline)) void DeliverRows(jpeg_decompress_struct* info, void* user, ImagePixelCallback pixel) {
  int width = int(info->output_width);
  int height = int(info->output_height);
  j_common_ptr common = reinterpret_cast<j_common_ptr>(info);
  if (ImagePixelRows* target = FindPixelRows(pixel, user, width, height)) {
    // Blue, green, red, 0xFF is a 0xAARRGGBB word in memory: straight in.
    // Offered every row left, the library converts as many as it has ready
    // (a whole row group) in one call. The row table goes with the pool.
    JSAMPARRAY rows =
        static_cast<JSAMPARRAY>(info->mem->alloc_small(common, JPOOL_IMAGE, size_t(height) * sizeof(JSAMPROW)));
    for (int y = 0; y < height; ++y) rows[y] = reinterpret_cast<JSAMPROW>(target->Row(y));
    while (info->output_scanline < info->output_height)
      jpeg_read_scanlines(info, rows + info->output_scanline, info->output_height - info->output_scanline);
    return;
  }
  // The row belongs to the decompressor's pool and goes with it. It starts 4
  // bytes past the pool's alignment: the library's vector colour conversion
  // writes aligned rows with stores that bypass the cache, and this row is
  // read back at once.
  JDIMENSION bytes = JDIMENSION(width) * 4 + 4;
  JSAMPROW row = info->mem->alloc_sarray(common, JPOOL_IMAGE, bytes, 1)[0] + 4;
  while (info->output_scanline < info->output_height) {
    jpeg_read_scanlines(info, &row, 1);
    int y = int(info->output_scanline) - 1;
    const JSAMPLE* in = row;
    for (int x = 0; x < width; ++x, in += 4)
      pixel(x, y, 0xFF000000u | uint32(in[2]) << 16 | uint32(in[1]) << 8 | in[0], user);
  }
}

enum DecodeResult { DECODE_OK, DECODE_FAILED, DECODE_SIZE_MISMATCH };

DecodeResult Decode(JpegSession* session, const void* data, int size, const TextureFormat* expected, void* user,
                    ImagePixelCallback pixel) {
  if (setjmp(session->error.jump)) {
    jpeg_destroy_decompress(&session->info);
    return DECODE_FAILED;
  }
  if (!BeginSession(session, data, size)) return DECODE_FAILED;
  jpeg_decompress_struct* info = &session->info;
  if (int32(info->output_width) != expected->width || int32(info->output_height) != expected->height) {
    jpeg_destroy_decompress(info);
    return DECODE_SIZE_MISMATCH;
  }
  // Blue, green, red and a fourth byte (0xFF) per pixel: the colour is one
  // little-endian word.
  if (info->out_color_space == JCS_RGB) info->out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(info);
  if (info->out_color_space != JCS_EXT_BGRX || info->output_components != 4) {
    LogPrintf("JpgCodec::Load: colour space %d with %d components is not supported", int(info->jpeg_color_space),
              info->output_components);
    jpeg_destroy_decompress(info);
    return DECODE_FAILED;
  }
  DeliverRows(info, user, pixel);
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  return DECODE_OK;
}

}  // namespace

TextureFormat JpgCodec::GetTextureFormat(const void* data, int size) {
  format_ = {};
  JpegSession session;
  TextureFormat format;
  if (ReadFormat(&session, data, size, &format)) format_ = format;
  return format_;
}

bool JpgCodec::Load(const void* data, int size, void* user, ImagePixelCallback pixel) {
  error_.clear();
  JpegSession session;
  switch (Decode(&session, data, size, &format_, user, pixel)) {
    case DECODE_OK:
      return true;
    case DECODE_SIZE_MISMATCH:
      error_ = kSizeMismatch;
      LogPrintf("JpgCodec::Load: %s", kSizeMismatch);
      return false;
    default:
      return false;
  }
}
