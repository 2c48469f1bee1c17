// Branch instances: sharing a file, global and closed flags, saving and the
// reload of closed instances, outside references across a reload, the id
// system without noidsystem and with it, and closing with its questions and
// version-control calls.
#include <gtest/gtest.h>

#include "common/LogRecorder.h"
#include "core/IdPath.h"
#include "core/ScriptFunction.h"
#include "core/IdRegistry.h"
#include "scene/BranchFixture.h"
#include "scene/NamedEvents.h"
#include "scene/SaveCheck.h"
#include "scene/SceneFile.h"
#include "scene/SceneLoader.h"
#include "scene/SceneGlobals.h"

namespace scenefile_test {
namespace {

class BranchTest : public BranchFixture {};

Thing* InnerThing(Branch* branch, const char* name) { return static_cast<Thing*>(branch->FindByName(name)); }

TEST_F(BranchTest, InstancesShareTheFileAndKeepInnerNumbersInTheirOwnIdSystems) {
  WriteBranchFile("tower.branch", 3);
  Branch* a = MakeBranch("a", "tower.branch", true);
  Branch* b = MakeBranch("b", "tower.branch", true);
  EXPECT_EQ(a->GetResource(), b->GetResource());
  ASSERT_NE(a->GetIdSystem(), 0);
  EXPECT_NE(a->GetIdSystem(), b->GetIdSystem());
  EXPECT_EQ(a->GetNumChildren(), 3);
  EXPECT_EQ(b->GetNumChildren(), 3);
  for (Branch* branch : {a, b}) {
    Thing* t2 = InnerThing(branch, "t2");
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->GetId(), MakeObjectId(branch->GetIdSystem(), 2));
    // References inside the file hold in every copy.
    EXPECT_EQ(t2->TargetNode(), InnerThing(branch, "t1"));
    EXPECT_EQ(Branch::GetOwningBranch(t2->GetId()), branch);
  }
  EXPECT_TRUE(a->HasFlag(NODE_LOCKED));
  EXPECT_STREQ(a->GetImplicitName(), "tower");
}

TEST_F(BranchTest, ASecondGlobalInstanceLosesTheFlagAndASecondOpenOneIsClosed) {
  WriteBranchFile("tower.branch", 2);
  auto* first = Make<Branch>("first", root);
  first->SetBranchFlags(BRANCH_LOADED | BRANCH_GLOBAL);
  first->SetBranchFile("tower.branch");
  EXPECT_TRUE(first->HasBranchFlag(BRANCH_GLOBAL));
  EXPECT_FALSE(first->HasBranchFlag(BRANCH_CLOSED));
  EXPECT_EQ(first->GetResource()->GetEditingBranch(), first);
  const IdSystem* system = IdRegistry::GetIdSystem(first->GetIdSystem());
  ASSERT_NE(system, nullptr);
  EXPECT_FALSE(system->globalId.IsZero());
  EXPECT_EQ(system->globalId, first->GetResource()->GetGlobalId());

  LogRecorder log;
  auto* second = Make<Branch>("second", root);
  second->SetBranchFlags(BRANCH_LOADED | BRANCH_GLOBAL);
  second->SetBranchFile("tower.branch");
  EXPECT_FALSE(second->HasBranchFlag(BRANCH_GLOBAL));
  EXPECT_TRUE(second->HasBranchFlag(BRANCH_CLOSED));
  EXPECT_TRUE(second->HasFlag(NODE_LOCKED));
  EXPECT_TRUE(log.Contains("Branch 'tower.branch' already has an instance in the scene. The global-flag on this "
                           "instance has therefore been cleared."));
  EXPECT_TRUE(log.Contains("Branch 'tower.branch' is already opened by another branch instance. The closed-flag on "
                           "this instance has therefore been set."));
  EXPECT_TRUE(IdRegistry::GetIdSystem(second->GetIdSystem())->globalId.IsZero());

  // Opening it while the first edits the file is refused too.
  second->SetBranchFlags(second->GetBranchFlags() & ~BRANCH_CLOSED);
  EXPECT_TRUE(second->HasBranchFlag(BRANCH_CLOSED));
}

TEST_F(BranchTest, SavingReloadsTheClosedInstancesOfTheFile) {
  WriteBranchFile("tower.branch", 2);
  Branch* editing = MakeBranch("editing", "tower.branch", false);
  Branch* closed = MakeBranch("closed", "tower.branch", true);
  ASSERT_EQ(closed->GetNumChildren(), 2);
  Make<Thing>("added", editing);
  InnerThing(editing, "t1")->count = 42;

  LogRecorder log;
  ASSERT_TRUE(editing->Save());
  EXPECT_EQ(editing->GetFileTime(), editing->GetResource()->GetStoredFileTime());
  ASSERT_EQ(closed->GetNumChildren(), 3);
  EXPECT_EQ(InnerThing(closed, "t1")->count, 42);
  ASSERT_NE(InnerThing(closed, "added"), nullptr);
  EXPECT_TRUE(log.Contains("Branch 'tower.branch' reloaded"));
  int reloads = 0;
  for (const LogRecorder::Line& line : log.Lines())
    if (line.channel == "resource" && line.text.find("reloaded") != std::string::npos) ++reloads;
  EXPECT_EQ(reloads, 1);
  // The editing instance itself is not reloaded: its nodes are the ones edited.
  EXPECT_EQ(editing->GetNumChildren(), 3);

  // A closed branch is not saved.
  EXPECT_FALSE(closed->Save());
}

TEST_F(BranchTest, OutsideReferencesSurviveAReloadAndALostOneIsReportedOnce) {
  WriteBranchFile("tower.branch", 3);
  Branch* branch = MakeBranch("b", "tower.branch", true);
  auto* keeper = Make<Thing>("keeper", root);
  auto* loser = Make<Thing>("loser", root);
  keeper->SetTarget(InnerThing(branch, "t2")->GetId() | (3u << 28));
  loser->SetTarget(InnerThing(branch, "t3")->GetId());

  // The file loses t3 before the reload.
  WriteBranchFile("tower.branch", 2);
  DialogAnswerer::Instance().Expect(0);
  branch->Reload();
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].text, "Some references were lost during branch reload.");
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].title, "Warning");
  EXPECT_EQ(keeper->TargetNode(), InnerThing(branch, "t2"));
  EXPECT_EQ(IdSuffix(keeper->GetTarget()), 3u);
  EXPECT_EQ(loser->GetTarget(), 0u);
  EXPECT_EQ(branch->GetPendingReferenceCount(), 0);
}

