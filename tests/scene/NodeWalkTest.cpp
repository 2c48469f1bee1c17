// The destruction-safe pre-order walk and the deferred deletion pass built on
// it. The sanitizer build turns any read of a freed node into a failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SceneFixture.h"
#include "scene/DeferredDeletion.h"
#include "scene/NamedEvents.h"
#include "scene/NodeWalk.h"

namespace {

class NodeWalkTest : public SceneTest {
 protected:
  //   root
  //   +- p1
  //   |  +- x
  //   |  +- y
  //   |  |  +- y1
  //   |  +- z
  //   +- p2
  //      +- w
  void SetUp() override {
    SceneTest::SetUp();
    root = Make("root");
    p1 = Make("p1", root);
    x = Make("x", p1);
    y = Make("y", p1);
    y1 = Make("y1", y);
    z = Make("z", p1);
    p2 = Make("p2", root);
    w = Make("w", p2);
  }

  // The names visited, joined by ' '; at the visit of `at`, action runs once.
  std::string Walk(Node* from, const std::string& at = "", const std::function<void()>& action = {}) {
    std::string visited;
    bool done = false;
    WalkSubtreeSafely(from, [&](Node* node) {
      visited += (visited.empty() ? "" : " ") + std::string(node->GetName());
      if (!done && node->GetName() == at && action) {
        done = true;
        action();
      }
      return true;
    });
    return visited;
  }

 public:  // the cases' actions reach the tree through the fixture
  Probe *root, *p1, *x, *y, *y1, *z, *p2, *w;
};

TEST_F(NodeWalkTest, VisitsInPreOrderAndSkipsChildrenWhenTheVisitSaysSo) {
  EXPECT_EQ(Walk(root), "root p1 x y y1 z p2 w");
  EXPECT_EQ(Walk(p1), "p1 x y y1 z");  // stays inside the subtree it was given
  EXPECT_EQ(Walk(x), "x");              // a leaf start with siblings after it
  EXPECT_EQ(Walk(z), "z");              // the last child: the climb ends at the start
  int visits = 0;
  WalkSubtreeSafely(p1, [&](Node*) { return ++visits, false; });
  EXPECT_EQ(visits, 1);  // a start whose visit refuses its children ends the walk
  std::string visited;
  WalkSubtreeSafely(root, [&](Node* node) {
    visited += node->GetName();
    return node != p1 && node != p2;
  });
  EXPECT_EQ(visited, "rootp1p2");
  EXPECT_EQ(ActiveNodeWalks, nullptr);
}

// What a visit of y does to the tree, and what the walk still visits.
TEST_F(NodeWalkTest, SurvivesVisitsThatDestroyOrMoveNodes) {
  struct Case {
    const char* name;
    std::function<void(NodeWalkTest&)> action;
    const char* visited;
  };
  const Case cases[] = {
      {"destroys itself", [](NodeWalkTest& t) { t.y->Destroy(); }, "root p1 x y z p2 w"},
      {"destroys its next sibling", [](NodeWalkTest& t) { t.z->Destroy(); }, "root p1 x y y1 p2 w"},
      {"destroys its parent", [](NodeWalkTest& t) { t.p1->Destroy(); }, "root p1 x y p2 w"},
      {"destroys the walk's root", [](NodeWalkTest& t) { t.root->Destroy(); }, "root p1 x y"},
      {"destroys a visited sibling", [](NodeWalkTest& t) { t.x->Destroy(); }, "root p1 x y y1 z p2 w"},
      {"destroys a node further on", [](NodeWalkTest& t) { t.p2->Destroy(); }, "root p1 x y y1 z"},
      {"destroys its own child", [](NodeWalkTest& t) { t.y1->Destroy(); }, "root p1 x y z p2 w"},
      {"detaches itself, then dies", [](NodeWalkTest& t) {
         t.y->Detach();
         t.y->Destroy();
       }, "root p1 x y z p2 w"},
      {"moves itself to an earlier place", [](NodeWalkTest& t) { t.y->AttachTo(t.x); }, "root p1 x y z p2 w"},
      {"takes its parent out of the tree", [](NodeWalkTest& t) { t.p1->Detach(); }, "root p1 x y p2 w"},
      // y's "nodedeletion" receiver destroys p1, which only detaches the dying y
      // (with y1 still below it) before p1 and its other children die.
      {"dies with a receiver that destroys its parent", [](NodeWalkTest& t) {
         SubscribeToEvent("nodedeletion", t.y);
         Probe* parent = t.p1;
         t.y->action = [parent](Probe*) { parent->Destroy(); };
         t.y->Destroy();
       }, "root p1 x y p2 w"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    EXPECT_EQ(Walk(root, "y", [&] { c.action(*this); }), c.visited);
    EXPECT_EQ(ActiveNodeWalks, nullptr);
  }
}

// An inner walk started by a visit: both cursors follow the destruction.
TEST_F(NodeWalkTest, NestedWalksBothSurviveADestruction) {
  std::string inner;
  std::string outer = Walk(root, "p1", [&] { inner = Walk(p1, "x", [&] { p1->Destroy(); }); });
  EXPECT_EQ(inner, "p1 x");
  EXPECT_EQ(outer, "root p1 p2 w");
}

TEST_F(NodeWalkTest, DeleteMarkedNodesDestroysEachMarkedSubtreeOnce) {
  MarkNodeForDeletion(y);
  MarkNodeForDeletion(y1);  // inside a marked subtree: goes with it
  MarkNodeForDeletion(p2);
  EXPECT_TRUE(NodeDeletionPending);
  EXPECT_FALSE(DeleteMarkedNodes(root));
  EXPECT_FALSE(NodeDeletionPending);
  EXPECT_EQ(Walk(root), "root p1 x z");
  EXPECT_EQ(LiveProbeCount(), 4);
}

// A deletion whose receiver destroys the next sibling and marks a node further
// on: the pass goes on over what is left and takes the new mark.
TEST_F(NodeWalkTest, DeleteMarkedNodesWalksWhatTheDeletionsLeave) {
  MarkNodeForDeletion(x);
  SubscribeToEvent("nodedeletion", x);
  x->action = [this](Probe*) {
    y->Destroy();
    MarkNodeForDeletion(w);
  };
  DeleteMarkedNodes(root);
  EXPECT_EQ(Walk(root), "root p1 z p2");
  EXPECT_TRUE(NodeDeletionPending);  // set by the mark made during the pass
}

// The node the pass started on goes when it is marked, and when a receiver
// of a marked node's deletion destroys it.
TEST_F(NodeWalkTest, DeleteMarkedNodesReportsThatItsRootWentToo) {
  MarkNodeForDeletion(y);
  SubscribeToEvent("nodedeletion", y);
  Probe* start = p1;
  y->action = [start](Probe*) { start->Destroy(); };
  EXPECT_TRUE(DeleteMarkedNodes(p1));
  EXPECT_EQ(Walk(root), "root p2 w");
  MarkNodeForDeletion(p2);
  EXPECT_TRUE(DeleteMarkedNodes(p2));
  EXPECT_EQ(Walk(root), "root");
  EXPECT_FALSE(DeleteMarkedNodes(root));
  MarkNodeForDeletion(nullptr);  // ignored
  EXPECT_FALSE(NodeDeletionPending);
}

}  // namespace
