// The data nodes: VarData's variable store over a shared data file and
// DataBase's read access to a database file, through their properties, their
// script methods and scene files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "resources/DataBaseFile.h"
#include "resources/DataFile.h"
#include "resources/ResourceRegistry.h"
#include "scene/DataBase.h"
#include "scene/NamedEvents.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileFixture.h"
#include "scene/VarData.h"

namespace {

using namespace scenefile_test;

// Hears "propertychange" and notes the id of the node it names.
class ChangeListener : public Entity {
 public:
  static inline ClassType* ClassRecord = nullptr;
  ClassType* GetClass() const override { return ClassRecord; }
  void OnPropertyChange(Word* block) { heard.push_back(ObjectId(block[1])); }
  std::vector<ObjectId> heard;
};

class DataNodesTest : public SceneFileFixture {
 protected:
  void SetUp() override {
    SceneFileFixture::SetUp();
    RegisterResourceRefClass();
    RegisterVarDataClass();
    RegisterDataBaseClass();
    auto* type = new ClassType("ChangeListener", nullptr, &ChangeListener::ClassRecord);
    ChangeListener::ClassRecord = type;
    type->SetParent(Entity::ClassRecord);
    type->AddMethod("propertychange(entity)", Native<&ChangeListener::OnPropertyChange>,
                    FUNCTION_EVENT_HANDLER | FUNCTION_TAKES_BLOCK);
    listener = new ChangeListener;
    SubscribeToEvent("propertychange", listener);
  }
  void TearDown() override {
    delete listener;
    SceneFileFixture::TearDown();
  }

  // Calls a script method with argument words; returns the result word.
  static Word Call(Entity* node, const char* method, std::vector<Word> arguments, Word initial = 0) {
    ScriptFunction* function = node->FindMethod(method);
    EXPECT_NE(function, nullptr) << method;
    if (!function) return 0;
    std::vector<Word> block{initial};
    block.insert(block.end(), arguments.begin(), arguments.end());
    block.resize(8, 0);
    function->Call(node, block.data());
    return block[0];
  }
  static Word Text(const char* text) { return PointerToWord(text); }
  static std::string AsText(Word word) { return WordToPointer<const char>(word); }

