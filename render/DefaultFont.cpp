#include "render/DefaultFont.h"

#include "render/DebugDraw.h"
#include "render/FontNew.h"

namespace {

constexpr const char* kDefaultFontName = "res://arial.ttf";
constexpr int kDefaultFontSize = 8;
constexpr int kDefaultFontStyle = 0;

FontNew* g_defaultFont = nullptr;

// Forgets the font before releasing it, so nothing reaches a deleted font.
void ReleaseDefaultFont() {
  FontNew* font = g_defaultFont;
  g_defaultFont = nullptr;
  ReleaseResource(font);
}

}  // namespace

void CreateDefaultFont() {
  ReleaseDefaultFont();
  g_defaultFont = FontNew::FontNewSized(kDefaultFontName, kDefaultFontSize, kDefaultFontStyle);
}

FontNew* GetDefaultFont() { return g_defaultFont; }

void ReleaseDebugDrawResources() {
  ReleaseDefaultFont();
  ReleaseDebugTextObjects();
}
