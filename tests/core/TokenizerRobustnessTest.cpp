// Damaged texts through the tokenizer: every token must move the stream on,
// have a kind it documents and a text that fits its kind, with any keyword
// table, any whitespace set and either reader (bytes, or signed characters
// where 0xFF reads as the end, as a string reader delivers it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Mutations.h"
#include "core/KeywordTable.h"
#include "core/MemoryReader.h"
#include "core/Tokenizer.h"

namespace {

constexpr int kFirstKeywordId = 1000;

KeywordTable MakeKeywords(bool lineEndsAreTokens) {
  KeywordTable table;
  const char* texts[] = {"if", "else", "<", "<=", "<=>", "<<", "<<=", "==", "!==", "->", "...", "..", "/*",
                         "//", "if", "\xFF\xFE", "-", "\"\"", "=="};
  int id = kFirstKeywordId;
  for (const char* text : texts) table.Add(id++, text);
  table.Add(id++, "");
  if (lineEndsAreTokens) table.SetWhitespace(" \t\r");
  return table;
}

bool IsLetterOrUnderscore(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// Reads every token of input, checking each; fails the test on a stream that
// does not move or a token that breaks its kind's rule.
void CheckTokens(const std::string& input, const KeywordTable* keywords, bool signedChars) {
  std::string terminated = input;  // a StringReader reads up to the first NUL
  MemoryReader bytes(input.data(), int(input.size()));
  StringReader chars(terminated.c_str());
  ReaderStream& reader = signedChars ? static_cast<ReaderStream&>(chars) : bytes;
  Tokenizer tokenizer(keywords);
  int limit = reader.GetSize() + 1;
  for (int n = 0; n <= limit; ++n) {
    int before = reader.Tell();
    int kind = tokenizer.NextToken(reader);
    if (kind == TOKEN_END) return;
    const std::string& text = tokenizer.GetText();
    ASSERT_GT(reader.Tell(), before) << "no progress at " << before;
    ASSERT_LE(reader.Tell(), reader.GetSize());
    switch (kind) {
      case TOKEN_WORD:
        ASSERT_FALSE(text.empty());
        ASSERT_TRUE(IsLetterOrUnderscore(text[0])) << text;
        break;
      case TOKEN_NUMBER:
        ASSERT_FALSE(text.empty());
        ASSERT_TRUE(text[0] >= '0' && text[0] <= '9') << text;
        break;
      case TOKEN_STRING:
        ASSERT_EQ(text.find('"'), std::string::npos) << text;
        break;
      case TOKEN_LINE_END:
        ASSERT_EQ(text, "\n");
        break;
      case TOKEN_STRAY:
        ASSERT_EQ(text.size(), 1u);
        ASSERT_TRUE(text[0] >= 1 && text[0] <= 4) << int(text[0]);
        break;
      default:
        if (kind >= kFirstKeywordId) {
          ASSERT_TRUE(keywords);
          ASSERT_EQ(keywords->GetText(keywords->Find(text)), text);
          ASSERT_EQ(kind, keywords->GetId(keywords->Find(text))) << "a text added twice answers its first entry";
        } else {
          ASSERT_EQ(text.size(), 1u);
          ASSERT_EQ(kind, int(text[0]) & (signedChars ? ~0 : 0xFF));
        }
        break;
    }
  }
  FAIL() << "more tokens than bytes";
}

const char* const kValidTexts[] = {
    "if (a <= b) x = \"text\" else y <<= 0x1F;\n// note\n",
    "version = 41\nobj12 {\n\tclass = \"Pivot\"\n\tname = \"door\"\n}\n",
    "a<=>b!==c->d...e..f 1.5e3 _g9 \"multi\nline\"",
    "{ a = b / c * 2 # x {\n  /* y } */ \"}\" -*/*// z\n}\n",
};

// Every damaged form of every valid text, with no table, a table and one
// whose line ends are tokens.
template <typename Check>
void ForEachDamagedTextAndTable(Check check) {
  const KeywordTable spaced = MakeKeywords(false);
  const KeywordTable lines = MakeKeywords(true);
  const KeywordTable* tables[] = {nullptr, &spaced, &lines};
  for (const char* valid : kValidTexts) {
    mutation::ForEachMutation(valid, [&](const std::string& input) {
      for (const KeywordTable* table : tables) check(input, table);
    });
  }
}

TEST(TokenizerRobustness, DamagedTextsGiveWellFormedTokens) {
  ForEachDamagedTextAndTable([](const std::string& input, const KeywordTable* table) {
    for (bool signedChars : {false, true}) {
      CheckTokens(input, table, signedChars);
      if (testing::Test::HasFatalFailure()) FAIL() << "input: " << testing::PrintToString(input);
    }
  });
}

// The other reading calls end at the end of any input.
TEST(TokenizerRobustness, LineAndSkipCallsEndOnDamagedTexts) {
  const KeywordTable keywords = MakeKeywords(false);
  for (const char* valid : {"# comment\nwidth = 640\n# x\nname = \"a b\"\r\n", "a = 1\n{ x } ; y"}) {
    mutation::ForEachMutation(valid, [&](const std::string& input) {
      MemoryReader reader(input.data(), int(input.size()));
      Tokenizer tokenizer(&keywords);
      for (int n = 0; !reader.Eof(); ++n) {
        ASSERT_LE(n, int(input.size())) << testing::PrintToString(input);
        int before = reader.Tell();
        switch (n % 3) {
          case 0:
            tokenizer.ReadValueLine(reader);
            break;
          case 1:
            tokenizer.SkipUntilAny(reader, "};\n");
            break;
          default:
            tokenizer.SkipLine(reader);
            break;
        }
        ASSERT_GT(reader.Tell(), before) << testing::PrintToString(input);
      }
      EXPECT_EQ(tokenizer.NextToken(reader), TOKEN_END);
    });
  }
}

// The same bytes read one call at a time, as any stream other than plain
// memory is read.
class ByteByByteReader : public MemoryReader {
 public:
  ByteByByteReader(const void* data, int size) : MemoryReader(data, size) { plainMemory = false; }
};

// Runs read(tokenizer, reader) on a skimming tokenizer over input, read from
// plain memory or through the general byte-by-byte reader; its answer.
template <typename Read>
auto ReadSkimming(const std::string& input, const KeywordTable* table, bool plainMemory, Read read) {
  MemoryReader plain(input.data(), int(input.size()));
  ByteByByteReader general(input.data(), int(input.size()));
  ReaderStream& reader = plainMemory ? static_cast<ReaderStream&>(plain) : general;
  Tokenizer tokenizer(table);
  tokenizer.SetSkimming(true);
  return read(tokenizer, reader);
}

// A plain MemoryReader is read through direct calls, without a virtual call
// per character; the tokens, their texts and the positions after them must
// be those of the general reads, with a token given back now and then; with
// text views on as well (a general read's views point into the tokenizer's
// own text).
TEST(TokenizerRobustness, DirectMemoryReadsGiveTheTokensOfTheGeneralReads) {
  for (bool views : {false, true}) {
    SCOPED_TRACE(views ? "text views" : "copied texts");
    ForEachDamagedTextAndTable([views](const std::string& input, const KeywordTable* table) {
      MemoryReader plain(input.data(), int(input.size()));
      ByteByByteReader general(input.data(), int(input.size()));
      ASSERT_TRUE(plain.ReadsPlainMemory());
      ASSERT_FALSE(general.ReadsPlainMemory());
      Tokenizer direct(table);
      Tokenizer read(table);
      direct.SetTextViews(views);
      read.SetTextViews(views);
      for (int n = 0; n <= int(input.size()) + 1; ++n) {
        int kind = direct.NextToken(plain);
        ASSERT_EQ(kind, read.NextToken(general)) << testing::PrintToString(input);
        ASSERT_EQ(direct.GetView(), read.GetView()) << testing::PrintToString(input);
        if (!views) { ASSERT_EQ(direct.GetText(), read.GetText()) << testing::PrintToString(input); }
        ASSERT_EQ(plain.Tell(), general.Tell()) << testing::PrintToString(input);
        if (kind == TOKEN_END) break;
        if (n % 5 == 2) {
          direct.PushBack();
          read.PushBack();
        }
      }
    });
  }
}

// Skimming gives the same tokens and positions, except that a word or number
// comes back without its text and a keyword word as a plain word.
TEST(TokenizerRobustness, SkimmingKeepsEveryTokenBoundary) {
  ForEachDamagedTextAndTable([](const std::string& input, const KeywordTable* table) {
    for (bool plainMemory : {true, false}) {
      MemoryReader plainFull(input.data(), int(input.size()));
      MemoryReader plainSkim(input.data(), int(input.size()));
      ByteByByteReader generalFull(input.data(), int(input.size()));
      ByteByByteReader generalSkim(input.data(), int(input.size()));
      ReaderStream& full = plainMemory ? static_cast<ReaderStream&>(plainFull) : generalFull;
      ReaderStream& skim = plainMemory ? static_cast<ReaderStream&>(plainSkim) : generalSkim;
      Tokenizer reading(table);
      Tokenizer skimming(table);
      skimming.SetSkimming(true);
      for (int n = 0; n <= int(input.size()) + 1; ++n) {
        int kind = reading.NextToken(full);
        int skimmed = skimming.NextToken(skim);
        ASSERT_EQ(full.Tell(), skim.Tell()) << testing::PrintToString(input);
        const std::string& text = reading.GetText();
        bool keywordWord = kind >= kFirstKeywordId && !text.empty() && IsLetterOrUnderscore(text[0]);
        if (kind == TOKEN_END) {
          ASSERT_EQ(skimmed, TOKEN_END) << testing::PrintToString(input);
          break;
        }
        if (kind == TOKEN_WORD || kind == TOKEN_NUMBER || keywordWord) {
          ASSERT_EQ(skimmed, kind == TOKEN_NUMBER ? TOKEN_NUMBER : TOKEN_WORD) << testing::PrintToString(input);
          ASSERT_EQ(skimming.GetText(), "");
        } else {
          ASSERT_EQ(skimmed, kind) << testing::PrintToString(input);
          ASSERT_EQ(skimming.GetText(), text) << testing::PrintToString(input);
        }
      }
    }
  });
}

// Reading a braced block gives part of the skimmed token stream: the same
// tokens ending at the same places, with only words, numbers and other
// one-character tokens left out; every line end, brace, '#', string,
// operator of two or more characters and the end is kept.
TEST(TokenizerRobustness, BlockReadsKeepEveryTokenABlockSkipperNeeds) {
  struct Token {
    int kind;
    std::string text;
    int end;
  };
  ForEachDamagedTextAndTable([](const std::string& input, const KeywordTable* table) {
    for (bool plainMemory : {true, false}) {
      auto readAll = [&](bool block) {
        return ReadSkimming(input, table, plainMemory, [&](Tokenizer& tokenizer, ReaderStream& reader) {
          std::vector<Token> tokens;
          for (int n = 0; n <= int(input.size()) + 1; ++n) {
            int kind = block ? tokenizer.NextBlockToken(reader) : tokenizer.NextToken(reader);
            // The end keeps the text of the token before it: not compared.
            tokens.push_back({kind, kind == TOKEN_END ? "" : tokenizer.GetText(), reader.Tell()});
            if (kind == TOKEN_END) break;
          }
          return tokens;
        });
      };
      std::vector<Token> all = readAll(false);
      std::vector<Token> block = readAll(true);
      size_t next = 0;
      for (const Token& token : all) {
        if (next < block.size() && block[next].kind == token.kind && block[next].text == token.text &&
            block[next].end == token.end) {
          ++next;
          continue;
        }
        bool needed = token.kind == TOKEN_LINE_END || token.kind == '{' || token.kind == '}' || token.kind == '#' ||
                      token.kind == TOKEN_STRING || token.kind == TOKEN_END || token.text.size() >= 2;
        ASSERT_FALSE(needed) << "token ending at " << token.end << " left out of " << testing::PrintToString(input);
      }
      ASSERT_EQ(next, block.size()) << "a token not in the stream, in " << testing::PrintToString(input);
    }
  });
}

// Counting line ends leaves exactly the line ends out of the block stream
// read from plain memory, each counted before the token that follows it;
// from other readers the stream is unchanged and nothing is counted.
TEST(TokenizerRobustness, BlockReadsThatCountLineEndsLeaveOutOnlyTheLineEnds) {
  struct Token {
    int kind;
    std::string text;
    int end;
    int lineEndsBefore;
    bool operator==(const Token&) const = default;
  };
  ForEachDamagedTextAndTable([](const std::string& input, const KeywordTable* table) {
    for (bool plainMemory : {true, false}) {
      // counting: NextBlockToken with a counter; else the plain block reads,
      // with their line ends dropped and counted here when dropLineEnds.
      auto readAll = [&](bool counting, bool dropLineEnds) {
        return ReadSkimming(input, table, plainMemory, [&](Tokenizer& tokenizer, ReaderStream& reader) {
          std::vector<Token> tokens;
          int lineEnds = 0;
          for (int n = 0; n <= int(input.size()) + 1; ++n) {
            int kind = counting ? tokenizer.NextBlockToken(reader, lineEnds) : tokenizer.NextBlockToken(reader);
            if (dropLineEnds && kind == TOKEN_LINE_END) {
              ++lineEnds;
              continue;
            }
            tokens.push_back({kind, kind == TOKEN_END ? "" : tokenizer.GetText(), reader.Tell(), lineEnds});
            if (kind == TOKEN_END) break;
          }
          return tokens;
        });
      };
      std::vector<Token> expected = readAll(false, plainMemory);
      std::vector<Token> counted = readAll(true, false);
      ASSERT_EQ(counted.size(), expected.size()) << testing::PrintToString(input);
      for (size_t i = 0; i < counted.size(); ++i)
        ASSERT_TRUE(counted[i] == expected[i]) << "token " << i << " of " << testing::PrintToString(input);
    }
  });
}

}  // namespace
