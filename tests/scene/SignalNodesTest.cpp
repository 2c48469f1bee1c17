#include <string>
#include <vector>

#include "SignalFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "scene/SceneFile.h"
#include "scene/SignalNodes.h"
#include "scene/SignalReceiverMap.h"

namespace {

class SignalNodesTest : public SignalTest {
 protected:
  // A receiver named name whose witness0 is listener (when given).
  SignalReceiver* MakeReceiver(const char* name, SignalListener* listener = nullptr) {
    auto* receiver = Make<SignalReceiver>("receiver");
    receiver->SetSignalName(name);
    if (listener) receiver->SetOutputTarget(0, ObjectRef::FromId(listener->GetId()));
    return receiver;
  }
  SignalEmitter* MakeEmitter(const char* name) {
    auto* emitter = Make<SignalEmitter>("emitter");
    emitter->SetSignalName(name);
    return emitter;
  }
};

TEST_F(SignalNodesTest, AMultiplierPassesTheIncomingSignalToItsSetOutputsInOrder) {
  auto* multiplier = Make<EventMultiplier>("multiplier");
  SignalListener* sender = MakeListener("sender");
  SignalListener* activator = MakeListener("activator");
  const struct {
    int output;
    const char* listener;
    int pin;
  } wiring[] = {{7, "seven", 0}, {0, "zero", 2}, {3, "three", 5}};
  for (const auto& wire : wiring) {
    SignalListener* listener = MakeListener(wire.listener);
    multiplier->SetOutputTarget(wire.output, ObjectRef::FromId(PinOf(listener, wire.pin)));
  }

  Send(sender, multiplier, 0, 0.75f, activator);

  ASSERT_EQ(Hearers(), "zero three seven");
  const int pins[] = {2, 5, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(HeardLog()[i].caller, sender->GetId()) << i;  // not the multiplier
    EXPECT_EQ(HeardLog()[i].activator, activator->GetId()) << i;
    EXPECT_EQ(HeardLog()[i].value, 0.75f) << i;
    EXPECT_EQ(HeardLog()[i].pin, pins[i]) << i;
  }
}

TEST_F(SignalNodesTest, AFilterPassesOnlySignalsFromACallerOfExactlyItsName) {
  const struct {
    const char* callerName;
    bool passes;
  } cases[] = {{"door", true}, {"Door", false}, {"doors", false}, {"", false}};
  for (const auto& row : cases) {
    HeardLog().clear();
    auto* filter = Make<SignalFilter>("filter");
    filter->SetFilterName("door");
    SignalListener* out = MakeListener("out");
    filter->SetOutputTarget(0, ObjectRef::FromId(out->GetId()));
    SignalListener* caller = MakeListener(row.callerName);
    Send(caller, filter, 0, 2.0f);
    EXPECT_EQ(HeardLog().size(), row.passes ? 1u : 0u) << row.callerName;
    if (row.passes) {
      EXPECT_EQ(HeardLog()[0].caller, caller->GetId());
    }
  }
}

TEST_F(SignalNodesTest, AFilterWhoseCallerIsGoneOrWithoutOutputPassesNothing) {
  auto* filter = Make<SignalFilter>("filter");
  filter->SetFilterName("door");
  SignalListener* out = MakeListener("out");
  SignalListener* door = MakeListener("door");
  ObjectId doorId = door->GetId();
  door->Destroy();
  filter->SetOutputTarget(0, ObjectRef::FromId(out->GetId()));
  SendSignal(ObjectRef::FromId(doorId), ObjectRef::FromId(filter->GetId()), nullptr, 1.0f);

  SignalListener* door2 = MakeListener("door");
  filter->SetOutputTarget(0, ObjectRef());
  Send(door2, filter);
  EXPECT_TRUE(HeardLog().empty());
}

TEST_F(SignalNodesTest, ReceiversAreMatchedWithoutCaseInTheOrderTheirNamesWereSet) {
  MakeReceiver("Go", MakeListener("first"));
  MakeReceiver("go", MakeListener("second"));
  MakeReceiver("Gone", MakeListener("other"));
  SignalListener* sender = MakeListener("sender");
  Send(sender, MakeEmitter("GO"), 0, 3.0f);
  EXPECT_EQ(Hearers(), "first second");
  EXPECT_EQ(HeardLog()[0].caller, sender->GetId());
  EXPECT_EQ(HeardLog()[1].value, 3.0f);
  EXPECT_EQ(SignalReceiverMap::GetReceivers("gO").size(), 2u);
}

TEST_F(SignalNodesTest, AllSixOutputsOfAReceiverArePassedInOrder) {
  SignalReceiver* receiver = MakeReceiver("all");
  const char* names[] = {"o5", "o4", "o3", "o2", "o1", "o0"};
  for (int pin = 5; pin >= 0; --pin) receiver->SetOutputTarget(pin, ObjectRef::FromId(MakeListener(names[pin])->GetId()));
  receiver->SetOutputTarget(2, ObjectRef());
  Send(MakeListener("sender"), MakeEmitter("all"));
  EXPECT_EQ(Hearers(), "o5 o4 o2 o1 o0");
}

TEST_F(SignalNodesTest, ALongNameIsCutTo31CharactersAndMatchedOnThem) {
  const std::string name40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  SignalReceiver* receiver = MakeReceiver(name40.c_str(), MakeListener("heard"));
  EXPECT_EQ(std::string(receiver->GetSignalName()), name40.substr(0, 31));
  EXPECT_EQ(std::string(receiver->GetImplicitName()), name40.substr(0, 31));

  // Another 40-character name that shares the first 31 characters reaches it.
  Signal signal;
  EXPECT_EQ(BroadcastNamedSignal((name40.substr(0, 31) + "xxxxxxxxx").c_str(), signal), 1);
  EXPECT_EQ(BroadcastNamedSignal(name40.substr(0, 30).c_str(), signal), 0);
  EXPECT_EQ(Hearers(), "heard");
}

TEST_F(SignalNodesTest, RenamingAReceiverMovesItToTheNewEntry) {
  SignalReceiver* receiver = MakeReceiver("old", MakeListener("heard"));
  MakeReceiver("new", MakeListener("already"));
  receiver->SetSignalName("new");
  Signal signal;
  EXPECT_EQ(BroadcastNamedSignal("old", signal), 0);  // the emptied entry stays
  EXPECT_TRUE(SignalReceiverMap::HasEntry("old"));
  EXPECT_TRUE(HeardLog().empty());
  EXPECT_EQ(BroadcastNamedSignal("NEW", signal), 2);
  EXPECT_EQ(Hearers(), "already heard");
}

TEST_F(SignalNodesTest, ABroadcastWithoutEntryDoesNothing) {
  Signal signal;
  EXPECT_EQ(BroadcastNamedSignal("nobody", signal), 0);
  EXPECT_EQ(BroadcastNamedSignal(nullptr, signal), 0);
}

TEST_F(SignalNodesTest, AReceiverDestroyedOrAddedMidBroadcastIsSkippedOrLeftOut) {
  SignalListener* first = MakeListener("first");
  SignalReceiver* r1 = MakeReceiver("x", first);
  SignalReceiver* r2 = MakeReceiver("x", MakeListener("second"));
  MakeReceiver("x", MakeListener("third"));
  SignalReceiver* r4 = MakeReceiver("x", MakeListener("fourth"));
  r4->SetOutputTarget(1, ObjectRef::FromId(MakeListener("fourth-b")->GetId()));
  // first kills the next receiver, renames the fourth away after it is reached
  // once, adds a new receiver, and kills its own receiver (whose second output
  // must then stay silent).
  r1->SetOutputTarget(1, ObjectRef::FromId(MakeListener("never")->GetId()));
  first->action = [&](SignalListener*) {
    first->action = nullptr;
    r2->Destroy();
    MakeReceiver("x", MakeListener("added"));
    r1->Destroy();
  };
  SignalListener* fourth = static_cast<SignalListener*>(FindNodeById(r4->GetWitnessId(0)));
  fourth->action = [&](SignalListener*) { r4->SetSignalName("elsewhere"); };

  Signal signal;
  EXPECT_EQ(BroadcastNamedSignal("x", signal), 4);
  EXPECT_EQ(Hearers(), "first third fourth");

  HeardLog().clear();
  fourth->action = nullptr;
  EXPECT_EQ(BroadcastNamedSignal("x", signal), 2);
  EXPECT_EQ(Hearers(), "third added");
}

TEST_F(SignalNodesTest, AReceiverWithAnEmptyNameLeavesTheMapWhenItDies) {
  SignalReceiver* receiver = MakeReceiver("", MakeListener("heard"));
  Signal signal;
  EXPECT_EQ(BroadcastNamedSignal("", signal), 1);
  receiver->Destroy();
  EXPECT_EQ(BroadcastNamedSignal("", signal), 0);

  SignalReceiver* renamed = MakeReceiver("", MakeListener("renamed"));
  renamed->SetSignalName("later");
  EXPECT_EQ(BroadcastNamedSignal("", signal), 0);
  EXPECT_EQ(BroadcastNamedSignal("later", signal), 1);
}

TEST_F(SignalNodesTest, ARoutingLoopStopsAtTheNestingLimitWithOneLogLine) {
  struct Wiring {
    const char* name;
    std::function<Node*()> build;  // returns the node to signal
  };
  const Wiring loops[] = {
      {"emitter reached by its own receiver",
       [this]() -> Node* {
         SignalEmitter* emitter = MakeEmitter("loop");
         SignalReceiver* receiver = MakeReceiver("loop");
         receiver->SetOutputTarget(0, ObjectRef::FromId(emitter->GetId()));
         receiver->SetOutputTarget(3, ObjectRef::FromId(emitter->GetId()));
         return emitter;
       }},
      {"multiplier wired to itself on every output",
       [this]() -> Node* {
         auto* multiplier = Make<EventMultiplier>("self");
         for (int pin = 0; pin < EventMultiplier::kOutputCount; ++pin)
           multiplier->SetOutputTarget(pin, ObjectRef::FromId(multiplier->GetId()));
         return multiplier;
       }},
  };
  for (const Wiring& loop : loops) {
    Node* start = loop.build();
    LogRecorder log;
    Send(MakeListener("sender"), start);
    EXPECT_EQ(log.Lines().size(), 1u) << loop.name;
    EXPECT_TRUE(log.Contains("nested deeper than 256")) << loop.name;
  }
}

TEST_F(SignalNodesTest, PinsAndOutputsOfEachClass) {
  const struct {
    const char* className;
    int inputs;
    int outputs;
  } cases[] = {{"EventMultiplier", 1, 8}, {"SignalFilter", 1, 1}, {"SignalEmitter", 1, 0}, {"SignalReceiver", 0, 6}};
  SignalListener* target = MakeListener("target");
  ObjectId aimed = PinOf(target, 4);
  for (const auto& row : cases) {
    Entity* node = CreateInstanceOfClass(row.className);
    ASSERT_NE(node, nullptr) << row.className;
    EXPECT_EQ(node->GetClass()->GetCategory(), "Behaviour") << row.className;
    EXPECT_EQ(node->GetNumInputs(), row.inputs) << row.className;
    EXPECT_EQ(node->GetNumOutputs(), row.outputs) << row.className;
    for (int pin = 0; pin < row.outputs; ++pin) {
      node->SetOutputTarget(pin, ObjectRef::FromId(aimed));
      EXPECT_EQ(node->GetOutputTarget(pin).GetId(), aimed) << row.className << " " << pin;
    }
    node->SetOutputTarget(row.outputs, ObjectRef::FromId(aimed));  // beyond the outputs: ignored
    EXPECT_EQ(node->GetOutputTarget(row.outputs).GetId(), 0u) << row.className;
    static_cast<Node*>(node)->Destroy();
  }
}

TEST_F(SignalNodesTest, WitnessesAreSignalReferencePropertiesThatEmptyWhenTheirTargetDies) {
  auto* multiplier = Make<EventMultiplier>("multiplier");
  Property* witness7 = multiplier->FindProperty("witness7");
  ASSERT_NE(witness7, nullptr);
  EXPECT_STREQ(witness7->GetHint(), "signal");
  EXPECT_NE(Make<SignalFilter>("filter")->FindProperty("witness"), nullptr);
  EXPECT_EQ(Make<SignalReceiver>("receiver")->FindProperty("witness6"), nullptr);

  SignalListener* target = MakeListener("target");
  std::string text = std::to_string(IdNumber(target->GetId())) + "-3";
  witness7->SetFromText(multiplier, text.c_str());
  EXPECT_EQ(multiplier->GetOutputTarget(7).GetId(), PinOf(target, 3));
  target->Destroy();
  EXPECT_EQ(multiplier->GetOutputTarget(7).GetId(), 0u);
}

TEST_F(SignalNodesTest, ANodeThatASignalItPassesOnDestroysStopsPassingItOn) {
  auto* multiplier = Make<EventMultiplier>("multiplier");
  SignalListener* killer = MakeListener("killer");
  multiplier->SetOutputTarget(0, ObjectRef::FromId(killer->GetId()));
  multiplier->SetOutputTarget(1, ObjectRef::FromId(MakeListener("after")->GetId()));
  killer->action = [&](SignalListener*) { multiplier->Destroy(); };
  Send(MakeListener("sender"), multiplier);
  // The walk ran on a copy of the outputs, so "after" is still told.
  EXPECT_EQ(Hearers(), "killer after");
}

TEST_F(SignalNodesTest, ACopiedSceneKeepsItsWiringAndItsReceiversJoinTheMap) {
  Folder* scene = Make<Folder>("scene");
  auto* multiplier = Make<EventMultiplier>("multiplier", scene);
  auto* filter = Make<SignalFilter>("filter", scene);
  filter->SetFilterName("door");
  auto* receiver = Make<SignalReceiver>("receiver", scene);
  receiver->SetSignalName("wired");
  SignalListener* out = MakeListener("out", scene);
  multiplier->SetOutputTarget(2, ObjectRef::FromId(PinOf(filter, 0)));
  filter->SetOutputTarget(0, ObjectRef::FromId(PinOf(out, 5)));
  receiver->SetOutputTarget(4, ObjectRef::FromId(PinOf(multiplier, 0)));

  Node* copy = CloneSubTree(scene, false, false, false);
  ASSERT_NE(copy, nullptr);
  copy->AttachAsLastChild(world);
  auto* copiedFilter = static_cast<SignalFilter*>(copy->FindByName("filter"));
  Node* copiedOut = copy->FindByName("out");
  ASSERT_NE(copiedFilter, nullptr);
  ASSERT_NE(copiedOut, nullptr);
  EXPECT_STREQ(copiedFilter->GetFilterName(), "door");
  EXPECT_EQ(copy->FindByName("multiplier")->GetOutputTarget(2).GetId(), PinOf(copiedFilter, 0));
  EXPECT_EQ(copiedFilter->GetOutputTarget(0).GetId(), PinOf(copiedOut, 5));
  EXPECT_EQ(SignalReceiverMap::GetReceivers("wired").size(), 2u);

  // A broadcast runs through both copies of the wiring when "door" calls.
  Signal signal;
  signal.caller = ObjectRef::FromId(MakeListener("door")->GetId());
  EXPECT_EQ(BroadcastNamedSignal("wired", signal), 2);
  EXPECT_EQ(Hearers(), "out out");
  EXPECT_EQ(HeardLog()[1].pin, 5);
}

class SignalReceiverMapTest : public GlobalStateTest {};

TEST_F(SignalReceiverMapTest, TheClassCleanUpClearsTheMap) {
  RegisterSignalReceiverClass();
  auto* receiver = static_cast<SignalReceiver*>(SignalReceiver::ClassRecord->CreateInstance());
  receiver->SetSignalName("kept");
  receiver->Destroy();
  EXPECT_TRUE(SignalReceiverMap::HasEntry("kept"));
  ResetGlobalState();
  EXPECT_FALSE(SignalReceiverMap::HasEntry("kept"));
}

}  // namespace
