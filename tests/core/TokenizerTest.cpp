#include <gtest/gtest.h>

#include <string>

#include "core/KeywordTable.h"
#include "core/MemoryReader.h"
#include "core/Tokenizer.h"

namespace {

// "kind:text" for every token up to the end, which is written as its kind alone.
std::string TokenStream(Tokenizer& tokenizer, ReaderStream& reader) {
  std::string out;
  for (int guard = 0; guard < 100; ++guard) {
    int kind = tokenizer.NextToken(reader);
    out += std::to_string(kind);
    if (kind == TOKEN_END) break;
    out += ":" + tokenizer.GetText() + " ";
  }
  return out;
}

std::string TokenStream(const std::string& input, const KeywordTable* keywords = nullptr) {
  MemoryReader reader(input.data(), int(input.size()));
  Tokenizer tokenizer(keywords);
  return TokenStream(tokenizer, reader);
}

struct TokenCase {
  std::string input;
  std::string expected;
};

KeywordTable OperatorTable() {
  KeywordTable table;
  table.Add(300, "<=");
  table.Add(301, "<");
  table.Add(302, "<=>");
  table.Add(303, "&&");
  table.Add(304, "if");
  table.Add(305, "!==");  // no "!=": a prefix that is not an operator itself
  table.Add(306, "//");
  table.Add(307, "/*");
  return table;
}

}  // namespace

