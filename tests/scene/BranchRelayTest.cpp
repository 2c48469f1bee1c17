// Signals into and out of a branch: relays pass a branch pin on to an inner
// node's pin, witness overrides are outputs after the relays, loops end at
// the relay depth limit, and a relay that is not a reference is reported and
// not used.
#include <gtest/gtest.h>

#include <string>

#include "common/DialogAnswerer.h"
#include "common/LogRecorder.h"
#include "core/Property.h"
#include "scene/BranchBindingsFixture.h"
#include "scene/SceneFile.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"

namespace scenefile_test {
namespace {

class BranchRelayTest : public BranchBindingsFixture {
 protected:
  static std::vector<std::string> Heard() {
    std::vector<std::string> heard;
    for (const Socket::Heard& h : Socket::Journal()) heard.push_back(h.socket + " pin " + std::to_string(h.pin));
    return heard;
  }
};

using Lines = std::vector<std::string>;

TEST_F(BranchRelayTest, ASignalOnPinZeroArrivesAtNodeSevenOnInputTwo) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  Branch* b = MakeBranch("b", "kit.branch", true);
  a->AddRelay(Inner(a, "s7"), 2);
  Property* relay = a->FindCustomProperty("relay_0");
  ASSERT_NE(relay, nullptr);
  EXPECT_STREQ(relay->GetHint(), "signal,default=7-2");
  EXPECT_EQ(a->GetRelayTarget(0), Inner(a, "s7")->GetId() | 2u << 28);
  EXPECT_EQ(relay->ReadValueAs<ObjectId>(a), Inner(a, "s7")->GetId() | 2u << 28);
  EXPECT_EQ(a->GetNumInputs(), 1);
  EXPECT_STREQ(a->GetInputName(0), "input27");
  EXPECT_STREQ(a->GetInputName(1), "");

  SendTo(a, 0, 0.5f);
  EXPECT_EQ(Heard(), Lines{"s7 pin 2"});
  EXPECT_EQ(Socket::Journal()[0].value, 0.5f);
  // The other instance relays to its own inner node, and its value (what a
  // saved scene carries) says so.
  EXPECT_TRUE(b->IsRelayed(Inner(b, "s7"), 2));
  EXPECT_EQ(relay->ReadValueAs<ObjectId>(b), Inner(b, "s7")->GetId() | 2u << 28);
  Inner(b, "s7")->SetName("s7 of b");
  SendTo(b, 0);
  EXPECT_EQ(Heard(), (Lines{"s7 pin 2", "s7 of b pin 2"}));
  // A pin beyond the relays and outputs is the branch's own.
  SendTo(a, 3);
  EXPECT_EQ(Socket::Journal().size(), 2u);
  // Adding the same relay again changes nothing.
  a->AddRelay(Inner(a, "s7"), 2);
  EXPECT_EQ(a->GetNumRelays(), 1);
}

TEST_F(BranchRelayTest, RemovingTheOnlyRelayAndSavingDropsItFromTheFile) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  a->AddRelay(Inner(a, "s7"), 2);
  ASSERT_TRUE(a->Save());
  EXPECT_NE(temp.Read("kit.branch").find("relay_0 <\"signal,default=7-2\">"), std::string::npos);
  a->RemoveRelay(Inner(a, "s7"), 2);
  EXPECT_EQ(a->GetNumRelays(), 0);
  ASSERT_TRUE(a->Save());
  EXPECT_EQ(temp.Read("kit.branch").find("relay_0"), std::string::npos);
  SendTo(a, 0);
  EXPECT_TRUE(Socket::Journal().empty());
}

TEST_F(BranchRelayTest, SavingWritesTheHintsOfTheRelaysCurrentTargets) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  a->AddRelay(Inner(a, "s7"), 2);
  a->AddRelay(Inner(a, "t3"), 0);
  // The inner node is renumbered, the other one goes.
  Inner(a, "s7")->TakeOverId(MakeObjectId(a->GetIdSystem(), 12));
  Inner(a, "t3")->Destroy();
  EXPECT_EQ(a->GetRelayTarget(0), MakeObjectId(a->GetIdSystem(), 12, 2));
  EXPECT_STREQ(a->GetInputName(0), "input212");
  EXPECT_STREQ(a->GetInputName(1), "null");
  ASSERT_TRUE(a->Save());
  std::string text = temp.Read("kit.branch");
  EXPECT_NE(text.find("relay_0 <\"signal,default=12-2\">"), std::string::npos) << text;
  // The emptied relay at the end is dropped and its hint left alone: number
  // 0 would name the branch itself.
  EXPECT_NE(text.find("relay_1 <\"signal,default=3\">"), std::string::npos) << text;
  EXPECT_EQ(a->GetNumRelays(), 1);
}

