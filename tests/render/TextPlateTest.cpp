// TextPlate on the recording backend with the test font (glyphs 6 pixels wide,
// space 3, line height 16, vertical offset 5): the font options, the layout
// offsets, line read-back, the line under a point, picking in 3D and on the
// screen, the glyph vertices per matrix mode, the rebuild rules and the
// escaped "text" through a scene save and load.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "FontFixture.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/GlobalState.h"
#include "core/MemoryReader.h"
#include "core/StringWriter.h"
#include "render/Annotations.h"
#include "render/FontNew.h"
#include "render/TextPlate.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/VertexFormat.h"
#include "scene/RayQuery.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileWriter.h"
#include "scene/SceneLoader.h"

namespace {

class TextPlateTest : public FontTest {
 protected:
  // FontFixture's SetUp has to run first, as it provides the temp directory WriteFont uses; the
  // mesh hooks go in before any plate builds a mesh, so the uploaded vertex and index data can be
  // read back.
  void SetUp() override {
    FontTest::SetUp();
    InstallDeviceMeshHooks();
    RegisterTextPlateClass();
    WriteFont("fonts/test", "_18");
  }
  void TearDown() override {
    // Plates from Make are attached to no tree, so each one is destroyed here, before the base
    // fixture tears down.
    for (TextPlate* plate : plates) plate->Destroy();
    plates.clear();
    FontTest::TearDown();
  }

  // A plate with the test font (unless fontName is empty) and the text given
  // in the escaped form the setter takes.
  TextPlate* Make(const char* text, uint32 mode = MATRIX_NORMAL, int alignx = ALIGN_CENTERX, int aligny = ALIGN_TOP,
                  const char* fontName = "fonts/test.ttf") {
    // Each plate is recorded in plates as soon as it is made, so TearDown destroys it even when an
    // assertion ends the test early.
    auto* plate = new TextPlate;
    plates.push_back(plate);
    plate->SetMatrixMode(mode);
    plate->SetAlignX(alignx);
    plate->SetAlignY(aligny);
    // An empty fontName leaves the plate without a font, which EdgeCases relies on.
    plate->SetFont(fontName);
    // The C++ literal "\\n" is a backslash and an n, which the setter turns into a line feed
    // ("one\\ntwo" gives two lines in EdgeCases).
    plate->SetText(text);
    return plate;
  }

  static std::optional<RayQuery> Pick(TextPlate* plate, float3 start, float3 direction, uint32 flags,
                                      float2 screen = {}) {
    RayQuery query;
    // The query starts with no distance limit, so any hit along the ray is taken; a miss returns
    // nullopt and a hit returns the query, so callers can read candidate.distance and
    // candidate.normal.
    query.Init(FLT_MAX, flags, 0, 0);
    query.screenPoint = screen;
    if (!plate->LineIntersect(start, direction, query)) return std::nullopt;
    return query;
  }

  // Position of glyph vertex i as uploaded.
  static float2 VertexPos(DeviceVertexBuffer* buffer, int i) {
    const std::vector<float> words = UploadedWords(buffer);
    const int stride = buffer->GetStride();
    // Stride and the layout's position offset both count float words, so vertex i begins at word i
    // * stride.
    const float* p = words.data() + size_t(i * stride + buffer->GetLayout().position);
    return float2(p[0], p[1]);
  }

