#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SceneFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/ObjectRef.h"
#include "core/ScriptFunction.h"
#include "core/Signal.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"

namespace {

class NamedEventsTest : public SceneTest {
 protected:
  // Probes named after themselves, each its own root unless parent is given.
  std::map<std::string, Probe*> probes;
  void Restart() {
    TearDown();
    SetUp();
    probes.clear();
  }
  Probe* Add(const char* name, ClassType* type = nullptr, Node* parent = nullptr) {
    Probe* probe = Make(name, parent, type);
    probes[name] = probe;
    return probe;
  }
  // Destroys the named probe when it is still alive (by name, since it may be gone).
  static std::function<void(Probe*)> Deleting(std::vector<std::string> names, Probe* root) {
    return [names, root](Probe* self) {
      self->action = nullptr;
      for (const std::string& name : names)
        for (Node* node = root; node; node = node->GetNext(true))
          if (node->GetName() == name) {
            node->Destroy();
            break;
          }
    };
  }
};

TEST_F(NamedEventsTest, WithoutSubscribersAnEventSucceeds) {
  EXPECT_TRUE(SendEvent("ping", nullptr, false));
  EXPECT_TRUE(SendEvent("ping", Add("p"), true));
  EXPECT_TRUE(Journal().empty());
}

// Objects first in subscription order; then per class subscription the owner
// class's instances in instance order, then its subclasses depth first.
TEST_F(NamedEventsTest, DeliveryOrder) {
  struct Case {
    std::vector<const char*> classes;  // class subscriptions, in order
    const char* expected;
  };
  const Case cases[] = {
      {{}, "o1 p2"},
      {{"Probe"}, "o1 p2 p1 p2 a1 a11 b1"},
      {{"SubB"}, "o1 p2 p1 p2 a1 a11 b1"},  // SubB inherits ping: the walk starts at Probe
      {{"SubA1"}, "o1 p2 a11"},             // SubA1 has its own ping
      {{"SubA1", "Probe"}, "o1 p2 a11 p1 p2 a1 a11 b1"},
      {{"Outsider"}, "o1 p2 o1"},           // not a node: always enabled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Restart();
    Add("p1");
    Add("a1", SubA::ClassRecord);
    Add("p2");
    Add("b1", SubB::ClassRecord);
    Add("a11", SubA1::ClassRecord);
    Entity* outsider = Outsider::ClassRecord->CreateInstance();
    outsider->SetName("o1");
    SubscribeToEvent("ping", outsider);
    SubscribeToEvent("ping", probes["p2"]);
    for (const char* name : c.classes) SubscribeClassToEvent("ping", FindClass(name));
    EXPECT_TRUE(SendEvent("ping", nullptr, false));
    EXPECT_EQ(ReceiversOf("ping"), c.expected);
    outsider->Destroy();
  }
}

TEST_F(NamedEventsTest, DisabledReceiversAreSkippedUnlessForced) {
  Probe* on = Add("on");
  Probe* off = Add("off");
  Probe* under = Add("under", nullptr, off);  // switched on, but its parent is off
  off->SetEnabled(false);
  ASSERT_TRUE(under->HasFlag(NODE_ENABLED));
  Entity* outsider = Outsider::ClassRecord->CreateInstance();
  outsider->SetName("o");
  for (Entity* object : {outsider, static_cast<Entity*>(on), static_cast<Entity*>(off), static_cast<Entity*>(under)})
    SubscribeToEvent("ping", object);
  SubscribeClassToEvent("ping", Probe::ClassRecord);
  const std::pair<bool, const char*> cases[] = {
      {false, "o on on"},
      {true, "o on off under on off under"},
  };
  for (auto& [forced, expected] : cases) {
    Journal().clear();
    EXPECT_TRUE(SendEvent("ping", nullptr, forced));
    EXPECT_EQ(ReceiversOf("ping"), expected) << forced;
  }
  outsider->Destroy();
}

TEST_F(NamedEventsTest, CancelStopsTheRestAndReturnsFalse) {
  // x1 and x2 subscribe as objects (they are in no instance list); then SubA1
  // (its own ping: a11) and Probe (p1 p2, then SubA: a1, SubA1: a11, SubB: b1).
  struct Case {
    const char* canceller;
    const char* expected;
    bool result;
  };
  const Case cases[] = {
      {"", "x1 x2 a11 p1 p2 a1 a11 b1", true},
      {"x1", "x1", false},  // later objects and every class get nothing
      {"x2", "x1 x2", false},
      {"a11", "x1 x2 a11", false},                // the next class subscription gets nothing
      {"p1", "x1 x2 a11 p1 p2", false},           // its class mate still gets it, subclasses not
      {"a1", "x1 x2 a11 p1 p2 a1 b1", false},     // SubA1 below is skipped, SubB was queued above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.canceller);
    Restart();
    for (const char* name : {"x1", "x2"}) {
      probes[name] = new Probe;
      probes[name]->SetName(name);
      SubscribeToEvent("ping", probes[name]);
    }
    Add("p1");
    Add("p2");
    Add("a1", SubA::ClassRecord);
    Add("a11", SubA1::ClassRecord);
    Add("b1", SubB::ClassRecord);
    SubscribeClassToEvent("ping", SubA1::ClassRecord);
    SubscribeClassToEvent("ping", Probe::ClassRecord);
    if (c.canceller[0]) probes[c.canceller]->cancels = true;
    EXPECT_EQ(SendEvent("ping", nullptr, false), c.result);
    EXPECT_EQ(ReceiversOf("ping"), c.expected);
    // The flag does not outlive the delivery: the next event goes through.
    probes[c.canceller[0] ? c.canceller : "p1"]->cancels = false;
    EXPECT_TRUE(SendEvent("ping", nullptr, false));
  }
}

TEST_F(NamedEventsTest, NestedCancelsDoNotLeak) {
  // "outer" reaches first, then second (object subscribers of ping); first sends
  // "pong" while it handles ping, and pong's receiver may cancel it.
  struct Case {
    const char* what;
    bool firstCancelsOuter;
    bool pongCancelled;
    bool outerResult;
    const char* pings;
  };
  const Case cases[] = {
      {"nothing cancelled", false, false, true, "first second"},
      {"inner cancel stays inside", false, true, true, "first second"},
      {"outer cancel survives an inner event", true, false, false, "first"},
      {"outer cancel survives an inner cancel", true, true, false, "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Probe* first = Add("first");
    Probe* second = Add("second");
    Probe* inner = Add("inner");
    SubscribeToEvent("ping", first);
    SubscribeToEvent("ping", second);
    SubscribeToEvent("pong", inner);
    inner->cancels = c.pongCancelled;
    first->cancels = c.firstCancelsOuter;
    bool innerResult = true;
    first->action = [&](Probe*) { innerResult = SendEvent("pong", nullptr, false); };
    EXPECT_EQ(SendEvent("ping", nullptr, false), c.outerResult);
    EXPECT_EQ(innerResult, !c.pongCancelled);
    EXPECT_EQ(ReceiversOf("ping"), c.pings);
    EXPECT_EQ(ReceiversOf("pong"), "inner");
  }
}

TEST_F(NamedEventsTest, DoubleSubscriptionsDeliverTwice) {
  Probe* p = Add("p");
  Probe* q = Add("q");
  SubscribeToEvent("ping", p);
  SubscribeToEvent("ping", q);
  SubscribeToEvent("ping", p);
  EXPECT_EQ(GetNumEventSubscribers("ping"), 3);
  SendEvent("ping", nullptr, false);
  EXPECT_EQ(ReceiversOf("ping"), "p q p");
  UnsubscribeFromEvent("ping", p);  // removes both
  Journal().clear();
  SendEvent("ping", nullptr, false);
  EXPECT_EQ(ReceiversOf("ping"), "q");
  // A class subscribed twice walks its instances twice.
  SubscribeClassToEvent("pong", SubB::ClassRecord);
  SubscribeClassToEvent("pong", SubB::ClassRecord);
  SendEvent("pong", nullptr, false);
  EXPECT_EQ(ReceiversOf("pong"), "p q p q");
}

TEST_F(NamedEventsTest, DeletionDuringDelivery) {
  // Object subscribers x1 x2 x3 (plain probes, in no instance list), then the
  // class SubA1 with instances s1 s2 s3. `actor` deletes `victims` on receipt.
  struct Case {
    const char* actor;
    std::vector<std::string> victims;
    const char* expected;
  };
  const Case cases[] = {
      {"x1", {"x1"}, "x1 x2 x3 s1 s2 s3"},
      {"x1", {"x2"}, "x1 x3 s1 s2 s3"},
      {"x2", {"x1"}, "x1 x2 x3 s1 s2 s3"},
      {"x1", {"s2"}, "x1 x2 x3 s1 s3"},
      {"s1", {"s2", "s3"}, "x1 x2 x3 s1"},
      {"s2", {"s2", "x1"}, "x1 x2 x3 s1 s2 s3"},
      {"x1", {"x3", "x2", "s1", "s2", "s3", "x1"}, "x1"},
      {"x2", {"tree"}, "x1 x2 s1"},  // x3, s2 and s3 hang below "tree"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Restart();
    Probe* holder = Add("holder");  // every probe hangs below it, so the actor can find victims
    Probe* tree = Add("tree", nullptr, holder);
    for (const char* name : {"x1", "x2", "x3"}) {
      probes[name] = new Probe;
      probes[name]->SetName(name);
      probes[name]->AttachAsLastChild(std::string(name) == "x3" ? tree : holder);
      SubscribeToEvent("ping", probes[name]);
    }
    Add("s1", SubA1::ClassRecord, holder);
    Add("s2", SubA1::ClassRecord, tree);
    Add("s3", SubA1::ClassRecord, tree);
    SubscribeClassToEvent("ping", SubA1::ClassRecord);
    probes[c.actor]->action = Deleting(c.victims, holder);
    EXPECT_TRUE(SendEvent("ping", nullptr, false));
    EXPECT_EQ(ReceiversOf("ping"), c.expected);
    // The dead are gone from the subscriptions; the next event reaches the survivors.
    std::multiset<std::string> survivors;
    for (Node* node = holder->GetFirstChild(); node; node = node->GetNext(true))
      if (node != tree) survivors.insert(node->GetName());
    Journal().clear();
    SendEvent("ping", nullptr, false);
    std::multiset<std::string> reached;
    for (const Receipt& receipt : Journal()) reached.insert(receipt.receiver);
    EXPECT_EQ(reached, survivors);
  }
}

TEST_F(NamedEventsTest, SubscribersAddedDuringDeliveryHearTheNextEvent) {
  Probe* first = Add("first");
  Probe* late = Add("late");
  SubscribeToEvent("ping", first);
  first->action = [late](Probe* self) {
    SubscribeToEvent("ping", late);
    self->action = nullptr;
  };
  SendEvent("ping", nullptr, false);
  EXPECT_EQ(ReceiversOf("ping"), "first");
  SendEvent("ping", nullptr, false);
  EXPECT_EQ(ReceiversOf("ping"), "first first late");
}

TEST_F(NamedEventsTest, ArgumentBlocksAreRealAndReachEachReceiverUnchanged) {
  Probe* subject = Add("subject");
  subject->AttachTo(Add("parent"));
  Probe* p = Add("p");
  Probe* q = Add("q");
  SubscribeToEvent("ping", p);
  SubscribeToEvent("ping", q);
  SubscribeClassToEvent("ping", SubB::ClassRecord);  // every probe, after p and q
  uint32 flagsBefore = subject->GetFlags();
  ObjectId idBefore = subject->GetId();

  struct Case {
    const char* what;
    std::function<bool()> send;
    std::vector<Word> words;  // words 0..4 as each receiver sees them
  };
  EventArgs args;
  args.Push(7).Push(8).Push(9);
  const Case cases[] = {
      {"object", [&] { return SendEvent("ping", subject, true); }, {0, idBefore, 0, 0, 0}},
      {"event args", [&] { return SendEvent("ping", &args, true); }, {7, 8, 9, 0, 0}},
      {"nothing", [] { return SendEvent("ping", nullptr, true); }, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Journal().clear();
    EXPECT_TRUE(c.send());
    ASSERT_EQ(Journal().size(), 6u);  // p q, then subject parent p q
    // Every handler writes its result into word 0; no one sees another's.
    for (const Receipt& receipt : Journal())
      EXPECT_EQ(std::vector<Word>(receipt.words, receipt.words + 5), c.words) << receipt.receiver;
  }
  EXPECT_EQ(subject->GetFlags(), flagsBefore);
  EXPECT_EQ(subject->GetId(), idBefore);
  EXPECT_EQ(args.words[0], 7u);
  EXPECT_EQ(args.count, 3u);
}

TEST_F(NamedEventsTest, EventArgsHoldSixteenWords) {
  EventArgs args;
  for (Word i = 0; i < 16; ++i) args.Push(i);
  LogRecorder log;
  args.Push(99);
  EXPECT_EQ(args.count, 16u);
  EXPECT_EQ(args.words[15], 15u);
  EXPECT_TRUE(log.Contains("EventArgs::Push"));
}

TEST_F(NamedEventsTest, HandlersWiderThanTheEventBlockAreSkipped) {
  std::string signature = "wide(";
  for (int i = 0; i < 16; ++i) signature += i ? ",quaternion" : "quaternion";  // 64 words
  signature += ")";
  Probe::ClassRecord->AddMethod(signature.c_str(), Native<&Probe::OnPing>, FUNCTION_HANDLER);
  Probe* p = Add("p");
  SubscribeToEvent("wide", p);
  LogRecorder log;
  EXPECT_TRUE(SendEvent("wide", nullptr, true));
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(log.Contains("\"wide\" needs more than 64 words"));
}

TEST_F(NamedEventsTest, SubscriptionsWithoutMethodsAndDeadObjects) {
  Entity* outsider = Outsider::ClassRecord->CreateInstance();
  SubscribeToEvent("pong", outsider);  // Outsider has no pong: kept, skipped
  EXPECT_EQ(GetNumEventSubscribers("pong"), 1);
  SubscribeClassToEvent("pong", Outsider::ClassRecord);  // adds nothing
  SubscribeClassToEvent("nosuchevent", Probe::ClassRecord);
  Probe* p = Add("p");
  SubscribeToEvent("pong", p);
  SubscribeToEvent("ping", p);
  EXPECT_TRUE(SendEvent("pong", nullptr, false));
  EXPECT_EQ(ReceiversOf("pong"), "p");
  outsider->Destroy();
  p->Destroy();
  EXPECT_EQ(GetNumEventSubscribers("pong"), 0);
  EXPECT_EQ(GetNumEventSubscribers("ping"), 0);
  Journal().clear();
  EXPECT_TRUE(SendEvent("ping", nullptr, false));
  EXPECT_TRUE(Journal().empty());
}

TEST_F(NamedEventsTest, ClearEventSubscriptionsDuringDelivery) {
  Probe* first = Add("first");
  Probe* second = Add("second");
  SubscribeToEvent("ping", first);
  SubscribeToEvent("ping", second);
  SubscribeClassToEvent("ping", Probe::ClassRecord);
  first->action = [](Probe* self) {
    self->action = nullptr;
    ClearEventSubscriptions();
  };
  EXPECT_TRUE(SendEvent("ping", nullptr, false));
  EXPECT_EQ(ReceiversOf("ping"), "first");
  EXPECT_EQ(GetNumEventSubscribers("ping"), 0);
}

TEST_F(NamedEventsTest, CallScriptFunction) {
  Probe* p = Add("p");
  Word block[5] = {0, 42, 0, 0, 0};
  EXPECT_TRUE(CallScriptFunction(p, "ping", block));
  EXPECT_EQ(block[0], 0xDEADBEEFu);  // the caller's own block gets the result
  EXPECT_EQ(Journal().back().words[1], 42u);
  EXPECT_FALSE(CallScriptFunction(p, "nosuchmethod", block));
  EXPECT_FALSE(CallScriptFunction(nullptr, "ping", block));
  EXPECT_FALSE(CallScriptFunction(p, nullptr, block));
}

TEST_F(NamedEventsTest, CallScriptFunctionInSubtree) {
  // root > (a > a1, b > b1, c); b is switched off.
  struct Case {
    bool forced;
    const char* actor;
    std::vector<std::string> victims;
    const char* expected;
  };
  const Case cases[] = {
      {false, "", {}, "root a a1 c"},
      {true, "", {}, "root a a1 b b1 c"},
      {true, "a", {"a1", "c"}, "root a b b1"},
      {true, "a1", {"a"}, "root a a1 b b1 c"},   // a1 dies with a, after its own call
      {true, "root", {"b"}, "root a a1 c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Restart();
    Probe* root = Add("root");
    Probe* a = Add("a", nullptr, root);
    Add("a1", nullptr, a);
    Probe* b = Add("b", nullptr, root);
    Add("b1", nullptr, b);
    Add("c", nullptr, root);
    b->SetEnabled(false);
    if (c.actor[0]) probes[c.actor]->action = Deleting(c.victims, root);
    Word block[5] = {0, 5};
    CallScriptFunctionInSubtree(root, "ping", block, c.forced);
    EXPECT_EQ(ReceiversOf("ping"), c.expected);
  }
  CallScriptFunctionInSubtree(nullptr, "ping", nullptr, true);
}

TEST_F(NamedEventsTest, CallScriptFunctionOnInstances) {
  Add("p1");
  Add("b1", SubB::ClassRecord)->SetEnabled(false);
  Add("a1", SubA::ClassRecord);
  Add("p2");
  ScriptFunction* ping = Probe::ClassRecord->FindMethod("ping", false);
  Word block[5] = {};
  CallScriptFunctionOnInstances(Probe::ClassRecord, ping, block, false);
  EXPECT_EQ(ReceiversOf("ping"), "p1 p2 a1");
  Journal().clear();
  probes["p1"]->action = Deleting({"p2"}, probes["p2"]);
  CallScriptFunctionOnInstances(Probe::ClassRecord, ping, block, true);
  EXPECT_EQ(ReceiversOf("ping"), "p1 a1 b1");
}

TEST_F(NamedEventsTest, EachSignalIsAnnouncedAsSendEvent) {
  Probe* caller = Add("caller");
  caller->MoveToIdSystem(0);
  Probe* target = Add("target", nullptr, caller);
  Probe* activator = Add("activator", nullptr, caller);
  Probe* observer = Add("observer");
  SubscribeToEvent("sendevent", observer);
  ObjectId targetOnPin2 = target->GetId() | (2u << 28);
  SendSignal(ObjectRef::FromId(caller->GetId()), ObjectRef::FromId(targetOnPin2), activator, 1.5f);
  ASSERT_EQ(ReceiversOf("sendevent"), "observer");
  const Receipt& receipt = Journal().back();
  EXPECT_EQ(std::vector<Word>(receipt.words, receipt.words + 5),
            (std::vector<Word>{0, caller->GetId(), targetOnPin2, activator->GetId(), FloatToWord(1.5f)}));
}

// Libraries below the scene (the resources) send their events through core's
// hook, which reaches the same subscribers, forced or not.
TEST_F(NamedEventsTest, EventsSentThroughCoresHookReachSubscribers) {
  Probe* subject = Add("subject");
  subject->MoveToIdSystem(0);
  Probe* listener = Add("listener");
  SubscribeToEvent("pong", listener);
  EXPECT_TRUE(SendEntityEvent("pong", subject, true));
  EXPECT_TRUE(SendEntityEvent("pong", nullptr, true));
  ASSERT_EQ(ReceiversOf("pong"), "listener listener");
  EXPECT_EQ(Journal()[0].words[1], subject->GetId());
  EXPECT_EQ(Journal()[1].words[1], 0u);
  listener->cancels = true;
  EXPECT_FALSE(SendEntityEvent("pong", nullptr, true));
}

}  // namespace
