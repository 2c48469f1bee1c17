// Starting and stopping play, and the resources held across a scene change.
#include <gtest/gtest.h>

#include <string>

#include "SceneCommandsFixture.h"
#include "app/SceneCommands.h"
#include "common/LogRecorder.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourceRegistry.h"
#include "scene/SceneGlobals.h"
#include "scene/VersionControl.h"

// Play writes play.scene and an autosave before the receivers are asked. A refused "play" leaves
// the game stopped and the same root in place. temp.Read answers "<missing>" for a file that does
// not exist.
TEST_F(SceneCommandsTest, PlaySavesTheSceneAndAPlayReceiverCanRefuseToStart) {
  Node* scene = MakeScene("root");
  watcher->cancels.insert("play");
  PlayGame(false);
  EXPECT_FALSE(GamePlaying);
  EXPECT_EQ(watcher->Count("start"), 0);
  EXPECT_EQ(SceneRoot, scene);
  EXPECT_NE(temp.Read("play.scene"), "<missing>");
  EXPECT_NE(temp.Read("autosave0.scene"), "<missing>");
}

// Play without standalone sends savebranch, reload_resources, play and start in that order, and
// writes no standalone.scene. Stop destroys the played root and clears the playing, paused and
// modified states.
TEST_F(SceneCommandsTest, PlayStartsTheGameAndStopDiscardsThePlayedScene) {
  MakeScene("root");
  InstallUndoManager(false);
  LogRecorder log;
  PlayGame(false);
  EXPECT_EQ(watcher->Events(), "savebranch reload_resources play start");
  EXPECT_TRUE(GamePlaying);
  EXPECT_FALSE(GamePaused);
  EXPECT_TRUE(log.Contains("Play..."));
  EXPECT_EQ(temp.Read("standalone.scene"), "<missing>");
  // A second play while playing starts nothing.
  PlayGame(false);
  EXPECT_EQ(watcher->Count("start"), 1);

  // Paused and modified are set by hand so that Stop's clearing of both shows.
  GamePaused = true;
  undo.modified = true;
  watcher->heard.clear();
  StopGame();
  EXPECT_TRUE(log.Contains("Stop..."));
  EXPECT_EQ(SceneRoot, nullptr);
  EXPECT_FALSE(GamePlaying);
  EXPECT_FALSE(GamePaused);
  EXPECT_FALSE(undo.modified);
  // The two deletions are the root and the node holding the resource, both sent during the root's
  // destruction phase.
  ASSERT_EQ(watcher->Count("nodedeletion"), 2);
  for (const CommandWatcher::Heard& entry : watcher->heard) EXPECT_EQ(entry.phase, SCENEPHASE_DESTROYING_ROOT);
  // Held only across the stop, the scene's resource goes with it.
  EXPECT_EQ(CountingResource::live, 0);
  EXPECT_EQ(GetResourceCount(), 0u);
}

// Stop without a running game touches nothing. The root is restored at the end so the scene made
// here is still reachable afterwards.
TEST_F(SceneCommandsTest, StopDoesNothingWhenNoGamePlays) {
  Node* scene = MakeScene("root");
  LogRecorder log;
  StopGame();
  EXPECT_EQ(SceneRoot, scene);
  EXPECT_FALSE(log.Contains("Stop..."));
  // Nor does play start without a scene.
  SceneRoot = nullptr;
  PlayGame(false);
  EXPECT_FALSE(GamePlaying);
  EXPECT_TRUE(watcher->heard.empty());
  SceneRoot = scene;
}

// Standalone play saves twice, then reloads the scene from standalone.scene and sends "loaded"
// before "start". The resource is held across the change, so it is not loaded again. Its count of
// loads stays 1, and the new holder owns the only reference.
TEST_F(SceneCommandsTest, StandalonePlayReloadsTheSceneButNotItsResources) {
  MakeScene("root");
  ASSERT_EQ(CountingResource::loads, 1);
  PlayGame(true);
  EXPECT_TRUE(GamePlaying);
  EXPECT_NE(temp.Read("standalone.scene"), "<missing>");
  EXPECT_EQ(watcher->Events(), "savebranch savebranch reload_resources play loaded start");
  ASSERT_NE(SceneRoot, nullptr);
  EXPECT_STREQ(SceneRoot->GetName(), "root");
  // Only the reloaded root and holder are alive.
  EXPECT_EQ(Node::ClassRecord->GetNumInstances(), 2);
  // The new scene found the resource still loaded, and holds the one reference left.
  ASSERT_NE(HeldByScene(), nullptr);
  EXPECT_EQ(CountingResource::loads, 1);
  EXPECT_EQ(CountingResource::live, 1);
  EXPECT_EQ(HeldByScene()->GetRefCount(), 1);
}