  std::vector<TextPlate*> plates;
};

TEST_F(TextPlateTest, FontOptionsTakeTheLowThreeBitsAndAPointSizeOfAtLeastOne) {
  struct Case {
    int points, flags;
    const char* options;
  } cases[] = {{18, 0, "_18"}, {18, 1, "_18b"}, {12, 3, "_12bi"}, {18, 4, "_18B"}, {18, 7, "_18biB"},
               {18, 9, "_18b"}, {0, 0, "_1"},    {-4, 2, "_1i"}};
  // The expected strings show the rules: a point size below 1 becomes 1 (0 and -4 give "_1"), bits
  // 1, 2 and 4 add "b", "i" and "B" in that order, and 9 keeps only its bit 1.
  for (const Case& c : cases) EXPECT_EQ(TextPlateFontOptions(c.points, c.flags), c.options) << c.points << " " << c.flags;

  TextPlate* plate = Make("abc");
  plate->SetPointSize(0);
  // A point size of 0 is stored as 1, and the width stays finite, so the size / pointsize scale
  // never divides by zero.
  EXPECT_EQ(plate->GetPointSize(), 1);
  EXPECT_TRUE(std::isfinite(plate->GetWidth()));
}

// The offsets of the block, worked by hand from the test font: "abc" is 18
// wide; one line's y is the base (-16, -8, 0) plus line height 16 minus
// vertical offset 5; three lines at lineheight 20 are trunc(16*3 + 4*2) = 56.
TEST_F(TextPlateTest, LayoutOffsetsByAlignment) {
  // SCREEN mode flips the sign of offsetY (top +5, bottom -11). For three lines, offsetX uses the
  // 500-unit box (0, -250, -500) rather than the 12-wide lines, and offsetY runs 0, 28 and 56 for
  // top, centre and bottom.
  struct Case {
    const char* text;
    uint32 mode;
    int alignx, aligny;
    float offsetX, offsetY;
  } cases[] = {
      {"abc", MATRIX_NORMAL, ALIGN_LEFT, ALIGN_TOP, 0, -5},
      {"abc", MATRIX_NORMAL, ALIGN_CENTERX, ALIGN_CENTERY, -9, 3},
      {"abc", MATRIX_NORMAL, ALIGN_RIGHT, ALIGN_BOTTOM, -18, 11},
      {"abc", MATRIX_SCREEN, ALIGN_LEFT, ALIGN_TOP, 0, 5},
      {"abc", MATRIX_SCREEN, ALIGN_RIGHT, ALIGN_BOTTOM, -18, -11},
      {"ab\\ncd\\nef", MATRIX_NORMAL, ALIGN_LEFT, ALIGN_TOP, 0, 0},
      {"ab\\ncd\\nef", MATRIX_NORMAL, ALIGN_CENTERX, ALIGN_CENTERY, -250, 28},
      {"ab\\ncd\\nef", MATRIX_NORMAL, ALIGN_RIGHT, ALIGN_BOTTOM, -500, 56},
      {"ab\\ncd\\nef", MATRIX_SCREEN, ALIGN_CENTERX, ALIGN_BOTTOM, -250, -56},
  };
  for (const Case& c : cases) {
    TextPlate* plate = Make(c.text, c.mode, c.alignx, c.aligny);
    // A single line has no gap between lines, so its offsets are the same as at the font's own
    // line height.
    plate->SetLineHeight(20.0f);
    EXPECT_FLOAT_EQ(plate->GetOffsetX(), c.offsetX) << c.text << " " << c.alignx << c.aligny << " mode " << c.mode;
    EXPECT_FLOAT_EQ(plate->GetOffsetY(), c.offsetY) << c.text << " " << c.alignx << c.aligny << " mode " << c.mode;
  }
}

TEST_F(TextPlateTest, EveryLineOfAWrappedParagraphReadsBackWhole) {
  // Words of 18 and 30 pixels in a 40-pixel box: one word a line.
  const std::string text = "the quick brown fox jumps well-known Hello";
  TextPlate* plate = Make(text.c_str());
  plate->SetBoxWidth(40);
  const std::vector<std::string> expected = {"the", "quick", "brown", "fox", "jumps", "well-", "known", "Hello"};
  ASSERT_EQ(plate->GetNumLines(), int(expected.size()));
  std::string joined;
  for (int i = 0; i < plate->GetNumLines(); ++i) {
    EXPECT_EQ(plate->GetTextLine(i), expected[size_t(i)]) << i;
    EXPECT_FLOAT_EQ(plate->GetLineWidth(i), plate->GetStringWidth(expected[size_t(i)].c_str())) << i;
    // The separator a line breaks at is all that is left out.
    const std::vector<int>& starts = plate->GetLineStarts();
    // Joining the slices between consecutive starts rebuilds the whole text, so GetLineStarts
    // holds one entry more than GetNumLines, and its last entry is the text length.
    joined += text.substr(size_t(starts[size_t(i)]), size_t(starts[size_t(i) + 1] - starts[size_t(i)]));
    const std::string line = plate->GetTextLine(i);
    // Each line is a prefix of its slice, so a dropped separator can only be at the end.
    // "well-known" breaks after the hyphen and keeps it, with nothing dropped.
    const std::string raw = text.substr(size_t(starts[size_t(i)]), line.size());
    EXPECT_EQ(raw, line);
  }
  EXPECT_EQ(joined, text);
  // Indices out of range on either side give an empty string, never an error.
  EXPECT_STREQ(plate->GetTextLine(-1), "");
  EXPECT_STREQ(plate->GetTextLine(plate->GetNumLines()), "");
}

TEST_F(TextPlateTest, EdgeCases) {
  TextPlate* empty = Make("");
  empty->UpdateRenderState();
  EXPECT_EQ(empty->GetGlyphCount(), 0);
  EXPECT_EQ(empty->GetNumLines(), 0);
  EXPECT_STREQ(empty->GetTextLine(0), "");

  // An escaped line feed makes two lines.
  TextPlate* two = Make("one\\ntwo");
  EXPECT_EQ(two->GetNumLines(), 2);
  EXPECT_STREQ(two->GetTextLine(0), "one");
  EXPECT_STREQ(two->GetTextLine(1), "two");

  // The same text again: nothing to rebuild.
  two->UpdateRenderState();
  // GetBuildCount counts mesh rebuilds. UpdateRenderState runs first, so any build still pending
  // from Make is already counted.
  const int builds = two->GetBuildCount();
  two->SetText("one\\ntwo");
  two->UpdateRenderState();
  EXPECT_EQ(two->GetBuildCount(), builds);
  // A space in place of the line feed is a real change, so exactly one rebuild follows.
  two->SetText("one two");
  two->UpdateRenderState();
  EXPECT_EQ(two->GetBuildCount(), builds + 1);
  // An equal text without escapes: nothing either.
  two->SetText("one two");
  two->UpdateRenderState();
  EXPECT_EQ(two->GetBuildCount(), builds + 1);

  // AddNewLine keeps the lines until the next text change.
  two->AddNewLine();
  EXPECT_EQ(two->GetNumLines(), 1);
  EXPECT_STREQ(two->GetText(), "one two\n");
  two->AddText("three");
  EXPECT_EQ(two->GetNumLines(), 2);

  // Without a font nothing draws and nothing measures.
  TextPlate* bare = Make("abc", MATRIX_NORMAL, ALIGN_CENTERX, ALIGN_TOP, "");
  // Without a font there is no device mesh, Render reports 0, widths measure 0 and no line is
  // found under a point.
  bare->UpdateRenderState();
  EXPECT_EQ(bare->GetDeviceMesh(), nullptr);
  EXPECT_EQ(bare->Render(), 0);
  EXPECT_FLOAT_EQ(bare->GetStringWidth("abc"), 0.0f);
  EXPECT_EQ(bare->GetLineNumAtPoint(float2(0, 0), 100, 100), 0);
}

TEST_F(TextPlateTest, PointSizeReloadsTheFontAndResetsTheLineHeight) {
  WriteFont("fonts/test", "_20");
  // The _20 glyph file is written again with 24 as its second argument, so the font loaded at 20
  // points has line height 24 and can be told apart from the 18-point one.
  temp.Write("fonts/test_20.dat", GlyphFile(TestWidths(), 24));
  TextPlate* plate = Make("abc");
  FontNew* first = plate->GetFont();
  plate->SetLineHeight(30.0f);
  // Setting the point size it already has keeps both the font object and the line height of 30 set
  // by hand. A real change loads a new font and resets the line height to that font's 24.
  plate->SetPointSize(18);
  EXPECT_EQ(plate->GetFont(), first);
  EXPECT_FLOAT_EQ(plate->GetLineHeight(), 30.0f);
  plate->SetPointSize(20);
  ASSERT_NE(plate->GetFont(), nullptr);
  EXPECT_NE(plate->GetFont(), first);
  EXPECT_EQ(plate->GetFont()->GetLineHeight(), 24);
  EXPECT_FLOAT_EQ(plate->GetLineHeight(), 24.0f);
}

TEST_F(TextPlateTest, LineUnderAPointOnTheScreen) {
  TextPlate* lines = Make("ab\\ncd\\nef", MATRIX_SCREEN, ALIGN_LEFT, ALIGN_TOP);
  lines->SetPos(float3(100, 200, 0));
  TextPlate* one = Make("abc", MATRIX_SCREEN, ALIGN_LEFT, ALIGN_TOP);
  one->SetPos(float3(100, 200, 0));
  TextPlate* centred = Make("ab\\ncd\\nef", MATRIX_SCREEN, ALIGN_CENTERX, ALIGN_TOP);
  centred->SetPos(float3(100, 200, 0));
  TextPlate* world = Make("ab\\ncd\\nef", MATRIX_NORMAL, ALIGN_LEFT, ALIGN_TOP);
  struct Case {
    TextPlate* plate;
    float x, y, rx, ry;
    int line;
  } cases[] = {
      {lines, 105, 205, 0, 0, 1},  {lines, 105, 220, 0, 0, 2},  {lines, 105, 240, 0, 0, 3},
      {lines, 105, 300, 0, 0, 0},  {lines, 120, 205, 0, 0, 0},  {lines, 120, 205, 10, 0, 1},
      {lines, 105, 190, 0, 0, 0},  {lines, 105, 190, 0, 12, 1}, {centred, 95, 205, 0, 0, 1},
      {centred, 107, 205, 0, 0, 0}, {one, 110, 210, 0, 0, 1},   {one, 110, 200, 0, 0, 0},
      {one, 125, 210, 0, 0, 0},    {world, 105, 205, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.plate->GetLineNumAtPoint(float2(c.x, c.y), c.rx, c.ry), c.line) << c.x << "," << c.y;
  // A line height of 0 finds no line instead of dividing by it.
  lines->SetLineHeight(0.0f);
  // The lookup returns 0 at line height 0.
  EXPECT_EQ(lines->GetLineNumAtPoint(float2(105, 205), 0, 0), 0);
}

TEST_F(TextPlateTest, PickingInTheWorldTakesTheReadableSide) {
  // "abc" is 0.1 wide and 16/180 high, hanging below the origin (TOP).
  TextPlate* plate = Make("abc");
  const uint32 flags = COLINFO_GEOMETRY | COLINFO_GET_NORMAL;
  // Centred "abc" spans x -0.05 to 0.05 and y 0 down to about -0.089, so y -0.04 is inside. A ray
  // from z -1 along +z hits at distance 1, with the normal facing back toward it.
  std::optional<RayQuery> front = Pick(plate, {0, -0.04f, -1}, {0, 0, 1}, flags);
  ASSERT_TRUE(front);
  EXPECT_FLOAT_EQ(front->candidate.distance, 1.0f);
  EXPECT_FLOAT_EQ(front->candidate.normal.z, -1.0f);
  // Each miss tests one rule: the ray comes from behind, the COLINFO_2D flag alone skips world
  // plates, x 0.2 is off the side, y 0.02 is above the origin, and a ray running along x is
  // parallel to the plate.
  EXPECT_FALSE(Pick(plate, {0, -0.04f, 1}, {0, 0, -1}, flags));
  EXPECT_FALSE(Pick(plate, {0, -0.04f, -1}, {0, 0, 1}, COLINFO_2D));
  EXPECT_FALSE(Pick(plate, {0.2f, -0.04f, -1}, {0, 0, 1}, flags));
  EXPECT_FALSE(Pick(plate, {0, 0.02f, -1}, {0, 0, 1}, flags));
  EXPECT_FALSE(Pick(plate, {0, -0.04f, -1}, {1, 0, 0}, flags));
  // With RENDER_DOUBLESIDED the hit from behind is taken, and its normal turns to +z to face that
  // ray.
  plate->SetRenderFlagBits(RENDER_DOUBLESIDED, true);
  std::optional<RayQuery> back = Pick(plate, {0, -0.04f, 1}, {0, 0, -1}, flags);
  ASSERT_TRUE(back);
  EXPECT_FLOAT_EQ(back->candidate.normal.z, 1.0f);
}

TEST_F(TextPlateTest, PickingOnTheScreenTestsTheBlockAtThePlate) {
  TextPlate* plate = Make("abc", MATRIX_SCREEN, ALIGN_LEFT, ALIGN_TOP);
  plate->SetPos(float3(100, 200, 0));
  // The screen point is tested against the block placed at the plate's position (100 to 118, 200
  // to 216), and the reported distance is the plate's render type factor.
  std::optional<RayQuery> hit = Pick(plate, {}, {}, COLINFO_2D, float2(105, 205));
  ASSERT_TRUE(hit);
  EXPECT_FLOAT_EQ(hit->candidate.distance, plate->GetRenderTypeFactor());
  // A point left of x 100 misses, y 220 lies below the single line, and COLINFO_GEOMETRY alone
  // never picks a screen plate.
  EXPECT_FALSE(Pick(plate, {}, {}, COLINFO_2D, float2(95, 205)));
  EXPECT_FALSE(Pick(plate, {}, {}, COLINFO_2D, float2(105, 220)));
  EXPECT_FALSE(Pick(plate, {}, {}, COLINFO_GEOMETRY, float2(105, 205)));
}

TEST_F(TextPlateTest, GlyphVerticesPerMatrixMode) {
  // NORMAL: font units, y up from the origin; the mesh scales by size / pointsize.
  TextPlate* world = Make("ab", MATRIX_NORMAL, ALIGN_LEFT, ALIGN_TOP);
  world->SetPos(float3(1, 2, 3));
  world->UpdateRenderState();
  // Each glyph takes 4 vertices and 6 indices (two triangles). Vertex 4 is the first vertex of
  // "b", at x 6; vertex 6 lies 16 below the origin, since y runs upward.
  ASSERT_EQ(world->GetGlyphCount(), 2);
  EXPECT_EQ(world->GetIndexBuffer()->GetCount(), 12);
  EXPECT_FLOAT_EQ(VertexPos(world->GetVertexBuffer(), 4).x, 6.0f);
  EXPECT_FLOAT_EQ(VertexPos(world->GetVertexBuffer(), 6).y, -16.0f);
  ASSERT_NE(world->GetDeviceMesh(), nullptr);
  const Matrix4 m = world->GetDeviceMesh()->GetWorldMatrix();
  // The mesh scales x and y by size / pointsize, 0.1 / 18, and leaves z at 1. The position's x
  // shows up in row 3 as the translation.
  EXPECT_FLOAT_EQ(m(0, 0), 0.1f / 18.0f);
  EXPECT_FLOAT_EQ(m(1, 1), 0.1f / 18.0f);
  EXPECT_FLOAT_EQ(m(2, 2), 1.0f);
  EXPECT_FLOAT_EQ(m(3, 0), 1.0f);
  EXPECT_EQ(world->GetDeviceMesh()->GetLayerTexture(0), world->GetFont()->GetPage());

  // SCREEN: pixels from the position rounded down, half a pixel back.
  TextPlate* screen = Make("ab", MATRIX_SCREEN, ALIGN_LEFT, ALIGN_TOP);
  screen->SetPos(float3(100.7f, 50.3f, 0));
  screen->UpdateRenderState();
  // floor(100.7) - 0.5 = 99.5, floor(50.3) - 0.5 = 49.5, and "b" starts 6 further along, at 105.5.
  EXPECT_FLOAT_EQ(VertexPos(screen->GetVertexBuffer(), 0).x, 99.5f);
  EXPECT_FLOAT_EQ(VertexPos(screen->GetVertexBuffer(), 0).y, 49.5f);
  EXPECT_FLOAT_EQ(VertexPos(screen->GetVertexBuffer(), 4).x, 105.5f);

  // A turned VIEWSPACE plate: laid out at (0, 0), turned a quarter, moved.
  TextPlate* turned = Make("ab", MATRIX_VIEWSPACE, ALIGN_LEFT, ALIGN_TOP);
  turned->SetPos(float3(100, 50, 0));
  const float h = std::sqrt(0.5f);
  // (0, 0, h, h) is a quarter turn about z. The sine's sign is read from the world matrix rather
  // than assumed.
  turned->SetOrient(quaternion(0, 0, h, h));
  turned->UpdateRenderState();
  const Matrix4& w = *turned->GetWorldMatrix();
  const float c = w(0, 0), s = w(0, 1);
  ASSERT_NEAR(std::fabs(s), 1.0f, 1e-5f);
  for (int i : {0, 2, 4}) {
    // Local corners are vertex 0 at (0, 0), vertex 2 at (6, 16) and vertex 4 at (6, 0), each moved
    // back half a pixel, then turned by c and s and moved by the position (100, 50).
    const float lx = (i == 4 ? 6.0f : i == 2 ? 6.0f : 0.0f) - 0.5f, ly = (i == 2 ? 16.0f : 0.0f) - 0.5f;
    const float2 p = VertexPos(turned->GetVertexBuffer(), i);
    EXPECT_NEAR(p.x, c * lx - s * ly + 100.0f, 1e-4f) << i;
    EXPECT_NEAR(p.y, s * lx + c * ly + 50.0f, 1e-4f) << i;
  }
  // The turn and position are baked into the vertices, so the mesh's own world matrix is not
  // scaled.
  EXPECT_FLOAT_EQ(turned->GetDeviceMesh()->GetWorldMatrix()(0, 0), 1.0f);
}

TEST_F(TextPlateTest, ScriptMethodsAndConstantsAreRegistered) {
  ClassType* type = TextPlate::ClassRecord;
  for (const char* name : {"GetWidth", "GetStringWidth", "AddText", "AddNewLine", "GetNumLines", "GetLineNumAtPoint",
                           "GetTextLine", "GetLineWidth"})
    EXPECT_NE(type->FindMethod(name, false), nullptr) << name;
  TextPlate* plate = Make("abc");
  EXPECT_EQ(plate->GetTreeIcon(), 22);
  // In NORMAL mode the width is 18 pixels times 0.1 / 18, that is 0.1. In SCREEN mode it stays 18
  // pixels.
  EXPECT_FLOAT_EQ(plate->GetWidth(), 18.0f * 0.1f / 18.0f);
  plate->SetMatrixMode(MATRIX_SCREEN);
  EXPECT_FLOAT_EQ(plate->GetWidth(), 18.0f);
}

TEST_F(TextPlateTest, EscapedTextSurvivesASceneSaveAndLoad) {
  Property* text = TextPlate::ClassRecord->FindProperty("text");
  ASSERT_NE(text, nullptr);
  for (const char* plain : {"say \"hi\"", "C:\\new\\table", "a\tb", "two\nlines", "back\\\\slash\\n", "\\",
                            "end quote\"", "\"\n\\t\""}) {
    TextPlate* plate = Make("");
    // The setter takes the escaped form: give it the text form the file holds.
    std::string form;
    // Backslash, quote, line feed and tab become two-character escapes, and everything else is
    // copied as is. "a\tb" becomes a, backslash, t, b.
    for (const char* p = plain; *p; ++p) {
      if (*p == '\\') form += "\\\\";
      else if (*p == '"') form += "\\\"";
      else if (*p == '\n') form += "\\n";
      else if (*p == '\t') form += "\\t";
      else form += *p;
    }
    plate->SetText(form.c_str());
    // The setter decodes the escaped form back to the plain text, and GetAsText must encode it
    // again to exactly the same form.
    ASSERT_STREQ(plate->GetText(), plain);
    std::string written;
    text->GetAsText(plate, written);
    EXPECT_EQ(written, form);

    StringWriter out;
    SceneFileWriter writer;
    writer.Open(&out, "", 0);
    WriteSceneHeader(writer, SceneVersion, GlobalId(), 0, false, nullptr);
    // The plate is written with a header as the root of its own subtree, then loaded from memory
    // under a fresh parent. The parent is recorded in plates so TearDown destroys it.
    WriteSubTree(writer, plate, 0, SCENE_WRITE_ROOT);
    const std::string scene = out.GetText();

    auto* parent = new TextPlate;
    plates.push_back(parent);
    MemoryReader reader(scene.data(), int(scene.size()));
    SceneLoader loader("memory.scene", 0, 0, parent, nullptr, nullptr);
    loader.Load(reader);
    auto* loaded = static_cast<TextPlate*>(parent->GetFirstChild());
    ASSERT_NE(loaded, nullptr) << scene;
    EXPECT_STREQ(loaded->GetText(), plain) << scene;
  }
}


TEST_F(TextPlateTest, TheGizmoOutlineGoesThroughAnnotations) {
  RegisterAnnotationsClass();
  auto* notes = static_cast<Annotations*>(Annotations::ClassRecord->CreateInstance());
  // Creating the Annotations instance makes it the current one, and the plates' gizmo lines go
  // there.
  ASSERT_EQ(Annotations::GetCurrent(), notes);
  TextPlate* world = Make("abc", MATRIX_NORMAL, ALIGN_LEFT, ALIGN_TOP);
  // Without RENDER_GIZMO, Render adds no lines.
  world->Render();
  EXPECT_TRUE(notes->GetLines().empty());
  world->SetRenderFlagBits(RENDER_GIZMO, true);
  world->Render();
  // Two edges of the 500-unit box (500 * 0.1 / 18 wide), starting at the origin.
  ASSERT_EQ(notes->GetLines().size(), 2u);
  EXPECT_FLOAT_EQ(notes->GetLines()[0].from.x, 0.0f);
  EXPECT_FLOAT_EQ(notes->GetLines()[1].from.x, 500.0f * 0.1f / 18.0f);
  EXPECT_EQ(notes->GetLines()[0].colour, TextPlate::kGizmoColour);

  TextPlate* screen = Make("ab\\ncd", MATRIX_SCREEN, ALIGN_LEFT, ALIGN_TOP);
  screen->SetRenderFlagBits(RENDER_GIZMO, true);
  screen->Render();
  EXPECT_EQ(notes->GetLines2D().size(), 4u);
  // Make never sets a render type, so RT_2D follows from the SCREEN mode alone. The screen gizmo
  // is four 2D lines.
  EXPECT_EQ(screen->GetRenderType(), uint32(RT_2D));
  // notes is not in plates, so it is destroyed here.
  notes->Destroy();
}


TEST_F(TextPlateTest, QuadIndicesCoverEveryGlyphAfterTheTextGrowsAndShrinks) {
  TextPlate* plate = Make("ab", MATRIX_NORMAL, ALIGN_LEFT, ALIGN_TOP);
  // The text grows and shrinks in turn, so indices left over from a longer text would point past
  // the current glyphs.
  for (const char* text : {"ab", "abcdef", "abc", "abcdefgh"}) {
    plate->SetText(text);
    plate->UpdateRenderState();
    const int quads = int(std::strlen(text));
    ASSERT_EQ(plate->GetGlyphCount(), quads) << text;
    DeviceIndexBuffer* indices = plate->GetIndexBuffer();
    ASSERT_EQ(indices->GetCount(), quads * 6) << text;
    for (int t = 0; t < quads * 2; ++t) {
      const int3 tri = indices->GetTriangle(t);
      // Triangle t belongs to glyph t / 2, whose vertices run from first to first + 3. For "abc"
      // after "abcdef", triangle 5 must use vertices 8 to 11.
      const int first = (t / 2) * 4;
      for (int v : {tri.x, tri.y, tri.z}) {
        EXPECT_GE(v, first) << text << " triangle " << t;
        EXPECT_LE(v, first + 3) << text << " triangle " << t;
      }
    }
  }
}


TEST_F(TextPlateTest, AMatrixModeChangeLaysTheBlockOutAgain) {
  // The matrixmode property is looked up on Pivot's class record and set through its text form,
  // the way a scene load would set it.
  Property* mode = Pivot::ClassRecord->FindProperty("matrixmode");
  ASSERT_NE(mode, nullptr);
  TextPlate* plate = Make("abc", MATRIX_NORMAL, ALIGN_LEFT, ALIGN_TOP);
  plate->UpdateRenderState();
  EXPECT_FLOAT_EQ(plate->GetOffsetY(), -5.0f);
  mode->SetFromText(plate, "3");
  ASSERT_EQ(plate->GetMatrixMode(), uint32(MATRIX_SCREEN));
  plate->UpdateRenderState();
  // The new mode flips offsetY from -5 to 5 and switches the vertex buffer to the screen vertex
  // format.
  EXPECT_FLOAT_EQ(plate->GetOffsetY(), 5.0f);
  EXPECT_EQ(plate->GetVertexBuffer()->GetFormat() & VERTEX_FORMAT_MASK, kFontScreenVertexFormat);
}

}  // namespace