// Its "init_self" destroys the node named "victim" under the scene root.
class Reaper : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  void InitSelf() {
    if (Node* victim = SceneRoot ? SceneRoot->FindByName("victim") : nullptr) victim->Destroy();
  }
};
ClassType* Reaper::ClassRecord = nullptr;

TEST_F(BranchTest, AnOwnerDestroyedDuringTheReloadIsDroppedNotWrittenTo) {
  WriteBranchFile("tower.branch", 2);
  Branch* branch = MakeBranch("b", "tower.branch", true);
  auto* victim = Make<Thing>("victim", root);
  victim->SetTarget(InnerThing(branch, "t2")->GetId());

  auto* reaper = new ClassType("Reaper", [] { return static_cast<Entity*>(new Reaper); }, &Reaper::ClassRecord);
  Reaper::ClassRecord = reaper;
  reaper->SetParent(Node::ClassRecord);
  reaper->AddMethod("init_self()", Native<&Reaper::InitSelf>, FUNCTION_METHOD);
  temp.Write("tower.branch", "version = 41\nidsystem = 0\nobj1 {\n\tclass = \"Thing\"\n}\nobj2 {\n\tclass = "
                             "\"Thing\"\n\tname = \"t2\"\n}\nobj3 {\n\tclass = \"Reaper\"\n}\n");
  branch->Reload();
  EXPECT_EQ(root->FindByName("victim"), nullptr);
  EXPECT_EQ(branch->GetPendingReferenceCount(), 0);
}

