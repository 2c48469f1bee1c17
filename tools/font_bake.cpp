// Build tool: renders the built-in default font ("res://arial_8.png" and
// "res://arial_8.dat") from a TrueType file and writes both, as byte arrays,
// into the marked block of core/EmbeddedFiles.cpp. The engine never renders
// outlines; fonts ship as pre-rendered pages like any other content, and the
// generated block is committed so that building needs no font file.
//
//   font_bake [--check] EMBEDDED_FILES_CPP FONT_TTF
//   font_bake --pages FOLDER NAME POINTS FONT_TTF
//
// The second form bakes a game's own font instead: the page and glyph table
// of NAME at POINTS points ("NAME_POINTS.png" and "NAME_POINTS.dat" in
// FOLDER), which a text plate shows as font "NAME.ttf" at that point size.
//
// The page holds the printable ASCII characters (32-126) and those of
// Latin-1 (160-255), rendered at 8 points on a 96 dots-per-inch screen with
// stb_truetype and packed with stb_rect_pack. Each character gets a cell as
// wide as its advance and as high as the line, its outline drawn at its
// bearing on a shared baseline: the engine lays cells side by side, so a
// cell's width is the advance. Pixels are white with the coverage as alpha.
//
// The glyph table: 256 records of four little-endian floats (umin, vmin, umax,
// vmax: the cell in texture coordinates, zero for characters not drawn), then
// three 32-bit integers: line height, baseline (pixels from the cell's top),
// and the descent below the baseline.
//
// Without --check the block is rewritten when it differs; with --check
// nothing is written and the exit status says whether the block is current.
// The same font file gives the same bytes on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <lodepng.h>
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include "MarkedBlock.h"

namespace {

const char kBegin[] = "// BEGIN DEFAULT FONT";
const char kEnd[] = "// END DEFAULT FONT";

constexpr float kPointSize = 8.0f;
constexpr float kDotsPerInch = 96.0f;
constexpr int kPadding = 1;  // empty texels between cells, so filtering never reaches a neighbour

struct Cell {
  int code = 0;
  int width = 0;
  std::vector<unsigned char> alpha;  // width x line height
};

bool Drawn(int code) { return (code >= 32 && code <= 126) || (code >= 160 && code <= 255); }

void AppendU32(std::vector<unsigned char>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back((value >> (8 * i)) & 0xFF);
}

void AppendFloat(std::vector<unsigned char>& bytes, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  AppendU32(bytes, bits);
}

// Renders the font at the point size into a page of the given width and a
// glyph table; false with a message.
bool Bake(const std::string& fontBytes, float pointSize, int pageWidth, std::vector<unsigned char>& png,
          std::vector<unsigned char>& table) {
  stbtt_fontinfo font;
  const auto* data = reinterpret_cast<const unsigned char*>(fontBytes.data());
  if (!stbtt_InitFont(&font, data, stbtt_GetFontOffsetForIndex(data, 0))) {
    std::fprintf(stderr, "font_bake: not a TrueType font\n");
    return false;
  }
  const float scale = stbtt_ScaleForMappingEmToPixels(&font, pointSize * kDotsPerInch / 72.0f);
  int ascent, descent, lineGap;
  stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);
  const int baseline = int(std::lround(ascent * scale));
  const int below = int(std::lround(-descent * scale));
  const int lineHeight = baseline + below;

