/*
 * Tests id objects, the registry that maps ids to objects, and tracked references. A reference
 * built with an owner is chained on its target. When that target dies, takes id 0, changes id or
 * has its id taken over, each owner's OnReferenceChanged is called, and the reference is then
 * emptied or repointed with its high-bit suffix kept. References made without an owner are not
 * chained and hear nothing. The fixture resets the registry and silences logging before each test,
 * and restores both afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/IdObject.h"
#include "core/IdRegistry.h"
#include "core/Log.h"

namespace {

// Holds one tracked reference and records what it is told about its target.
class Holder : public IdObject {
 public:
  // The id the reference still held when its owner was told shows whether the callback ran before
  // the change was applied.
  struct Change {
    IdObject* target;
    ObjectId newId;
    ObjectId refIdWhenTold;
  };

  // Passing this makes the holder the owner, so the reference is tracked and its changes reach
  // OnReferenceChanged.
  ObjectRef ref{this};
  std::vector<Change> changes;
  // What the holder does with its reference when told: nothing, or re-target it.
  ObjectId retargetTo = 0;

  // Records the notice, then with a non-zero retargetTo points the reference elsewhere from inside
  // the callback. AnOwnerMayRetargetItsReferenceWhenTold relies on this.
  void OnReferenceChanged(IdObject* target, ObjectId newId) override {
    changes.push_back({target, newId, ref.GetId()});
    if (retargetTo) ref.Set(retargetTo);
  }
};

class IdObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IdRegistry::Reset();
    // Refused or conflicting ids may log, and the empty sink keeps that out of the test output.
    SetLogSink([](const char*, const char*) {});
  }
  void TearDown() override {
    SetLogSink(nullptr);
    IdRegistry::Reset();
  }
};

// A suffix in the top bits: a reference set to 7 | kPin3 still finds object 7 and keeps the suffix
// when its target's id changes.
constexpr ObjectId kPin3 = 0x30000000;

}  // namespace

TEST_F(IdObjectTest, TrackedReferencesAreEmptiedWhenTheirTargetDies) {
  auto target = std::make_unique<IdObject>();
  target->SetId(7);
  Holder first, second;
  EXPECT_EQ(first.ref.Set(7), target.get());
  EXPECT_EQ(second.ref.Set(7 | kPin3), target.get());
  // FromId gives a reference with no owner: it finds the target but is not chained, and nothing is
  // recorded for it when the target dies.
  ObjectRef untracked = ObjectRef::FromId(7);
  EXPECT_EQ(untracked.Get(), target.get());

  IdObject* dying = target.get();
  target.reset();
  for (Holder* holder : {&first, &second}) {
    ASSERT_EQ(holder->changes.size(), 1u);
    EXPECT_EQ(holder->changes[0].target, dying);
    EXPECT_EQ(holder->changes[0].newId, 0u);
    EXPECT_NE(holder->changes[0].refIdWhenTold, 0u) << "the owner is told before the reference is emptied";
    EXPECT_EQ(holder->ref.GetId(), 0u);
    EXPECT_EQ(holder->ref.Get(), nullptr);
  }
  EXPECT_EQ(FindObjectById(7), nullptr);
  EXPECT_FALSE(IdRegistry::IsIdFree(7, IdRegistry::kOnlyIntoFree)) << "the number is released";
}

TEST_F(IdObjectTest, SetIdZeroEmptiesReferencesLikeDeath) {
  IdObject target;
  target.SetId(4);
  Holder holder;
  holder.ref.Set(4);
  target.SetId(0);
  EXPECT_EQ(holder.ref.GetId(), 0u);
  EXPECT_EQ(holder.ref.Get(), nullptr);
  ASSERT_EQ(holder.changes.size(), 1u);
  EXPECT_EQ(holder.changes[0].newId, 0u);
  EXPECT_EQ(FindObjectById(4), nullptr);
}

TEST_F(IdObjectTest, SetIdRepointsReferencesKeepingTheirSuffix) {
  IdObject target;
  target.SetId(3);
  Holder plain, pinned;
  plain.ref.Set(3);
  pinned.ref.Set(3 | kPin3);
  // Number 9 in id system 2, so the target moves out of system 0 entirely.
  const ObjectId newId = MakeObjectId(2, 9);
  target.SetId(newId);

  EXPECT_EQ(target.GetId(), newId);
  EXPECT_EQ(FindObjectById(newId), &target);
  EXPECT_EQ(FindObjectById(3), nullptr);
  EXPECT_EQ(plain.ref.GetId(), newId);
  // Only the number part changes: the pinned reference gets newId | kPin3 and still resolves to
  // the target.
  EXPECT_EQ(pinned.ref.GetId(), newId | kPin3);
  EXPECT_EQ(pinned.ref.Get(), &target);
  ASSERT_EQ(pinned.changes.size(), 1u);
  EXPECT_EQ(pinned.changes[0].newId, newId);

  // Still chained on the target: its death reaches both.
  target.ClearReferences();
  EXPECT_EQ(plain.ref.GetId(), 0u);
  EXPECT_EQ(pinned.ref.GetId(), 0u);
}

TEST_F(IdObjectTest, TakeOverIdMovesTheOtherObjectsReferences) {
  auto old = std::make_unique<IdObject>();
  old->SetId(5);
  Holder holder;
  holder.ref.Set(5 | kPin3);

  IdObject replacement;
  // The replacement takes id 5, and the old object drops to 0. Every reference to 5 moves to the
  // replacement with its suffix kept, and its owner is told once, naming the replacement as
  // target.
  replacement.TakeOverId(5);
  EXPECT_EQ(FindObjectById(5), &replacement);
  EXPECT_EQ(old->GetId(), 0u);
  EXPECT_EQ(holder.ref.Get(), &replacement);
  EXPECT_EQ(holder.ref.GetId(), 5 | kPin3);
  ASSERT_EQ(holder.changes.size(), 1u);
  EXPECT_EQ(holder.changes[0].target, &replacement);

  old.reset();
  EXPECT_EQ(holder.ref.Get(), &replacement) << "the replaced object no longer owns the reference";
  EXPECT_EQ(FindObjectById(5), &replacement);
  replacement.ClearReferences();
  EXPECT_EQ(holder.ref.Get(), nullptr);
}

TEST_F(IdObjectTest, TakeOverIdBringsTheObjectsOwnReferencesAlong) {
  auto taker = std::make_unique<IdObject>();
  taker->SetId(8);
  IdObject other;
  other.SetId(5);
  Holder ofTaker, ofOther;
  ofTaker.ref.Set(8 | kPin3);
  ofOther.ref.Set(5);

  // The taker's own references move from 8 to 5, keeping their suffix, and 8 is unregistered, so
  // the object holds only one id.
  taker->TakeOverId(5);
  EXPECT_EQ(ofTaker.ref.GetId(), 5 | kPin3);
  EXPECT_EQ(ofOther.ref.Get(), taker.get());
  EXPECT_EQ(FindObjectById(8), nullptr) << "the earlier id must not outlive the object";

  // With the taker gone, both references are emptied and neither 5 nor 8 is registered.
  taker.reset();
  EXPECT_EQ(ofTaker.ref.GetId(), 0u);
  EXPECT_EQ(ofOther.ref.GetId(), 0u);
  EXPECT_EQ(FindObjectById(5), nullptr);
  EXPECT_EQ(FindObjectById(8), nullptr);
}

TEST_F(IdObjectTest, AnObjectRefusedItsIdDoesNotReleaseTheHoldersSlot) {
  IdObject holder;
  holder.SetId(6);
  {
    IdObject intruder;
    intruder.SetId(6);  // taken: it keeps the id, unregistered
    EXPECT_EQ(intruder.GetId(), 6u);
    EXPECT_EQ(FindObjectById(6), &holder);
  }
  EXPECT_EQ(FindObjectById(6), &holder);
}

TEST_F(IdObjectTest, ReferencesMoveBetweenTargetsAndUnlinkThemselves) {
  IdObject a, b;
  a.SetId(1);
  b.SetId(2);
  Holder holder;
  holder.ref.Set(1);
  // Setting the id already held returns the current target and changes nothing else.
  EXPECT_EQ(holder.ref.Set(1), &a) << "setting the same id changes nothing";
  holder.ref.Set(2);
  // Set unlinked the reference from a when it moved to b, so clearing a's references no longer
  // reaches it.
  a.ClearReferences();
  EXPECT_EQ(holder.ref.Get(), &b) << "no longer chained on a";
  EXPECT_TRUE(holder.changes.empty());

  {
    // The copy keeps the owner and is chained on its own. When it goes out of scope it unlinks, so
    // clearing b tells the holder once, through the original reference only.
    ObjectRef copy = holder.ref;  // tracked like the original
    EXPECT_EQ(copy.GetOwner(), &holder);
    EXPECT_EQ(copy.Get(), &b);
    ObjectRef untracked = ObjectRef::MakeFromEntity(&b);
    EXPECT_EQ(untracked.GetId(), 2u);
    EXPECT_EQ(untracked.GetOwner(), nullptr);
  }  // the copy unlinks itself here
  b.ClearReferences();
  EXPECT_EQ(holder.changes.size(), 1u);
  EXPECT_EQ(holder.ref.Get(), nullptr);

  holder.ref.Set(1);
  // Clear unlinks the reference from its target's chain as well as emptying it.
  holder.ref.Clear();
  a.ClearReferences();
  EXPECT_EQ(holder.changes.size(), 1u) << "a cleared reference hears nothing more";
}

TEST_F(IdObjectTest, AnOwnerMayRetargetItsReferenceWhenTold) {
  auto dying = std::make_unique<IdObject>();
  dying->SetId(1);
  IdObject fallback;
  fallback.SetId(2);
  Holder holder, bystander;
  holder.ref.Set(1);
  bystander.ref.Set(1);
  holder.retargetTo = 2;

  // Inside the death notice the holder retargets to 2 and becomes chained on fallback. The
  // bystander, which does nothing, is simply emptied.
  dying.reset();
  EXPECT_EQ(holder.ref.Get(), &fallback);
  EXPECT_EQ(holder.ref.GetId(), 2u);
  EXPECT_EQ(bystander.ref.Get(), nullptr);
  fallback.ClearReferences();
  EXPECT_EQ(holder.ref.Get(), nullptr) << "chained on the new target";
}

TEST_F(IdObjectTest, TakingOverASkippedNumberTakesItOffTheGapList) {
  IdObject high, forced;
  // Setting number 4 directly in system 0 puts the skipped numbers 1-3 on that system's gap list.
  high.SetId(4);  // 1-3 become gaps
  // Taking over the gap number 2 registers it and removes it from the list, leaving 1 and 3.
  forced.TakeOverId(2);
  EXPECT_EQ(FindObjectById(2), &forced);
  EXPECT_EQ(IdRegistry::GetIdSystem(0)->gaps, (std::vector<uint32_t>{1, 3}));

  // Every number handed out afterwards is really free: none collides with 2.
  IdObject later[3];
  for (IdObject& object : later) {
    // Each number handed out is registered at once, so the next call cannot hand it out again.
    ObjectId id = ObjectId(IdRegistry::GetNextFreeNumber(0));
    EXPECT_NE(id, 2u);
    object.SetId(id);
    EXPECT_EQ(FindObjectById(id), &object) << "number " << id << " was handed out but not registered";
  }
  EXPECT_EQ(FindObjectById(2), &forced);
}

TEST_F(IdObjectTest, TakeOverIdRefusesTheOwnerSlotOfAnIdSystem) {
  IdObject owner;
  owner.SetId(3);
  int s = IdRegistry::AllocateIdSystem(&owner);
  Holder holder;
  holder.ref.Set(3);
  IdObject taker;
  taker.SetId(9);

  // Number 0 of system s is the system's owner slot: FindObjectById on it returns the owner. The
  // takeover is refused, leaving every id, registration and reference as it was, with no notice.
  taker.TakeOverId(MakeObjectId(s, 0));
  EXPECT_EQ(taker.GetId(), 9u);
  EXPECT_EQ(FindObjectById(9), &taker);
  EXPECT_EQ(owner.GetId(), 3u) << "the owner keeps its id and its registration";
  EXPECT_EQ(FindObjectById(3), &owner);
  EXPECT_EQ(FindObjectById(MakeObjectId(s, 0)), &owner);
  EXPECT_EQ(holder.ref.Get(), &owner);
  EXPECT_TRUE(holder.changes.empty());
}

TEST_F(IdObjectTest, OwnersAreToldInListOrderNewestFirst) {
  // Each holder appends its name to one shared log when told.
  std::vector<int> told;
  struct Named : Holder {
    std::vector<int>* log = nullptr;
    int name = 0;
    void OnReferenceChanged(IdObject* target, ObjectId newId) override {
      log->push_back(name);
      Holder::OnReferenceChanged(target, newId);
    }
  };
  Named holders[4];
  for (int i = 0; i < 4; ++i) {
    holders[i].log = &told;
    holders[i].name = i;
  }
  IdObject target;
  target.SetId(1);
  // Each Set pushes the new reference at the front of the target's chain, so owners are told
  // newest first.
  for (Named& holder : holders) holder.ref.Set(1);  // pushed at the front: list 3 2 1 0
  holders[2].ref.Clear();                           // unlinking keeps the others' order

  // The change to id 2 tells the owners in chain order, 3, 1 and 0, and holder 2 is not told
  // because it was cleared.
  target.SetId(2);
  EXPECT_EQ(told, (std::vector<int>{3, 1, 0}));
  told.clear();
  target.ClearReferences();
  EXPECT_EQ(told, (std::vector<int>{3, 1, 0})) << "a change of id keeps the list order";
}
