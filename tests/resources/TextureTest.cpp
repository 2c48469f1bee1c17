// Textures on the recording backend: the ".dds" preference, missing and broken
// files with their placeholder, flags from alpha and size, reload handing the
// render device the old and the new device texture, blank textures, the mean
// colour and the script class.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "TextureFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "render/device/DeviceTexture.h"
#include "resources/ResourceRegistry.h"
#include "resources/Texture.h"
#include "resources/TextureDevice.h"

namespace {

// Tests time the candidate files by offsets from one fixed moment, so the preference checks depend
// only on which offset is larger.
class TextureTest : public TextureFixture {
 protected:
  // Sets the file's last-write time to a fixed moment plus seconds.
  void SetFileTime(const std::string& name, int seconds) {
    // The file is named relative to the temporary folder, and its time is the fixed moment plus
    // the given seconds; a negative count makes it older than a file set to zero.
    std::filesystem::last_write_time(temp.Path(name), kMoment + std::chrono::seconds(seconds));
  }
  // Computed once, a day before the first use, so every offset the tests use (a minute either way
  // at most) stays well in the past and in order.
  static inline const std::filesystem::file_time_type kMoment =
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
};

// Traced through the cases: a ".dds" wins when its time equals or exceeds the source image's
// (equal, newer, and the upper-case ".BMP"), loses when thirty seconds older, loses to a ".jpg"
// even when newer, and is compared against the later "A_" twin at sixty seconds in the prefixed
// case, so the ".png" stays chosen there.
TEST_F(TextureTest, DdsBesideASourceImageWinsWhenItIsNotOlder) {
  struct Case {
    const char* name;                                // the texture asked for
    std::vector<std::pair<const char*, int>> files;  // file and its time in seconds
    const char* chosen;
  };
  const Case cases[] = {
      {"equal/wall.png", {{"equal/wall.png", 0}, {"equal/wall.dds", 0}}, "equal/wall.dds"},
      {"newer/wall.png", {{"newer/wall.png", 0}, {"newer/wall.dds", 30}}, "newer/wall.dds"},
      {"older/wall.png", {{"older/wall.png", 0}, {"older/wall.dds", -30}}, "older/wall.png"},
      {"bmp/wall.BMP", {{"bmp/wall.BMP", 0}, {"bmp/wall.dds", 30}}, "bmp/wall.dds"},
      {"prefixed/wall.png",
       {{"prefixed/wall.png", 0}, {"prefixed/wall.dds", 30}, {"prefixed/A_wall.png", 60}},
       "prefixed/wall.png"},
      {"jpeg/wall.jpg", {{"jpeg/wall.jpg", 0}, {"jpeg/wall.dds", 30}}, "jpeg/wall.jpg"},
      {"alone/wall.png", {{"alone/wall.png", 0}}, "alone/wall.png"},
  };
  // Each case lives in its own folder, so files written for one case never change the choice in
  // another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [file, seconds] : c.files) {
      temp.Write(file, "bytes");
      SetFileTime(file, seconds);
    }
    // The chosen name is compared as a C string through the result's text member.
    EXPECT_STREQ(ChooseTextureFile(c.name).text, c.chosen);
  }
}

// With the "A_" twin fifty seconds later the source time is the twin's; moved fifty seconds
// earlier it is the image's own. The last check proves the two times really differ, so the second
// check could not pass by accident.
TEST_F(TextureTest, SourceImageTimeIsTheLaterOfTheImageAndItsPrefixedTwin) {
  temp.Write("art/wall.png", "a");
  temp.Write("art/A_wall.png", "b");
  SetFileTime("art/wall.png", 0);
  SetFileTime("art/A_wall.png", 50);
  EXPECT_EQ(GetSourceImageTime("art/wall.png"), fileSystem->GetFileTime("art/A_wall.png"));
  SetFileTime("art/A_wall.png", -50);
  EXPECT_EQ(GetSourceImageTime("art/wall.png"), fileSystem->GetFileTime("art/wall.png"));
  EXPECT_NE(fileSystem->GetFileTime("art/wall.png"), fileSystem->GetFileTime("art/A_wall.png"));
}

