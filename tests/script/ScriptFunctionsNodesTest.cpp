// Nodes and signals of the built-in function library: creation with fresh ids
// and "loaded", clones, saving and loading subtrees, signals to pins and
// broadcasts, script methods on a node or a subtree, and walks that survive
// receivers deleting nodes.
#include <gtest/gtest.h>

#include "core/Entity.h"
#include "scene/SignalNodes.h"
#include "script/NodeLibraryFixture.h"
#include "script/ScriptFunctions.h"

namespace {

// Empty fixture: every test here runs with NodeLibraryTest's setup and teardown and adds no state
// of its own.
class ScriptFunctionsNodesTest : public NodeLibraryTest {};

// Looks the id up and returns the entity as a Node. The result is null when no entity has that id,
// and also when the entity is not a Node, because dynamic_cast yields null for the wrong type.
Node* NodeOf(ObjectId id) { return dynamic_cast<Node*>(FindEntityById(id)); }

TEST_F(ScriptFunctionsNodesTest, CreateNodeGivesFreshIdsAndCallsLoaded) {
  // Two creations of different classes must give nonzero, distinct ids in id system 0, each naming
  // an object of the requested class.
  ObjectId first = Call<ObjectId>("CreateNode", "ScriptListener");
  ObjectId second = Call<ObjectId>("CreateNode", "ScriptListenerSub");
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(IdSystemOf(first), 0);
  EXPECT_EQ(FindEntityById(first)->GetClass(), ScriptListener::ClassRecord);
  EXPECT_EQ(FindEntityById(second)->GetClass(), ScriptListenerSub::ClassRecord);
  // Each successful creation adds one journal entry, so two creations give exactly two. rfind at
  // position 0 returning 0 tests that the first entry begins with "loaded:".
  EXPECT_EQ(Journal().size(), 2u);
  EXPECT_EQ(Journal()[0].rfind("loaded:", 0), 0u);

  // An unknown class name and an empty name both return id 0 and call nothing. That is why the
  // journal size stays at 2 on the next check.
  EXPECT_EQ(Call<ObjectId>("CreateNode", "NoSuchClass"), 0u);
  EXPECT_EQ(Call<ObjectId>("CreateNode", ""), 0u);
  EXPECT_EQ(Journal().size(), 2u);
}

TEST_F(ScriptFunctionsNodesTest, ClonesCopyTheSubtreeWithNewIdsAndCallLoadedOnTheCopy) {
  // Both clone functions are held to the same contract. SCOPED_TRACE tags any failure with the
  // function's name, and each pass builds a fresh root so the second function does not clone the
  // first pass's copy.
  for (const char* function : {"CreateCloneOfSubTree", "CreateCloneOfSubTreeReplaceBranches"}) {
    SCOPED_TRACE(function);
    ScriptListener* root = Make("root");
    Make("child", root);
    // Clearing here leaves only the clone's own calls in the journal, expected parent first: root,
    // then child.
    Journal().clear();

    ObjectId cloneId = Call<ObjectId>(function, root->GetId());
    Node* clone = NodeOf(cloneId);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, root);
    EXPECT_NE(cloneId, root->GetId());
    // The clone is a detached root with one child named "child", whose id differs from the
    // original child's id.
    EXPECT_EQ(clone->GetParent(), nullptr);
    ASSERT_EQ(clone->GetNumChildren(), 1);
    EXPECT_STREQ(clone->GetFirstChild()->GetName(), "child");
    EXPECT_NE(clone->GetFirstChild()->GetId(), root->GetFirstChild()->GetId());
    EXPECT_EQ(Calls(), "loaded:root loaded:child");

    // Id 0 and a well-formed id naming no live entity both return 0.
    EXPECT_EQ(Call<ObjectId>(function, ObjectId(0)), 0u);
    EXPECT_EQ(Call<ObjectId>(function, MakeObjectId(0, 999)), 0u);
  }
}

