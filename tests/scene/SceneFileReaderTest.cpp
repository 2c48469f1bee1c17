// The reader primitives of the scene text: header, object lines, property
// lines with multi-line strings, block skipping and error texts, and the
// custom declaration block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/GlobalStateFixture.h"
#include "core/ClassType.h"
#include "core/MemoryReader.h"
#include "core/Property.h"
#include "core/StringWriter.h"
#include "scene/SceneFileReader.h"
#include "scene/SceneFileWriter.h"

namespace {

std::vector<std::string> g_errors;
void RecordError(const char* text) { g_errors.push_back(text); }

class SceneFileReaderTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    g_errors.clear();
  }
  void Open(const std::string& text) {
    source = text;
    stream = std::make_unique<MemoryReader>(source.data(), int(source.size()));
    reader.Open(stream.get(), "test.scene", &RecordError);
  }
  // Every (name, value) of the current block.
  std::vector<std::pair<std::string, std::string>> Properties() {
    std::vector<std::pair<std::string, std::string>> lines;
    std::string name, value;
    while (reader.ReadProperty(name, value)) lines.emplace_back(name, value);
    return lines;
  }

  std::string source;
  std::unique_ptr<MemoryReader> stream;
  SceneFileReader reader;
};

using ReaderLines = std::vector<std::pair<std::string, std::string>>;

struct HeaderCase {
  const char* text;
  bool ok;
  int version;
  const char* globalIdHex;  // null: zero
  int idSystem;
  bool includeBranches;
  const char* firstToken;  // the token current after the header
};

TEST_F(SceneFileReaderTest, HeaderLinesInTheirOrder) {
  const HeaderCase cases[] = {
      {"version = 41\nidsystem = 3\nobj1 {\n", true, 41, nullptr, 3, false, "obj1"},
      {"obj1 {\n", true, 1, nullptr, 0, false, "obj1"},
      // "include_branches" without "globalid": the id stays zero.
      {"version = 30\nidsystem = 0\ninclude_branches\nobj2 {\n", true, 30, nullptr, 0, true, "obj2"},
      {"version = 41\nglobalid = 00112233445566778899AABBCCDDEEFF\nidsystem = 5\ninclude_branches\nobj1 {\n", true,
       41, "00112233445566778899AABBCCDDEEFF", 5, true, "obj1"},
      {"version = 41\nglobalid = abcdef01000000000000000000000002\nobj1 {\n", true, 41,
       "ABCDEF01000000000000000000000002", 0, false, "obj1"},
      // A keyword out of order ends the header.
      {"idsystem = 2\nversion = 41\nobj1 {\n", true, 1, nullptr, 2, false, "version"},
      // Declarations without a target are skipped whole.
      {"version = 41\ncustomdeclarations {\nint a\nfloat b <\"0,1\">\n}\nobj4 {\n", true, 41, nullptr, 0, false,
       "obj4"},
      {"version 41\n", false, 1, nullptr, 0, false, "41"},
      {"version = 41\ncustomdeclarations (\n", false, 41, nullptr, 0, false, "("},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.text);
    Open(c.text);
    SceneHeader header;
    EXPECT_EQ(reader.ReadHeader(header), c.ok);
    EXPECT_EQ(header.version, c.version);
    char hex[33];
    header.globalId.ToHex(hex);
    EXPECT_STREQ(hex, c.globalIdHex ? c.globalIdHex : "00000000000000000000000000000000");
    EXPECT_EQ(header.idSystem, c.idSystem);
    EXPECT_EQ(header.includeBranches, c.includeBranches);
    EXPECT_EQ(reader.GetTokenizer().GetText(), c.firstToken);
  }
}

TEST_F(SceneFileReaderTest, ObjectBlocksWithIdPathsAndStrings) {
  Open(
      "version = 41\n"
      "obj12 {\n\tclass = \"Pivot\"\n\tname = \"door\"\n\tparent = 3.7-2\n\tempty = \"\"\n"
      "\ttext = \"one\n two\nthree\"\n\tpos = 1.000000,2.000000,3.000000\n}\n"
      "obj0x00112233445566778899AABBCCDDEEFF.5 {\n\tclass = \"Node\"\n}\n"
      "obj-5 {\n}\n");
  SceneHeader header;
  ASSERT_TRUE(reader.ReadHeader(header));

  std::string id, className;
  ASSERT_TRUE(reader.NextObject());
  ASSERT_TRUE(reader.ReadObjectHeader(id, &className));
  EXPECT_EQ(id, "12");
  EXPECT_EQ(className, "Pivot");
  EXPECT_EQ(Properties(), (ReaderLines{{"name", "door"},
                                 {"parent", "3.7-2"},
                                 {"empty", ""},
                                 {"text", "one\n two\nthree"},
                                 {"pos", "1.000000,2.000000,3.000000"}}));

  ASSERT_TRUE(reader.NextObject());
  ASSERT_TRUE(reader.ReadObjectHeader(id, &className));
  EXPECT_EQ(id, "0x00112233445566778899AABBCCDDEEFF.5");
  EXPECT_EQ(className, "Node");

  // A block without class line.
  ASSERT_TRUE(reader.NextObject());
  ASSERT_TRUE(reader.ReadObjectHeader(id, &className));
  EXPECT_EQ(id, "-5");
  EXPECT_EQ(className, "");
  EXPECT_FALSE(reader.NextObject());

  // The second pass starts over at the first block.
  reader.Rewind();
  ASSERT_TRUE(reader.ReadObjectHeader(id, &className));
  EXPECT_EQ(id, "12");
}