// The ".dds" is written after the ".png", so it is not older and is chosen; its bytes are not a
// surface, and the texture reports that file and a load error rather than falling back to the
// readable ".png".
TEST_F(TextureTest, APreferredDdsIsWhatLoads) {
  LogRecorder log;
  WriteImage("wall.png", 2, 2, 0xFF102030);
  temp.Write("wall.dds", "not a surface");
  Texture* texture = FindOrLoadTexture("wall.png", "");
  ASSERT_NE(texture, nullptr);
  EXPECT_STREQ(texture->GetFile(), "wall.dds");
  EXPECT_EQ(texture->GetState(), uint32(RESOURCE_LOAD_ERROR));
  EXPECT_TRUE(log.Contains("Error while loading texture 'wall.dds': Not a DDS file"));
  texture->Release();
}

// Both failure kinds still yield a registered 16 x 16 texture holding the checker; only the state
// and the logged text tell a missing file from a broken one.
TEST_F(TextureTest, MissingAndBrokenFilesShowTheChecker) {
  temp.Write("broken.png", "not a picture");
  struct Case {
    const char* name;
    uint32 state;
    const char* logged;
  };
  const Case cases[] = {
      {"missing.png", RESOURCE_FILE_MISSING, "Missing resource: \"missing.png\""},
      {"missing.jpg", RESOURCE_FILE_MISSING, "Missing resource: \"missing.jpg\""},
      {"broken.png", RESOURCE_LOAD_ERROR, "Error while loading texture 'broken.png': Invalid texture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    // Events are cleared for every case, so the count below covers only this one load.
    events.clear();
    Texture* texture = FindOrLoadTexture(c.name, "");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetState(), c.state);
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_TRUE(texture->IsRegistered());
    EXPECT_EQ(texture->GetSize(), int2(16, 16));
    EXPECT_EQ(Pixels(texture->GetDeviceTexture(), 0, 0, 16, 16), Checker());
    EXPECT_GE(CountEvents("resourcechanged"), 1);
    texture->Release();
  }
}

// The translucent case differs from the opaque one by a single texel whose alpha is 0x80, which is
// enough to drop TEXTURE_OPAQUE for TEXTURE_TRANSLUCENT.
TEST_F(TextureTest, AWholeTextureTakesItsSizeAndFlagsFromItsPixels) {
  std::vector<uint32> oneClear(16, 0xFF808080);
  oneClear[0] = 0x80808080;
  WriteImage("opaque.png", 4, 4, 0xFF204060);
  WriteImage("clear.png", 4, 4, oneClear);
  WriteImage("odd.png", 5, 3, 0xFF204060);
  struct Case {
    const char* name;
    int2 size;
    uint32 flags;
  };
  const Case cases[] = {
      {"opaque.png", int2(4, 4), TEXTURE_OPAQUE | TEXTURE_FULL_WIDTH | TEXTURE_FULL_HEIGHT},
      {"clear.png", int2(4, 4), TEXTURE_TRANSLUCENT | TEXTURE_FULL_WIDTH | TEXTURE_FULL_HEIGHT},
      // The odd size has an 8 x 4 surface whose unused texels read clear.
      {"odd.png", int2(5, 3), TEXTURE_TRANSLUCENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    Texture* texture = FindOrLoadTexture(c.name, "");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetState(), uint32(RESOURCE_LOADED));
    EXPECT_EQ(texture->GetSize(), c.size);
    EXPECT_EQ(texture->GetOffset(), int2(0, 0));
    EXPECT_EQ(texture->GetFlags(), c.flags);
    EXPECT_EQ(texture->GetFormat(), 2);
    // A successful load raises exactly one change event, unlike the failure path above, which only
    // needs at least one.
    EXPECT_EQ(CountEvents("resourcechanged"), 1);
    int2 info;
    // GetInfoValues reports the image size, the same two numbers as GetSize.
    texture->GetInfoValues(&info);
    EXPECT_EQ(info, c.size);
    EXPECT_GT(texture->GetMemoryUsage(), 0u);
    // The click mask is full whenever there is a device texture.
    EXPECT_TRUE(texture->TestClickMask(0.0f, 0.0f));
    // The mask's bounds are inclusive: 0 and 1 hit, while 1.01 across or -0.01 down miss.
    EXPECT_TRUE(texture->TestClickMask(1.0f, 1.0f));
    EXPECT_FALSE(texture->TestClickMask(1.01f, 0.5f));
    EXPECT_FALSE(texture->TestClickMask(0.5f, -0.01f));
    texture->Release();
  }
}

