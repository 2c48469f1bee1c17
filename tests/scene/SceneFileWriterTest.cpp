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
#include "scene/SceneFileTestClasses.h"
#include "scene/SceneFileWriter.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneVersionUpgrade.h"

namespace {

using namespace scenefile_test;

class SceneFileWriterTest : public SceneFileFixture {
 protected:
  // root "root" (Thing) #1
  //   plain (Node) #2
  //   g (Gadget) #3: power 5, three-line label, target root on pin 2
  //     t (Thing) #4: speed 2.5, offset, empty label, target plain, secret 9
  void BuildTree() {
    root = Make<Thing>("root", nullptr);
    plain = Make<Node>("plain", root);
    g = Make<Gadget>("g", root);
    t = Make<Thing>("t", g);
    g->power = 5;
    g->SetLabel("one\ntwo\nthree");
    g->SetTarget(root->GetId() | (2u << 28));
    t->speed = 2.5f;
    t->offset = {1, -2, 0.5f};
    t->SetTarget(plain->GetId());
    t->secret = 9;
    std::strcpy(t->tag, "T-4");
  }

  Thing* root = nullptr;
  Node* plain = nullptr;
  Gadget* g = nullptr;
  Thing* t = nullptr;
};

const char kGoldenTree[] =
    "version = 41\n"
    "idsystem = 0\n"
    "obj1 {\n"
    "\tclass = \"Thing\"\n"
    "\tname = \"root\"\n"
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
    "\tname = \"g\"\n"
    "\tparent = 1\n"
    "\tprev = 2\n"
    "\tflags = 1\n"
    "\tlabel = \"one\n"
    "two\n"
    "three\"\n"
    "\ttag = \n"
    "\ttarget = 1-2\n"
    "\tpower = 5\n"
    "}\n"
    "obj4 {\n"
    "\tclass = \"Thing\"\n"
    "\tname = \"t\"\n"
    "\tparent = 3\n"
    "\tprev = 0\n"
    "\tflags = 1\n"
    "\tspeed = 2.50\n"
    "\toffset = 1.000000,-2.000000,0.500000\n"
    "\tlabel = \"\"\n"
    "\ttag = T-4\n"
    "\ttarget = 2\n"
    "}\n";

TEST_F(SceneFileWriterTest, GoldenTreeIsWrittenAndReadBack) {
  BuildTree();
  std::string text = SceneText(root, SCENE_WRITE_ROOT);
  EXPECT_EQ(text, kGoldenTree);

  // The flagged property comes along only when asked for.
  std::string withSecret = SceneText(t, SCENE_WRITE_ROOT | SCENE_FLAGGED_PROPERTIES);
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
  EXPECT_EQ(blocks, 4);
  EXPECT_EQ(g->label, "one\ntwo\nthree");
}

TEST_F(SceneFileWriterTest, GoldenTreeLoadsIntoAFreshWorld) {
  auto* loaded = static_cast<Thing*>(LoadText(kGoldenTree, 0, SCENE_KEEP_UNMAPPED_IDS, nullptr));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetId(), 1u);
  EXPECT_EQ(loaded->label, "");
  auto* lg = static_cast<Gadget*>(FindNodeById(3));
  auto* lt = static_cast<Thing*>(FindNodeById(4));
  ASSERT_NE(lg, nullptr);
  ASSERT_NE(lt, nullptr);
  EXPECT_EQ(lg->GetParent(), loaded);
  EXPECT_EQ(lg->GetPrevSibling(), FindNodeById(2));
  EXPECT_EQ(lg->label, "one\ntwo\nthree");
  EXPECT_EQ(lg->GetTarget(), 1u | (2u << 28));
  EXPECT_EQ(lg->power, 5);
  EXPECT_EQ(lt->GetParent(), lg);
  EXPECT_FLOAT_EQ(lt->speed, 2.5f);
  EXPECT_FLOAT_EQ(lt->offset.y, -2.0f);
  EXPECT_STREQ(lt->tag, "T-4");
  EXPECT_EQ(lt->TargetNode(), FindNodeById(2));
  EXPECT_EQ(lt->secret, 0);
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
  auto* probe = Make<Probe>("probe", nullptr);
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