TEST_F(BranchTest, WithNoIdSystemTheContentsLiveInTheParentsIdSystem) {
  WriteBranchFile("tower.branch", 2);
  auto* branch = Make<Branch>("b", root);
  branch->SetBranchFlags(BRANCH_NOIDSYSTEM | BRANCH_CLOSED);
  branch->SetBranchFile("tower.branch");
  branch->SetBranchFlags(branch->GetBranchFlags() | BRANCH_LOADED);
  ASSERT_EQ(branch->GetNumChildren(), 2);
  EXPECT_EQ(branch->GetIdSystem(), IdSystemOf(root->GetId()));
  for (Node* child = branch->GetFirstChild(); child; child = child->GetNextSibling())
    EXPECT_EQ(IdSystemOf(child->GetId()), IdSystemOf(root->GetId()));
  EXPECT_EQ(InnerThing(branch, "t2")->TargetNode(), InnerThing(branch, "t1"));

  // Switching noidsystem off reloads the contents into the branch's own.
  branch->SetBranchFlags(branch->GetBranchFlags() & ~BRANCH_NOIDSYSTEM);
  ASSERT_EQ(branch->GetNumChildren(), 2);
  EXPECT_EQ(IdSystemOf(InnerThing(branch, "t1")->GetId()), branch->GetIdSystem());
  EXPECT_NE(branch->GetIdSystem(), IdSystemOf(root->GetId()));
}

TEST_F(BranchTest, AClosedInstanceIsOnlyClosedWhenNoSubBranchIsOpen) {
  WriteBranchFile("inner.branch", 1);
  WriteBranchFile("outer.branch", 1);
  Branch* outer = MakeBranch("outer", "outer.branch", false);
  Branch* inner = MakeBranch("inner", "inner.branch", false, outer);
  ASSERT_FALSE(inner->HasBranchFlag(BRANCH_CLOSED));
  DialogAnswerer::Instance().Expect(0);
  outer->Close();
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].text,
            "The branch can't be closed because there are still open subbranches.");
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].title, "Close alert");
  EXPECT_FALSE(outer->HasBranchFlag(BRANCH_CLOSED));
}

TEST_F(BranchTest, CloseAsksByVersionControlStateAndCallsThePlugIn) {
  struct Case {
    int state;
    int answer;               // -1: no box is shown
    const char* text;         // the question
    bool closed;              // closed afterwards
    bool saved;               // the file was written
    const char* calls;        // plug-in calls, ';' after each
    int stateAfter;
  };
  const char* kSave = "The branch may have changed. Do you want to save?";
  const char* kCheckOut = "The branch may have changed but is not checked out. Do you want to check out, then save "
                          "and commit?";
  const char* kElsewhere = "The branch may have changed but is checked out from SVN by someone else. Revert now?";
  const char* kCommit = "The branch may have changed. Do you want to save and commit?";
  const Case cases[] = {
      {0, 0, kSave, true, true, "", 0},
      {0, 1, kSave, true, false, "", 0},
      {0, 2, kSave, false, false, "", 0},
      {1, 0, kCheckOut, true, true, "open tower.branch;commit tower.branch;", 1},
      {1, 1, kCheckOut, true, false, "", 1},
      {1, 2, kCheckOut, false, false, "", 1},
      {2, 0, kElsewhere, true, false, "", 2},
      {2, 1, kElsewhere, false, false, "", 2},
      {3, 0, kCommit, true, true, "commit tower.branch;", 1},
      {3, 1, kCommit, true, false, "revert tower.branch;", 1},
      {3, 2, kCommit, false, false, "", 3},
      {4, 0, kCommit, true, true, "commit tower.branch;", 1},
      {4, 1, kCommit, true, false, "revert tower.branch;", 1},
      {5, -1, "", false, false, "", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " answer " + std::to_string(c.answer));
    WriteBranchFile("tower.branch", 2);
    SetVersionControl(&plugIn);
    plugIn.states.clear();
    plugIn.calls.clear();
    Branch* branch = MakeBranch("b", "tower.branch", false);
    ASSERT_FALSE(branch->HasBranchFlag(BRANCH_CLOSED));
    Make<Thing>("edit", branch);
    plugIn.states["tower.branch"] = c.state;
    DialogAnswerer::Instance().Reset();
    if (c.answer >= 0) DialogAnswerer::Instance().Expect(c.answer);

    branch->Close();
    const auto& shown = DialogAnswerer::Instance().Shown();
    if (c.answer >= 0) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, c.text);
      EXPECT_EQ(shown[0].title, "Close alert");
      EXPECT_EQ(shown[0].buttons, c.state == 2 ? "OK#Cancel" : "Yes#No (revert)#Cancel");
    } else {
      EXPECT_TRUE(shown.empty());
    }
    EXPECT_EQ(branch->HasBranchFlag(BRANCH_CLOSED), c.closed);
    EXPECT_EQ(branch->HasFlag(NODE_LOCKED), c.closed);
    EXPECT_EQ(temp.Read("tower.branch").find("edit") != std::string::npos, c.saved);
    // A revert reloads the file: the edit is gone.
    if (c.closed && !c.saved) {
      EXPECT_EQ(branch->FindByName("edit"), nullptr);
    }
    std::string calls;
    for (const std::string& call : plugIn.calls) calls += call + ";";
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(branch->GetVersionControlState(), c.stateAfter);
    if (c.closed) {
      EXPECT_EQ(branch->GetResource()->GetEditingBranch(), nullptr);
    }
    branch->Destroy();
  }
}