TEST_F(ScriptFunctionsNodesTest, SavedSubtreesLoadBackWithLoadedCalls) {
  ScriptListener* root = Make("saved");
  Make("inner", root, ScriptListenerSub::ClassRecord);
  // SaveSubTree writes through the fixture's fileSystem, so Exists can check for the file without
  // touching disk paths.
  Call<void>("SaveSubTree", "tree.scene", root->GetId());
  ASSERT_TRUE(fileSystem->Exists("tree.scene"));
  Journal().clear();

  // Loading builds a new tree beside the still-live original. The new tree keeps the root's name,
  // the child count and the child's subclass, and calls loaded parent first.
  ObjectId loadedId = Call<ObjectId>("LoadSubTree", "tree.scene");
  Node* loaded = NodeOf(loadedId);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, root);
  EXPECT_STREQ(loaded->GetName(), "saved");
  ASSERT_EQ(loaded->GetNumChildren(), 1);
  EXPECT_EQ(loaded->GetFirstChild()->GetClass(), ScriptListenerSub::ClassRecord);
  EXPECT_EQ(Calls(), "loaded:saved loaded:inner");

  // A missing file and a dead node do nothing.
  EXPECT_EQ(Call<ObjectId>("LoadSubTree", "missing.scene"), 0u);
  // A dead id and id 0 must both leave no file behind.
  Call<void>("SaveSubTree", "dead.scene", MakeObjectId(0, 999));
  Call<void>("SaveSubTree", "zero.scene", ObjectId(0));
  EXPECT_FALSE(fileSystem->Exists("dead.scene"));
  EXPECT_FALSE(fileSystem->Exists("zero.scene"));
}

TEST_F(ScriptFunctionsNodesTest, SignalsReachTheirPinWithCallerAndActivator) {
  ScriptListener* target = Make("target");
  ScriptListener* caller = Make("caller");
  ScriptListener* activator = Make("activator");
  Call<void>("SendSignal", target->GetId(), 0.5f);
  Call<void>("SendSignalFrom", target->GetId(), caller->GetId(), activator->GetId(), 2.0f);
  Call<void>("SendSignalLine", target->GetId(), 3, -1.0f);
  EXPECT_EQ(Calls(),
            "signal:target pin 0 caller <none> activator <none> value 0.500000 "
            "signal:target pin 0 caller caller activator activator value 2.000000 "
            "signal:target pin 3 caller <none> activator <none> value -1.000000");

  // No target, no signal.
  Journal().clear();
  // A dead target and target 0 both produce no journal entry at all.
  Call<void>("SendSignal", MakeObjectId(0, 999), 1.0f);
  Call<void>("SendSignalLine", ObjectId(0), 1, 1.0f);
  EXPECT_EQ(Calls(), "");
}

// A node that gives its children an id system of their own, as branches do.
class ChildSystemOwner : public ScriptListener {
 public:
  // Always reports id system 5, whatever the node's own id.
  int GetIdSystem() const override { return 5; }
};

TEST_F(ScriptFunctionsNodesTest, SignalsReachANodeThatOwnsAChildIdSystem) {
  // Built directly rather than through Make, and given number 77 in system 0 by hand. SetId alone
  // is enough for SendSignalLine to reach it despite the child system it reports.
  auto* owner = new ChildSystemOwner;
  owner->SetName("owner");
  owner->SetId(MakeObjectId(0, 77));
  Call<void>("SendSignalLine", owner->GetId(), 2, 1.0f);
  EXPECT_EQ(Calls(), "signal:owner pin 2 caller <none> activator <none> value 1.000000");
}