// Answer 2 cancels the close question that standalone play asks. The game does not start, the
// edited root stays, and its resource is back to one reference. Only that one box is shown.
TEST_F(SceneCommandsTest, ACancelledCloseOnStandalonePlayLeavesNoReferenceBehind) {
  Node* edited = MakeScene("root");
  InstallUndoManager(true);
  dialogs.Expect(2);  // Cancel
  PlayGame(true);
  EXPECT_FALSE(GamePlaying);
  EXPECT_EQ(watcher->Count("start"), 0);
  EXPECT_EQ(SceneRoot, edited);
  ASSERT_NE(HeldByScene(), nullptr);
  EXPECT_EQ(HeldByScene()->GetRefCount(), 1);
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

// HoldAllResources takes every registered resource and clears their ids, so a's id reads 0 after
// EnsureId. After the callers release theirs, both stay alive through the hold until
// ReleaseHeldResources drops them and empties the list.
TEST_F(SceneCommandsTest, HeldResourcesSurviveTheirHoldersAndLoseTheirIds) {
  temp.Write("a.tex", "a");
  temp.Write("b.tex", "b");
  ResourceRef* a = GetResource<CountingResource>("a.tex", nullptr);
  ResourceRef* b = GetResource<CountingResource>("b.tex", nullptr);
  a->EnsureId();
  HeldResources held;
  HoldAllResources(held);
  EXPECT_EQ(held, (HeldResources{a, b}));
  EXPECT_EQ(a->GetId(), 0u);
  a->Release();
  b->Release();
  EXPECT_EQ(CountingResource::live, 2);
  ReleaseHeldResources(held);
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(CountingResource::live, 0);
}

namespace {

// Records what the commands ask of the version-control plug-in.
class RecordingVersionControl : public VersionControl {
 public:
  // Each notification is appended in order, with the folder for RefreshStatus.
  std::vector<std::string> calls;
  int GetStatus(const char*) override { return VC_NONE; }
  void RefreshStatus(const char* folder) override { calls.push_back(std::string("RefreshStatus ") + folder); }
  void Notify() override { calls.push_back("Notify"); }
  bool OpenForEdit(const char*) override { return true; }
  void Revert(const char*) override {}
  void Commit(const char*) override {}
  bool IsEnabled() override { return true; }
  void SetEnabled(bool) override {}
};

}  // namespace

// A load, failed or not, refreshes the status of "." and then notifies. A play only notifies, even
// one a receiver refuses.
TEST_F(SceneCommandsTest, LoadAndPlayKeepTheVersionControlPlugInInformed) {
  RecordingVersionControl plugIn;
  SetVersionControl(&plugIn);
  WriteSceneFile("one.scene", "one");
  ASSERT_TRUE(LoadScene("one.scene", SCENE_LOAD_COMMAND));
  EXPECT_EQ(plugIn.calls, (std::vector<std::string>{"RefreshStatus .", "Notify"}));
  // A failed load informs it all the same.
  plugIn.calls.clear();
  ASSERT_TRUE(LoadScene("missing.scene", SCENE_LOAD_COMMAND));
  EXPECT_EQ(plugIn.calls, (std::vector<std::string>{"RefreshStatus .", "Notify"}));
  // So does a play, also one a receiver refused.
  MakeScene("root");
  watcher->cancels.insert("play");
  plugIn.calls.clear();
  PlayGame(false);
  EXPECT_EQ(plugIn.calls, std::vector<std::string>{"Notify"});
  // plugIn is a local, so it is unregistered before it goes out of scope.
  SetVersionControl(nullptr);
}

// Play still starts, but on the edited root in memory. It does not reload the older
// standalone.scene, so no "loaded" is sent and the write failure is logged.
TEST_F(SceneCommandsTest, StandalonePlayWithoutItsFileNeverPlaysAnOlderOne) {
  WriteSceneFile("standalone.scene", "older");
  Node* edited = MakeScene("root");
  // A branch's owner refuses every save, so "standalone.scene" stays the older file.
  watcher->cancels.insert("savebranch");
  LogRecorder log;
  PlayGame(true);
  EXPECT_TRUE(GamePlaying);
  EXPECT_EQ(SceneRoot, edited);
  EXPECT_TRUE(log.Contains("'standalone.scene' could not be written"));
  EXPECT_EQ(watcher->Count("loaded"), 0);
}
