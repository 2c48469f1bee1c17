// What a designer's saved scenes depend on beyond the plain road: awkward
// values that must come back unchanged, and broken files (cut off anywhere,
// garbage, duplicate ids, bad tree links) that must neither crash nor lose
// the rest of the scene nor leave stray nodes behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/DialogAnswerer.h"
#include "common/GlobalStateFixture.h"
#include "common/LogRecorder.h"
#include "common/Mutations.h"
#include "core/ClassType.h"
#include "core/MemoryReader.h"
#include "core/Property.h"
#include "core/StringWriter.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileReader.h"
#include "scene/SceneFileFixture.h"
#include "scene/SceneFileWriter.h"
#include "scene/SceneLoader.h"

namespace {

using namespace scenefile_test;

// A string or short string value that the text format must carry unchanged.
struct AwkwardValue {
  const char* what;
  std::string label;  // a quoted string property
  const char* tag;    // a short string, written without quotes
};

class SceneFileRobustnessTest : public SceneFileFixture {
 protected:
  void SetUp() override {
    SceneFileFixture::SetUp();
    holder = Make<Thing>("holder", nullptr);
  }

  static int LiveNodes() { return Node::ClassRecord->GetNumInstances(); }
  static int SubtreeSize(Node* node) {
    int count = 1;
    for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) count += SubtreeSize(child);
    return count;
  }
  // Every node a load made hangs below the holder: no other root is alive.
  // Strays are destroyed, so that each case starts clean.
  void ExpectNoStrayNodes() {
    std::vector<Node*> strays;
    for (int i = 0; i < LiveNodes(); ++i) {
      auto* node = static_cast<Node*>(Node::ClassRecord->GetInstance(i));
      if (!node->GetParent() && node != holder) strays.push_back(node);
    }
    EXPECT_EQ(strays.size(), 0u);
    for (Node* node : strays) node->Destroy();
  }
  std::vector<std::string> ChildNames(Node* node) const {
    std::vector<std::string> names;
    for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling())
      names.push_back(child->GetName());
    return names;
  }

  void CheckRoundTrip(const AwkwardValue& c);

  Thing* holder = nullptr;
};

// Writes a two-node tree holding the value, loads it under the holder and
// checks what came back.
void SceneFileRobustnessTest::CheckRoundTrip(const AwkwardValue& c) {
  Thing* source = Make<Thing>("source", nullptr);
  Thing* first = Make<Thing>("first", source);
  first->SetLabel(c.label.c_str());
  std::strcpy(first->tag, c.tag);
  Make<Thing>("second", source)->count = 42;
  std::string text = SceneText(source, SCENE_WRITE_ROOT);
  source->Destroy();

  Node* copy = LoadText(text, 0, 0, holder);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ChildNames(copy), (std::vector<std::string>{"first", "second"}));
  auto* loadedFirst = static_cast<Thing*>(copy->GetFirstChild());
  ASSERT_NE(loadedFirst, nullptr);
  EXPECT_EQ(loadedFirst->label, c.label);
  EXPECT_STREQ(loadedFirst->tag, c.tag);
  auto* loadedSecond = static_cast<Thing*>(loadedFirst->GetNextSibling());
  ASSERT_NE(loadedSecond, nullptr);
  EXPECT_EQ(loadedSecond->count, 42);
}

TEST_F(SceneFileRobustnessTest, AwkwardValuesComeBackUnchanged) {
  const AwkwardValue cases[] = {
      {"empty", "", ""},
      {"quotes inside", "say \"hi\" now", "a\"b"},
      {"ends with a quote", "say \"hi\"", "b\""},
      {"a lone quote", "\"", "\""},
      {"starts with a quote", "\"x", "\"x"},
      {"quoted whole", "\"x\"", "\"x\""},
      {"braces", "if (a) {\n}\n}", "}{"},
      {"blanks around", "  both  ", "  both  "},
      {"inner line ends with a quote", "name = \"door\"\nnext line", "t"},
      {"inner lines end with quotes and backslashes", "a\"\nb\"\\\nc\"\\\\\nd", "t"},
      {"last line ends with quote backslash", "a\n\"\\", "t"},
      {"only line ends", "\n\n", "t"},
      {"line break in a short string", "x", "one\ntwo"},
      {"an object word", "\n}\nobj9 {\n\tclass = \"Thing\"\n", "obj9"},
      {"a long line", std::string(20000, 'w') + "\"" + std::string(300, '}'), "t"},
  };
  for (const AwkwardValue& c : cases) {
    SCOPED_TRACE(c.what);
    CheckRoundTrip(c);
    ExpectNoStrayNodes();
    holder->DeleteAllChildren();
  }
}