TEST_F(ScriptFunctionsNodesTest, BroadcastsReachTheReceiversOfTheirName) {
  ScriptListener* heard = Make("heard");
  ScriptListener* other = Make("other");
  // Receivers come from the class record. Each one listens for one signal name, and its witness 0
  // is the node that a matching broadcast reaches.
  auto* receiver = static_cast<SignalReceiver*>(SignalReceiver::ClassRecord->CreateInstance());
  receiver->SetSignalName("door");
  receiver->SetWitnessAt<0>(heard->GetId());
  auto* elsewhere = static_cast<SignalReceiver*>(SignalReceiver::ClassRecord->CreateInstance());
  elsewhere->SetSignalName("window");
  elsewhere->SetWitnessAt<0>(other->GetId());

  // Only the "door" receiver matches, so "other" behind "window" stays silent, and a name no
  // receiver listens for reaches nobody.
  Call<void>("BroadcastSignal", "door", 4.0f);
  EXPECT_EQ(Calls(), "signal:heard pin 0 caller <none> activator <none> value 4.000000");
  Journal().clear();
  Call<void>("BroadcastSignal", "nobody", 4.0f);
  EXPECT_EQ(Calls(), "");
  // Both receivers are destroyed by hand at the end of the test.
  receiver->Destroy();
  elsewhere->Destroy();
}

TEST_F(ScriptFunctionsNodesTest, NotifyingTheIdZeroFailsEntityIsNone) {
  // Checks accumulates across calls. Id 0 fails exactly one check with "Entity is none", and the
  // dead id then leaves the size at 1.
  for (const char* function : {"NotifySubscriber", "NotifySubscribersInSubTree"}) {
    Checks().clear();
    Call<void>(function, ObjectId(0), "ping");
    ASSERT_EQ(Checks().size(), 1u) << function;
    EXPECT_EQ(Checks()[0], "Entity is none");
    // A dead id is not the id 0: nothing happens, no check fails.
    Call<void>(function, MakeObjectId(0, 999), "ping");
    EXPECT_EQ(Checks().size(), 1u) << function;
  }
  // Neither notify function called any script method during these calls.
  EXPECT_EQ(Calls(), "");
}

TEST_F(ScriptFunctionsNodesTest, NotifyCallsTheNodeOrTheWholeSubtreeDisabledOnesIncluded) {
  ScriptListener* root = Make("root");
  ScriptListener* off = Make("off", root);
  Make("below", off);
  Make("last", root);
  // Disabling "off" does not prune the walk. Both "off" and its child "below" are still pinged, in
  // pre-order: root, off, below, last.
  off->SetEnabled(false);

  Call<void>("NotifySubscriber", root->GetId(), "ping");
  EXPECT_EQ(Calls(), "ping:root");
  Journal().clear();
  Call<void>("NotifySubscribersInSubTree", root->GetId(), "ping");
  EXPECT_EQ(Calls(), "ping:root ping:off ping:below ping:last");
  Journal().clear();
  // InitSubTree walks the same order, calling start on each node, including the disabled one.
  Call<void>("InitSubTree", root->GetId());
  EXPECT_EQ(Calls(), "start:root start:off start:below start:last");
  Journal().clear();
  // A method name the node lacks calls nothing.
  Call<void>("NotifySubscriber", root->GetId(), "nosuchmethod");
  EXPECT_EQ(Calls(), "");
}

TEST_F(ScriptFunctionsNodesTest, SubtreeNotificationsSkipNodesAnEarlierCallDeleted) {
  ScriptListener* root = Make("root");
  ScriptListener* first = Make("first", root);
  ScriptListener* doomed = Make("doomed", root);
  Make("doomedchild", doomed);
  Make("last", root);
  // While handling its ping, "first" destroys its sibling "doomed". The walk then skips both
  // "doomed" and "doomedchild" and still reaches "last".
  first->reaction = [doomed](ScriptListener*) { doomed->Destroy(); };

  Call<void>("NotifySubscribersInSubTree", root->GetId(), "ping");
  EXPECT_EQ(Calls(), "ping:root ping:first ping:last");
}

