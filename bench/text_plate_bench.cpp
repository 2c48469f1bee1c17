// A text plate rebuilt after a text change, against the font's own layout of
// the same text, on the OpenGL backend (headless on Mesa's software renderer):
// - TextPlateRebuild: a 2,000-character paragraph set through the "text"
//   property (two texts differing in their last word, taken in turn) and then
//   UpdateRenderState, which wraps once, measures, sizes the buffers, writes
//   the indices and lays out the glyph quads;
// - FontLayoutText: one FontNew::LayoutText of the same paragraph into the
//   same vertex buffer (emptied first), which wraps as part of its work.
// The plate is meant to cost at most 1.1 times the bare layout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "GlBoxScene.h"
#include "core/FileSystem.h"
#include "core/Property.h"
#include "render/FontNew.h"
#include "render/TextPlate.h"
#include "render/device/DeviceVertexBuffer.h"
#include "resources/ImageFile.h"
#include "resources/ResourcesSubsystem.h"

using namespace glbench;

namespace {

constexpr int kCharacters = 2000;
constexpr int kBoxWidth = 300;

void AppendU32(std::string& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(char((value >> (8 * i)) & 0xFF));
}

uint32 PagePixel(int, int, void*) { return 0xFFFFFFFF; }

// Two paragraphs of words of 2 to 9 letters, kCharacters long, that differ in
// their last letter.
std::string Paragraph(char last) {
  std::string text;
  uint32_t seed = 12345;
  while (int(text.size()) < kCharacters - 12) {
    seed = seed * 1664525u + 1013904223u;
    const int letters = 2 + int((seed >> 16) % 8);
    for (int i = 0; i < letters; ++i) text += char('a' + (seed >> (i + 3)) % 26);
    text += ' ';
  }
  while (int(text.size()) < kCharacters - 1) text += 'x';
  text += last;
  return text;
}

// The device, a file system on a temporary folder holding a 64 x 32 font page
// whose glyphs are 5 to 8 pixels wide, and the classes.
struct FontSetup : GlDeviceSetup {
  std::filesystem::path folder;
  FileSystem* files = nullptr;

  bool Make() {
    RegisterResourcesSubsystem();
    RegisterSceneSubsystem();
    ResetGlobalState();
    if (!GlDeviceSetup::Make()) return false;
    folder = std::filesystem::temp_directory_path() / ("text_plate_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "fonts");
    files = FileSystem::Create();
    files->SetBasePath((folder.string() + "/").c_str());
    std::string glyphs;
    for (int c = 0; c < FontNew::kGlyphCount; ++c) {
      const float width = c == ' ' ? 3.0f : (c >= 'a' && c <= 'z') ? float(5 + c % 4) : 0.0f;
      for (float value : {0.0f, 0.0f, width / 64.0f, 0.5f}) AppendU32(glyphs, std::bit_cast<uint32_t>(value));
    }
    for (uint32_t value : {16u, 11u, 5u}) AppendU32(glyphs, value);
    std::ofstream((folder / "fonts/bench_18.dat").string(), std::ios::binary) << glyphs;
    if (!SaveImageFile((folder / "fonts/bench_18.png").string().c_str(), 64, 32, nullptr, &PagePixel)) return false;
    RegisterTextPlateClass();
    return true;
  }
  ~FontSetup() {
    ResetGlobalState();
    delete files;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void TextPlateRebuild(benchmark::State& state) {
  FontSetup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device or font");
    return;
  }
  auto* plate = static_cast<TextPlate*>(TextPlate::ClassRecord->CreateInstance());
  Property* text = TextPlate::ClassRecord->FindProperty("text");
  plate->SetFont("fonts/bench.ttf");
  plate->SetBoxWidth(kBoxWidth);
  const std::string texts[2] = {Paragraph('a'), Paragraph('b')};
  int turn = 0;
  for (auto _ : state) {
    text->SetFromText(plate, texts[turn ^= 1].c_str());
    plate->UpdateRenderState();
    benchmark::DoNotOptimize(plate->GetGlyphCount());
  }
  if (plate->GetGlyphCount() < kCharacters / 2) state.SkipWithError("the plate wrote too few glyphs");
  state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
  plate->Destroy();
}

void FontLayoutText(benchmark::State& state) {
  FontSetup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device or font");
    return;
  }
  // The plate's own font and buffer, sized by the plate's first build.
  auto* plate = static_cast<TextPlate*>(TextPlate::ClassRecord->CreateInstance());
  plate->SetFont("fonts/bench.ttf");
  plate->SetBoxWidth(kBoxWidth);
  const std::string texts[2] = {Paragraph('a'), Paragraph('b')};
  plate->SetText(texts[0].c_str());
  plate->UpdateRenderState();
  FontNew* font = plate->GetFont();
  DeviceVertexBuffer* vertices = plate->GetVertexBuffer();
  int turn = 0, glyphs = 0;
  for (auto _ : state) {
    vertices->Clear();
    glyphs = font->LayoutText(texts[turn ^= 1].c_str(), float(kBoxWidth), 0, 0, 0, 0xFFFFFFFF, ALIGN_CENTERX,
                              ALIGN_TOP, 0.0f, false, vertices);
    benchmark::DoNotOptimize(glyphs);
  }
  if (glyphs < kCharacters / 2) state.SkipWithError("the layout wrote too few glyphs");
  state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
  plate->Destroy();
}

BENCHMARK(TextPlateRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(FontLayoutText)->Unit(benchmark::kMicrosecond);

}  // namespace