// Two pixels are averaged per channel: (0x10 + 0x30) / 2 = 0x20, then 0x30, 0x40 and 0x50, giving
// 0x20304050. The alpha fraction is that mean alpha over 255.
TEST_F(TextureTest, TheMeanColourAveragesEachChannel) {
  WriteImage("two.png", 2, 1, {0x10203040, 0x30405060});
  Texture* texture = FindOrLoadTexture("two.png", "");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetAverageColor(), 0x20304050u);
  EXPECT_FLOAT_EQ(texture->GetAlphaFraction(), 0x20 / 255.0f);
  texture->Release();
}

// With 17,640,000 pixels of 255, a channel sums to 4,498,200,000, above 4,294,967,296. In the
// split case the even width gives as many 0xFE-alpha columns as 0xFEFEFE columns, so each
// channel's mean is 0xFE / 2 = 0x7F. A zero width returns 0 rather than dividing by a zero pixel
// count.
TEST_F(TextureTest, TheMeanColourSumsInSixtyFourBits) {
  // 4200 x 4200 full channels add up past 32 bits.
  auto white = [](int, int, void*) -> uint32 { return 0xFFFFFFFF; };
  EXPECT_EQ(MeanPixelColour(4200, 4200, white, nullptr), 0xFFFFFFFFu);
  auto split = [](int x, int, void*) -> uint32 { return x % 2 ? 0xFE000000 : 0x00FEFEFE; };
  EXPECT_EQ(MeanPixelColour(4200, 4200, split, nullptr), 0x7F7F7F7Fu);
  EXPECT_EQ(MeanPixelColour(0, 5, white, nullptr), 0u);
}

// "NOMIPMAPS" asks for mipmaps too, because "MIPMAP" appears inside it; lower-case "mipmap" does
// not, so the match is case-sensitive.
TEST_F(TextureTest, MipmapInsideAnOptionWordAsksForMipmaps) {
  WriteImage("wall.png", 4, 4, 0xFF000000);
  struct Case {
    const char* options;
    uint32 usage;
  };
  const Case cases[] = {{"", 0}, {"MIPMAP", TEXTURE_USAGE_MIPMAPS}, {"NOMIPMAPS", TEXTURE_USAGE_MIPMAPS},
                        {"mipmap", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Texture* texture = FindOrLoadTexture("wall.png", c.options);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetUsage(), c.usage);
    // The device texture carries the same mipmap flag as the texture's usage, in both the asked
    // and not-asked cases.
    EXPECT_EQ(texture->GetDeviceTexture()->TestFlags(TEXTURE_USAGE_MIPMAPS), c.usage);
    texture->Release();
  }
}

// An unchanged file makes CheckReload return false and records no replacement; only a changed file
// produces the single (old, new) pair checked below.
TEST_F(TextureTest, ReloadHandsTheRenderDeviceTheOldAndTheNewDeviceTexture) {
  WriteImage("wall.png", 2, 2, 0xFF112233);
  SetFileTime("wall.png", 0);
  Texture* texture = FindOrLoadTexture("wall.png", "");
  ASSERT_NE(texture, nullptr);
  DeviceTexture* first = texture->GetDeviceTexture();
  EXPECT_FALSE(texture->CheckReload());

  // Rewriting gives the file the current time, a day later than the time set above, so the next
  // CheckReload sees a change and loads the new 4 x 2 image.
  WriteImage("wall.png", 4, 2, 0xFF445566);
  ASSERT_TRUE(texture->CheckReload());
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0].first, first);
  EXPECT_EQ(replaced[0].second, texture->GetDeviceTexture());
  EXPECT_NE(texture->GetDeviceTexture(), nullptr);
  EXPECT_EQ(texture->GetSize(), int2(4, 2));
  EXPECT_EQ(Pixels(texture->GetDeviceTexture(), 0, 0, 1, 1), std::vector<uint32>{0xFF445566});
  texture->Release();
}

