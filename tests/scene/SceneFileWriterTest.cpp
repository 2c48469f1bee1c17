// The scene text the writer produces, byte for byte, and its reading back;
// the version rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ClassType.h"
#include "core/IdPath.h"
#include "core/IdRegistry.h"
#include "core/MemoryReader.h"
#include "core/Property.h"
#include "core/StringWriter.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileReader.h"
#include "scene/SceneFileFixture.h"
#include "scene/SceneFileWriter.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneVersionUpgrade.h"

namespace {

using namespace scenefile_test;

class SceneFileWriterTest : public SceneFileFixture {};

// The shared sample tree as the writer puts it.
const char kGoldenTree[] =
    "version = 41\n"
    "idsystem = 0\n"
    "obj1 {\n"
    "\tclass = \"Thing\"\n"
    "\tname = \"scene\"\n"
    "\tparent = 0\n"
    "\tprev = 0\n"
    "\tflags = 1\n"
    "\tlabel = \"\"\n"
    "\ttag = \n"
    "}\n"
    "obj2 {\n"
    "\tclass = \"Node\"\n"
    "\tname = \"plain\"\n"
    "\tparent = 1\n"
    "\tprev = 0\n"
    "\tflags = 1\n"
    "}\n"
    "obj3 {\n"
    "\tclass = \"Gadget\"\n"
    "\tname = \"a\"\n"
    "\tparent = 1\n"
    "\tprev = 2\n"
    "\tflags = 1\n"
    "\tlabel = \"first line\n"
    "second line\n"
    "third line\"\n"
    "\ttag = \n"
    "\ttarget = 5-9\n"
    "\tpower = 3\n"
    "}\n"
    "obj4 {\n"
    "\tclass = \"Thing\"\n"
    "\tname = \"b\"\n"
    "\tparent = 3\n"
    "\tprev = 0\n"
    "\tflags = 1\n"
    "\toffset = 1.000000,-2.000000,0.500000\n"
    "\tlabel = \"\"\n"
    "\ttag = T-4\n"
    "\ttarget = 3\n"
    "}\n"
    "obj5 {\n"
    "\tclass = \"Thing\"\n"
    "\tname = \"c\"\n"
    "\tparent = 1\n"
    "\tprev = 3\n"
    "\tflags = 1\n"
    "\tspeed = 2.50\n"
    "\tlabel = \"\"\n"
    "\ttag = short\n"
    "\ttarget = 1\n"
    "}\n";

TEST_F(SceneFileWriterTest, GoldenTreeIsWrittenAndReadBack) {
  SampleTree tree = BuildSampleTree();
  std::string text = SceneText(tree.root, SCENE_WRITE_ROOT);
  EXPECT_EQ(text, kGoldenTree);

  // The flagged property comes along only when asked for.
  std::string withSecret = SceneText(tree.b, SCENE_WRITE_ROOT | SCENE_FLAGGED_PROPERTIES);
  EXPECT_NE(withSecret.find("\tsecret = 9\n"), std::string::npos);

  // The reader gives back every value as the nodes hold it.
  MemoryReader stream(text.data(), int(text.size()));
  SceneFileReader reader;
  reader.Open(&stream, "golden.scene", nullptr);
  SceneHeader header;
  ASSERT_TRUE(reader.ReadHeader(header));
  EXPECT_EQ(header.version, SceneVersion);
  int blocks = 0;
  std::string id, className, name, value;
  while (reader.NextObject()) {
    ASSERT_TRUE(reader.ReadObjectHeader(id, &className));
    Node* node = FindNodeById(ObjectId(std::atoi(id.c_str())));
    ASSERT_NE(node, nullptr) << id;
    EXPECT_EQ(className, node->GetClass()->GetName());
    while (reader.ReadProperty(name, value)) {
      Property* property = node->FindProperty(name.c_str());
      ASSERT_NE(property, nullptr) << name;
      std::string expected;
      if (property->IsEntityReference()) {
        Word raw = 0;
        property->ReadValue(node, &raw);
        IdPath path;
        path.FromId(raw, 0);
        char buffer[IdPath::kTextCapacity];
        path.ToText(buffer, sizeof buffer);
        expected = buffer;
      } else {
        property->GetAsText(node, expected);
      }
      EXPECT_EQ(value, expected) << id << " " << name;
    }
    ++blocks;
  }
  EXPECT_EQ(blocks, 5);
  EXPECT_EQ(tree.a->label, "first line\nsecond line\nthird line");
}

TEST_F(SceneFileWriterTest, GoldenTreeLoadsIntoAFreshWorld) {
  auto* loaded = static_cast<Thing*>(LoadText(kGoldenTree, 0, SCENE_KEEP_UNMAPPED_IDS, nullptr));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetId(), 1u);
  EXPECT_EQ(loaded->label, "");
  auto* la = static_cast<Gadget*>(FindNodeById(3));
  auto* lb = static_cast<Thing*>(FindNodeById(4));
  auto* lc = static_cast<Thing*>(FindNodeById(5));
  ASSERT_NE(la, nullptr);
  ASSERT_NE(lb, nullptr);
  ASSERT_NE(lc, nullptr);
  EXPECT_EQ(la->GetParent(), loaded);
  EXPECT_EQ(la->GetPrevSibling(), FindNodeById(2));
  EXPECT_EQ(la->label, "first line\nsecond line\nthird line");
  EXPECT_EQ(la->GetTarget(), 5u | (9u << 28));
  EXPECT_EQ(la->power, 3);
  EXPECT_EQ(lb->GetParent(), la);
  EXPECT_FLOAT_EQ(lb->offset.y, -2.0f);
  EXPECT_STREQ(lb->tag, "T-4");
  EXPECT_EQ(lb->TargetNode(), la);
  EXPECT_EQ(lb->secret, 0);
  EXPECT_EQ(lc->GetPrevSibling(), la);
  EXPECT_FLOAT_EQ(lc->speed, 2.5f);
  EXPECT_EQ(lc->TargetNode(), loaded);
  EXPECT_EQ(SceneText(loaded, SCENE_WRITE_ROOT), kGoldenTree);
}