TEST_F(BranchTest, RefreshingVersionControlClosesAnInstanceNotCheckedOut) {
  WriteBranchFile("tower.branch", 1);
  Branch* branch = MakeBranch("b", "tower.branch", false);
  branch->RefreshVersionControl();  // no plug-in: nothing changes
  EXPECT_FALSE(branch->HasBranchFlag(BRANCH_CLOSED));

  SetVersionControl(&plugIn);
  plugIn.states["tower.branch"] = 1;
  LogRecorder log;
  SendEvent("refresh_vc_bindings", nullptr, true);
  EXPECT_TRUE(branch->HasBranchFlag(BRANCH_CLOSED));
  EXPECT_EQ(branch->GetVersionControlState(), 1);
  EXPECT_EQ(branch->GetTreeIcon(), 10);
  IdPath path;
  path.FromId(branch->GetId(), 0);
  char id[IdPath::kTextCapacity];
  path.ToText(id, sizeof id);
  EXPECT_TRUE(log.Contains(std::string("Branch 'tower.branch' (id ") + id +
                           ") was closed to comply with version control"));
}

TEST_F(BranchTest, OpeningAsksTheEditCheckAndSharesTheState) {
  WriteBranchFile("tower.branch", 1);
  SetVersionControl(&plugIn);
  plugIn.states["tower.branch"] = 1;
  Branch* a = MakeBranch("a", "tower.branch", true);
  Branch* b = MakeBranch("b", "tower.branch", true);
  a->Open();
  EXPECT_FALSE(a->HasBranchFlag(BRANCH_CLOSED));
  EXPECT_FALSE(a->HasFlag(NODE_LOCKED));
  EXPECT_EQ(a->GetVersionControlState(), 3);
  EXPECT_EQ(b->GetVersionControlState(), 3);
  EXPECT_EQ(a->GetTreeIcon(), 9);
  // The other instance cannot open the file while a edits it.
  LogRecorder log;
  b->Open();
  EXPECT_TRUE(b->HasBranchFlag(BRANCH_CLOSED));
  EXPECT_TRUE(log.Contains("is already opened by another branch instance"));
}

TEST_F(BranchTest, OutsideReferencesIntoAGlobalBranchSurviveSavingTheScene) {
  WriteBranchFile("tower.branch", 3, "globalid = 000000010000000000000ABC00000000\n");
  auto* before = Make<Thing>("before", root);  // its block comes before the branch's
  Branch* branch = MakeBranch("b", "tower.branch", true);
  branch->SetBranchFlags(branch->GetBranchFlags() | BRANCH_GLOBAL);
  auto* after = Make<Thing>("after", root);
  before->SetTarget(InnerThing(branch, "t3")->GetId());
  after->SetTarget(InnerThing(branch, "t2")->GetId() | (1u << 28));
  ASSERT_TRUE(SaveSceneFile("global.scene", root, 0, 0x803));
  EXPECT_NE(temp.Read("global.scene").find("0x000000010000000000000ABC00000000.3"), std::string::npos);
  root->Destroy();
  root = nullptr;
  SceneRoot = nullptr;

  Node* scene = LoadSceneFile("global.scene", 0, 0x1, nullptr, nullptr, nullptr);
  ASSERT_NE(scene, nullptr);
  auto* loaded = CastToBranch(scene->GetChildByName("b"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->HasBranchFlag(BRANCH_GLOBAL));
  EXPECT_EQ(static_cast<Thing*>(scene->GetChildByName("before"))->TargetNode(), InnerThing(loaded, "t3"));
  EXPECT_EQ(static_cast<Thing*>(scene->GetChildByName("after"))->TargetNode(), InnerThing(loaded, "t2"));
  EXPECT_EQ(IdSuffix(static_cast<Thing*>(scene->GetChildByName("after"))->GetTarget()), 1u);
  EXPECT_EQ(ReportMissingReferences(), 0);
  scene->Destroy();
}

TEST_F(BranchTest, ClearingTheGlobalFlagAsksWhenOutsideNodesReferToTheBranch) {
  WriteBranchFile("tower.branch", 2);
  Branch* branch = MakeBranch("b", "tower.branch", true);
  branch->SetBranchFlags(branch->GetBranchFlags() | BRANCH_GLOBAL);
  auto* outside = Make<Thing>("outside", root);
  outside->SetTarget(InnerThing(branch, "t1")->GetId());

  DialogAnswerer::Instance().Expect(1);  // "Don't clear"
  branch->SetBranchFlags(branch->GetBranchFlags() & ~BRANCH_GLOBAL);
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].buttons, "Clear#Don't clear");
  EXPECT_TRUE(branch->HasBranchFlag(BRANCH_GLOBAL));
  EXPECT_FALSE(IdRegistry::GetIdSystem(branch->GetIdSystem())->globalId.IsZero());

  DialogAnswerer::Instance().Expect(0);  // "Clear"
  branch->SetBranchFlags(branch->GetBranchFlags() & ~BRANCH_GLOBAL);
  EXPECT_FALSE(branch->HasBranchFlag(BRANCH_GLOBAL));
  EXPECT_TRUE(IdRegistry::GetIdSystem(branch->GetIdSystem())->globalId.IsZero());
  // The reference itself is untouched.
  EXPECT_EQ(outside->TargetNode(), InnerThing(branch, "t1"));
}

