// Texture atlases: reading the list and description files, parts looked up
// without case, the list written back, and atlas parts sharing one device
// texture on the recording backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextureFixture.h"
#include "common/LogRecorder.h"
#include "render/device/DeviceTexture.h"
#include "resources/Texture.h"
#include "resources/TextureAtlas.h"

namespace {

class TextureAtlasTest : public TextureFixture {
 protected:
  void TearDown() override {
    ClearTextureAtlases();
    TextureAtlas::ClearUVParts();
    TextureFixture::TearDown();
  }
  // An 8 x 8 atlas image whose four 4 x 4 quadrants have one colour each.
  void WriteQuadrantAtlas(const std::string& path) {
    std::vector<uint32> pixels;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) pixels.push_back(kQuadrants[(y / 4) * 2 + x / 4]);
    WriteImage(path, 8, 8, pixels);
  }
  static constexpr uint32 kQuadrants[4] = {0xFF110000, 0xFF002200, 0xFF000033, 0xFF444444};
};

TEST_F(TextureAtlasTest, ReadsPartsOfEveryListedAtlasAndALaterDescriptionWins) {
  LogRecorder log;
  temp.Write("atlases.txt", "\"art/first.png\"\n\"art/second.png\"\n\"art/gone.png\"\n");
  temp.Write("art/first.txt",
             "0\t0\t16\t8\t1\t\"parts/a.png\"\n16\t0\t16\t8\t2\t\"parts/shared.png\"\n"
             "1 2 3 4 5 bare_word\n");
  temp.Write("art/second.txt", "32\t32\t8\t8\t3\t\"Parts/Shared.PNG\"\n");
  LoadTextureAtlases("atlases.txt");

  EXPECT_EQ(GetTextureAtlasPartCount(), 3u);
  const TextureAtlasPart* a = FindTextureAtlasPart("PARTS/A.png");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->atlasName.text, "art/first.png");
  EXPECT_EQ(a->x, 0);
  EXPECT_EQ(a->width, 16);
  EXPECT_EQ(a->height, 8);
  EXPECT_EQ(a->assemblerValue, 1);
  const TextureAtlasPart* shared = FindTextureAtlasPart("parts/shared.png");
  ASSERT_NE(shared, nullptr);
  EXPECT_STREQ(shared->atlasName.text, "art/second.png");
  EXPECT_EQ(shared->x, 32);
  ASSERT_NE(FindTextureAtlasPart("bare_word"), nullptr);
  EXPECT_EQ(FindTextureAtlasPart("bare_word")->y, 2);
  EXPECT_EQ(FindTextureAtlasPart("parts/b.png"), nullptr);
  // Logged for every atlas, the one without a description file too.
  for (const char* atlas : {"art/first.png", "art/second.png", "art/gone.png"})
    EXPECT_TRUE(log.Contains(std::string("Using texture atlas '") + atlas + "'")) << atlas;
}

TEST_F(TextureAtlasTest, ListsAndRecordsThatAreNotWellFormedGiveNoGarbage) {
  struct Case {
    const char* list;
    const char* description;
    std::vector<const char*> parts;  // parts expected, in name order
  };
  const Case cases[] = {
      // The list must start with a quoted name.
      {"first \"art/x.png\"\n", "0 0 4 4 0 \"p1\"\n", {}},
      // A record without a part name is dropped; its successor still reads.
      {"\"art/x.png\"\n", "0 0 4 4 0 7 7 4 4 0 \"p2\"\n", {"p2"}},
      // Numbers that are not numbers end the records.
      {"\"art/x.png\"\n", "0 0 4 4 0 \"p1\"\n0 0 x 4 0 \"p2\"\n0 0 4 4 0 \"p3\"\n", {"p1"}},
      {"\"art/x.png\"\n", "0 0 4.5 4 0 \"p1\"\n0 0 4 4 0 \"p2\"\n", {}},
      {"\"art/x.png\"\n", "0 0 -4 4 0 \"p1\"\n", {}},
      {"\"art/x.png\"\n", "0 0 4 4", {}},
      {"\"art/x.png\"\n", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + "|" + c.description);
    temp.Write("atlases.txt", c.list);
    temp.Write("art/x.txt", c.description);
    LoadTextureAtlases("atlases.txt");
    EXPECT_EQ(GetTextureAtlasPartCount(), c.parts.size());
    for (const char* part : c.parts) EXPECT_NE(FindTextureAtlasPart(part), nullptr) << part;
  }
}