TEST_F(BranchRelayTest, RelaysSurviveSavingAndReloadingTheScene) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  a->AddRelay(Inner(a, "s7"), 4);
  a->AddRelay(Inner(a, "t3"), 0);
  ASSERT_TRUE(a->Save());
  MakeBranch("b", "kit.branch", true);
  ASSERT_TRUE(SaveSceneFile("relays.scene", root, 0, 0x803));
  root->Destroy();
  root = nullptr;
  SceneRoot = nullptr;
  Node* loaded = LoadSceneFile("relays.scene", 0, 0x1, nullptr, nullptr, nullptr);
  ASSERT_NE(loaded, nullptr);
  for (const char* name : {"a", "b"}) {
    Branch* branch = CastToBranch(loaded->FindByName(name));
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->GetRelayTarget(0), Inner(branch, "s7")->GetId() | 4u << 28) << name;
    EXPECT_EQ(branch->GetRelayTarget(1), Inner(branch, "t3")->GetId()) << name;
    SendTo(branch, 0);
  }
  EXPECT_EQ(Heard(), (Lines{"s7 pin 4", "s7 pin 4"}));
  loaded->Destroy();
}

TEST_F(BranchRelayTest, AWitnessOverrideIsAnOutputDeliveringToAnOutsideNode) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  auto* outside = Make<Socket>("outside", root);
  Socket* s7 = Inner<Socket>(a, "s7");
  ASSERT_TRUE(a->ToggleOverride(s7, PropertyOf(s7, "witness"), true));
  ASSERT_EQ(a->GetNumOutputs(), 1);
  EXPECT_STREQ(a->GetOutputName(0), "witness_id7");
  a->SetOutputTarget(0, ObjectRef::FromId(outside->GetId() | 3u << 28));
  EXPECT_EQ(s7->GetWitness(), outside->GetId() | 3u << 28);
  EXPECT_EQ(a->GetOutputTarget(0).GetId(), outside->GetId() | 3u << 28);

  // With no relays the output is pin 0; a relay moves it to pin 1.
  SendTo(a, 0);
  EXPECT_EQ(Heard(), Lines{"outside pin 3"});
  a->AddRelay(s7, 5);
  SendTo(a, 1);
  SendTo(a, 0);
  EXPECT_EQ(Heard(), (Lines{"outside pin 3", "outside pin 3", "s7 pin 5"}));
  EXPECT_EQ(a->GetOutputTarget(1).GetId(), 0u);
}

TEST_F(BranchRelayTest, RelaysAndOutputsThatLeadBackIntoABranchStopWithOneLogLine) {
  // Relay 0 aimed at the branch's own pin 0, as a hand-edited file may have it.
  WriteKitFile("self.branch", "customdeclarations {\nEntity relay_0 <\"signal,default=0\">\n}\n");
  Branch* self = MakeBranch("self", "self.branch", true);
  ASSERT_EQ(self->GetRelayTarget(0), MakeObjectId(self->GetIdSystem(), 0));
  {
    LogRecorder log;
    SendTo(self, 0);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("relay chain"));
  }

  // Two branches whose outputs lead to each other's output pin.
  Branch* a = MakeBranch("a", "kit.branch", false);
  Branch* b = MakeBranch("b", "kit.branch", true);
  ASSERT_TRUE(a->ToggleOverride(Inner(a, "s7"), PropertyOf(Inner(a, "s7"), "witness"), true));
  a->SetOutputTarget(0, ObjectRef::FromId(b->GetId()));
  b->SetOutputTarget(0, ObjectRef::FromId(a->GetId()));
  LogRecorder log;
  SendTo(a, 0);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("relay chain"));
  EXPECT_TRUE(Socket::Journal().empty());
}

TEST_F(BranchRelayTest, ARelayThatIsNotAReferenceIsReportedAndNotUsed) {
  WriteKitFile("odd.branch", "customdeclarations {\nint relay_0 <\"signal,default=7-2\">\n}\n");
  SetLogMask("error");
  DialogAnswerer::Instance().Expect(1);  // ignore once
  Branch* odd = MakeBranch("odd", "odd.branch", true);
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  const platform::DialogRequest& box = DialogAnswerer::Instance().Shown()[0];
  EXPECT_EQ(box.title, "Assertion failed (error)");
  EXPECT_EQ(box.text, "Condition prop->IsReference() failed.\nRelays must be of type Node <\"signal\">");
  EXPECT_EQ(odd->GetRelayTarget(0), 0u);
  SendTo(odd, 0);
  EXPECT_TRUE(Socket::Journal().empty());
}

}  // namespace
}  // namespace scenefile_test
