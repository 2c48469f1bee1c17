#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>

#include "core/FixedString.h"

TEST(FixedString, CutsEveryOperationAt259Characters) {
  const std::string longText(300, 'p');
  FixedString f;
  f.Assign(longText.c_str());
  EXPECT_EQ(f.length, 259u);
  EXPECT_EQ(strlen(f.text), 259u);

  f.Concat(std::string(200, 'a').c_str(), std::string(100, 'b').c_str());
  EXPECT_EQ(f.length, 259u);
  EXPECT_EQ(f.text[199], 'a');
  EXPECT_EQ(f.text[258], 'b');
  EXPECT_EQ(f.text[259], 0);

  FixedString tail(std::string(100, 'c').c_str());
  f.ConcatFixed(std::string(200, 'd').c_str(), tail);
  EXPECT_EQ(f.length, 259u);

  f.Assign(std::string(258, 'e').c_str());
  f.SetExtension("png");
  EXPECT_EQ(f.length, 259u);
  EXPECT_EQ(f.text[258], '.');
}

TEST(FixedString, SetExtensionReplacesTheFileNamesExtension) {
  struct Case {
    const char* text;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"data/map", "png", "data/map.png"},
      {"a.b/c", "png", "a.b/c.png"},  // a dot in a folder name is no extension
      {"a.b/c.txt", "png", "a.b/c.png"},
      {"x.tar.gz", "bak", "x.tar.bak"},
      {"", "txt", ".txt"},
  };
  for (const Case& c : cases) {
    FixedString f(c.text);
    f.SetExtension(c.ext);
    EXPECT_STREQ(f.text, c.expected) << c.text;
    EXPECT_EQ(f.length, strlen(c.expected));
  }
}

TEST(FixedString, FileNameOnlyCountsSlashes) {
  FixedString f;
  f.AssignFileName("res://meshes\\rock.mesh");
  EXPECT_STREQ(f.text, "meshes\\rock.mesh");
  f.AssignFileName("rock.mesh");
  EXPECT_STREQ(f.text, "rock.mesh");
  f.AssignFileName("dir/");
  EXPECT_STREQ(f.text, "");
  EXPECT_EQ(f.length, 0u);
}

TEST(FixedString, OperationsMayReadFromTheRecordItself) {
  FixedString f("data");
  f.Concat(f.text, "/map");
  EXPECT_STREQ(f.text, "data/map");
  f.AssignConcat("res://", f.text);
  EXPECT_STREQ(f.text, "res://data/map");
  f.AssignFileName(f.text);
  EXPECT_STREQ(f.text, "map");

  FixedString out;
  f.CopyFrom(".txt", out);
  EXPECT_STREQ(f.text, "map.txt");
  EXPECT_STREQ(out.text, "map.txt");
  EXPECT_EQ(out.length, 7u);
}

TEST(FixedString64, FormatsAndCutsAt63Characters) {
  FixedString64 s;
  s.Format("%s=%d", "count", 12);
  EXPECT_STREQ(s.text, "count=12");
  EXPECT_EQ(s.length, 8);

  s.Format("%s", std::string(80, 'q').c_str());
  EXPECT_EQ(s.length, 63);
  EXPECT_EQ(strlen(s.text), 63u);

  // A wide character the "C" locale cannot encode is a formatting error.
  setlocale(LC_CTYPE, "C");
  s.Format("%lc", wint_t(0x20AC));
  EXPECT_EQ(s.length, -1);
  EXPECT_STREQ(s.text, "");
}