  ChangeListener* listener = nullptr;
};

const char* const kVariables = "health = \"100\"\nname = \"Kim\"\n";

TEST_F(DataNodesTest, VarDataReadsChangesAndSavesItsFile) {
  temp.Write("Save/Vars.txt", kVariables);
  auto* node = Make<VarData>("vars", nullptr);
  Property* property = node->FindProperty("vardata");
  ASSERT_NE(property, nullptr);
  property->SetFromText(node, "save/vars.txt");
  ASSERT_NE(node->GetDataFile(), nullptr);
  std::string text;
  property->GetAsText(node, text);
  EXPECT_EQ(text, "save/vars.txt");
  EXPECT_EQ(node->GetImplicitName(), std::string("vars"));
  EXPECT_EQ(listener->heard, std::vector<ObjectId>{node->GetId()});

  EXPECT_EQ(WordToInt(Call(node, "GetNumVars", {})), 2);
  EXPECT_EQ(Call(node, "DoesVarExist", {Text("HEALTH")}) & 1, 1u);
  EXPECT_EQ(AsText(Call(node, "GetVar", {Text("name")})), "Kim");
  EXPECT_EQ(AsText(Call(node, "GetVar", {Text("missing")})), "");
  Call(node, "SetVar", {Text("level"), Text("3")});
  EXPECT_EQ(Call(node, "Save", {}) & 1, 1u);
  EXPECT_NE(temp.Read("Save/Vars.txt").find("level"), std::string::npos);
  EXPECT_NE(temp.Read("Save/Vars.txt").find("Kim"), std::string::npos);

  // The held file again: nothing changes, no event.
  node->SetDataFile("SAVE\\vars.txt");
  EXPECT_EQ(listener->heard.size(), 1u);
  EXPECT_EQ(node->GetDataFile()->GetRefCount(), 1);
  EXPECT_EQ(WordToInt(Call(node, "GetNumVars", {})), 3);

  // Another file replaces the store, unsaved changes and all.
  temp.Write("other.txt", "x = \"1\"\n");
  Call(node, "SetVar", {Text("unsaved"), Text("1")});
  node->SetDataFile("other.txt");
  EXPECT_EQ(listener->heard.size(), 2u);
  EXPECT_EQ(WordToInt(Call(node, "GetNumVars", {})), 1);
  EXPECT_EQ(FindRegisteredResource("save/vars.txt"), nullptr);  // its only holder let go
  node->Destroy();
  EXPECT_EQ(GetResourceCount(), 0u);
}

TEST_F(DataNodesTest, VarDataWithoutTextDataRefusesToOverwrite) {
  temp.Write("vars.bin", "binary");
  auto* node = Make<VarData>("vars", nullptr);
  node->SetDataFile("vars.bin");
  EXPECT_EQ(WordToInt(Call(node, "GetNumVars", {})), 0);
  LogRecorder log;
  EXPECT_EQ(Call(node, "Save", {}) & 1, 0u);
  EXPECT_TRUE(log.Contains("not replaced"));
  EXPECT_EQ(temp.Read("vars.bin"), "binary");

  // A missing file gives an empty store that Save writes as a new file.
  node->SetDataFile("new.txt");
  Call(node, "SetVar", {Text("a"), Text("b")});
  EXPECT_EQ(Call(node, "Save", {}) & 1, 1u);
  EXPECT_NE(temp.Read("new.txt").find("a"), std::string::npos);
  node->Destroy();
}

TEST_F(DataNodesTest, VarDataWithoutFileAnswersEmpty) {
  auto* node = Make<VarData>("vars", nullptr);
  EXPECT_EQ(WordToInt(Call(node, "GetNumVars", {}, 7)), 0);
  EXPECT_EQ(Call(node, "DoesVarExist", {Text("a")}, 7), 0u);
  EXPECT_EQ(AsText(Call(node, "GetVar", {Text("a")})), "");
  EXPECT_EQ(Call(node, "Save", {}, 7), 0u);
  Call(node, "SetVar", {Text("a"), Text("b")});
  std::string text;
  node->FindProperty("vardata")->GetAsText(node, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(node->GetImplicitName(), std::string(""));
  node->Destroy();
}

const char* const kItems =
    "fields = 4\n"
    "field1_name = \"id\"\nfield1_type = \"int\"\n"
    "field2_name = \"name\"\nfield2_type = \"string\"\n"
    "field3_name = \"weight\"\nfield3_type = \"float\"\n"
    "field4_name = \"magic\"\nfield4_type = \"bool\"\n"
    "keys = 0\nkey_symmetry = false\nrecords = 3\n"
    "record\nid = 1234567\nname = \"Sword\"\nweight = 2.5\nmagic = TRUE\nend\n"
    "record\nid = 2\nname = \"Stone\"\nweight = 4\nmagic = false\nend\n"
    "# the third record is missing\n";

TEST_F(DataNodesTest, DataBaseAnswersQueries) {
  temp.Write("items.db", kItems);
  auto* node = Make<DataBase>("items", nullptr);
  node->FindProperty("database")->SetFromText(node, "Items.DB");
  ASSERT_NE(node->GetDataBaseFile(), nullptr);
  EXPECT_EQ(listener->heard.size(), 1u);
  EXPECT_EQ(WordToInt(Call(node, "GetNumRecords", {})), 3);
  EXPECT_EQ(WordToInt(Call(node, "GetNumFields", {})), 4);
  EXPECT_EQ(WordToInt(Call(node, "FindRecordFromFieldString", {IntToWord(1), Text("sWORD")})), 0);
  EXPECT_EQ(WordToInt(Call(node, "FindRecordFromFieldString", {IntToWord(1), Text("stone")})), 1);
  EXPECT_EQ(WordToInt(Call(node, "FindRecordFromFieldString", {IntToWord(1), Text("axe")})), -1);
  EXPECT_EQ(WordToInt(Call(node, "FindRecordFromFieldString", {IntToWord(0), Text("1234567")})), -1);
  EXPECT_EQ(WordToInt(Call(node, "FindRecord", {IntToWord(2), IntToWord(9)})), 2);  // no keys: key1 ignored
  EXPECT_EQ(WordToInt(Call(node, "GetRecordFieldInt", {IntToWord(0), IntToWord(0)})), 1234567);
  EXPECT_EQ(WordToFloat(Call(node, "GetRecordFieldFloat", {IntToWord(1), IntToWord(2)})), 4.0f);
  EXPECT_EQ(Call(node, "GetRecordFieldBool", {IntToWord(0), IntToWord(3)}), 1u);
  EXPECT_EQ(AsText(Call(node, "GetRecordFieldString", {IntToWord(1), IntToWord(1)})), "Stone");

  // A string result is the script's own copy: a reload frees the records.
  const char* kept = WordToPointer<const char>(Call(node, "GetRecordFieldString", {IntToWord(0), IntToWord(1)}));
  node->GetDataBaseFile()->Load();
  EXPECT_STREQ(kept, "Sword");
  node->Destroy();
}

TEST_F(DataNodesTest, DataBaseGettersOutsideTheTableReadNothing) {
  temp.Write("items.db", kItems);
  auto* node = Make<DataBase>("items", nullptr);
  node->SetDataBaseFile("items.db");
  struct Case {
    const char* label;
    int record;
    int field;
    bool untouched;  // a negative record leaves the result word as it was
  };
  const Case cases[] = {
      {"record past the slots", 3, 0, false}, {"slot no record filled", 2, 0, false},
      {"field past the fields", 0, 4, false}, {"negative field", 0, -1, false},
      {"negative record", -1, 0, true},
  };
  const Word sentinel = 0x5A5A5A5A5A5A5A5Aull;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* method : {"GetRecordFieldInt", "GetRecordFieldFloat", "GetRecordFieldBool"}) {
      Word result = Call(node, method, {IntToWord(c.record), IntToWord(c.field)}, sentinel);
      EXPECT_EQ(result, c.untouched ? sentinel : Word(0)) << method;
    }
    Word text = Call(node, "GetRecordFieldString", {IntToWord(c.record), IntToWord(c.field)}, sentinel);
    if (c.untouched) {
      EXPECT_EQ(text, sentinel);
    } else {
      EXPECT_EQ(AsText(text), "");
    }
  }
  // A number read as text stays within its field.
  EXPECT_EQ(AsText(Call(node, "GetRecordFieldString", {IntToWord(0), IntToWord(0)})).size() <= 4, true);
  node->Destroy();

