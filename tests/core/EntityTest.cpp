#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/GlobalStateFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/Signal.h"

namespace {

class Lamp : public Entity {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  const char* FillImplicitName(FixedString& buffer) override {
    buffer.Assign(implicitName.c_str());
    return buffer.text;
  }
  void ReceiveSignal(const Signal& signal) override { received.push_back(signal.target.GetId()); }
  ObjectId GetSignalRelay(int pin) override {
    askedPins.push_back(pin);
    if (pin != relayPin || !relay) return 0;
    return (relay->GetId() & ~kIdSuffixMask) | ObjectId(relayTargetPin) << 28;
  }

  std::string implicitName;
  std::vector<ObjectId> received;
  std::vector<int> askedPins;
  int relayPin = -1;
  Entity* relay = nullptr;
  int relayTargetPin = 0;  // the pin of the relay the signal goes on to
};
ClassType* Lamp::ClassRecord = nullptr;

class Fan : public Entity {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};
ClassType* Fan::ClassRecord = nullptr;

Entity* CreateLamp() { return new Lamp; }

class EntityTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    RegisterEntityClass();
    Lamp::ClassRecord = new ClassType("Lamp_Red", &CreateLamp, &Lamp::ClassRecord);
    Lamp::ClassRecord->SetParent(Entity::ClassRecord);
    Fan::ClassRecord = new ClassType("Fan", nullptr, &Fan::ClassRecord);
    Fan::ClassRecord->SetParent(Entity::ClassRecord);
  }
  void TearDown() override {
    SetEntityEventHooks({});
    GlobalStateTest::TearDown();
  }
  // Calls one of the Entity script methods with a block.
  static void CallMethod(Entity* object, const char* name, Word* block) {
    ScriptFunction* method = object->FindMethod(name);
    ASSERT_NE(method, nullptr) << name;
    method->Call(object, block);
  }
};