TEST_F(ScriptFunctionsNodesTest, EveryObjectOfAClassOrSubclassIsPassedToTheReceiverInPreOrder) {
  ScriptListener* receiver = Make("receiver");
  ScriptListener* root = Make("root");
  ScriptListener* a = Make("a", root, ScriptListenerSub::ClassRecord);
  Make("a1", a);
  // A plain Node that is not a ScriptListener. It is never passed to the receiver, but its
  // ScriptListenerSub child p1 is, so the walk descends through nodes that do not match.
  Node* plain = static_cast<Node*>(Node::ClassRecord->CreateInstance());
  plain->SetName("plain");
  plain->AttachAsLastChild(root);
  Make("p1", plain, ScriptListenerSub::ClassRecord);
  Make("b", root);

  // Each match calls "visit" on the receiver, logged as visit(name):receiver, in pre-order. Asking
  // for ScriptListener also yields a and p1, so subclasses match their base class's name.
  Call<void>("ForEveryObjectInSubtreeNotifyMe", root->GetId(), "ScriptListener", receiver->GetId(), "visit");
  EXPECT_EQ(Calls(), "visit(root):receiver visit(a):receiver visit(a1):receiver visit(p1):receiver visit(b):receiver");
  Journal().clear();
  Call<void>("ForEveryObjectInSubtreeNotifyMe", root->GetId(), "ScriptListenerSub", receiver->GetId(), "visit");
  EXPECT_EQ(Calls(), "visit(a):receiver visit(p1):receiver");
  Journal().clear();
  // Class names are exact; an unknown class or a dead root does nothing.
  Call<void>("ForEveryObjectInSubtreeNotifyMe", root->GetId(), "scriptlistener", receiver->GetId(), "visit");
  Call<void>("ForEveryObjectInSubtreeNotifyMe", MakeObjectId(0, 999), "ScriptListener", receiver->GetId(), "visit");
  EXPECT_EQ(Calls(), "");
}

TEST_F(ScriptFunctionsNodesTest, EveryObjectWalkSkipsNodesTheReceiverDeletes) {
  ScriptListener* receiver = Make("receiver");
  ScriptListener* root = Make("root");
  Make("a", root);
  ScriptListener* doomed = Make("doomed", root);
  Make("doomedchild", doomed);
  Make("b", root);
  int visits = 0;
  // Root is visit 1, so visit 2 is "a". Destroying "doomed" there drops it and its child from the
  // rest of the walk, leaving only "b".
  receiver->reaction = [&visits, doomed](ScriptListener*) {
    if (++visits == 2) doomed->Destroy();  // while visiting "a"
  };

  Call<void>("ForEveryObjectInSubtreeNotifyMe", root->GetId(), "ScriptListener", receiver->GetId(), "visit");
  EXPECT_EQ(Calls(), "visit(root):receiver visit(a):receiver visit(b):receiver");

  // A receiver that deletes itself ends the walk.
  Journal().clear();
  // The receiver destroys itself during its first visit (root), and no further visit follows.
  receiver->reaction = [](ScriptListener* self) { self->Destroy(); };
  Call<void>("ForEveryObjectInSubtreeNotifyMe", root->GetId(), "ScriptListener", receiver->GetId(), "visit");
  EXPECT_EQ(Calls(), "visit(root):receiver");
}

TEST_F(ScriptFunctionsNodesTest, DeleteNodeDestroysALiveNodeOnly) {
  ScriptListener* root = Make("root");
  Make("child", root);
  ObjectId id = root->GetId();
  // After the first DeleteNode the id finds nothing. The repeat on the dead id and the call with
  // id 0 must simply return.
  Call<void>("DeleteNode", id);
  EXPECT_EQ(FindEntityById(id), nullptr);
  Call<void>("DeleteNode", id);
  Call<void>("DeleteNode", ObjectId(0));
}

TEST_F(ScriptFunctionsNodesTest, SaveAndLoadPointOnlySetTheirRequests) {
  // Both request flags start clear. SavePoint leaves the load flag clear, so each call sets only
  // its own request.
  EXPECT_FALSE(script_library::IsSavePointRequested());
  Call<void>("SavePoint");
  EXPECT_TRUE(script_library::IsSavePointRequested());
  EXPECT_FALSE(script_library::IsLoadPointRequested());
  Call<void>("LoadPoint");
  EXPECT_TRUE(script_library::IsLoadPointRequested());
}

}  // namespace
