// Decoding 1024 x 1024 images held in memory, in megapixels/s. Our codecs
// deliver every pixel through the pixel callback into a plain buffer of
// 0xAARRGGBB words, as a texture load does into a locked texture. They are
// compared with the library each one stands on called alone (LodePNG decoding
// to RGBA, libjpeg-turbo decoding scanlines to RGB), and all three formats
// with stb_image decoding to 4 channels. The images are made once at start:
// a smooth gradient with a little noise, saved as 24-bit BMP, RGB PNG and
// quality-90 JPEG.
#include <benchmark/benchmark.h>
#include <lodepng.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "core/MemoryWriter.h"
#include "resources/BmpCodec.h"
#include "resources/JpgCodec.h"
#include "resources/PngCodec.h"

namespace {

constexpr int kSide = 1024;

// 0xAARRGGBB, opaque.
std::vector<uint32> MakePixels() {
  std::vector<uint32> pixels(size_t(kSide) * kSide);
  uint32 noise = 12345;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      noise = noise * 1664525u + 1013904223u;
      uint32 jitter = (noise >> 24) & 7;
      uint32 r = (uint32(x) / 4 + jitter) & 0xFF;
      uint32 g = (uint32(y) / 4 + jitter) & 0xFF;
      uint32 b = (uint32(x + y) / 8 + jitter) & 0xFF;
      pixels[size_t(y) * kSide + size_t(x)] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return pixels;
}

const std::vector<uint32>& Pixels() {
  static const std::vector<uint32> pixels = MakePixels();
  return pixels;
}

uint32 SupplyPixel(int x, int y, void* user) {
  return (*static_cast<const std::vector<uint32>*>(user))[size_t(y) * kSide + size_t(x)];
}

std::string MakeBmp() {
  BmpCodec codec;
  MemoryWriter writer(64 << 20);
  codec.Save(&writer, kSide, kSide, 24, 0, const_cast<std::vector<uint32>*>(&Pixels()), SupplyPixel);
  return std::string(writer.GetData(), size_t(writer.GetPosition()));
}

std::vector<unsigned char> RgbBytes() {
  std::vector<unsigned char> rgb;
  rgb.reserve(Pixels().size() * 3);
  for (uint32 colour : Pixels()) {
    rgb.push_back(uint8(colour >> 16));
    rgb.push_back(uint8(colour >> 8));
    rgb.push_back(uint8(colour));
  }
  return rgb;
}

std::string MakePng() {
  std::vector<unsigned char> rgb = RgbBytes();
  unsigned char* out = nullptr;
  size_t size = 0;
  lodepng_encode24(&out, &size, rgb.data(), kSide, kSide);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

std::string MakeJpeg() {
  std::vector<unsigned char> rgb = RgbBytes();
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = kSide;
  info.image_height = kSide;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &rgb[size_t(info.next_scanline) * kSide * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

const std::string& File(const char* extension) {
  static const std::string bmp = MakeBmp();
  static const std::string png = MakePng();
  static const std::string jpg = MakeJpeg();
  return extension[0] == 'b' ? bmp : extension[0] == 'p' ? png : jpg;
}

void StorePixel(int x, int y, uint32 colour, void* user) {
  static_cast<uint32*>(user)[size_t(y) * kSide + size_t(x)] = colour;
}

void Report(benchmark::State& state) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kSide) * kSide * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// rowCallback: the engine's callback for plain rows (StoreImagePixel), which
// the codecs fill a row at a time; else a callback of the bench's own, called
// for every pixel.
template <typename Codec>
void DecodeWithCodec(benchmark::State& state, const char* extension, bool rowCallback) {
  const std::string& file = File(extension);
  std::vector<uint32> target(size_t(kSide) * kSide);
  ImagePixelRows rows{reinterpret_cast<uint8*>(target.data()), kSide * 4, kSide, kSide};
  void* user = rowCallback ? static_cast<void*>(&rows) : target.data();
  ImagePixelCallback callback = rowCallback ? StoreImagePixel : StorePixel;
  Codec codec;
  for (auto _ : state) {
    // Each round is a new file: the header query decodes or reads it again.
    TextureFormat format = codec.GetTextureFormat(file.data(), int(file.size()));
    bool loaded = codec.Load(file.data(), int(file.size()), user, callback);
    if (format.width != kSide || !loaded) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(target.data());
    codec.FreeCache();
  }
  Report(state);
}

void DecodeWithStb(benchmark::State& state, const char* extension) {
  const std::string& file = File(extension);
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), int(file.size()), &width,
                                            &height, &channels, 4);
    if (!pixels || width != kSide) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  Report(state);
}

void Bmp_Kavel(benchmark::State& state) { DecodeWithCodec<BmpCodec>(state, "bmp", true); }
void Bmp_KavelPixelCallback(benchmark::State& state) { DecodeWithCodec<BmpCodec>(state, "bmp", false); }
void Bmp_StbImage(benchmark::State& state) { DecodeWithStb(state, "bmp"); }

void Png_Kavel(benchmark::State& state) { DecodeWithCodec<PngCodec>(state, "png", true); }
void Png_KavelPixelCallback(benchmark::State& state) { DecodeWithCodec<PngCodec>(state, "png", false); }
void Png_LodePng(benchmark::State& state) {
  const std::string& file = File("png");
  for (auto _ : state) {
    unsigned char* pixels = nullptr;
    unsigned width = 0, height = 0;
    unsigned error = lodepng_decode32(&pixels, &width, &height, reinterpret_cast<const unsigned char*>(file.data()),
                                      file.size());
    if (error || width != kSide) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
  Report(state);
}
void Png_StbImage(benchmark::State& state) { DecodeWithStb(state, "png"); }

void Jpeg_Kavel(benchmark::State& state) { DecodeWithCodec<JpgCodec>(state, "jpg", true); }
void Jpeg_KavelPixelCallback(benchmark::State& state) { DecodeWithCodec<JpgCodec>(state, "jpg", false); }
void Jpeg_LibjpegTurbo(benchmark::State& state) {
  const std::string& file = File("jpg");
  std::vector<unsigned char> target(size_t(kSide) * kSide * 3);
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &target[size_t(info.output_scanline) * kSide * 3];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(target.data());
  }
  Report(state);
}
void Jpeg_StbImage(benchmark::State& state) { DecodeWithStb(state, "jpg"); }

}  // namespace

BENCHMARK(Bmp_Kavel)->Unit(benchmark::kMillisecond);
BENCHMARK(Bmp_KavelPixelCallback)->Unit(benchmark::kMillisecond);
BENCHMARK(Bmp_StbImage)->Unit(benchmark::kMillisecond);
BENCHMARK(Png_Kavel)->Unit(benchmark::kMillisecond);
BENCHMARK(Png_KavelPixelCallback)->Unit(benchmark::kMillisecond);
BENCHMARK(Png_LodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(Png_StbImage)->Unit(benchmark::kMillisecond);
BENCHMARK(Jpeg_Kavel)->Unit(benchmark::kMillisecond);
BENCHMARK(Jpeg_KavelPixelCallback)->Unit(benchmark::kMillisecond);
BENCHMARK(Jpeg_LibjpegTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK(Jpeg_StbImage)->Unit(benchmark::kMillisecond);