// A texture that started missing is kept, and CheckReload loads the file once it exists, moving
// the state to loaded with the file's size.
TEST_F(TextureTest, AMissingFileThatAppearsLoadsOnReload) {
  Texture* texture = FindOrLoadTexture("later.png", "");
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetState(), uint32(RESOURCE_FILE_MISSING));
  WriteImage("later.png", 2, 2, 0xFF010203);
  ASSERT_TRUE(texture->CheckReload());
  EXPECT_EQ(texture->GetState(), uint32(RESOURCE_LOADED));
  EXPECT_EQ(texture->GetSize(), int2(2, 2));
  texture->Release();
}

// Blank textures are not registered. Both sizes are translucent, but only 64 x 32 also gets the
// two full-size flags; 100 x 60 gets neither.
TEST_F(TextureTest, ABlankTextureOfAnotherAllocatedSizeLacksTheFullSizeFlags) {
  struct Case {
    int width, height;
    uint32 flags;
  };
  const Case cases[] = {{64, 32, TEXTURE_TRANSLUCENT | TEXTURE_FULL_WIDTH | TEXTURE_FULL_HEIGHT},
                        {100, 60, TEXTURE_TRANSLUCENT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Texture* texture = Texture::TextureBlank(c.width, c.height, 2, 2, 0);
    EXPECT_FALSE(texture->IsRegistered());
    EXPECT_EQ(texture->GetSize(), int2(c.width, c.height));
    ASSERT_NE(texture->GetDeviceTexture(), nullptr);
    EXPECT_EQ(texture->GetFlags(), c.flags);
    texture->Release();
  }
}

// SaveAs writes to ".bmp" but returns false for ".jpg". The saved file is reloaded through the
// registry by its name inside the temporary folder, and its 3 x 2 pixels must match the source row
// by row.
TEST_F(TextureTest, SaveAsWritesTheTexturesRectangle) {
  WriteImage("wall.png", 3, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006});
  Texture* texture = FindOrLoadTexture("wall.png", "");
  ASSERT_NE(texture, nullptr);
  EXPECT_TRUE(texture->SaveAs(temp.Path("copy.bmp").c_str()));
  EXPECT_FALSE(texture->SaveAs(temp.Path("copy.jpg").c_str()));
  texture->Release();
  Texture* copy = FindOrLoadTexture("copy.bmp", "");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Pixels(copy->GetDeviceTexture(), 0, 0, 3, 2),
            (std::vector<uint32>{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006}));
  copy->Release();
}

// Script methods are invoked the way a script would call them: found by name on the texture, given
// a block of words and run against the texture.
class TextureScriptTest : public TextureFixture {
 protected:
  // The ASSERT here ends only this helper, not the calling test. Arguments start at word 1 and two
  // zero words follow them. The method writes its results from word 0, so GetSize's two values
  // come back in words 0 and 1.
  void Call(Texture* texture, const char* method, std::vector<Word> arguments, Word* result = nullptr) {
    ScriptFunction* function = texture->FindMethod(method);
    ASSERT_NE(function, nullptr) << method;
    std::vector<Word> block(1 + arguments.size() + 2, 0);
    std::copy(arguments.begin(), arguments.end(), block.begin() + 1);
    function->Call(texture, block.data());
    if (result) {
      result[0] = block[0];
      result[1] = block[1];
    }
  }
  static Word Int(int value) { return Word(int64_t(value)); }
  // std::bit_cast passes the float's bit pattern, not its numeric value converted to an integer.
  static Word Float(float value) { return Word(std::bit_cast<uint32>(value)); }
};

