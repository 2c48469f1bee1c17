// Damaged settings texts: parsing stops within the given length, every entry
// it makes has a key and value that a setter would also store unchanged (so
// the file it saves reads back), and the typed getters read any value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/Mutations.h"
#include "core/Settings.h"

namespace {

void CheckParsed(const std::string& input, int length) {
  Settings settings;
  EXPECT_TRUE(settings.Parse(input.c_str(), length));
  for (int i = 0; i < settings.GetCount(); ++i) {
    const char* key = settings.GetKeyByIndex(i);
    size_t keyLength = std::strlen(key);
    ASSERT_GT(keyLength, 0u);
    ASSERT_LE(keyLength, Settings::kMaxKeyLength);
    ASSERT_EQ(std::strcspn(key, " \t\r\n="), keyLength) << key;
    const char* value = settings.GetString(key);
    ASSERT_EQ(std::strcspn(value, "\"\r\n"), std::strlen(value)) << value;
    settings.GetInt(key);
    settings.GetInt2(key);
    settings.GetBool(key);
  }
  EXPECT_STREQ(settings.GetKeyByIndex(settings.GetCount()), "");
}

TEST(SettingsRobustness, DamagedTextsMakeOnlyStorableEntries) {
  const char* valid[] = {
      "# comment\nwidth = 640\nHeight=\"480\"\nsize = 0x7FFFFFFF\npos = -3,99999999999\nname = \"a b\" tail\r\n",
      "[section]\nkey\n=\n\"value\nfullscreen = true\n; x = 1\n",
  };
  for (const char* text : valid) {
    mutation::ForEachMutation(text, [&](const std::string& input) {
      CheckParsed(input, int(input.size()));
      // A length that stops inside the text is honoured: nothing past it is read.
      std::string cut = input.substr(0, input.size() / 2) + "zz = \"out of range\"";
      CheckParsed(cut, int(input.size() / 2));
      Settings settings;
      settings.Parse(cut.c_str(), int(input.size() / 2));
      EXPECT_FALSE(settings.HasKey("zz"));
      if (HasFailure()) FAIL() << testing::PrintToString(input);
    });
  }
}

}  // namespace