TEST_F(SceneFileRobustnessTest, FilesWithCrLfLineEndsLoadAsWritten) {
  Thing* source = Make<Thing>("source", nullptr);
  Thing* child = Make<Thing>("child", source);
  child->SetLabel("one \"1\"\ntwo");
  child->count = 3;
  std::string text = SceneText(source, SCENE_WRITE_ROOT);
  source->Destroy();
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  temp.Write("crlf.scene", crlf);

  Node* loaded = LoadSceneFile("crlf.scene", 0, 0, holder, nullptr, nullptr);
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetName(), "source");
  auto* loadedChild = static_cast<Thing*>(loaded->GetFirstChild());
  ASSERT_NE(loadedChild, nullptr);
  EXPECT_EQ(loadedChild->label, "one \"1\"\ntwo");
  EXPECT_EQ(loadedChild->count, 3);
  EXPECT_EQ(SceneText(loaded, SCENE_WRITE_ROOT, 0).find('\r'), std::string::npos);
}

// A scene of a few nodes with strings over several lines, braces inside
// strings and references; every prefix of its text is loaded, and the text
// with each byte in turn replaced by a character that opens or closes
// something.
TEST_F(SceneFileRobustnessTest, CutAndDamagedScenesLoadWithoutStrayNodes) {
  Thing* source = Make<Thing>("scene", nullptr);
  auto* a = Make<Gadget>("a", source);
  Thing* b = Make<Thing>("b", a);
  Thing* c = Make<Thing>("c", source);
  a->power = 3;
  a->SetLabel("line {\n} \"quoted\"\nlast");
  b->offset = {1, 2, 3};
  b->SetTarget(c->GetId());
  c->SetTarget(a->GetId());
  std::strcpy(c->tag, "tag }");
  std::string text = SceneText(source, SCENE_WRITE_ROOT);
  source->Destroy();

  LogRecorder log;  // broken texts log their errors
  uint32 flags = 0;
  auto load = [&](const std::string& broken, bool mayAskUser) {
    // A broken version line makes the file too old (a box) or breaks the
    // header (none).
    if (mayAskUser) DialogAnswerer::Instance().Expect(0);
    LoadText(broken, 0, flags, holder);
    if (mayAskUser) DialogAnswerer::Instance().Reset();
    ExpectNoStrayNodes();
    holder->DeleteAllChildren();
  };
  const size_t versionLength = std::strlen("version = 41");
  // The insert, merge and plain-id loads.
  for (uint32 loadFlags : {uint32(SCENE_KEEP_UNMAPPED_IDS), SCENE_KEEP_UNMAPPED_IDS | SCENE_MERGE,
                           SCENE_KEEP_UNMAPPED_IDS | SCENE_PLAIN_IDS}) {
    SCOPED_TRACE("flags " + std::to_string(loadFlags));
    flags = loadFlags;
    for (size_t length = 0; length <= text.size() && !HasFailure(); ++length) {
      SCOPED_TRACE("cut at " + std::to_string(length));
      load(text.substr(0, length), length < versionLength);
    }
    // One byte turned into a character that opens or closes something.
    for (char garbage : {'"', '}', '{', '\n', '='}) {
      for (size_t at = 0; at < text.size() && !HasFailure(); ++at) {
        SCOPED_TRACE("'" + std::string(1, garbage) + "' at " + std::to_string(at));
        std::string broken = text;
        broken[at] = garbage;
        load(broken, at < versionLength);
      }
    }
  }
}

// Broken files: each loads what it can, keeps the blocks around the damage,
// and leaves nothing alive outside the tree.
struct BrokenFile {
  const char* what;
  const char* text;
  std::vector<std::string> names;  // the holder's children and grandchildren after the load, sorted
};

