// Collision events and pair signals: enter and leave across passes, the
// collision filter, events before signals, empty receivers, a volume deleted
// while touching, handlers that destroy the master, and the pair list itself.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "StepFixture.h"
#include "common/LogRecorder.h"

class CollisionEventsTest : public StepFixture {
 protected:
  void SetUp() override {
    StepFixture::SetUp();
    MakeHashSpace();
    signals = MakeRecorder();
  }
  // A trigger sphere under a body whose outputs go to the signal recorder's
  // pins (enter on pin 0, leave on pin 1) and whose filter accepts triggers.
  CollisionVolume* Trigger(float3 pos, bool accepts = true) {
    CollisionVolume* volume = Sphere(pos, 1.0f, true, COLL_SOLID | COLL_TRIGGER);
    volume->SetSignalEnterId(signals->GetId());
    volume->SetSignalLeaveId(MakeObjectId(IdSystemOf(signals->GetId()), IdNumber(signals->GetId()), 1));
    volume->SetCollMask(COLL_TRIGGER);
    volume->SetCollTest(accepts ? uint32(COLL_TRIGGER) : 0u);
    return volume;
  }
  std::string Calls() const {
    std::string calls;
    for (const std::string& call : g_calls)
      if (call != "world") calls += call + ",";
    return calls;
  }
  Recorder* signals = nullptr;
};

TEST_F(CollisionEventsTest, APairEntersInOnePassAndLeavesInTheNext) {
  CollisionVolume* a = Trigger({0, 0, 0});
  CollisionVolume* b = Trigger({1.5f, 0, 0});
  master->StepPhysics(0.01f);
  EXPECT_EQ(Calls(), "enter,enter,");
  ASSERT_EQ(GetTouchingPairCount(), 1);
  EXPECT_EQ(signals->signals[0].value, 1.0f);
  master->StepPhysics(0.01f);  // still touching: nothing new
  EXPECT_EQ(Calls(), "enter,enter,");
  b->GetBody()->SetPos({10, 0, 0});
  g_calls.clear();
  master->StepPhysics(0.01f);
  EXPECT_EQ(Calls(), "leave,leave,");
  EXPECT_EQ(GetTouchingPairCount(), 0);
  const Signal& leave = signals->signals.back();
  EXPECT_EQ(leave.value, 0.0f);
  EXPECT_EQ(IdSuffix(leave.caller.GetId()), 1u);
  ObjectId leaver = leave.caller.GetId() & ~kIdSuffixMask;
  EXPECT_TRUE(leaver == a->GetId() || leaver == b->GetId());
  EXPECT_EQ(leave.activator.GetId(), leaver == a->GetId() ? b->GetId() : a->GetId());
}

TEST_F(CollisionEventsTest, OnlyAVolumeWhoseFilterAcceptedTheOtherLeaves) {
  Trigger({0, 0, 0}, true);
  CollisionVolume* b = Trigger({1.5f, 0, 0}, false);
  master->StepPhysics(0.01f);
  EXPECT_EQ(Calls(), "enter,");
  b->GetBody()->SetPos({10, 0, 0});
  master->StepPhysics(0.01f);
  EXPECT_EQ(Calls(), "enter,leave,");
}

TEST_F(CollisionEventsTest, EventsOfAPassComeBeforeItsSignals) {
  CollisionVolume* a = Trigger({0, 0, 0});
  CollisionVolume* b = Trigger({1.5f, 0, 0});
  Recorder* witness = MakeRecorder();
  a->SetWitnessId(witness->GetId());
  b->SetWitnessId(witness->GetId());
  master->StepPhysics(0.01f);
  EXPECT_EQ(Calls(), "trig,trig,collision,enter,enter,");
  // "trig" carries both volumes' ids in words 1 and 2.
  ObjectId first = ObjectId(witness->events[0].block[1]);
  ObjectId second = ObjectId(witness->events[0].block[2]);
  EXPECT_TRUE((first == a->GetId() && second == b->GetId()) || (first == b->GetId() && second == a->GetId()));
}