struct IdTextCase {
  uint32 flags;
  bool inBranch;  // written relative to the branch's id system, else the root's
  const char* expected;
};

TEST_F(SceneFileWriterTest, IdsAndReferencesByFlag) {
  // An id system owned by root object 1; x is object 5 in it, and refers to
  // root object 2 on pin 9 (a suffix that makes the whole word negative).
  Thing* owner = Make<Thing>("owner", nullptr);
  Thing* other = Make<Thing>("other", nullptr);
  int system = IdRegistry::AllocateIdSystem(owner);
  auto* x = static_cast<Thing*>(Thing::ClassRecord->CreateInstance());
  x->SetId(MakeObjectId(system, 5));
  x->SetTarget(other->GetId() | (9u << 28));
  x->SetLabel("x");

  std::string plainId = std::to_string(int32(MakeObjectId(system, 5)));
  std::string plainTarget = std::to_string(int32(other->GetId() | (9u << 28)));
  const IdTextCase cases[] = {
      {0, false, "obj1.5 {\n\tclass = \"Thing\"\n\tname = \"\"\n\tparent = 0\n\tprev = 0\n\tflags = 1\n\tlabel = \"x\"\n"
                 "\ttag = \n\ttarget = 2-9\n}\n"},
      // Relative to the branch, a reference out to the root is dropped ...
      {0, true, "obj5 {\n\tclass = \"Thing\"\n\tname = \"\"\n\tparent = 0\n\tprev = 0\n\tflags = 1\n\tlabel = \"x\"\n"
                "\ttag = \n\ttarget = 0\n}\n"},
      // ... unless absolute paths are asked for.
      {SCENE_ABSOLUTE_PATHS, true, "obj5 {\n\tclass = \"Thing\"\n\tname = \"\"\n\tparent = 0\n\tprev = 0\n\tflags = 1\n"
                                   "\tlabel = \"x\"\n\ttag = \n\ttarget = 0.2-9\n}\n"},
  };
  for (const IdTextCase& c : cases) {
    SCOPED_TRACE(c.expected);
    StringWriter text;
    SceneFileWriter writer;
    writer.Open(&text, "", c.flags);
    WriteNode(writer, x, c.inBranch ? system : 0, c.flags);
    EXPECT_EQ(text.GetText(), c.expected);
  }

  StringWriter text;
  SceneFileWriter writer;
  writer.Open(&text, "", SCENE_PLAIN_IDS);
  WriteNode(writer, x, 0, SCENE_PLAIN_IDS);
  EXPECT_EQ(text.GetText(), "obj" + plainId + " {\n\tclass = \"Thing\"\n\tname = \"\"\n\tparent = 0\n\tprev = 0\n\tflags = 1\n"
                            "\tlabel = \"x\"\n\ttag = \n\ttarget = " + plainTarget + "\n}\n");
  EXPECT_EQ(plainTarget[0], '-');
  x->Destroy();
}

