/*
 * Checks the text helpers case by case: bounded copies and appends, splitting into pieces, the
 * number parsers that read those pieces, searching, in-place edits, unescaping, the checksum and
 * the case-folding comparisons. Most tests run a table of inputs through a helper and compare with
 * the expected output. Buffers are pre-filled with '#' so that a byte written past the stated room
 * is visible. The atof test adds 40000 generated decimals to a fixed list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/NumberParsers.h"
#include "core/TextHelpers.h"

TEST(TextHelpersBoundedCopy, CutsAtCapacityAndReportsTheLength) {
  const std::string forty(40, 'x');
  struct Case {
    const char* initial;
    const char* source;
    size_t offset;
    size_t capacity;
    size_t expectedLength;
  } cases[] = {
      {"", forty.c_str(), 0, 32, 31},  // cut: 31 characters and the terminator
      {"", "abc", 0, 32, 3},
      {"", "abc", 0, 4, 3},            // exactly fits with its terminator
      {"", "abcd", 0, 4, 3},           // one too many
      {"12345", "abc", 5, 32, 8},
      {"12345", "abc", 5, 6, 5},       // no room behind the offset
      {"12345", "abc", 9, 6, 5},       // offset beyond the buffer writes nothing past it
  };
  // For {"12345", "abc", 5, 6}, a capacity of 6 leaves room only for the five existing characters
  // and the terminator, so nothing is appended and the length stays 5.
  for (const Case& c : cases) {
    char buffer[64];
    memset(buffer, '#', sizeof(buffer));
    strcpy(buffer, c.initial);
    EXPECT_EQ(BoundedStrCopy(buffer, c.source, c.offset, c.capacity), c.expectedLength) << c.source;
    EXPECT_EQ(strlen(buffer), c.expectedLength) << c.source;
    // The byte at the capacity must keep what it held: a character of the initial text when the
    // capacity falls inside it, otherwise the '#' filler.
    EXPECT_EQ(buffer[c.capacity], c.capacity < strlen(c.initial) + 1 ? c.initial[c.capacity] : '#')
        << "wrote past the capacity";
  }
}

TEST(TextHelpersBoundedCopy, CopyAndAppendMeasureTheWholeBuffer) {
  char buffer[32];
  // A 32-byte buffer holds 31 characters and the terminator, so 40 'y' are cut to 31.
  EXPECT_EQ(CopyString(buffer, std::string(40, 'y').c_str(), sizeof(buffer)), 31u);
  EXPECT_EQ(CopyString(buffer, "data/", sizeof(buffer)), 5u);
  // The result is the total length, 5 + 7 = 12.
  EXPECT_EQ(AppendString(buffer, "map.png", sizeof(buffer)), 12u);
  EXPECT_STREQ(buffer, "data/map.png");
  EXPECT_EQ(AppendString(buffer, std::string(30, 'z').c_str(), sizeof(buffer)), 31u);
  EXPECT_EQ(strlen(buffer), 31u);
}

TEST(TextHelpersSplit, MakesPiecesAtAnySeparator) {
  struct Case {
    const char* text;
    const char* separators;
    int maxPieces;
    int maxLength;
    std::vector<std::string> expected;
  } cases[] = {
      {"1,,3", ",", 3, 100, {"1", "", "3"}},
      {"1,2,3,4", ",", 2, 100, {"1", "2"}},
      {"1,2,", ",", 4, 100, {"1", "2"}},  // a separator at the end opens no piece
      {",", ",", 4, 100, {""}},
      {"a b;c", " ;", 4, 100, {"a", "b", "c"}},
      {"abcdef,gh", ",", 4, 3, {"abc", "gh"}},
      {"", ",", 4, 100, {}},
      {"x", ",", 0, 100, {}},
  };
  // maxLength cuts a piece without losing its place: "abcdef" becomes "abc", and the next piece
  // still starts after the comma. Empty text and maxPieces 0 both give no pieces.
  for (const Case& c : cases) {
    char buffers[4][128];
    char* pieces[4] = {buffers[0], buffers[1], buffers[2], buffers[3]};
    int count = SplitIntoTokens(c.text, c.separators, pieces, c.maxPieces, c.maxLength);
    ASSERT_EQ(count, int(c.expected.size())) << c.text;
    for (int i = 0; i < count; ++i) EXPECT_EQ(pieces[i], c.expected[i]) << c.text << " piece " << i;
  }
  char buffer[8];
  char* piece = buffer;
  EXPECT_EQ(SplitIntoTokens(nullptr, ",", &piece, 1, 7), 0);
}

TEST(TextHelpersSplit, NumberParsersReadEachPieceLikeTheCLibrary) {
  int32_t ints[3];
  // " -7" has its blank skipped, and "9x" stops reading at the x.
  EXPECT_EQ(ParseInts("12, -7,9x", ",", ints, 3), 3);
  EXPECT_EQ(ints[0], 12);
  EXPECT_EQ(ints[1], -7);
  EXPECT_EQ(ints[2], 9);
  EXPECT_EQ(ParseInts("5", ",", ints, 2), 1);
  EXPECT_EQ(ints[0], 5);
  EXPECT_EQ(ints[1], 0) << "a piece the text does not hold reads as 0";

  float floats[4];
  EXPECT_EQ(ParseFloats("0.5 1 -2.25 1e2", " ", floats, 4), 4);
  EXPECT_EQ(floats[0], 0.5f);
  EXPECT_EQ(floats[1], 1.0f);
  EXPECT_EQ(floats[2], -2.25f);
  EXPECT_EQ(floats[3], 100.0f);

  EXPECT_EQ(ParseInt2("3,-4", ","), int2(3, -4));
  EXPECT_EQ(ParseInt3("1 2", " "), int3(1, 2, 0));
  EXPECT_EQ(ParseFloat2("0.25;8", ";"), float2(0.25f, 8.0f));
  // The leading tab is skipped by the number reader, even though only a space is a separator.
  EXPECT_EQ(ParseFloat3("\t1.5 2 3", " "), float3(1.5f, 2.0f, 3.0f));
  EXPECT_EQ(ParseFloat4("0,0,1,0.5", ","), quaternion(0.0f, 0.0f, 1.0f, 0.5f));
}

// Pieces read exactly as atof reads them, bit for bit, whatever path a piece
// takes: odd forms, and random decimals of every length and exponent (saved
// files round-trip through them).
TEST(TextHelpersSplit, NumberPiecesReadExactlyAsAtof) {
  std::vector<std::string> texts = {"0x1p3", "-0x10", " 2.5", "+3", "inf", "-nan", "1e400", "-1e-400", "4.9e-324",
                                    ".5", "-.25", "1.", ".", "-", "", "1e", "2.5e+", "7e-3x", "0.1", "-0",
                                    "123456789012345678901234567890", "3.4028235e38", "1.17549435e-38x"};
  uint64_t state = 99;
  char buffer[64];
  for (int i = 0; i < 20000; ++i) {
    // A 64-bit linear congruential step; the fixed seed 99 makes every run produce the same texts.
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The top four bits give 1 to 16 digits, and (state >> 40) % 90 - 45 gives an exponent from
    // -45 to 44.
    const int digits = 1 + int(state >> 60);
    const int exponent = int((state >> 40) % 90) - 45;
    // The top 53 bits times 2^-53 give a value in [0, 1), which is scaled by the power of ten and
    // printed in %e form with a random sign.
    snprintf(buffer, sizeof buffer, "%s%.*e", (state & 1) ? "-" : "", digits, double(state >> 11) * 0x1p-53 *
             std::pow(10.0, exponent));
    texts.push_back(buffer);
    // A fixed-point text from the same bits times 2^-40, so below 2^13 = 8192.
    snprintf(buffer, sizeof buffer, "%.*f", digits, double(state >> 11) * 0x1p-40);
    texts.push_back(buffer);
  }
  for (const std::string& text : texts) {
    // The slot starts at -1, so a parser that leaves it unwritten fails the compare.
    double value = -1.0;
    ParseDoubles(text.c_str(), ",", &value, 1);
    const double expected = atof(text.c_str());
    // Comparing bits tells -0 from 0 and lets a NaN match the same NaN, which == cannot do.
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
    float single = -1.0f;
    ParseFloats(text.c_str(), ",", &single, 1);
    // The float must equal atof's double rounded once to float.
    const float expectedSingle = float(expected);
    EXPECT_EQ(std::memcmp(&single, &expectedSingle, sizeof single), 0) << text;
  }
}

TEST(TextHelpersSearch, FindsCharactersWordsAndListEntries) {
  const char* text = "Hello World";
  EXPECT_EQ(FindFirstOf(text, "ow"), text + 4);
  EXPECT_EQ(FindFirstOf(text, "xyz"), nullptr);
  EXPECT_EQ(FindSubstringNoCase(text, "WORLD"), text + 6);
  // An empty needle matches at the start of a non-empty text, but not inside an empty text.
  EXPECT_EQ(FindSubstringNoCase(text, ""), text);
  EXPECT_EQ(FindSubstringNoCase(text, "worlds"), nullptr);
  EXPECT_EQ(FindSubstringNoCase("", ""), nullptr);

  struct Case {
    const char* word;
    const char* list;
    bool expected;
  } cases[] = {
      {"abc", "xabc;ABC", true},  {"abc", "xabc;abcd", false}, {"abc", "abc", true},
      {"abc", "Abc;x", true},     {"abc", "x;;abc;", true},    {"", "abc", false},
      {"abc", "", false},         {nullptr, "abc", false},     {"abc", nullptr, false},
  };
  // A word must match a whole entry between semicolons, without case: "xabc" and "abcd" do not
  // count, empty entries are passed over, and an empty or null word or list gives false.
  for (const Case& c : cases) {
    EXPECT_EQ(IsInSemicolonList(c.word, c.list), c.expected) << (c.word ? c.word : "null") << " in "
                                                              << (c.list ? c.list : "null");
  }
}

TEST(TextHelpersEdit, EditsInPlaceAndInCopies) {
  char text[] = "A\\B\\cD";
  ReplaceChar(text, '\\', '/');
  ToLowerAscii(text);
  EXPECT_STREQ(text, "a/b/cd");

  std::string s = "a-b-c";
  ReplaceCharInString(s, '-', '+');
  EXPECT_EQ(s, "a+b+c");
  RemoveChar(s, '+');
  EXPECT_EQ(s, "abc");

  // Every \r is removed, including a final one with no \n after it.
  EXPECT_EQ(StripCarriageReturns("a\r\nb\r"), "a\nb");
  EXPECT_EQ(ExpandNewlines("a\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(ExpandNewlines(nullptr), "");
}

TEST(TextHelpersUnescape, TurnsKnownPairsAndDropsOthers) {
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"a\\qb", "ab"},
      {"say \\\"hi\\\"", "say \"hi\""},
      {"c:\\\\dir", "c:\\dir"},
      {"1\\n2\\t3", "1\n2\t3"},
      {"end\\", "end"},
      {"", ""},
  };
  // The pairs for quote, backslash, n and t each become one character, an unknown pair is dropped
  // whole, and a backslash at the end is dropped; the result is the number of characters written.
  for (const Case& c : cases) {
    char target[64];
    memset(target, '#', sizeof(target));
    EXPECT_EQ(UnescapeString(c.source, target), strlen(c.expected)) << c.source;
    EXPECT_STREQ(target, c.expected);
  }
  char untouched[] = "keep";
  // A null source returns 0 and leaves the target as it was.
  EXPECT_EQ(UnescapeString(nullptr, untouched), 0u);
  EXPECT_STREQ(untouched, "keep");
}

TEST(TextHelpersChecksum, SumsLittleEndianWordsWithZeroPadding) {
  struct Case {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {nullptr, 0},
      {"", 0},
      {"a", 0x61},
      {"ab", 0x6261},
      {"abc", 0x00636261},
      {"abcd", 0x64636261},
      {"abcde", 0x64636261 + 0x65},
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02", 0xFFFFFFFFu + 0xFFFFFFFFu + 2},  // wraps modulo 2^32
  };
  // "abcde" reads as the word 0x64636261 plus the zero-padded word 0x65.
  for (const Case& c : cases) EXPECT_EQ(StringChecksum(c.text), c.expected) << (c.text ? c.text : "null");
}

// Names compare with ASCII letters folded and every other byte unsigned; the
// hash agrees with the equality, and a prefix sorts first.
TEST(TextHelpersNoCase, ComparesFoldsOnlyAsciiLettersAndHashesAlike) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // sign of CompareNoCase(a, b)
  } cases[] = {
      {"Texture.PNG", "texture.png", 0},
      {"", "", 0},
      {"abc", "ABCD", -1},        // a prefix first
      {"a_b", "aZb", -1},         // '_' (0x5F) against 'z' (0x7A), not 'Z' (0x5A)
      {"[", "a", -1},             // '[' (0x5B) sits between 'Z' and 'a': it sorts before the folded letter
      {"\xC4rger", "zebra", 1},   // bytes above 0x7F sort after ASCII, not before
      {"\xC4", "\xE4", -1},       // and are not folded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    int order = CompareNoCase(c.a, c.b);
    // Only the sign of CompareNoCase is fixed, so it is reduced to -1, 0 or 1 before the compare.
    EXPECT_EQ((order > 0) - (order < 0), c.order);
    // Swapping the arguments must negate the exact value, not only its sign.
    EXPECT_EQ(CompareNoCase(c.b, c.a), -order);
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.order == 0);
    EXPECT_EQ(NoCaseLess()(c.a, c.b), c.order < 0);
    if (c.order == 0) {
      EXPECT_EQ(HashNoCase(c.a), HashNoCase(c.b));
    }
  }
}