// One damaged byte: every block of the text still loads with its lines, and
// the byte is logged once, although both passes read past it.
struct DamagedByte {
  const char* what;
  const char* mark;    // the damage goes right before the first occurrence of this text (null: at the end)
  std::string damage;  // the bytes put there
  int logged;          // lines naming the scene file
};

TEST_F(SceneFileRobustnessTest, StrayBytesAreSkippedAndLoggedOnceAndNoBlockIsLost) {
  const std::string text =
      "version = 41\nidsystem = 0\n"
      "obj1 {\n\tclass = \"Thing\"\n\tname = \"a\"\n\tcount = 1\n}\n"
      "obj2 {\n\tclass = \"Thing\"\n\tname = \"b\"\n\tparent = 1\n\tlabel = \"xy\"\n\tcount = 2\n}\n"
      "obj3 {\n\tclass = \"Thing\"\n\tname = \"c\"\n\tcount = 3\n}\n";
  const DamagedByte cases[] = {
      {"0x01 before the header", "version", "\x01", 1},
      {"0x04 at the end of the header", "obj1", "\x04", 1},
      {"0x02 at the end of the header, on a line of its own", "obj1", "\x02\n", 1},
      {"0x04 between blocks", "obj2", "\x04", 1},
      {"0x04 between the last blocks", "obj3", "\x04", 1},
      {"0x03 after the last block", nullptr, "\x03", 1},
      {"0x01 after an opening brace", "\n\tclass = \"Thing\"\n\tname = \"b\"", "\x01", 1},
      {"0x02 between property lines", "\tcount = 2", "\x02", 1},
      {"0x03 before a block's closing brace", "}\nobj3", "\x03", 1},
      {"0x04 between a name and its sign", " = \"xy\"", "\x04", 1},
      {"0x04 and 0x01 inside one block", "\tparent", "\x04\x01", 2},
      {"0x04 inside a string", "y\"", "\x04", 0},
      {"0xFF outside strings, between blocks", "obj2", "\xFF", 1},
      {"0xFF at the end of the header", "obj1", "\xFF", 1},
      {"0xFF where a property line starts", "\tcount = 2", "\xFF", 1},
      {"0xFF inside a string", "y\"", "\xFF", 0},
  };
  for (const DamagedByte& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = text;
    damaged.insert(c.mark ? damaged.find(c.mark) : damaged.size(), c.damage);

    LogRecorder log;
    LoadText(damaged, 0, SCENE_KEEP_UNMAPPED_IDS, holder);
    int logged = 0;
    for (const LogRecorder::Line& line : log.Lines()) logged += line.text.find("scene file") != std::string::npos;
    EXPECT_EQ(logged, c.logged);

    ASSERT_EQ(ChildNames(holder), (std::vector<std::string>{"c", "a"}));
    auto* a = static_cast<Thing*>(holder->GetLastChild());
    auto* b = static_cast<Thing*>(a->GetFirstChild());
    auto* cNode = static_cast<Thing*>(holder->GetFirstChild());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetName(), std::string("b"));
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(b->count, 2);
    EXPECT_EQ(cNode->count, 3);
    std::string label = "xy";
    if (c.logged == 0) label.insert(1, c.damage);
    EXPECT_EQ(b->label, label);
    ExpectNoStrayNodes();
    holder->DeleteAllChildren();
  }
}