TEST_F(TextureAtlasTest, AMissingListLeavesNoParts) {
  AddTextureAtlasPart("p", "a.png", 0, 0, 1, 1, 0);
  LoadTextureAtlases("nowhere/atlases.txt");
  EXPECT_EQ(GetTextureAtlasPartCount(), 0u);
}

TEST_F(TextureAtlasTest, TheListIsWrittenBackWithEachAtlasOnce) {
  temp.Write("atlases.txt", "\"art/one.png\"\n");
  temp.Write("art/one.txt", "0 0 4 4 0 \"d\"\n4 0 4 4 0 \"b\"\n");
  LoadTextureAtlases("atlases.txt");
  AddTextureAtlasPart("a", "Art\\Two.PNG", 0, 0, 4, 4, 0);
  AddTextureAtlasPart("c", "art/two.png", 4, 4, 4, 4, 0);
  AddTextureAtlasPart("e", "ART/ONE.png", 8, 8, 4, 4, 0);
  EXPECT_STREQ(FindTextureAtlasPart("a")->atlasName.text, "art/two.png");
  ASSERT_TRUE(SaveTextureAtlasList());
  // Part names in order a, b, c, d, e: the first part of each atlas decides its line.
  EXPECT_EQ(temp.Read("atlases.txt"), "\"art/two.png\"\n\"art/one.png\"\n");

  RemoveTextureAtlasPart("A");
  RemoveTextureAtlasPart("c");
  RemoveTextureAtlasPart("not there");
  ASSERT_TRUE(SaveTextureAtlasList());
  EXPECT_EQ(temp.Read("atlases.txt"), "\"art/one.png\"\n");
}

TEST_F(TextureAtlasTest, PartsOfOneImageShareOneDeviceTexture) {
  temp.Write("atlases.txt", "\"art/atlas.png\"\n");
  temp.Write("art/atlas.txt", "0\t0\t4\t4\t0\t\"parts/red.png\"\n4\t4\t4\t4\t0\t\"parts/grey.png\"\n");
  WriteQuadrantAtlas("art/atlas.png");
  LoadTextureAtlases("atlases.txt");
  size_t liveBefore = DeviceTexture::LiveCount();

  Texture* red = FindOrLoadTexture("Parts\\Red.PNG", "");
  Texture* grey = FindOrLoadTexture("parts/grey.png", "");
  ASSERT_NE(red, nullptr);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(red->GetState(), uint32(RESOURCE_LOADED));
  EXPECT_EQ(grey->GetState(), uint32(RESOURCE_CONTENT_SET));
  EXPECT_STREQ(red->GetFile(), "art/atlas.png");
  EXPECT_EQ(grey->GetOwner(), red);
  EXPECT_EQ(red->GetRefCount(), 2);
  EXPECT_EQ(grey->GetDeviceTexture(), red->GetDeviceTexture());
  EXPECT_EQ(DeviceTexture::LiveCount(), liveBefore + 1);
  EXPECT_EQ(red->GetOffset(), int2(0, 0));
  EXPECT_EQ(grey->GetOffset(), int2(4, 4));
  EXPECT_EQ(grey->GetSize(), int2(4, 4));
  EXPECT_TRUE(red->GetFlags() & TEXTURE_ATLAS_PART);
  EXPECT_TRUE(grey->GetFlags() & TEXTURE_ATLAS_PART);
  // A part is smaller than the surface; the sharer never claims the full size.
  EXPECT_FALSE(red->GetFlags() & (TEXTURE_FULL_WIDTH | TEXTURE_FULL_HEIGHT));
  EXPECT_FALSE(grey->GetFlags() & (TEXTURE_FULL_WIDTH | TEXTURE_FULL_HEIGHT));

  // The first part's holder lets go: the second still draws from the image.
  red->Release();
  ASSERT_NE(grey->GetDeviceTexture(), nullptr);
  EXPECT_EQ(Pixels(grey->GetDeviceTexture(), 4, 4, 1, 1), std::vector<uint32>{kQuadrants[3]});
  EXPECT_EQ(DeviceTexture::LiveCount(), liveBefore + 1);
  grey->Release();
  EXPECT_EQ(DeviceTexture::LiveCount(), liveBefore);
}

