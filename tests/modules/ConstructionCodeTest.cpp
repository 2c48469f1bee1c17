/*
 * Tests the construction-code helpers on modules. These are GetZentrobeCode, which walks the
 * attachment graph from a module and returns a string; GetAnchorToModule and GetNumAttachments;
 * SnapAllToModule, which moves linked modules into place; and the script functions that wrap them.
 * Validity-check messages are captured in g_reports through a hook that SetUp installs and
 * TearDown removes. Each test can therefore check exactly which null-input reports were raised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "common/LogRecorder.h"
#include "core/ScriptFunction.h"
#include "core/ValidityCheck.h"
#include "modules/ConstructionCode.h"

namespace {

// Collects each validity-check message in order; SetUp clears it for each test.
std::vector<std::string> g_reports;
bool RecordReport(const char* message) {
  g_reports.push_back(message);
  return true;
}

// A rotation of angle radians about z.
quaternion TurnZ(float angle) {
  quaternion q;
  q.FromAxisAngle(angle, float3{0, 0, 1});
  return q;
}

class ConstructionCodeTest : public ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    MakeMaster();
    g_reports.clear();
    SetValidityCheckHook(&RecordReport);
  }
  void TearDown() override {
    // Resetting the hook to null keeps the recorder from outliving the fixture.
    SetValidityCheckHook(nullptr);
    ModuleFixture::TearDown();
  }
};

TEST_F(ConstructionCodeTest, FourModuleMachine) {
  Module* root = MakeCoded("Battery");
  // The numbers count the root's anchors after its primary, which is index 0.
  MakeAnchor(root, ANCHOR_BALL);                       // 1
  Anchor* root2 = MakeAnchor(root, ANCHOR_BALL);       // 2
  Anchor* root3 = MakeAnchor(root, ANCHOR_BALL);       // 3
  Module* jet = MakeCoded("MiniJet", 1.5707964f);      // a quarter turn
  Anchor* jet1 = MakeAnchor(jet, ANCHOR_BALL);
  // The name is in lower case: the kind is matched without regard to case.
  Module* small = MakeCoded("battery", 3.1415927f);    // half a turn; any case
  Module* odd = MakeCoded("Sprocket");
  Primary(jet)->SetJointAnchor(root2);
  Primary(small)->SetJointAnchor(jet1);
  Primary(odd)->SetJointAnchor(root3);
  // The whole code is pinned as one string, which depends on the attachment order and on the turns
  // set above.
  EXPECT_STREQ(GetZentrobeCode(root, nullptr), "i0000__j0022__i0114__?0030__");
  EXPECT_EQ(GetNumAttachments(root), 2);
  // The anchor returned is the root's anchor on the path toward small, which runs through jet by
  // way of root2.
  EXPECT_EQ(GetAnchorToModule(root, small), root2);
  // From small, odd lies back up the tree, so the way there starts at small's own primary anchor.
  EXPECT_EQ(GetAnchorToModule(small, odd), Primary(small));
}

TEST_F(ConstructionCodeTest, EdgeCases) {
  Module* plain = MakeModule(nullptr, {});
  // A module with no anchors gives an empty code, while a null module gives null.
  EXPECT_STREQ(GetZentrobeCode(plain, nullptr), "");
  EXPECT_EQ(ModuleKindLetter("BATTERY"), 'i');
  EXPECT_EQ(ModuleKindLetter("Magnet"), 'n');
  EXPECT_EQ(ModuleKindLetter("nothing"), '?');
  EXPECT_EQ(GetZentrobeCode(nullptr, nullptr), nullptr);
  EXPECT_EQ(GetAnchorToModule(nullptr, plain), nullptr);
  EXPECT_EQ(GetNumAttachments(nullptr), 0);
  SnapAllToModule(nullptr);
  // Four of these null calls report; the first and last messages are pinned.
  ASSERT_EQ(g_reports.size(), 4u);
  EXPECT_EQ(g_reports[0], "Module is none");
  EXPECT_EQ(g_reports[3], "SnapToModule received a null-entity");
}

// The script functions over modules, as a compiled script calls them: a block
// with the result in word 0 and object ids as argument words.
TEST_F(ConstructionCodeTest, TheGlobalFunctionsComeInTheirOrderAndCheckTheirModule) {
  const char* const names[] = {"GetAnchorToModule", "SnapAllToModule",   "GetNumAnchors",
                               "GetAnchor",         "GetNumAttachments", "GetZentrobeCode"};
  int first = -1;
  // The loop does not break, so first ends at the last function with that name; the six must
  // follow it in this order.
  for (int id = 0; id < GetGlobalFunctionCount(); ++id)
    if (std::string(GetGlobalFunction(id)->GetName()) == names[0]) first = id;
  ASSERT_GE(first, 0);
  ASSERT_LE(first + 6, GetGlobalFunctionCount());
  for (int i = 0; i < 6; ++i) {
    ScriptFunction* function = GetGlobalFunction(first + i);
    EXPECT_STREQ(function->GetName(), names[i]);
    EXPECT_TRUE(function->HasNative()) << names[i];
    EXPECT_EQ(function->GetFlags(), FUNCTION_DEFAULT_FLAGS);
  }
  auto call = [&](int i, Word a1 = 0, Word a2 = 0) {
    // Word 0 is preset to a marker, so a call that never writes its result fails; words 1 and 2
    // are the arguments.
    Word block[8] = {0xDEAD, a1, a2};
    GetGlobalFunction(first + i)->Call(nullptr, block);
    return block[0];
  };
  Module* root = MakeCoded("Battery");
  Anchor* out = MakeAnchor(root, ANCHOR_BALL);
  Module* other = MakeCoded("Gyro");
  Primary(other)->SetJointAnchor(out);
  const Word rootId = root->GetId(), otherId = other->GetId();
  ASSERT_NE(rootId, 0u);
  EXPECT_EQ(call(0, rootId, otherId), Word(out->GetId()));
  // The two anchors are the primary and out.
  EXPECT_EQ(call(2, rootId), 2u);
  EXPECT_EQ(call(3, rootId, 1), Word(out->GetId()));
  EXPECT_EQ(call(3, rootId, 2), 0u);  // an index equal to the count
  EXPECT_EQ(call(4, rootId), 1u);
  // The result word holds a pointer to the code text.
  EXPECT_STREQ(reinterpret_cast<const char*>(call(5, rootId, 0)), "i0000__g0010__");
  ASSERT_TRUE(g_reports.empty());
  // Each call with a zero module id reports once; SnapAllToModule has its own message and is
  // called last, so its message is last in the list.
  for (int i : {0, 2, 3, 4, 5}) call(i, 0, 0);
  call(1, 0);
  std::vector<std::string> expected(5, "Module is none");
  expected.push_back("SnapToModule received a null-entity");
  EXPECT_EQ(g_reports, expected);
}

TEST_F(ConstructionCodeTest, AModuleReachedBeforeItsParentIsReported) {
  // a reaches b through b's second anchor; b hangs on c, which comes later.
  Module* a = MakeCoded("Battery");
  Anchor* aOut = MakeAnchor(a, ANCHOR_BALL);
  Module* b = MakeCoded("Gyro");
  Anchor* bIn = MakeAnchor(b, ANCHOR_BALL);
  Module* c = MakeCoded("Magnet");
  Anchor* cOut = MakeAnchor(c, ANCHOR_BALL);
  aOut->SetJointAnchor(bIn);
  // b's primary anchor is its first, so b hangs on c while a reaches b through bIn.
  Primary(b)->SetJointAnchor(cOut);
  LogRecorder log;
  EXPECT_STREQ(GetZentrobeCode(a, nullptr), "i0000__g0100__n0200__");
  // The failed condition line ends with c's id.
  EXPECT_TRUE(log.Contains("Condition (i < iNumCodes) || (iNumCodes == 0) failed.\nmodule not found: " +
                           std::to_string(c->GetId())));
  // Started from the module it hangs on, nothing is missing.
  LogRecorder quiet;
  // From c the same three modules give a different code and no log.
  EXPECT_STREQ(GetZentrobeCode(c, nullptr), "n0000__g0010__i0200__");
  EXPECT_TRUE(quiet.Lines().empty());
}

TEST_F(ConstructionCodeTest, PastSixtyFourModulesTheRestAreLeftOutWithOneLogLine) {
  Module* first = MakeCoded("Gyro");
  Module* previous = first;
  // A chain of 70 modules, each hanging on a new anchor of the one before.
  for (int i = 1; i < 70; ++i) {
    Anchor* out = MakeAnchor(previous, ANCHOR_BALL);
    Module* next = MakeCoded("Gyro");
    Primary(next)->SetJointAnchor(out);
    previous = next;
  }
  LogRecorder log;
  std::string code = GetZentrobeCode(first, nullptr);
  // Only 64 entries of seven characters are kept, and the cut is logged once rather than once per
  // dropped module.
  EXPECT_EQ(code.size(), 64u * 7u);
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(ConstructionCodeTest, SnapAllLaysOutAFiveModuleMachine) {
  std::vector<Module*> modules;
  std::vector<Anchor*> outs, ins;
  for (int i = 0; i < 5; ++i) {
    // Five bodies at scattered positions and turns, so every snap has a real offset and rotation
    // to undo.
    RigidBody* body = MakeBody({float(i) * 3.0f, float(i % 2), -float(i)});
    body->SetOrient(TurnZ(0.4f * float(i)));
    modules.push_back(MakeModule(body, {}));
    ins.push_back(MakeAnchor(modules.back(), ANCHOR_BALL, {-0.5f, 0, 0}, TurnZ(0.1f)));
    outs.push_back(MakeAnchor(modules.back(), ANCHOR_BALL, {0.5f, 0.2f, 0}));
  }
  // Each module's out anchor joins the next module's in anchor.
  for (int i = 1; i < 5; ++i) outs[size_t(i - 1)]->SetJointAnchor(ins[size_t(i)]);
  float3 rootPos = modules[0]->GetWorldPos();
  SnapAllToModule(modules[0]);
  for (int i = 1; i < 5; ++i) {
    float3 d = ins[size_t(i)]->GetWorldPos() - outs[size_t(i - 1)]->GetWorldPos();
    // After the snap, each in anchor sits on its partner's out anchor.
    EXPECT_LT(d.Length(), 1e-5f) << i;
  }
  // The root does not move; x is compared exactly.
  EXPECT_EQ(modules[0]->GetWorldPos().x, rootPos.x);
}

}  // namespace
