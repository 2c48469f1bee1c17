// The key codes of the construction code: each module's input node is called
// "set_as_current" (its whole subtree, disabled nodes too), and what its
// handlers leave in the key-code source's two properties is written into the
// module's group as '0' + code. Codes outside the key table are written as
// '_' and logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "devicenodes/InputCode.h"
#include "modules/ConstructionCode.h"
#include "modules/ModuleFixture.h"

namespace {

// Where the key codes are read, as a game's key script keeps them.
class KeySource : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  int32 GetCode0() const { return code0; }
  void SetCode0(int32 value) { code0 = value; }
  int32 GetCode1() const { return code1; }
  void SetCode1(int32 value) { code1 = value; }
  int32 code0 = -7, code1 = -7;
};
ClassType* KeySource::ClassRecord = nullptr;

// Below an input node: on "set_as_current" names its parent's key and its own
// second key to the source, as a module's key script does.
class KeyProbe : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  void SetAsCurrent() {
    ++calls;
    auto* input = dynamic_cast<InputCode*>(GetParent());
    if (!source || !input) return;
    source->code0 = input->GetKeyCode();
    source->code1 = second;
  }
  KeySource* source = nullptr;
  int32 second = KEY_NONE;
  int calls = 0;
};
ClassType* KeyProbe::ClassRecord = nullptr;

class ConstructionKeyCodesTest : public ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    RegisterInputCodeClass();
    auto* source = new ClassType("KeySource", nullptr, &KeySource::ClassRecord);
    KeySource::ClassRecord = source;
    source->SetParent(Node::ClassRecord);
    source->AddProperty("current_module_key_code0", new IntProperty, Getter<&KeySource::GetCode0>,
                        Setter<&KeySource::SetCode0>);
    source->AddProperty("current_module_key_code1", new IntProperty, Getter<&KeySource::GetCode1>,
                        Setter<&KeySource::SetCode1>);
    auto* probe = new ClassType("KeyProbe", nullptr, &KeyProbe::ClassRecord);
    KeyProbe::ClassRecord = probe;
    probe->SetParent(Node::ClassRecord);
    probe->AddMethod("set_as_current()", Native<&KeyProbe::SetAsCurrent>, FUNCTION_METHOD);
    MakeMaster();
    keys = Keep(new KeySource);
  }

  // An input node for key below node, with a probe naming key and second.
  KeyProbe* AddKeys(Node* node, int32 key, int32 second) {
    auto* input = static_cast<InputCode*>(InputCode::ClassRecord->CreateInstance());
    input->SetKeyCode(key);
    input->AttachAsLastChild(node);
    auto* probe = new KeyProbe;
    probe->source = keys;
    probe->second = second;
    probe->AttachAsLastChild(input);
    return probe;
  }

  KeySource* keys = nullptr;
};

TEST_F(ConstructionKeyCodesTest, FourModuleMachineWithTurnedChildrenAndKeyCodes) {
  Module* root = MakeCoded("Battery");
  AddKeys(root, KEY_A, KEY_SPACE);
  MakeAnchor(root, ANCHOR_BALL);                   // 1
  Anchor* root2 = MakeAnchor(root, ANCHOR_BALL);   // 2
  Anchor* root3 = MakeAnchor(root, ANCHOR_BALL);   // 3
  Module* jet = MakeCoded("MiniJet", 1.5707964f);  // a quarter turn
  Anchor* jet1 = MakeAnchor(jet, ANCHOR_BALL);
  KeyProbe* jetKeys = AddKeys(jet, 0, KEY_NONE);
  // A disabled input node is called all the same.
  jetKeys->GetParent()->SetEnabled(false);
  Module* small = MakeCoded("battery", 3.1415927f);  // half a turn
  Module* plain = MakeCoded("Sprocket");              // no input node: "__"
  Primary(jet)->SetJointAnchor(root2);
  Primary(small)->SetJointAnchor(jet1);
  Primary(plain)->SetJointAnchor(root3);
  AddKeys(small, KEY_Z, 10);
  // KEY_A 22 is 'F', KEY_SPACE 48 '`', KEY_NONE 71 'w', KEY_Z 47 '_'.
  EXPECT_STREQ(GetZentrobeCode(root, keys), "i0000F`j00220wi0114_:?0030__");
  EXPECT_EQ(jetKeys->calls, 1);
  // Without a key-code source the input nodes are still called, and the
  // codes stay 47.
  EXPECT_STREQ(GetZentrobeCode(root, nullptr), "i0000__j0022__i0114__?0030__");
  EXPECT_EQ(jetKeys->calls, 2);
}

TEST_F(ConstructionKeyCodesTest, CodesOutsideTheKeyTableAreWrittenAsUnderscoreAndLogged) {
  struct Case {
    int32 key, second;
    const char* code;
    size_t logLines;
  };
  const Case cases[] = {
      {0, KEY_NONE, "i00000w", 0},  // the ends of the table
      {72, 5, "i0000_5", 1},        // one past KEY_NONE
      {-1, 1000, "i0000__", 2},
      {int32(0x80000000), 256, "i0000__", 2},  // '0' + these would be control characters or a NUL
  };
  for (const Case& c : cases) {
    Module* module = MakeCoded("Battery");
    AddKeys(module, c.key, c.second);
    LogRecorder log;
    EXPECT_EQ(std::string(GetZentrobeCode(module, keys)), c.code) << c.key;
    EXPECT_EQ(log.Lines().size(), c.logLines) << c.key;
    module->Destroy();
    made.erase(std::find(made.begin(), made.end(), static_cast<Node*>(module)));
  }
}

}  // namespace