TEST_F(TextureAtlasTest, AReloadedOwnerKeepsItsSharersOnTheNewImage) {
  WriteQuadrantAtlas("atlas.png");
  AddTextureAtlasPart("a.png", "atlas.png", 0, 0, 4, 4, 0);
  AddTextureAtlasPart("b.png", "atlas.png", 4, 0, 4, 4, 0);
  Texture* a = FindOrLoadTexture("a.png", "");
  Texture* b = FindOrLoadTexture("b.png", "");
  ASSERT_EQ(b->GetOwner(), a);
  WriteImage("atlas.png", 8, 8, 0xFF777777);
  a->Load();
  EXPECT_EQ(b->GetDeviceTexture(), a->GetDeviceTexture());
  EXPECT_EQ(Pixels(b->GetDeviceTexture(), 4, 0, 1, 1), std::vector<uint32>{0xFF777777});
  b->Release();
  a->Release();
}

TEST_F(TextureAtlasTest, APartOutsideItsImageIsRefused) {
  WriteQuadrantAtlas("atlas.png");
  AddTextureAtlasPart("inside.png", "atlas.png", 4, 4, 4, 4, 0);
  AddTextureAtlasPart("outside.png", "atlas.png", 6, 0, 4, 4, 0);
  AddTextureAtlasPart("first_outside.png", "other.png", 0, 0, 9, 1, 0);
  WriteQuadrantAtlas("other.png");
  AddTextureAtlasPart("after.png", "other.png", 0, 0, 2, 2, 0);
  LogRecorder log;

  Texture* inside = FindOrLoadTexture("inside.png", "");
  Texture* outside = FindOrLoadTexture("outside.png", "");
  EXPECT_EQ(inside->GetState(), uint32(RESOURCE_LOADED));
  EXPECT_EQ(outside->GetState(), uint32(RESOURCE_LOAD_ERROR));
  EXPECT_EQ(outside->GetOwner(), nullptr);
  EXPECT_EQ(inside->GetRefCount(), 1);
  EXPECT_EQ(Pixels(outside->GetDeviceTexture(), 0, 0, 16, 16), Checker());
  EXPECT_TRUE(log.Contains("lies outside its image"));

  // A refused first part does not keep the image for the parts after it.
  Texture* firstOutside = FindOrLoadTexture("first_outside.png", "");
  Texture* after = FindOrLoadTexture("after.png", "");
  EXPECT_EQ(firstOutside->GetState(), uint32(RESOURCE_LOAD_ERROR));
  EXPECT_EQ(after->GetState(), uint32(RESOURCE_LOADED));
  EXPECT_EQ(Pixels(after->GetDeviceTexture(), 0, 0, 1, 1), std::vector<uint32>{kQuadrants[0]});
  for (Texture* texture : {inside, outside, firstOutside, after}) texture->Release();
}

TEST_F(TextureAtlasTest, UVPartAccessorsReadTheirRecord) {
  TextureAtlas::AddUVPart({float2(0.0f, 0.25f), float2(0.5f, 0.75f), FixedString("one")});
  TextureAtlas::AddUVPart({float2(0.5f, 0.0f), float2(1.0f, 0.5f), FixedString("two")});
  EXPECT_EQ(TextureAtlas::GetUVPartCount(), 2);
  EXPECT_EQ(TextureAtlas::GetPartMinUV(1).x, 0.5f);
  EXPECT_EQ(TextureAtlas::GetPartMaxUV(0).y, 0.75f);
}

}  // namespace