TEST(TokenizerStream, WithoutKeywordTable) {
  const TokenCase cases[] = {
      {"abc_1+2", "1:abc_1 43:+ 2:2 4"},
      {"_x9 \t\n  y", "1:_x9 1:y 4"},
      {"0x1F 1.5 3e -7", "2:0x1F 2:1.5 2:3e 45:- 2:7 4"},
      {"12g", "2:12 1:g 4"},
      {"\"hello world\"x", "3:hello world 1:x 4"},
      {"\"a\\\"", "3:a\\ 4"},  // no escapes: the backslash is content
      {"\"\"", "3: 4"},
      {"\"unterminated line\nnext", "3:unterminated line\nnext 4"},
      {"a\r\nb", "1:a 13:\r 1:b 4"},  // CR is an ordinary character
      {"a\xFF b", "1:a 255:\xFF 1:b 4"},  // 0xFF is an ordinary character
      {"ab\xFF", "1:ab 255:\xFF 4"},
      // Bytes 1-4 have codes equal to kinds: they come back as stray bytes.
      {"a\x01\x02 \x03\x04" "b", "1:a -256:\x01 -256:\x02 -256:\x03 -256:\x04 1:b 4"},
      {"\x04", "-256:\x04 4"},
      {"\"a\x04" "b\"", "3:a\x04" "b 4"},  // inside a string they are content
      {"\x05", "5:\x05 4"},
      {std::string("a\0b", 3), "1:a 1:b 4"},  // NUL is whitespace
      {"<=", "60:< 61:= 4"},
      {"", "4"},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(TokenStream(c.input), c.expected) << c.input;
}

TEST(TokenizerStream, WithOperatorsAndKeywords) {
  KeywordTable table = OperatorTable();
  const TokenCase cases[] = {
      {"<=", "300:<= 4"},
      {"< x", "60:< 1:x 4"},  // a one-character operator comes back as its code
      {"<", "60:< 4"},
      {"<=>x", "302:<=> 1:x 4"},
      {"<= x", "300:<= 1:x 4"},  // the longer "<=>" drops out; "<=" still wins
      {"<=x", "300:<= 1:x 4"},
      {"&&&", "303:&& 38:& 4"},
      {"&x", "38:& 1:x 4"},
      {"!=x", "33:! 61:= 1:x 4"},  // both read characters are given back
      {"!=", "33:! 61:= 4"},
      {"!==", "305:!== 4"},
      {"a//b", "1:a 306:// 1:b 4"},
      {"/ /*", "47:/ 307:/* 4"},
      {"if iff If", "304:if 1:iff 1:If 4"},  // words match exactly, case included
  };
  for (const TokenCase& c : cases) EXPECT_EQ(TokenStream(c.input, &table), c.expected) << c.input;
}

TEST(TokenizerStream, LineEndsWhenLineFeedIsNotWhitespace) {
  KeywordTable table;
  table.SetWhitespace(" \t");
  EXPECT_EQ(TokenStream("a b\n\nc\n", &table), "1:a 1:b 10:\n 10:\n 1:c 10:\n 4");
}

TEST(TokenizerStream, ByteFFInsideAString) {
  // A string reader delivers 0xFF as the end value itself, which cuts the
  // string there (reading goes on after it); a memory reader delivers 255.
  StringReader text("\"ab\xFF\" x");
  Tokenizer tokenizer;
  EXPECT_EQ(TokenStream(tokenizer, text), "3:ab 3: x 4");
  const char bytes[] = "\"ab\xFF\" x";
  MemoryReader memory(bytes, sizeof(bytes) - 1);
  EXPECT_EQ(TokenStream(tokenizer, memory), "3:ab\xFF 1:x 4");
}

// With text views on, memory input gives the same kinds and texts as with
// copies, words, numbers and strings as views of the input's own bytes, and
// a token given back keeps its text.
TEST(Tokenizer, TextViewsGiveTheTextsOfCopies) {
  KeywordTable table = OperatorTable();
  table.SetWhitespace(" \t");
  const std::string inputs[] = {
      "abc_1+2.5e-3 0x1F",  "if iff <=>x &&& !=x", "\"hello world\"x \"\" \"a\nb\"",
      "\"unterminated\nline", "a\x01\x02 \x04" "b\n\nc",  std::string("a\0b//c /* d", 12),
  };
  for (const std::string& input : inputs) {
    MemoryReader copyReader(input.data(), int(input.size()));
    MemoryReader viewReader(input.data(), int(input.size()));
    Tokenizer copies(&table);
    Tokenizer views(&table);
    views.SetTextViews(true);
    for (int guard = 0; guard < 100; ++guard) {
      int kind = copies.NextToken(copyReader);
      ASSERT_EQ(views.NextToken(viewReader), kind) << input;
      if (kind == TOKEN_END) break;
      EXPECT_EQ(views.GetView(), copies.GetText()) << input;
      EXPECT_EQ(copies.GetView(), copies.GetText()) << input;
      {  // every kind from memory, operators and line ends included, views the input
        const char* text = views.GetView().data();
        EXPECT_TRUE(text >= input.data() && text <= input.data() + input.size()) << input;
      }
      std::string_view before = views.GetView();
      views.PushBack();
      EXPECT_EQ(views.NextToken(viewReader), kind);
      EXPECT_EQ(views.GetView(), before) << input;
    }
  }
}

TEST(Tokenizer, PushBackReturnsTheTokenOnceMore) {
  StringReader reader("one two");
  Tokenizer tokenizer;
  ASSERT_EQ(tokenizer.NextToken(reader), TOKEN_WORD);
  tokenizer.PushBack();
  EXPECT_EQ(tokenizer.NextToken(reader), TOKEN_WORD);
  EXPECT_EQ(tokenizer.GetText(), "one");
  EXPECT_EQ(tokenizer.NextToken(reader), TOKEN_WORD);
  EXPECT_EQ(tokenizer.GetText(), "two");
  EXPECT_EQ(tokenizer.NextToken(reader), TOKEN_END);
}

TEST(Tokenizer, LeavesTheStreamRightAfterTheToken) {
  // Callers mix token reads and direct reads on the same stream.
  StringReader reader("name rest of line\nnext");
  Tokenizer tokenizer;
  tokenizer.NextToken(reader);
  std::string line;
  reader.ReadLine(line);
  EXPECT_EQ(line, " rest of line");
  EXPECT_EQ(tokenizer.NextToken(reader), TOKEN_WORD);
  EXPECT_EQ(tokenizer.GetText(), "next");
}

TEST(Tokenizer, SkipLineDropsTheRestOfTheLine) {
  StringReader reader("a b c\nd");
  Tokenizer tokenizer;
  tokenizer.NextToken(reader);
  tokenizer.PushBack();
  tokenizer.SkipLine(reader);
  EXPECT_EQ(tokenizer.GetKind(), TOKEN_LINE_END);
  EXPECT_EQ(tokenizer.NextToken(reader), TOKEN_WORD);  // the push-back was cleared
  EXPECT_EQ(tokenizer.GetText(), "d");
}

TEST(Tokenizer, SkipUntilAnyStopsAtTheFirstCharacterOfTheSet) {
  StringReader reader("skip this { then \xE9 end");
  Tokenizer tokenizer;
  EXPECT_EQ(tokenizer.SkipUntilAny(reader, "{}"), '{');
  EXPECT_EQ(tokenizer.GetText(), "{");
  EXPECT_EQ(tokenizer.SkipUntilAny(reader, "\xE9"), -23);  // a byte above 127 as a signed char
  EXPECT_EQ(tokenizer.SkipUntilAny(reader, "{}"), TOKEN_END);
}

TEST(Tokenizer, ReadValueLineSkipsCommentsAndKeepsTheValueRaw) {
  StringReader reader("# header comment\n#another\nwidth = 640 \r\nheight=480\nlast");
  Tokenizer tokenizer;
  EXPECT_EQ(tokenizer.ReadValueLine(reader), " 640 \r");
  EXPECT_EQ(tokenizer.GetText(), "width");
  EXPECT_EQ(tokenizer.ReadValueLine(reader), "480");
  EXPECT_EQ(tokenizer.GetText(), "height");
  EXPECT_EQ(tokenizer.ReadValueLine(reader), "");  // the input ends: empty value
}

TEST(Tokenizer, KeepsTheUserWordAndCopiesTheTableWhitespace) {
  KeywordTable table;
  table.SetWhitespace(" ");
  Tokenizer tokenizer(&table, 77);
  EXPECT_EQ(tokenizer.GetUserWord(), 77u);
  table.SetWhitespace(" \n");  // copied at construction: no effect now
  StringReader reader("a\n");
  tokenizer.NextToken(reader);
  EXPECT_EQ(tokenizer.NextToken(reader), TOKEN_LINE_END);
  tokenizer.SetKeywords(nullptr);
  StringReader again("\nb");
  EXPECT_EQ(tokenizer.NextToken(again), TOKEN_WORD);
}

TEST(KeywordTable, FindAnswersTheFirstEntryOfAText) {
  KeywordTable table;
  table.Add(10, "while");
  table.Add(11, "for");
  table.Add(12, "while");
  EXPECT_EQ(table.Find("while"), 0);
  EXPECT_EQ(table.GetId(table.Find("for")), 11);
  EXPECT_EQ(table.Find("While"), -1);
  EXPECT_EQ(table.Find("whil"), -1);
  EXPECT_EQ(table.GetCount(), 3);
}
