// Decoding 1024 x 1024 DXT1 and DXT5 images to 32-bit pixels: the texture layer's
// shared block decoder against libsquish's DecompressImage on the same blocks.
#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstdint>
#include <vector>

#include "render/device/DxtBlock.h"

namespace {

constexpr int kSide = 1024;

std::vector<uint8_t> Blocks(int kind) {
  std::vector<uint8_t> blocks(static_cast<size_t>(kSide / 4) * (kSide / 4) * DxtBlockBytes(kind));
  uint32_t state = 12345;
  for (uint8_t& byte : blocks) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return blocks;
}

void BM_KavelDecode(benchmark::State& state, int kind) {
  std::vector<uint8_t> blocks = Blocks(kind);
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
  for (auto _ : state) {
    DecodeDxtImage(kind, blocks.data(), (kSide / 4) * DxtBlockBytes(kind), kSide, kSide, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_SquishDecode(benchmark::State& state, int kind) {
  std::vector<uint8_t> blocks = Blocks(kind);
  std::vector<squish::u8> pixels(static_cast<size_t>(kSide) * kSide * 4);
  int flags = kind == 1 ? squish::kDxt1 : squish::kDxt5;
  for (auto _ : state) {
    squish::DecompressImage(pixels.data(), kSide, kSide, blocks.data(), flags);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK_CAPTURE(BM_KavelDecode, DXT1, 1);
BENCHMARK_CAPTURE(BM_SquishDecode, DXT1, 1);
BENCHMARK_CAPTURE(BM_KavelDecode, DXT5, 5);
BENCHMARK_CAPTURE(BM_SquishDecode, DXT5, 5);

}  // namespace
