/*
 * Exercises Settings: Parse turns text into key/value entries, typed getters and setters read and
 * write them, and Load, Save and SaveAs move them through files. Dump flattens a store into
 * "key=value|" in GetKeyByIndex order, so each expectation is one string compare, and Parsed runs
 * Parse on a fresh store first. The file tests write into the temp folder of a FileSystemFixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/FileSystemFixture.h"
#include "common/LogRecorder.h"
#include "core/Settings.h"

namespace {

// "key=value|" for every entry in key order.
std::string Dump(const Settings& settings) {
  std::string out;
  for (int i = 0; i < settings.GetCount(); ++i) {
    const char* key = settings.GetKeyByIndex(i);
    // Each value is fetched again by the key just returned, so a stored key that the getters
    // cannot find shows up as an empty value.
    out += std::string(key) + "=" + settings.GetString(key) + "|";
  }
  return out;
}

std::string Parsed(const std::string& text) {
  Settings settings;
  settings.Parse(text.data(), int(text.size()));
  return Dump(settings);
}

class SettingsFiles : public FileSystemFixture {
 protected:
  std::string folder_ = temp.Path("");
};

}  // namespace

TEST(SettingsParse, Lines) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Keys dump sorted without case (a, b, B_), and a key longer than 31 characters keeps its first
  // 31, so the 40-character one keeps a to z and 01234. Lines opening with '#', ';', '[' or a
  // digit make no entry, and a quoted value ends at its closing quote.
  const Case cases[] = {
      {"width = \"640\"\nheight = \"480\"\n", "height=480|width=640|"},
      {"a = \"1\"\nA = \"2\"\n", "a=2|"},  // one key; the first spelling stays
      {"width = 640", "width=640|"},
      {"width = 640  \n", "width=640  |"},  // unquoted values keep trailing blanks
      {"width = \"640\" trailing text\nx=1", "width=640|x=1|"},
      {"key\n= \"x\"", "key=x|"},  // a key alone on a line finds its '=' below
      {"key\nother = \"y\"", "other=y|"},
      {"empty =\nnext = \"n\"", "empty=|next=n|"},
      {"crlf = \"v\"\r\nunq = w\r\n", "crlf=v|unq=w|"},
      {"# comment = \"no\"\n; also\n[section]\n1digit = \"no\"\n ok = \"yes\"", "ok=yes|"},
      {"tab\t=\t\"t\"", "tab=t|"},
      {"noequals \"x\"\n", ""},
      {"abcdefghijklmnopqrstuvwxyz0123456789ABCD = \"long\"", "abcdefghijklmnopqrstuvwxyz01234=long|"},
      {"b = \"2\"\na = \"1\"\nB_ = \"3\"", "a=1|b=2|B_=3|"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.expected) << c.text;
}

TEST(SettingsParse, StopsAtLengthOrNul) {
  Settings settings;
  settings.Parse("a = \"1\"\nb = \"2\"", 8);
  EXPECT_EQ(Dump(settings), "a=1|");
  // The zero byte lies inside the 16-byte length, and parsing stops at it, so d is never read.
  settings.Parse(std::string("c = \"3\"\0d = \"4\"", 16).data(), 16);
  EXPECT_EQ(Dump(settings), "a=1|c=3|");  // Parse adds without clearing
  settings.Parse("e = \"5\"", 0);
  EXPECT_EQ(settings.GetCount(), 2);
}

TEST(SettingsValues, TypedGetters) {
  Settings settings;
  const char text[] =
      "t1 = \"true\"\nt2 = \"1\"\nt3 = \"TRUE\"\nt4 = \"yes\"\n"
      "hex = \"0x1f\"\nhexbig = \"0xFFFFFFFF\"\nlead = \"12abc\"\nneg = \"  -42\"\nword = \"abc\"\n"
      "pair = \"3,-4\"\nhalf = \"7\"\n";
  settings.Parse(text, int(sizeof(text) - 1));
  struct BoolCase {
    const char* key;
    bool value;
  };
  // Only the exact texts "true" and "1" read as true; "TRUE", "yes" and a missing key give false.
  for (BoolCase c : {BoolCase{"t1", true}, {"t2", true}, {"t3", false}, {"t4", false}, {"missing", false}})
    EXPECT_EQ(settings.GetBool(c.key), c.value) << c.key;
  struct IntCase {
    const char* key;
    int value;
  };
  // A 0x prefix reads as hex, leading blanks are skipped and reading stops at the first non-digit,
  // so "12abc" gives 12; 0xFFFFFFFF comes back as -1.
  for (IntCase c : {IntCase{"hex", 31}, {"hexbig", -1}, {"lead", 12}, {"neg", -42}, {"word", 0}, {"missing", 0}})
    EXPECT_EQ(settings.GetInt(c.key), c.value) << c.key;
  EXPECT_EQ(settings.GetInt2("pair"), int2(3, -4));
  // A value without a comma fills only the first part, and the second reads as 0.
  EXPECT_EQ(settings.GetInt2("half"), int2(7, 0));
  EXPECT_EQ(settings.GetInt2("missing"), int2(0, 0));
  EXPECT_STREQ(settings.GetString("missing"), "");
  EXPECT_TRUE(settings.HasKey("PAIR"));
  EXPECT_FALSE(settings.HasKey("pairs"));
}

TEST(SettingsValues, SettersKeepTheFirstSpellingOfAKey) {
  Settings settings;
  settings.SetInt("Width", 640);
  settings.SetInt("WIDTH", 800);
  settings.SetBool("fullscreen", true);
  settings.SetInt2("pos", 3, -4);
  EXPECT_EQ(Dump(settings), "fullscreen=true|pos=3,-4|Width=800|");
  settings.SetString(std::string(40, 'k').c_str(), "cut");
  // The 40-character key is stored under its first 31 characters, so the shorter lookup finds it.
  EXPECT_STREQ(settings.GetString(std::string(31, 'k').c_str()), "cut");
  settings.Remove("width");
  settings.Remove("never");
  EXPECT_FALSE(settings.HasKey("Width"));
  // Remove matched "Width" without case and ignored "never", which leaves fullscreen, pos and the
  // cut key.
  EXPECT_EQ(settings.GetCount(), 3);
  settings.Clear();
  EXPECT_EQ(settings.GetCount(), 0);
}

TEST(SettingsValues, SettersRefuseWhatWouldNotReadBack) {
  LogRecorder log;
  Settings settings;
  settings.SetString("title", "say \"hi\"\r\ninjected = \"1\"");
  // Quotes and line breaks are dropped from the value rather than refusing it, so the saved line
  // cannot end early or start a new entry.
  EXPECT_STREQ(settings.GetString("title"), "say hiinjected = 1");
  EXPECT_TRUE(log.Contains("title"));
  // Keys the parser could not read back are refused outright, so only title remains.
  for (const char* key : {"", "1st", "two words", "a=b", "line\nbreak"}) {
    settings.SetString(key, "v");
    EXPECT_FALSE(settings.HasKey(key)) << key;
  }
  EXPECT_EQ(settings.GetCount(), 1);
}

TEST_F(SettingsFiles, SaveWritesKeyOrderAndLoadReadsItBack) {
  std::string path = folder_ + "config.txt";
  std::ofstream(path) << "b = \"2\"\r\na = \"1\"\r\nlong = \"" << std::string(300, 'v') << "\"\n";
  Settings settings(path.c_str());
  EXPECT_STREQ(settings.GetFileName(), path.c_str());
  EXPECT_EQ(std::string(settings.GetString("long")).size(), 300u);
  settings.SetString("title", "line1\nline2");
  ASSERT_TRUE(settings.Save());
  // Save rewrites the entries sorted, each as key = "value" ending in a plain newline.
  EXPECT_EQ(temp.Read("config.txt"), "a = \"1\"\nb = \"2\"\nlong = \"" + std::string(300, 'v') +
                                "\"\ntitle = \"line1line2\"\n");
  Settings again;
  ASSERT_TRUE(again.Load(path.c_str()));
  EXPECT_EQ(Dump(again), Dump(settings));
}

TEST_F(SettingsFiles, LoadOfAMissingFileLeavesAnEmptyStore) {
  std::string path = folder_ + "missing.txt";
  Settings settings;
  settings.SetInt("old", 1);
  // A failed Load still empties the store and records the path.
  EXPECT_FALSE(settings.Load(path.c_str()));
  EXPECT_EQ(settings.GetCount(), 0);
  EXPECT_STREQ(settings.GetFileName(), path.c_str());
}

TEST_F(SettingsFiles, SaveReportsFailure) {
  LogRecorder log;
  Settings settings;
  settings.SetInt("x", 1);
  EXPECT_FALSE(settings.SaveAs((folder_ + "no/such/folder/init.txt").c_str()));
  EXPECT_TRUE(log.Contains("init.txt"));
  // A folder where the file should be: the save cannot replace it.
  std::string blocked = folder_ + "blocked.txt";
  std::filesystem::create_directory(blocked);
  EXPECT_FALSE(settings.SaveAs(blocked.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
}
