// The process-wide codec list: its order decides which codec a file
// extension reaches.
#include <gtest/gtest.h>

#include <string>

#include "resources/ImageCodec.h"

TEST(ImageCodecList, HoldsBmpPngJpegInThatOrder) {
  const std::vector<ImageCodec*>& codecs = GetImageCodecs();
  ASSERT_EQ(codecs.size(), 3u);
  EXPECT_STREQ(codecs[0]->GetExtension(), "bmp");
  EXPECT_STREQ(codecs[1]->GetExtension(), "png");
  EXPECT_STREQ(codecs[2]->GetExtension(), "jpg");
  EXPECT_TRUE(codecs[0]->CanSave());
  EXPECT_TRUE(codecs[1]->CanSave());
  EXPECT_FALSE(codecs[2]->CanSave());
}

TEST(ImageCodecList, FindsCodecsByExtensionWithoutRegardToCase) {
  struct Case {
    const char* extension;
    bool forSaving;
    const char* found;  // null: none
  };
  const Case cases[] = {{"bmp", false, "bmp"}, {"BMP", true, "bmp"},  {"Png", true, "png"},
                        {"jpg", false, "jpg"}, {"JPG", true, nullptr}, {"jpeg", false, nullptr},
                        {"dds", false, nullptr}, {"", false, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + (c.forSaving ? " saving" : " reading"));
    ImageCodec* codec = FindImageCodec(c.extension, c.forSaving);
    if (!c.found) {
      EXPECT_EQ(codec, nullptr);
    } else {
      ASSERT_NE(codec, nullptr);
      EXPECT_STREQ(codec->GetExtension(), c.found);
    }
  }
}

TEST(ImageCodecList, IsMadeAgainAfterItsRelease) {
  GetImageCodecs();
  ReleaseImageCodecs();
  EXPECT_EQ(GetImageCodecs().size(), 3u);
}