TEST_F(EntityTest, RegistrationOfTheRootClass) {
  ClassType* entity = Entity::ClassRecord;
  EXPECT_EQ(entity->GetClassIndex(), 0);
  EXPECT_EQ(entity->GetFactory(), nullptr);
  EXPECT_EQ(entity->GetParent(), nullptr);
  ASSERT_EQ(entity->GetNumProperties(), 1);
  EXPECT_STREQ(entity->GetProperty(0)->GetName(), "name");
  const char* methods[] = {"CastTo", "Delete", "GetImplicitName", "GetID"};
  ASSERT_EQ(entity->GetNumMethods(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(entity->GetMethod(i)->GetName(), methods[i]);
    EXPECT_EQ(entity->GetMethod(i)->GetFlags(), 66u);
    EXPECT_TRUE(entity->GetMethod(i)->HasNative());
  }
  RegisterEntityClass();  // once only
  EXPECT_EQ(GetClassCount(), 3);
}

TEST_F(EntityTest, RegisteringTheRootResetsTheIds) {
  ResetGlobalState();
  Lamp lamp;
  lamp.SetId(5);
  ASSERT_EQ(FindObjectById(5), &lamp);
  RegisterEntityClass();
  EXPECT_EQ(FindObjectById(5), nullptr);
}

TEST_F(EntityTest, DisplayNames) {
  struct Case {
    const char* name;
    const char* implicitName;
    const char* display;
  };
  const Case cases[] = {
      {"Bob", "left", "\"Bob\""},
      {"", "left", "<Lamp>(left)"},  // short name: up to the first '_'
      {"", "", "<Lamp_Red>"},
  };
  for (const Case& c : cases) {
    Lamp lamp;
    lamp.SetName(c.name);
    lamp.implicitName = c.implicitName;
    EXPECT_EQ(lamp.GetDisplayName(), c.display);
  }
  Entity plain;
  EXPECT_EQ(plain.GetDisplayName(), "<Entity>");
}

TEST_F(EntityTest, NamesWithLineFeedsAreIgnored) {
  Lamp lamp;
  lamp.SetName("first");
  lamp.SetName("two\nlines");
  EXPECT_STREQ(lamp.GetName(), "first");
  lamp.SetName(nullptr);
  EXPECT_STREQ(lamp.GetName(), "");
}

TEST_F(EntityTest, CastsFollowTheClassTree) {
  Lamp lamp;
  lamp.SetId(7);
  EXPECT_EQ(lamp.CastToClass(Entity::ClassRecord), &lamp);
  EXPECT_EQ(lamp.CastToClass(Lamp::ClassRecord), &lamp);
  EXPECT_EQ(lamp.CastToClass(Fan::ClassRecord), nullptr);
  EXPECT_EQ(lamp.CastToClass(nullptr), nullptr);

  struct Case {
    const char* className;
    Word result;
  };
  const Case cases[] = {{"Entity", 7}, {"Lamp_Red", 7}, {"Fan", 0}, {"NoSuchClass", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    Word block[2] = {0xFFFFFFFF, PointerToWord(c.className)};
    CallMethod(&lamp, "CastTo", block);
    EXPECT_EQ(block[0], c.result);
  }
}

TEST_F(EntityTest, ScriptMethods) {
  Entity* lamp = Lamp::ClassRecord->CreateInstance();
  lamp->SetId(12);
  static_cast<Lamp*>(lamp)->implicitName = "left";
  Word block[2] = {};
  CallMethod(lamp, "GetID", block);
  EXPECT_EQ(block[0], 12u);
  CallMethod(lamp, "GetImplicitName", block);
  EXPECT_STREQ(WordToPointer<const char>(block[0]), "left");

  CallMethod(lamp, "Delete", block);
  EXPECT_EQ(FindObjectById(12), nullptr);
  EXPECT_EQ(Lamp::ClassRecord->GetNumInstances(), 0);
}

TEST_F(EntityTest, ReflectionShortcuts) {
  Lamp lamp;
  EXPECT_EQ(lamp.GetNumProperties(), 1);
  EXPECT_EQ(lamp.GetProperty(0), lamp.FindProperty("name"));
  EXPECT_EQ(lamp.FindCustomProperty("name"), nullptr);  // no custom class
  EXPECT_NE(lamp.FindMethod("GetID"), nullptr);
}

TEST_F(EntityTest, PinNames) {
  Entity entity;
  EXPECT_STREQ(entity.GetInputName(0), "input0");
  EXPECT_STREQ(entity.GetInputName(7), "input7");
  EXPECT_STREQ(entity.GetOutputName(3), "output3");
  EXPECT_STREQ(entity.GetInputName(8), "");
  EXPECT_STREQ(entity.GetOutputName(-1), "");
  EXPECT_EQ(entity.GetOutputTarget(0).GetId(), 0u);
}

std::vector<ObjectId> g_announced;
Entity* g_deleteOnAnnounce = nullptr;

void Announce(Signal& signal) {
  g_announced.push_back(signal.target.GetId());
  if (g_deleteOnAnnounce) {
    delete g_deleteOnAnnounce;
    g_deleteOnAnnounce = nullptr;
  }
}

TEST_F(EntityTest, SignalsReachTheirPinsThroughRelays) {
  EntityEventHooks hooks;
  hooks.signalSent = &Announce;
  SetEntityEventHooks(hooks);
  g_announced.clear();
  Lamp sender, target, relay;
  sender.SetId(1);
  target.SetId(2);
  relay.SetId(3);
  target.relayPin = 3;
  target.relay = &relay;

  SendSignal(ObjectRef::FromId(1), ObjectRef::FromId(MakeObjectId(0, 2, 5)), &sender, 0.5f);
  EXPECT_EQ(target.askedPins, std::vector<int>{5});
  EXPECT_EQ(target.received, std::vector<ObjectId>{MakeObjectId(0, 2, 5)});  // pin bits kept

  // Pin 3 is relayed: the relay receives it on pin 0.
  SendSignal(ObjectRef::FromId(1), ObjectRef::FromId(MakeObjectId(0, 2, 3)), nullptr, 1.0f);
  EXPECT_EQ(target.askedPins.back(), 3);
  EXPECT_EQ(target.received.size(), 1u);
  EXPECT_EQ(relay.received, std::vector<ObjectId>{3});
  EXPECT_EQ(g_announced, (std::vector<ObjectId>{MakeObjectId(0, 2, 5), 3}));

  // Empty or dead targets: nothing, not even an announcement.
  SendSignal(ObjectRef::FromId(1), ObjectRef(), nullptr, 1.0f);
  SendSignal(ObjectRef::FromId(1), ObjectRef::FromId(40), nullptr, 1.0f);
  EXPECT_EQ(g_announced.size(), 2u);
}

TEST_F(EntityTest, ASignalWhoseTargetDiesOnTheAnnouncementIsDropped) {
  EntityEventHooks hooks;
  hooks.signalSent = &Announce;
  SetEntityEventHooks(hooks);
  g_announced.clear();
  auto* target = new Lamp;
  target->SetId(2);
  g_deleteOnAnnounce = target;
  SendSignal(ObjectRef(), ObjectRef::FromId(2), nullptr, 1.0f);
  EXPECT_EQ(g_announced.size(), 1u);
  EXPECT_EQ(g_deleteOnAnnounce, nullptr);  // deleted, and nothing crashed delivering to it
}

TEST_F(EntityTest, ARelayLoopIsCutOff) {
  LogRecorder log;
  Lamp a, b;
  a.SetId(1);
  b.SetId(2);
  a.relayPin = b.relayPin = 0;
  a.relay = &b;
  b.relay = &a;
  SendSignal(ObjectRef(), ObjectRef::FromId(1), nullptr, 1.0f);
  EXPECT_TRUE(log.Contains("relay chain"));
  EXPECT_TRUE(a.received.empty());
  EXPECT_TRUE(b.received.empty());
}

// Passes every signal it receives on to its output, as a signal node does.
class Repeater : public Entity {
 public:
  void ReceiveSignal(const Signal& signal) override {
    received++;
    SendSignal(ObjectRef::FromId(GetId()), output, nullptr, signal.value);
  }
  ObjectRef output;
  int received = 0;
};

TEST_F(EntityTest, OutputsWiredInALoopStopAtTheNestingLimit) {
  LogRecorder log;
  Repeater a, b;
  a.SetId(1);
  b.SetId(2);
  a.output = ObjectRef::FromId(2);
  b.output = ObjectRef::FromId(1);
  SendSignal(ObjectRef(), ObjectRef::FromId(1), nullptr, 1.0f);
  EXPECT_EQ(a.received + b.received, 256);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("signals nested deeper than 256"));

  // The limit counts nesting, not signals: the next one is delivered again.
  a.output = ObjectRef();
  SendSignal(ObjectRef(), ObjectRef::FromId(2), nullptr, 1.0f);
  EXPECT_EQ(a.received + b.received, 258);
}

// Passes every signal it receives on to both its outputs.
class Splitter : public Entity {
 public:
  void ReceiveSignal(const Signal& signal) override {
    received++;
    SendSignal(ObjectRef::FromId(GetId()), first, nullptr, signal.value);
    SendSignal(ObjectRef::FromId(GetId()), second, nullptr, signal.value);
  }
  ObjectRef first, second;
  int received = 0;
};

TEST_F(EntityTest, ALoopThatBranchesStopsAtTheNestingLimitWithOneLogLine) {
  // Both outputs wired to itself: each level would double the signals, so
  // only cutting everything until the outermost delivery returns ends it.
  LogRecorder log;
  Splitter splitter;
  splitter.SetId(1);
  splitter.first = splitter.second = ObjectRef::FromId(1);
  SendSignal(ObjectRef(), ObjectRef::FromId(1), nullptr, 1.0f);
  EXPECT_EQ(splitter.received, 256);
  EXPECT_EQ(log.Lines().size(), 1u);

  // The next signal is delivered again.
  splitter.first = splitter.second = ObjectRef();
  SendSignal(ObjectRef(), ObjectRef::FromId(1), nullptr, 1.0f);
  EXPECT_EQ(splitter.received, 257);
}

TEST_F(EntityTest, ARelayReceivesOnThePinItsHookNames) {
  Lamp target, relay;
  target.SetId(2);
  relay.SetId(MakeObjectId(0, 3, 4));  // an own id that carries a suffix
  target.relayPin = 1;
  target.relay = &relay;
  SendSignal(ObjectRef(), ObjectRef::FromId(MakeObjectId(0, 2, 1)), nullptr, 1.0f);
  EXPECT_EQ(relay.askedPins, std::vector<int>{0});
  EXPECT_EQ(relay.received, std::vector<ObjectId>{3});

  // A relay to pin 6 of the other object: asked for that pin, received on it.
  target.relayTargetPin = 6;
  SendSignal(ObjectRef(), ObjectRef::FromId(MakeObjectId(0, 2, 1)), nullptr, 1.0f);
  EXPECT_EQ(relay.askedPins.back(), 6);
  EXPECT_EQ(relay.received.back(), MakeObjectId(0, 3, 6));
}

std::vector<Entity*> g_unsubscribed;

TEST_F(EntityTest, DyingObjectsLeaveTheirSubscriptions) {
  EntityEventHooks hooks;
  hooks.unsubscribeAll = [](Entity* object) { g_unsubscribed.push_back(object); };
  SetEntityEventHooks(hooks);
  g_unsubscribed.clear();
  Entity* lamp = CreateInstanceOfClass("Lamp_Red");
  lamp->Destroy();
  EXPECT_EQ(g_unsubscribed, std::vector<Entity*>{lamp});
}

}  // namespace