struct QuotingCase {
  const char* label;  // a string property: always quoted
  const char* tag;    // a short string: quoted only when it would not read back otherwise
  const char* lines;  // the two lines written
};

TEST_F(SceneFileWriterTest, QuotingRule) {
  const QuotingCase cases[] = {
      {"say \"hi\"", "a\"b", "\tlabel = \"say \"hi\"\"\n\ttag = a\"b\n"},
      {"", " x ", "\tlabel = \"\"\n\ttag =  x \n"},
      // An inner line ending with a double quote (and backslashes) gets one
      // more backslash; the last line needs none.
      {"a\"\nb\"\\\nc\\\nd\"", "t", "\tlabel = \"a\"\\\nb\"\\\\\nc\\\nd\"\"\n\ttag = t\n"},
      {"x", "\"x", "\tlabel = \"x\"\n\ttag = \"\"x\"\n"},
      {"x", "one\ntwo", "\tlabel = \"x\"\n\ttag = \"one\ntwo\"\n"},
  };
  for (const QuotingCase& c : cases) {
    SCOPED_TRACE(c.lines);
    Thing* thing = Make<Thing>("", nullptr);
    thing->SetLabel(c.label);
    std::strcpy(thing->tag, c.tag);
    StringWriter text;
    SceneFileWriter writer;
    writer.Open(&text, "", 0);
    WriteNodeProperties(writer, thing, Thing::ClassRecord, 0, 0);
    EXPECT_NE(text.GetText().find(c.lines), std::string::npos) << text.GetText();
    thing->Destroy();
  }
}

TEST_F(SceneFileWriterTest, HeaderLines) {
  StringWriter text;
  SceneFileWriter writer;
  writer.Open(&text, "", 0);
  GlobalId id;
  id.FromHex("00112233445566778899aabbccddeeff");
  WriteSceneHeader(writer, 41, id, 7, true, nullptr);
  EXPECT_EQ(text.GetText(),
            "version = 41\nglobalid = 00112233445566778899AABBCCDDEEFF\nidsystem = 7\ninclude_branches\n");
}

struct RenameCase {
  const char* name;
  int version;
  const char* expected;
};

TEST(SceneVersionRules, ClassRenamesOfOlderFiles) {
  const RenameCase cases[] = {
      {"SoundSource", 40, "SoundEmitter"}, {"SoundSource", 41, "SoundSource"}, {"Joint2D", 15, "JointPin2D"},
      {"Profiler", 40, "OnlineProfiler"},  {"Profiler", 42, "Profiler"},       {"Layer", 24, "ContainerBox"},
      {"Layer", 25, "Layer"},              {"Pivot", 20, "Pivot"},
  };
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.version));
    EXPECT_STREQ(RenameClassForVersion(c.name, c.version), c.expected);
  }
}

TEST_F(SceneFileWriterTest, UpgradeStepsRunFromTheFileVersionUp) {
  auto* probe = Make<VersionProbe>("probe", nullptr);
  UpgradeNodeVersion(39, probe);
  UpgradeNodeVersion(SceneVersion, probe);
  ASSERT_EQ(probe->steps.size(), 2u);
  EXPECT_EQ(probe->steps[0].version, 39);
  EXPECT_EQ(probe->steps[1].version, 40);
  EXPECT_EQ(probe->steps[0].phase, SCENEPHASE_LOADING);
  EXPECT_EQ(probe->steps[1].phase, SCENEPHASE_LOADING);
  EXPECT_EQ(ScenePhase, SCENEPHASE_NONE);
}

}  // namespace