TEST_F(CollisionEventsTest, AnEventWithoutReceiversIsDropped) {
  CollisionEvent event;
  event.name = kCollisionEventName;
  QueueCollisionEvent(event);
  DispatchCollisionEvents();
  EXPECT_EQ(GetQueuedCollisionEventCount(), 0u);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(CollisionEventsTest, AVolumeDeletedWhileTouchingLeavesTheSurvivorItsLeave) {
  CollisionVolume* a = Trigger({0, 0, 0});
  CollisionVolume* b = Trigger({1.5f, 0, 0});
  master->StepPhysics(0.01f);
  ASSERT_EQ(GetTouchingPairCount(), 1);
  Node* body = b->GetParent();
  made.erase(std::find(made.begin(), made.end(), body));
  body->Destroy();
  g_calls.clear();
  master->StepPhysics(0.01f);
  EXPECT_EQ(Calls(), "leave,");
  EXPECT_EQ(signals->signals.back().caller.GetId() & ~kIdSuffixMask, a->GetId());
  EXPECT_EQ(signals->signals.back().activator.GetId(), 0u);
  EXPECT_EQ(GetTouchingPairCount(), 0);
}

TEST_F(CollisionEventsTest, AHandlerThatDestroysTheMasterEndsTheDelivery) {
  CollisionVolume* a = Trigger({0, 0, 0});
  Trigger({1.5f, 0, 0});
  Recorder* witness = MakeRecorder();
  a->SetWitnessId(witness->GetId());
  witness->onHandle = [](Recorder*) { GetGlobalPhysicsMaster()->Destroy(); };
  made.erase(std::find(made.begin(), made.end(), master));
  master->UpdatePhysics(0.05f);
  EXPECT_EQ(GetGlobalPhysicsMaster(), nullptr);
  // The queue was taken whole: the rest of the pass's events still arrive;
  // the signals of the pass wait for the next one.
  EXPECT_EQ(Calls(), "trig,collision,");
}

TEST_F(CollisionEventsTest, HandlersMayDestroyTheVolumesBeingSignalled) {
  Trigger({0, 0, 0});
  Trigger({1.5f, 0, 0});
  signals->onHandle = [](Recorder*) {
    const TouchingPair* pair = GetTouchingPair(0);
    static_cast<Node*>(static_cast<Entity*>(pair->volume[1].Get()))->Destroy();
  };
  master->StepPhysics(0.01f);
  EXPECT_EQ(GetTouchingPairCount(), 0);
  master->StepPhysics(0.01f);
  EXPECT_EQ(GetTouchingPairCount(), 0);
}

TEST_F(CollisionEventsTest, PairsAreFoundInEitherOrderAndNeedIds) {
  CollisionVolume* a = Sphere({0, 0, 0}, 1.0f, false);
  CollisionVolume* b = Sphere({5, 0, 0}, 1.0f, false);
  MarkTouching(a, b);
  EXPECT_EQ(FindPairIndex(a, b), 0);
  EXPECT_EQ(FindPairIndex(b, a), 0);
  MarkTouching(b, a);
  EXPECT_EQ(GetTouchingPairCount(), 1);
  EXPECT_EQ(GetTouchingPair(0)->volume[0].GetId(), b->GetId());  // the later-made first
  DispatchPairSignals();
  EXPECT_EQ(GetPassStamp(), 1u);
  DispatchPairSignals();  // not marked in pass 1
  EXPECT_EQ(GetTouchingPairCount(), 0);

  LogRecorder log;
  a->SetId(0);
  MarkTouching(a, b);
  MarkTouching(a, b);
  EXPECT_EQ(GetTouchingPairCount(), 0);
  EXPECT_EQ(log.Lines().size(), 1u);
}