TEST_F(SceneFileReaderTest, SkippingABlockStepsOverBracesInsideStrings) {
  Open("obj1 {\n\tclass = \"Node\"\n\tscript = \"if (a) {\n}\n}\"\n\tx = 1\n}\nobj2 {\n\tclass = \"Node\"\n}\n");
  SceneHeader header;
  ASSERT_TRUE(reader.ReadHeader(header));
  std::string id;
  ASSERT_TRUE(reader.ReadObjectHeader(id, nullptr));
  ASSERT_TRUE(reader.NextObject());
  ASSERT_TRUE(reader.ReadObjectHeader(id, nullptr));
  EXPECT_EQ(id, "2");
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(SceneFileReaderTest, ValuesHaveNoLengthLimit) {
  std::string longText(20000, 'x');
  std::string longNumber(9000, '7');
  Open("obj1 {\n\tclass = \"Node\"\n\ttext = \"" + longText + "\n" + longText + "\"\n\tn = " + longNumber + "\n}\n");
  SceneHeader header;
  ASSERT_TRUE(reader.ReadHeader(header));
  std::string id;
  ASSERT_TRUE(reader.ReadObjectHeader(id, nullptr));
  EXPECT_EQ(Properties(), (ReaderLines{{"text", longText + "\n" + longText}, {"n", longNumber}}));
}

TEST_F(SceneFileReaderTest, UnterminatedStringAtTheEndStopsCleanly) {
  Open("obj1 {\n\tclass = \"Node\"\n\tname = \"a\n\tb\n");
  SceneHeader header;
  ASSERT_TRUE(reader.ReadHeader(header));
  std::string id, name, value;
  ASSERT_TRUE(reader.ReadObjectHeader(id, nullptr));
  EXPECT_FALSE(reader.ReadProperty(name, value));
  EXPECT_EQ(reader.GetError(), "Unterminated string value of 'name' in scene file test.scene");
  EXPECT_FALSE(reader.NextObject());
  EXPECT_EQ(g_errors.back(), "Error loading scene: unexpected end of file");

  // The same cut met while skipping a block.
  Open("obj1 {\n\tclass = \"Node\"\n\tname = \"a\n");
  ASSERT_TRUE(reader.ReadHeader(header));
  ASSERT_TRUE(reader.ReadObjectHeader(id, nullptr));
  EXPECT_FALSE(reader.NextObject());
}

TEST_F(SceneFileReaderTest, ErrorTexts) {
  Open("version = 41\nthing12 {\n");
  SceneHeader header;
  ASSERT_TRUE(reader.ReadHeader(header));
  std::string id;
  EXPECT_FALSE(reader.ReadObjectHeader(id, nullptr));
  EXPECT_EQ(reader.GetError(), "Unexpected token 'thing12' in scene file test.scene (pos 20)");
  ASSERT_EQ(g_errors.size(), 1u);

  // A block cut off by the end of the input.
  Open("obj1 {\n\tclass = \"Node\"\n\tname = \"a\"\n\t7 x\n");
  ASSERT_TRUE(reader.ReadHeader(header));
  ASSERT_TRUE(reader.ReadObjectHeader(id, nullptr));
  EXPECT_FALSE(reader.NextObject());
  EXPECT_EQ(reader.GetError(), "Error loading scene: unexpected end of file");

  // The end of a block: ReadProperty answers false with the next block current.
  Open("obj1 {\n\tclass = \"Node\"\n}\nobj2 {\n}\n");
  ASSERT_TRUE(reader.ReadHeader(header));
  ASSERT_TRUE(reader.ReadObjectHeader(id, nullptr));
  std::string name, value;
  EXPECT_FALSE(reader.ReadProperty(name, value));
  EXPECT_EQ(reader.GetTokenizer().GetText(), "obj2");
  EXPECT_TRUE(reader.NextObject());
}

// Reads a whole file as the loader's second pass does: every property line
// of every block. The callback is set, so any error lands in g_errors.
void ReadEveryBlock(SceneFileReader& reader) {
  SceneHeader header;
  if (!reader.ReadHeader(header)) return;
  std::string id, name, value;
  while (reader.NextObject()) {
    if (!reader.ReadObjectHeader(id, nullptr)) return;
    while (reader.ReadProperty(name, value)) {
    }
  }
}

TEST_F(SceneFileReaderTest, AGoodFileCallsNoErrorCallbackAndABrokenOneNamesItsFault) {
  // Blocks read to their closing brace, blocks skipped, empty blocks, a
  // block at the very end without a line end after it, two passes.
  Open(
      "version = 41\nidsystem = 0\ncustomdeclarations {\nint a\n}\n"
      "obj1 {\n\tclass = \"Node\"\n\tname = \"a } b\"\n\ttext = \"one\n}\ntwo\"\n}\n"
      "obj2 {\n}\nobj3 {\n\tclass = \"Pivot\"\n\tparent = 1\n}");
  ReadEveryBlock(reader);
  reader.Rewind();
  std::string id;
  for (int block = 0; reader.NextObject(); ++block) {
    ASSERT_TRUE(reader.ReadObjectHeader(id, nullptr));
    if (block == 1) Properties();  // the others are skipped unread
  }
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
  EXPECT_EQ(reader.GetError(), "");

  struct BrokenCase {
    const char* text;
    const char* firstError;
  };
  const BrokenCase cases[] = {
      {"obj1 {\n\tx = 1\n}\nthing {\n}\nobj2 {\n}\n", "Unexpected token 'thing' in scene file test.scene (pos 21)"},
      {"obj1 {\n\tx = 1\n\t7\n}\n", "Unexpected token '7' in scene file test.scene (pos 16)"},
      {"obj1 {\n\tname = \"a\n", "Unterminated string value of 'name' in scene file test.scene"},
      {"obj1 {\n\tx = 1\n", "Error loading scene: unexpected end of file"},
      {"obj1\n\tx = 1\n}\n", "Unexpected token 'x' in scene file test.scene (pos 7)"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.text);
    g_errors.clear();
    Open(c.text);
    ReadEveryBlock(reader);
    ASSERT_FALSE(g_errors.empty());
    EXPECT_EQ(g_errors.front(), c.firstError);
  }
}

// --- custom declarations ---------------------------------------------------

class SceneCustomDeclarationsTest : public GlobalStateTest {
 protected:
  void Read(const std::string& lines) {
    std::string text = "version = 41\ncustomdeclarations {\n" + lines + "}\nobj1 {\n}\n";
    MemoryReader stream(text.data(), int(text.size()));
    SceneFileReader reader;
    reader.Open(&stream, "custom.scene", nullptr);
    SceneHeader header;
    header.customClassTarget = &custom;
    ASSERT_TRUE(reader.ReadHeader(header));
    EXPECT_EQ(reader.GetTokenizer().GetText(), "obj1");
  }
  // "name:type:offset:hint" per property, in class order.
  std::vector<std::string> Layout() const {
    std::vector<std::string> out;
    for (Property* p : custom->GetOwnProperties())
      out.push_back(std::string(p->GetName()) + ":" + std::to_string(p->GetType()) + ":" +
                    std::to_string(p->GetValueOffset()) + ":" + p->GetHint());
    return out;
  }
  std::string Written() const {
    StringWriter text;
    WriteCustomDeclarations(text, custom);
    return text.GetText();
  }
  void TearDown() override {
    delete custom;
    GlobalStateTest::TearDown();
  }

  ClassType* custom = nullptr;
};

TEST_F(SceneCustomDeclarationsTest, DeclarationsMakeKeepReplaceAndDropProperties) {
  Read("int speed\nfloat3 where\nstring title <\"label,default=1\">\n");
  ASSERT_NE(custom, nullptr);
  EXPECT_STREQ(custom->GetName(), "custom");
  EXPECT_EQ(custom->GetClassIndex(), -1);
  EXPECT_EQ(Layout(), (std::vector<std::string>{"speed:0:0:", "where:10:1:", "title:12:4:label,default=1"}));
  Property* speed = custom->GetOwnProperties()[0];
  Property* where = custom->GetOwnProperties()[1];

  // speed keeps its type (the same object stays), where changes type, title
  // is no longer named, a type word nobody knows is skipped.
  Read("wobble int speed\nbool where\nint2 size <\"0,10\">\n");
  EXPECT_EQ(Layout(), (std::vector<std::string>{"speed:0:0:", "where:1:1:", "size:7:2:0,10"}));
  EXPECT_EQ(custom->GetOwnProperties()[0], speed);
  EXPECT_NE(custom->GetOwnProperties()[1], where);

  EXPECT_EQ(Written(), "customdeclarations {\nint speed\nbool where\nint2 size <\"0,10\">\n}\n");

  Read("");
  EXPECT_TRUE(custom->GetOwnProperties().empty());
}

}  // namespace
