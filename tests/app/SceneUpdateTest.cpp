// UpdateSceneTree: which nodes update in which mode, what a disabled node
// hides, updates that destroy nodes, and a chain deeper than any recursion
// could go on a small stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MainLoopFixture.h"
#include "app/SceneUpdate.h"
#include "common/SmallStack.h"
#include "core/ClassType.h"
#include "core/FrameProfiler.h"
#include "scene/SceneGlobals.h"

namespace {

using UpdateLines = std::vector<std::string>;

class SceneUpdateTest : public MainLoopTest {};

// root (both)
// +- game (game only)
// +- editor (editor only)
// |  +- quiet (neither)
// |     +- deep (both)       walked below a class that does not update
// +- off (both, switched off)
//    +- under (both)         enabled itself, hidden by its parent
TEST_F(SceneUpdateTest, GameStateChoosesTheModeAndTheNodes) {
  Updater* root = Make(Both, "root");
  Make(GameOnly, "game", root);
  Updater* editor = Make(EditorOnly, "editor", root);
  Updater* quiet = Make(Neither, "quiet", editor);
  Make(Both, "deep", quiet);
  Updater* off = Make(Both, "off", root);
  Make(Both, "under", off);
  off->SetEnabled(false);
  SceneRoot = root;
  UpdateTimeStep = 0.25f;

  struct Case {
    const char* name;
    bool playing, paused;
    UpdateLines updates;
  };
  const UpdateLines inEditor = {"update root 2 0.25", "update editor 2 0.25", "update deep 2 0.25"};
  const Case cases[] = {
      {"no game", false, false, inEditor},
      {"playing", true, false, {"update root 1 0.25", "update game 1 0.25", "update deep 1 0.25"}},
      {"paused", true, true, inEditor},
      {"paused flag without a game", false, true, inEditor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GamePlaying = c.playing;
    GamePaused = c.paused;
    UpdateSceneTree(root);
    EXPECT_EQ(TakeUpdates(), c.updates);
  }
}

TEST_F(SceneUpdateTest, ADisabledStartNodeUpdatesNothing) {
  Updater* root = Make(Both, "root");
  Make(Both, "child", root);
  SceneRoot = root;
  root->SetEnabled(false);
  UpdateSceneTree(root);
  EXPECT_TRUE(TakeUpdates().empty());
  UpdateSceneTree(nullptr);  // nothing to walk
}

// An update that pauses the game takes effect for the nodes after it.
TEST_F(SceneUpdateTest, AnUpdateThatPausesTheGameChangesTheModeOfTheRest) {
  Updater* root = Make(Both, "root");
  Make(Both, "first", root)->action = [](Updater*) { GamePaused = true; };
  Make(Both, "second", root);
  SceneRoot = root;
  GamePlaying = true;
  UpdateTimeStep = 0.5f;
  UpdateSceneTree(root);
  EXPECT_EQ(TakeUpdates(), (UpdateLines{"update root 1 0.5", "update first 1 0.5", "update second 2 0.5"}));
}

// A class with one record for all its objects, as most classes have.
struct Ticker : Updater {
  static inline ClassType* ClassRecord = nullptr;
  Ticker() : Updater(nullptr) {}
  ClassType* GetClass() const override { return ClassRecord; }
};

// Tickers between nodes of one type whose records differ per object: every
// node updates by its own class, and a class flag that an update clears holds
// for the rest of the walk.
TEST_F(SceneUpdateTest, EachNodeUpdatesByItsOwnClassWithTheFlagsOfTheMoment) {
  Ticker::ClassRecord = new ClassType("Ticker", nullptr, &Ticker::ClassRecord);
  Ticker::ClassRecord->SetParent(Node::ClassRecord);
  Ticker::ClassRecord->SetFlags(CLASS_DEFAULT_FLAGS);  // updates in a game only
  Updater* root = Make(Neither, "root");
  auto tick = [root](const char* name) {
    auto* ticker = new Ticker;
    ticker->SetName(name);
    ticker->AttachAsLastChild(root);
    return ticker;
  };
  tick("t1");
  Make(EditorOnly, "editor", root);
  Make(GameOnly, "game", root);
  tick("t2")->action = [](Updater*) {
    Ticker::ClassRecord->SetFlags(Ticker::ClassRecord->GetFlags() & ~uint32(CLASS_UPDATE_IN_GAME));
  };
  tick("t3");
  SceneRoot = root;
  GamePlaying = true;
  UpdateTimeStep = 0.5f;
  UpdateSceneTree(root);
  EXPECT_EQ(TakeUpdates(), (UpdateLines{"update t1 1 0.5", "update game 1 0.5", "update t2 1 0.5"}));
}

// root
// +- parent
// |  +- s1
// |  +- s2 (acts)
// |  |  +- child
// |  +- s3
// |  +- s4
// +- after
TEST_F(SceneUpdateTest, UpdatesThatDestroyNodesLeaveEverySurvivorUpdatedOnce) {
  struct Case {
    const char* name;
    const char* victim;  // the node s2's update destroys
    UpdateLines updated;       // names, in update order
  };
  const Case cases[] = {
      {"its own node", "s2", {"root", "parent", "s1", "s2", "s3", "s4", "after"}},
      {"its next sibling", "s3", {"root", "parent", "s1", "s2", "child", "s4", "after"}},
      {"its parent", "parent", {"root", "parent", "s1", "s2", "after"}},
      {"its child", "child", {"root", "parent", "s1", "s2", "s3", "s4", "after"}},
      {"the root of the walk", "root", {"root", "parent", "s1", "s2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Updater* root = Make(Both, "root");
    Updater* parent = Make(Both, "parent", root);
    Make(Both, "s1", parent);
    Updater* s2 = Make(Both, "s2", parent);
    Make(Both, "child", s2);
    Make(Both, "s3", parent);
    Make(Both, "s4", parent);
    Make(Both, "after", root);
    std::string victim = c.victim;
    s2->action = [root, victim](Updater*) { root->FindByName(victim.c_str())->Destroy(); };

    UpdateSceneTree(root);
    UpdateLines updated;
    for (const std::string& line : TakeUpdates()) updated.push_back(line.substr(7, line.find(' ', 7) - 7));
    EXPECT_EQ(updated, c.updated);
    if (victim != "root") root->Destroy();
  }
}

// Deeper than a recursive walk could go on the small stack; every level
// updates once, timed in its class's profiler slot.
TEST_F(SceneUpdateTest, AChainOfAnyDepthUpdatesWithoutRecursion) {
  const int depth = 20000;
  std::vector<Updater*> chain;
  for (int i = 0; i < depth; ++i) chain.push_back(Make(Both, "link"));
  // Joined pairwise, so that no attach climbs a long chain.
  for (int step = 1; step < depth; step *= 2)
    for (int i = 0; i + step < depth; i += 2 * step) {
      Node* end = chain[i];
      while (end->GetFirstChild()) end = end->GetFirstChild();
      chain[i + step]->AttachTo(end);
    }
  ProfilerSetEnabled(true);
  uint32 callsBefore = ProfilerGetSlot(Both->GetClassIndex())->calls;
  RunOnSmallStack([&] { UpdateSceneTree(chain[0]); });
  EXPECT_EQ(ProfilerGetSlot(Both->GetClassIndex())->calls - callsBefore, uint32(depth));
  int updated = 0;
  for (Updater* link : chain) updated += link->updates;
  EXPECT_EQ(updated, depth);
  TakeTrace();
  chain[0]->Destroy();
}

}  // namespace
