// Text plates on the OpenGL backend, headless on Mesa's software renderer,
// against golden 128 x 128 PNGs: a centred multi-line plate in 3D through a
// camera, a left-aligned SCREEN plate, a turned VIEWSPACE plate and a plate
// in the bold option's font. The test font's glyphs are inked boxes (6
// pixels wide, 16 high; the bold font's 9 wide and orange), so the pictures
// show where each glyph lands. Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <map>
#include <numbers>
#include <string>

#include "FontFixture.h"
#include "GlSceneFixture.h"
#include "core/math/Angles.h"
#include "render/TextPlate.h"
#include "resources/ImageFile.h"

using namespace platform;

namespace {


// The glyph file of the font tests, reached through a subclass.
struct FontFiles : FontTest {
  using FontTest::GlyphFile;
  using FontTest::TestWidths;
};

// Every glyph starts at the page's left edge: ink in columns 1 to `right` and
// rows 2 to 13, transparent around it, so glyphs and lines stand apart.
uint32 Ink(int x, int y, int right, uint32 colour) {
  return (x >= 1 && x <= right && y >= 2 && y <= 13) ? colour : (colour & 0xFFFFFF);
}
uint32 WhitePage(int x, int y, void*) { return Ink(x, y, 4, 0xFFFFFFFF); }
uint32 OrangePage(int x, int y, void*) { return Ink(x, y, 7, 0xFFFFA040); }

class TextPlateGlTest : public GlSceneTest {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterTextPlateClass();
    WriteFont("_18", FontFiles::TestWidths(), &WhitePage);
    auto bold = FontFiles::TestWidths();
    for (auto& [c, width] : bold) width = width * 3 / 2;
    WriteFont("_18b", bold, &OrangePage);
  }

  void WriteFont(const std::string& options, const std::map<unsigned char, int>& widths, ImageSourceCallback page) {
    temp.Write("fonts/test" + options + ".dat", FontFiles::GlyphFile(widths));
    ASSERT_TRUE(SaveImageFile(temp.Path("fonts/test" + options + ".png").c_str(), 64, 32, nullptr, page));
  }

  TextPlate* Add(const char* text, uint32 mode, int alignx, int aligny, float3 pos) {
    auto* plate = static_cast<TextPlate*>(TextPlate::ClassRecord->CreateInstance());
    plate->SetMatrixMode(mode);
    if (IsScreenSpaceMode(mode)) plate->SetRenderType(RT_2D);
    plate->SetAlignX(alignx);
    plate->SetAlignY(aligny);
    plate->SetFont("fonts/test.ttf");
    plate->SetText(text);
    plate->SetPos(pos);
    plate->SetRenderFlagBits(RENDER_FOG, false);
    plate->AttachAsLastChild(root);
    return plate;
  }
};

TEST_F(TextPlateGlTest, ACentredMultiLinePlateInTheWorld) {
  TextPlate* plate = Add("one two\\nthree four five", MATRIX_NORMAL, ALIGN_CENTERX, ALIGN_CENTERY, {0, 0, 0});
  plate->SetBoxWidth(80);
  plate->SetSize({1.0f, 1.0f});
  plate->SetColor(0xFF80E0FF);
  ExpectFrame("textplate_world_centred");
}

TEST_F(TextPlateGlTest, ALeftAlignedScreenPlate) {
  TextPlate* plate = Add("left aligned\\ntext on\\nscreen", MATRIX_SCREEN, ALIGN_LEFT, ALIGN_TOP, {10.6f, 12.4f, 0});
  plate->SetBoxWidth(100);
  ExpectFrame("textplate_screen_left");
}

TEST_F(TextPlateGlTest, ATurnedViewSpacePlate) {
  TextPlate* plate = Add("turned text", MATRIX_VIEWSPACE, ALIGN_LEFT, ALIGN_TOP, {40, 30, 0});
  quaternion turn;
  turn.FromAxisAngle(kPi / 6, float3(0, 0, 1));
  plate->SetOrient(turn);
  ExpectFrame("textplate_viewspace_turned");
}

TEST_F(TextPlateGlTest, TheBoldOptionPicksTheBoldFont) {
  TextPlate* plate = Add("bold", MATRIX_SCREEN, ALIGN_CENTERX, ALIGN_TOP, {64, 56, 0});
  plate->SetFontFlags(1);
  ExpectFrame("textplate_bold_option");
}

}  // namespace