TEST_F(BranchTest, EveryScriptMethodIsBoundAndTheClassHearsItsEvents) {
  for (ScriptFunction* method : Branch::ClassRecord->GetOwnMethods())
    EXPECT_TRUE(method->HasNative()) << method->GetName();
  EXPECT_TRUE(Branch::ClassRecord->HasFlag(CLASS_NO_SAVE_CHILDREN));
  EXPECT_EQ(Branch::ClassRecord->GetParent(), ContainerBox::ClassRecord);
  EXPECT_EQ(CastToBranch(root), nullptr);
}

class EditRefusal : public SaveCheck {
 public:
  bool CheckOutForSave(const char*, int) override { return true; }
  bool CheckOutForEdit(const char* path, int) override {
    asked = path;
    return false;
  }
  std::string asked;
};

TEST_F(BranchTest, ARefusedEditCheckKeepsTheBranchClosed) {
  WriteBranchFile("tower.branch", 1);
  Branch* branch = MakeBranch("b", "tower.branch", true);
  EditRefusal refusal;
  SetSaveCheck(&refusal);
  branch->Open();
  SetSaveCheck(nullptr);
  EXPECT_EQ(refusal.asked, "tower.branch");
  EXPECT_TRUE(branch->HasBranchFlag(BRANCH_CLOSED));
  EXPECT_TRUE(branch->HasFlag(NODE_LOCKED));
}

TEST_F(BranchTest, SaveAsAsksForAFileInTheBaseFolderAndGivesTheFileANewGlobalId) {
  auto* branch = Make<Branch>("b", root);
  Make<Thing>("content", branch);
  // Nothing to save without a file: the dialog is cancelled.
  DialogAnswerer::Instance().Expect(-1, "");
  EXPECT_FALSE(branch->Save());
  EXPECT_EQ(branch->GetResource(), nullptr);

  DialogAnswerer::Instance().Expect(0, temp.Path("parts/wheel"));
  ASSERT_TRUE(fileSystem->CreateDirectory("parts"));
  ASSERT_TRUE(branch->Save());
  const auto& shown = DialogAnswerer::Instance().Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].kind, platform::DialogKind::FileSave);
  EXPECT_EQ(shown[1].initialPath, temp.Path(""));
  ASSERT_EQ(shown[1].filters.size(), 1u);
  EXPECT_EQ(shown[1].filters[0].label, "Kavel Branch");
  ASSERT_NE(branch->GetResource(), nullptr);
  EXPECT_STREQ(branch->GetBranchFile(), "parts/wheel.branch");
  EXPECT_FALSE(branch->GetResource()->GetGlobalId().IsZero());
  EXPECT_NE(temp.Read("parts/wheel.branch").find("\tname = \"content\""), std::string::npos);
  EXPECT_TRUE(branch->HasBranchFlag(BRANCH_LOADED));
}

}  // namespace
}  // namespace scenefile_test