// Texture must derive from ResourceRef, and every listed method must be found and carry the same
// flags value. Each named constant must resolve to its listed value, and both "bmp" and "png" must
// count as resource extensions.
TEST_F(TextureScriptTest, TheClassHasItsMethodsAndConstants) {
  ClassType* type = FindClass("Texture");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetParent(), FindClass("ResourceRef"));
  for (const char* method : {"InitTexture", "FillTexture", "SetAccessMode", "GetSize", "GetPixel", "SetPixel",
                             "DrawQuad", "SetRenderTarget", "Reload", "SaveAs"}) {
    ScriptFunction* function = type->FindMethod(method, true);
    ASSERT_NE(function, nullptr) << method;
    EXPECT_EQ(function->GetFlags(), 66u) << method;
  }
  struct Constant {
    const char* name;
    int32 value;
  };
  for (Constant c : {Constant{"ACCESS_NONE", 0}, {"ACCESS_READ", 1}, {"ACCESS_WRITE", 2}, {"TEX_NORMAL", 0},
                     {"TEX_RENDERTARGET", 1}}) {
    int32 value = -1;
    EXPECT_TRUE(LookupScriptConstant(c.name, value)) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  EXPECT_TRUE(IsResourceExtension("bmp"));
  EXPECT_TRUE(IsResourceExtension("png"));
}

// InitTexture replaces the blank's 1 x 1 device texture with a 6 x 3 one. Pixels are written and
// read only between SetAccessMode calls, with ACCESS_NONE closing each phase.
TEST_F(TextureScriptTest, ScriptsCreateFillReadAndWritePixelsInsideTheTexture) {
  Texture* texture = Texture::TextureBlank(1, 1, 2, 2, 0);
  Call(texture, "InitTexture", {Int(6), Int(3), Int(TEX_NORMAL)});
  ASSERT_NE(texture->GetDeviceTexture(), nullptr);
  Word size[2];
  Call(texture, "GetSize", {}, size);
  EXPECT_EQ(int(size[0]), 6);
  EXPECT_EQ(int(size[1]), 3);
  EXPECT_EQ(texture->GetUsage(), 0u);

  // 0xFF00FF00 does not fit an int, so it is passed as its negative int value, the same bits.
  Call(texture, "FillTexture", {Int(int(0xFF00FF00))});
  Call(texture, "SetAccessMode", {Int(ACCESS_WRITE)});
  Call(texture, "SetPixel", {Int(1), Int(2), Int(int(0xFF123456))});
  // Outside the device texture: nothing is written anywhere.
  Call(texture, "SetPixel", {Int(6), Int(0), Int(-1)});
  Call(texture, "SetPixel", {Int(-1), Int(1), Int(-1)});
  Call(texture, "SetPixel", {Int(0), Int(100000), Int(-1)});
  Call(texture, "SetAccessMode", {Int(ACCESS_NONE)});

  Call(texture, "SetAccessMode", {Int(ACCESS_READ)});
  struct Read {
    int x, y;
    uint32 colour;
  };
  // Reads at x = 6 (the width), x = -1 and (7, 3) all give 0, so reads outside the texture do not
  // reach other texels.
  for (Read r : {Read{1, 2, 0xFF123456}, {5, 2, 0xFF00FF00}, {0, 0, 0xFF00FF00}, {6, 0, 0}, {-1, 1, 0},
                 {7, 3, 0}}) {
    Word pixel[2];
    Call(texture, "GetPixel", {Int(r.x), Int(r.y)}, pixel);
    EXPECT_EQ(uint32(pixel[0]), r.colour) << r.x << "," << r.y;
  }
  Call(texture, "SetAccessMode", {Int(ACCESS_NONE)});
  // The first row is still all fill colour, so none of the out-of-range writes, including (6, 0)
  // and (-1, 1), changed it.
  EXPECT_EQ(Pixels(texture->GetDeviceTexture(), 0, 0, 6, 1), std::vector<uint32>(6, 0xFF00FF00));
  texture->Release();
}