TEST_F(SceneFileRobustnessTest, BrokenFilesKeepTheRestOfTheScene) {
  const BrokenFile cases[] = {
      {"duplicate ids", "version = 41\nobj5 {\n\tclass = \"Thing\"\n\tname = \"a\"\n}\n"
                        "obj5 {\n\tclass = \"Thing\"\n\tname = \"b\"\n}\n",
       {"a", "b"}},
      {"a parent that is its own child",
       "version = 41\nobj1 {\n\tclass = \"Thing\"\n\tname = \"a\"\n\tparent = 2\n}\n"
       "obj2 {\n\tclass = \"Thing\"\n\tname = \"b\"\n\tparent = 1\n}\n",
       {"b", "b/a"}},
      {"a parent that is itself", "version = 41\nobj1 {\n\tclass = \"Thing\"\n\tname = \"a\"\n\tparent = 1\n}\n",
       {"a"}},
      {"a missing parent", "version = 41\nobj1 {\n\tclass = \"Thing\"\n\tname = \"a\"\n\tparent = 77\n}\n",
       {"a"}},
      {"a previous sibling whose block comes later: the node follows it",
       "version = 41\nobj1 {\n\tclass = \"Thing\"\n\tname = \"a\"\n\tprev = 2\n}\n"
       "obj2 {\n\tclass = \"Thing\"\n\tname = \"b\"\n\tparent = 3\n}\n"
       "obj3 {\n\tclass = \"Thing\"\n\tname = \"c\"\n}\n",
       {"c", "c/a", "c/b"}},
      {"garbage between blocks", "version = 41\nobj1 {\n\tclass = \"Thing\"\n\tname = \"a\"\n}\n"
                                 "= 12 } junk ( \"text\" }\n"
                                 "obj2 {\n\tclass = \"Thing\"\n\tname = \"b\"\n}\n",
       {"a", "b"}},
      {"garbage inside a block", "version = 41\nobj1 {\n\tclass = \"Thing\"\n\tname = \"a\"\n\t7 x = 3\n\tcount = 2\n}\n"
                                 "obj2 {\n\tclass = \"Thing\"\n\tname = \"b\"\n}\n",
       {"a", "b"}},
      {"garbage before the first block", "version = 41\n\"stray\" }\nobj1 {\n\tclass = \"Thing\"\n\tname = \"a\"\n}\n"
                                         "obj2 {\n\tclass = \"Thing\"\n\tname = \"b\"\n}\n",
       {"a", "b"}},
      {"a block without class", "version = 41\nobj1 {\n\tname = \"a\"\n}\nobj2 {\n\tclass = \"Thing\"\n\tname = \"b\"\n}\n",
       {"a", "b"}},
      {"an id of zero", "version = 41\nobj0 {\n\tclass = \"Thing\"\n\tname = \"a\"\n}\n"
                        "obj2 {\n\tclass = \"Thing\"\n\tname = \"b\"\n}\n",
       {"a", "b"}},
      {"odd ids", "version = 41\nobj4294967295 {\n\tclass = \"Thing\"\n\tname = \"a\"\n}\n"
                  "obj99999999999 {\n\tclass = \"Thing\"\n\tname = \"b\"\n}\n"
                  "obj65536.7 {\n\tclass = \"Thing\"\n\tname = \"c\"\n\tparent = 4294967295\n}\n"
                  "obj-3 {\n\tclass = \"Thing\"\n\tname = \"d\"\n\tprev = 0.0.0.0\n}\n"
                  "obj0x0123456789ABCDEF0123456789ABCDEF.1 {\n\tclass = \"Thing\"\n\tname = \"e\"\n}\n"
                  "objx {\n\tclass = \"Thing\"\n\tname = \"f\"\n\ttarget = 1.2.3.4.5.6.7.8.9.10.11.12.13\n}\n",
       {"a", "b", "c", "d", "e", "f"}},
      {"a broken object line ends the objects", "version = 41\nobj1 {\n\tclass = \"Thing\"\n\tname = \"a\"\n}\n"
                                                "obj2 (\n\tclass = \"Thing\"\n\tname = \"b\"\n}\n",
       {"a"}},
  };
  LogRecorder log;
  for (const BrokenFile& c : cases) {
    SCOPED_TRACE(c.what);
    LoadText(c.text, 0, SCENE_KEEP_UNMAPPED_IDS, holder);
    std::vector<std::string> names;
    for (Node* child = holder->GetFirstChild(); child; child = child->GetNextSibling()) {
      names.push_back(child->GetName());
      for (Node* grandchild = child->GetFirstChild(); grandchild; grandchild = grandchild->GetNextSibling())
        names.push_back(std::string(child->GetName()) + "/" + grandchild->GetName());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
    ExpectNoStrayNodes();
    holder->DeleteAllChildren();
  }
}

// The header and custom declarations, damaged, read straight by the reader
// into one custom class that every read reuses (as loads of one branch do):
// the class ends up laid out in declaration order, saves declarations that
// read back to the same layout, and the objects after the header read to
// their end.
class SceneHeaderRobustnessTest : public GlobalStateTest {
 protected:
  void TearDown() override {
    delete custom;
    GlobalStateTest::TearDown();
  }

  // "name:offset:words:hint" per property, in class order. The type is left
  // out: declarations name value types, so an ENUM, say, reads back as INT.
  std::vector<std::string> Layout() const {
    std::vector<std::string> out;
    if (!custom) return out;
    for (Property* p : custom->GetOwnProperties())
      out.push_back(std::string(p->GetName()) + ":" + std::to_string(p->GetValueOffset()) + ":" +
                    std::to_string(p->GetValueSize() / int(sizeof(Word))) + ":" + p->GetHint());
    return out;
  }

  void Read(const std::string& text) {
    MemoryReader stream(text.data(), int(text.size()));
    SceneFileReader reader;
    reader.Open(&stream, "damaged.scene", nullptr);
    SceneHeader header;
    header.customClassTarget = &custom;
    if (!reader.ReadHeader(header)) return;
    std::string id, className, name, value;
    for (int blocks = 0; reader.NextObject(); ++blocks) {
      ASSERT_LE(blocks, int(text.size())) << "no progress";
      if (!reader.ReadObjectHeader(id, &className)) break;
      while (reader.ReadProperty(name, value)) {
      }
    }
  }

  // Offsets follow the class order; writing the declarations and reading
  // them into a fresh class gives the same layout.
  void CheckCustomClass() {
    if (!custom) return;
    int offset = 0;
    for (Property* p : custom->GetOwnProperties()) {
      ASSERT_EQ(p->GetOwner(), custom);
      ASSERT_EQ(p->GetValueOffset(), offset) << p->GetName();
      offset += p->GetValueSize() / int(sizeof(Word));
    }
    StringWriter declarations;
    WriteCustomDeclarations(declarations, custom);
    std::string text = "version = 41\n" + declarations.GetText() + "obj1 {\n}\n";
    ClassType* saved = custom;
    custom = nullptr;
    Read(text);
    std::vector<std::string> again = Layout();
    delete custom;
    custom = saved;
    ASSERT_EQ(again, Layout()) << text;
  }

  ClassType* custom = nullptr;
};

TEST_F(SceneHeaderRobustnessTest, DamagedHeadersAndDeclarationsKeepAConsistentClass) {
  new ClassType("Sprite", nullptr, nullptr);  // a class name as a reference type
  LogRecorder log;
  const char* valid[] = {
      "version = 41\nglobalid = 00112233445566778899AABBCCDDEEFF\nidsystem = 5\ninclude_branches\n"
      "customdeclarations {\nint speed\nfloat3 where\nstring title <\"label,x=1\">\n}\n"
      "obj1 {\n\tclass = \"Node\"\n\tspeed = 3\n}\n",
      "version = 41\ncustomdeclarations {\nfloat f <\"]0,1[,,0.01\">\nenum e <\"a,b\">\nSprite s\nint f\n"
      "string64 t\nint2 p <\"\">\n}\nobj2 {\n}\n",
  };
  for (const char* text : valid) {
    mutation::ForEachMutation(text, [&](const std::string& input) {
      Read(input);
      CheckCustomClass();
      if (HasFatalFailure()) FAIL() << testing::PrintToString(input);
    });
  }
}

// The class keeps names cut to its descriptor length, so a long name
// declared twice makes two properties of one name; a later file that names
// only one of them must drop the other without losing track of either.
TEST_F(SceneHeaderRobustnessTest, PropertiesSharingACutNameAreDroppedSafely) {
  const std::string longName = std::string(300, 'p');
  Read("version = 41\ncustomdeclarations {\nint " + longName + "\nint " + longName + "\nfloat after\n}\n");
  ASSERT_NE(custom, nullptr);
  ASSERT_EQ(custom->GetOwnProperties().size(), 3u);
  const std::string cutName = custom->GetOwnProperties()[0]->GetName();
  ASSERT_LT(cutName.size(), longName.size());

  Read("version = 41\ncustomdeclarations {\nint " + cutName + "\nfloat after\n}\n");
  EXPECT_EQ(Layout(), (std::vector<std::string>{cutName + ":0:1:", "after:1:1:"}));
  CheckCustomClass();
}

}  // namespace