  auto* empty = Make<DataBase>("empty", nullptr);
  EXPECT_EQ(WordToInt(Call(empty, "GetNumRecords", {}, 7)), 0);
  EXPECT_EQ(WordToInt(Call(empty, "GetNumFields", {}, 7)), 0);
  EXPECT_EQ(WordToInt(Call(empty, "FindRecordFromFieldString", {IntToWord(0), Text("a")})), -1);
  EXPECT_EQ(Call(empty, "GetRecordFieldInt", {IntToWord(0), IntToWord(0)}, sentinel), 0u);
  EXPECT_EQ(AsText(Call(empty, "GetRecordFieldString", {IntToWord(0), IntToWord(0)})), "");
  empty->Destroy();
}

TEST_F(DataNodesTest, OneKeyIgnoresTheSecondKeyValue) {
  temp.Write("keyed.db",
             "fields = 2\nfield1_name = \"id\"\nfield1_type = \"int\"\nfield2_name = \"v\"\nfield2_type = \"int\"\n"
             "keys = 1\nkey1 = 1\nkey1_max = 8\nkey_symmetry = false\nrecords = 1\n"
             "record\nid = 5\nv = 50\nend\n");
  auto* node = Make<DataBase>("keyed", nullptr);
  node->SetDataBaseFile("keyed.db");
  EXPECT_EQ(WordToInt(Call(node, "FindRecord", {IntToWord(5), IntToWord(3)})), 5);
  EXPECT_EQ(WordToInt(Call(node, "GetRecordFieldInt", {IntToWord(5), IntToWord(1)})), 50);
  EXPECT_EQ(WordToInt(Call(node, "GetNumRecords", {})), 8);
  node->Destroy();
}

TEST_F(DataNodesTest, SceneRoundTripKeepsTheFiles) {
  temp.Write("vars.txt", kVariables);
  temp.Write("items.db", kItems);
  auto* root = Make<VarData>("vars", nullptr);
  root->SetDataFile("vars.txt");
  auto* table = Make<DataBase>("items", root);
  table->SetDataBaseFile("items.db");

  std::string text = SceneText(root, SCENE_WRITE_ROOT);
  EXPECT_NE(text.find("vardata"), std::string::npos);
  EXPECT_NE(text.find("items.db"), std::string::npos);
  Node* loaded = LoadText(text, 0, 0, nullptr);
  ASSERT_NE(loaded, nullptr);
  auto* vars = dynamic_cast<VarData*>(loaded);
  ASSERT_NE(vars, nullptr);
  EXPECT_EQ(vars->GetDataFile(), root->GetDataFile());
  EXPECT_EQ(vars->GetDataFile()->GetRefCount(), 2);
  auto* items = dynamic_cast<DataBase*>(loaded->GetFirstChild());
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->GetDataBaseFile(), table->GetDataBaseFile());
  EXPECT_EQ(AsText(Call(vars, "GetVar", {Text("health")})), "100");
  loaded->Destroy();
  root->Destroy();
  EXPECT_EQ(GetResourceCount(), 0u);
}

}  // namespace