  std::vector<Cell> cells;
  for (int code = 0; code < 256; ++code) {
    if (!Drawn(code)) continue;
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&font, code, &advance, &bearing);
    Cell cell;
    cell.code = code;
    cell.width = std::max(1, int(std::lround(advance * scale)));
    cell.alpha.assign(size_t(cell.width) * size_t(lineHeight), 0);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&font, code, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
      std::vector<unsigned char> glyph(size_t(w) * size_t(h), 0);
      stbtt_MakeCodepointBitmap(&font, glyph.data(), w, h, w, scale, scale, code);
      // Ink outside the cell (overhanging bearings, deep descenders) is cut.
      for (int gy = 0; gy < h; ++gy)
        for (int gx = 0; gx < w; ++gx) {
          const int cx = x0 + gx, cy = baseline + y0 + gy;
          if (cx < 0 || cx >= cell.width || cy < 0 || cy >= lineHeight) continue;
          unsigned char& texel = cell.alpha[size_t(cy) * size_t(cell.width) + size_t(cx)];
          texel = std::max(texel, glyph[size_t(gy) * size_t(w) + size_t(gx)]);
        }
    }
    cells.push_back(std::move(cell));
  }

  std::vector<stbrp_rect> rects(cells.size());
  int pageHeight = 0;
  for (int height = 32; height <= 1024 && !pageHeight; height *= 2) {
    for (size_t i = 0; i < cells.size(); ++i) {
      rects[i] = stbrp_rect{};
      rects[i].id = int(i);
      rects[i].w = cells[i].width + kPadding;
      rects[i].h = lineHeight + kPadding;
    }
    std::vector<stbrp_node> nodes(pageWidth);
    stbrp_context context;
    stbrp_init_target(&context, pageWidth, height, nodes.data(), int(nodes.size()));
    if (stbrp_pack_rects(&context, rects.data(), int(rects.size()))) pageHeight = height;
  }
  if (!pageHeight) {
    std::fprintf(stderr, "font_bake: the characters do not fit a %d-wide page\n", pageWidth);
    return false;
  }

  std::vector<unsigned char> rgba(size_t(pageWidth) * size_t(pageHeight) * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
  float glyphs[256][4] = {};
  for (const stbrp_rect& rect : rects) {
    const Cell& cell = cells[size_t(rect.id)];
    for (int y = 0; y < lineHeight; ++y)
      for (int x = 0; x < cell.width; ++x)
        rgba[(size_t(rect.y + y) * pageWidth + size_t(rect.x + x)) * 4 + 3] =
            cell.alpha[size_t(y) * size_t(cell.width) + size_t(x)];
    float* glyph = glyphs[cell.code];
    glyph[0] = float(rect.x) / pageWidth;
    glyph[1] = float(rect.y) / float(pageHeight);
    glyph[2] = float(rect.x + cell.width) / pageWidth;
    glyph[3] = float(rect.y + lineHeight) / float(pageHeight);
  }

  unsigned char* encoded = nullptr;
  size_t encodedSize = 0;
  if (lodepng_encode32(&encoded, &encodedSize, rgba.data(), pageWidth, unsigned(pageHeight)) != 0) {
    std::fprintf(stderr, "font_bake: cannot encode the page\n");
    return false;
  }
  png.assign(encoded, encoded + encodedSize);
  free(encoded);

  table.clear();
  for (const float* glyph : glyphs)
    for (int i = 0; i < 4; ++i) AppendFloat(table, glyph[i]);
  AppendU32(table, uint32_t(lineHeight));
  AppendU32(table, uint32_t(baseline));
  AppendU32(table, uint32_t(below));
  return true;
}

}  // namespace

// The --pages form: NAME_POINTS.png and NAME_POINTS.dat in FOLDER.
int BakePages(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: font_bake --pages FOLDER NAME POINTS FONT_TTF\n");
    return 2;
  }
  const std::string folder = argv[2], name = argv[3];
  const int points = std::atoi(argv[4]);
  std::string fontBytes;
  if (points < 4 || points > 72 || !ReadWholeFile(argv[5], fontBytes)) {
    std::fprintf(stderr, "font_bake: needs a point size of 4 to 72 and a readable font file\n");
    return 1;
  }
  std::vector<unsigned char> png, table;
  // Pages grow with the size: 256 texels wide at 8 points, 512 from 14 on.
  if (!Bake(fontBytes, float(points), points >= 14 ? 512 : 256, png, table)) return 1;
  const std::string stem = folder + "/" + name + "_" + std::to_string(points);
  for (const auto& [path, bytes] : {std::pair{stem + ".png", &png}, std::pair{stem + ".dat", &table}}) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    if (!out) {
      std::fprintf(stderr, "font_bake: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--pages") == 0) return BakePages(argc, argv);
  MarkedBlockRun run;
  run.tool = "font_bake";
  int status = 0;
  if (!run.Start(argc, argv, 1, 1, " FONT_TTF", kBegin, kEnd, "default-font", status)) return status;
  const std::string& fontPath = run.arguments[0];
  std::string fontBytes;
  if (!ReadWholeFile(fontPath, fontBytes)) {
    std::fprintf(stderr, "font_bake: cannot read %s\n", fontPath.c_str());
    return 1;
  }

  std::vector<unsigned char> png, table;
  if (!Bake(fontBytes, kPointSize, 256, png, table)) return 1;
  std::string block;
  block += "// arial_8.png: the page\n";
  AppendByteArray("kArial8Png", png, block);
  block += "\n// arial_8.dat: the glyph table\n";
  AppendByteArray("kArial8Dat", table, block);
  return run.Finish(block, "update_embedded_font");
}