// A zero width, a negative height and a width of 100000 each end in a load error, a logged message
// and the checker, with no device texture made at the asked size.
TEST_F(TextureScriptTest, InitTextureRefusesSizesNoDeviceHolds) {
  const int2 sizes[] = {int2(0, 8), int2(8, -1), int2(100000, 4)};
  for (int2 size : sizes) {
    SCOPED_TRACE(size.x);
    LogRecorder log;
    Texture* texture = Texture::TextureBlank(4, 4, 2, 2, 0);
    // The mark is taken after the blank is made, so its own creation is not counted.
    size_t calls = system->CallLog().Lines().size();
    Call(texture, "InitTexture", {Int(size.x), Int(size.y), Int(TEX_NORMAL)});
    EXPECT_EQ(texture->GetState(), uint32(RESOURCE_LOAD_ERROR));
    EXPECT_TRUE(log.Contains("Error while creating texture"));
    EXPECT_EQ(Pixels(texture->GetDeviceTexture(), 0, 0, 16, 16), Checker());
    // The only texture the device was asked for is the checker.
    int created = 0;
    // rfind(prefix, 0) == 0 is a prefix test: it counts only call-log lines that begin with
    // "CreateTexture(".
    for (const std::string& line : system->CallLog().LinesFrom(calls)) created += line.rfind("CreateTexture(", 0) == 0;
    EXPECT_EQ(created, 1);
    texture->Release();
  }
}

// TEX_RENDERTARGET gives render-target usage. SetRenderTarget on the plain blank reaches the
// device not at all, while on the target it issues a SetRenderTarget call. Both textures get ids
// first, since each is passed its own id.
TEST_F(TextureScriptTest, OnlyARenderTargetSwitchesTheRenderTarget) {
  Texture* target = Texture::TextureBlank(1, 1, 2, 2, 0);
  Call(target, "InitTexture", {Int(32), Int(32), Int(TEX_RENDERTARGET)});
  EXPECT_EQ(target->GetUsage(), uint32(TEXTURE_USAGE_RENDER_TARGET));
  Texture* plain = Texture::TextureBlank(32, 32, 2, 2, 0);
  plain->EnsureId();
  target->EnsureId();

  size_t calls = system->CallLog().Lines().size();
  Call(plain, "SetRenderTarget", {Word(plain->GetId())});
  // The call log gets no lines at all, not merely no SetRenderTarget line.
  EXPECT_TRUE(system->CallLog().LinesFrom(calls).empty());
  Call(target, "SetRenderTarget", {Word(target->GetId())});
  bool switched = false;
  for (const std::string& line : system->CallLog().LinesFrom(calls)) switched |= line.rfind("SetRenderTarget(", 0) == 0;
  EXPECT_TRUE(switched);
  plain->Release();
  target->Release();
}

// With a device texture one DrawQuad issues one DrawPrimitiveUP. After an empty TextureDevice is
// installed, a new blank gets no device texture; then DrawQuad draws nothing and GetPixel yields
// 0.
TEST_F(TextureScriptTest, DrawQuadDrawsOnlyWithADeviceTexture) {
  Texture* drawn = Texture::TextureBlank(8, 8, 2, 2, 0);
  auto draws = [this](size_t from) {
    int count = 0;
    for (const std::string& line : system->CallLog().LinesFrom(from)) count += line.rfind("DrawPrimitiveUP(", 0) == 0;
    return count;
  };
  size_t calls = system->CallLog().Lines().size();
  Call(drawn, "DrawQuad", {Float(0), Float(0), Float(8), Float(8), Float(10), Float(10), Float(50), Float(50)});
  EXPECT_EQ(draws(calls), 1);

  TextureDevice nothing;
  SetTextureDevice(&nothing);
  Texture* empty = Texture::TextureBlank(8, 8, 2, 2, 0);
  EXPECT_EQ(empty->GetDeviceTexture(), nullptr);
  calls = system->CallLog().Lines().size();
  Call(empty, "DrawQuad", {Float(0), Float(0), Float(8), Float(8), Float(10), Float(10), Float(50), Float(50)});
  // The result words start at 1, so the 0 read back shows GetPixel really wrote its result.
  Word pixel[2] = {1, 1};
  Call(empty, "GetPixel", {Int(0), Int(0)}, pixel);
  EXPECT_EQ(pixel[0], 0u);
  EXPECT_EQ(draws(calls), 0);
  empty->Release();
  // The hooks are reinstalled while the local TextureDevice still exists and before drawn, made
  // under the recording device, is released.
  InstallDeviceTextureHooks();
  drawn->Release();
}

}  // namespace
