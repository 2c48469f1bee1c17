// Branches in scene files: scenes written with branch contents read back with
// the inner nodes under their branch, copies that turn branches into
// containers, class conversion to Branch, files that contain themselves and
// files with many top-level nodes.
#include <gtest/gtest.h>

#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "scene/BranchFixture.h"
#include "scene/NodeClassConversion.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneLoader.h"

namespace scenefile_test {
namespace {

class BranchSceneFileTest : public BranchFixture {};

Thing* Inner(Node* branch, const char* name) { return static_cast<Thing*>(branch->FindByName(name)); }

TEST_F(BranchSceneFileTest, ASceneWithBranchContentsReadsBackTwiceWithInnerReferencesIntact) {
  WriteBranchFile("tower.branch", 3);
  Branch* a = MakeBranch("a", "tower.branch", true);
  Branch* b = MakeBranch("b", "tower.branch", true);
  auto* outside = Make<Thing>("outside", root);
  outside->SetTarget(Inner(b, "t3")->GetId());
  Inner(a, "t1")->count = 100;  // the scene's copy differs from the file
  ASSERT_TRUE(SaveSceneFile("whole.scene", root, 0, 0x803 | SCENE_INCLUDE_BRANCHES));
  std::string text = temp.Read("whole.scene");
  ASSERT_NE(text.find("include_branches\n"), std::string::npos);

  auto* holder = Make<Thing>("holder", nullptr);
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    std::vector<Node*> created;
    Node* scene = LoadSceneFile("whole.scene", 0, 0x1, holder, &created, nullptr);
    ASSERT_NE(scene, nullptr);
    auto* a2 = CastToBranch(scene->GetChildByName("a"));
    auto* b2 = CastToBranch(scene->GetChildByName("b"));
    ASSERT_NE(a2, nullptr);
    ASSERT_NE(b2, nullptr);
    EXPECT_NE(a2->GetIdSystem(), b2->GetIdSystem());
    for (Branch* branch : {a2, b2}) {
      // The contents came from the scene, not from the file: three nodes
      // under their branch, in its id system.
      ASSERT_EQ(branch->GetNumChildren(), 3);
      for (Node* child = branch->GetFirstChild(); child; child = child->GetNextSibling())
        EXPECT_EQ(IdSystemOf(child->GetId()), branch->GetIdSystem());
      EXPECT_EQ(Inner(branch, "t2")->TargetNode(), Inner(branch, "t1"));
      EXPECT_EQ(Inner(branch, "t3")->TargetNode(), Inner(branch, "t1"));
      EXPECT_NE(branch->GetResource(), nullptr);
    }
    EXPECT_EQ(Inner(a2, "t1")->count, 100);
    EXPECT_EQ(Inner(b2, "t1")->count, 1);
    EXPECT_EQ(static_cast<Thing*>(scene->GetChildByName("outside"))->TargetNode(), Inner(b2, "t3"));
    EXPECT_TRUE(GetUnresolvedReferences().empty());
  }
  holder->Destroy();
}

TEST_F(BranchSceneFileTest, CopiesTurnBranchesWithoutCustomClassIntoContainers) {
  WriteBranchFile("plain.branch", 2);
  temp.Write("custom.branch", "version = 41\nidsystem = 0\ncustomdeclarations {\nint level\n}\n"
                              "obj1 {\n\tclass = \"Thing\"\n\tname = \"c1\"\n}\n");
  auto* group = Make<Thing>("group", root);
  Branch* plain = MakeBranch("plain", "plain.branch", true, group);
  MakeBranch("custom", "custom.branch", true, group);
  auto* pointer = Make<Thing>("pointer", group);
  pointer->SetTarget(Inner(plain, "t2")->GetId());

  Node* copy = CloneSubTree(group, true, false, true);
  ASSERT_NE(copy, nullptr);
  Node* plainCopy = copy->GetChildByName("plain");
  Node* customCopy = copy->GetChildByName("custom");
  ASSERT_NE(plainCopy, nullptr);
  ASSERT_NE(customCopy, nullptr);
  EXPECT_EQ(plainCopy->GetClass(), ContainerBox::ClassRecord);
  EXPECT_EQ(CastToBranch(plainCopy), nullptr);
  EXPECT_NE(CastToBranch(customCopy), nullptr);
  // The container kept the contents its branch loaded, now in the copy's id system.
  ASSERT_EQ(plainCopy->GetNumChildren(), 2);
  EXPECT_EQ(IdSystemOf(Inner(plainCopy, "t1")->GetId()), IdSystemOf(copy->GetId()));
  EXPECT_EQ(Inner(plainCopy, "t2")->TargetNode(), Inner(plainCopy, "t1"));
  EXPECT_EQ(customCopy->GetNumChildren(), 1);
  copy->Destroy();

  // Without the option both stay branches.
  Node* branches = CloneSubTree(group, true, false, false);
  ASSERT_NE(branches, nullptr);
  EXPECT_NE(CastToBranch(branches->GetChildByName("plain")), nullptr);
  branches->Destroy();
}

TEST_F(BranchSceneFileTest, ConvertingToBranchGivesTheContentsAnIdSystem) {
  auto* box = Make<ContainerBox>("box", root);
  auto* first = Make<Thing>("first", box);
  auto* second = Make<Thing>("second", box);
  second->SetTarget(first->GetId());
  ObjectId boxId = box->GetId();

  Node* converted = ConvertNodeClass(box, Branch::ClassRecord, false);
  Branch* branch = CastToBranch(converted);
  ASSERT_NE(branch, nullptr);
  EXPECT_EQ(branch->GetId(), boxId);
  ASSERT_GT(branch->GetIdSystem(), 0);
  EXPECT_EQ(Branch::GetOwningBranch(MakeObjectId(branch->GetIdSystem(), 1)), branch);
  ASSERT_EQ(branch->GetNumChildren(), 2);
  EXPECT_EQ(IdSystemOf(first->GetId()), branch->GetIdSystem());
  EXPECT_EQ(second->TargetNode(), first);
  EXPECT_EQ(branch->GetParent(), root);
}

TEST_F(BranchSceneFileTest, AFileThatContainsItselfLeavesTheInnerInstanceEmpty) {
  // a.branch holds a Branch showing b.branch, which holds one showing a.branch.
  auto nested = [](const char* file) {
    return std::string("version = 41\nidsystem = 0\nobj1 {\n\tclass = \"Thing\"\n\tname = \"mark\"\n}\n"
                       "obj2 {\n\tclass = \"Branch\"\n\tname = \"inner\"\n\tbranchflags = 3\n"
                       "\tbranch = \"") +
           file + "\"\n}\n";
  };
  temp.Write("a.branch", nested("a.branch"));
  temp.Write("b.branch", nested("c.branch"));
  temp.Write("c.branch", nested("b.branch"));

  LogRecorder log;
  Branch* direct = MakeBranch("direct", "a.branch", true);
  auto* inner = CastToBranch(direct->FindByName("inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetNumChildren(), 0);
  EXPECT_TRUE(log.Contains("Branch 'a.branch' contains itself"));

  Branch* indirect = MakeBranch("indirect", "b.branch", true);
  auto* c = CastToBranch(indirect->FindByName("inner"));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->GetNumChildren(), 2);
  auto* b = CastToBranch(c->GetChildByName("inner"));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, c);
  EXPECT_EQ(b->GetNumChildren(), 0);
  EXPECT_TRUE(log.Contains("Branch 'b.branch' contains itself"));
}

TEST_F(BranchSceneFileTest, AFileOfMoreThan1024TopLevelNodesLoadsWhole) {
  WriteBranchFile("large.branch", 1500);
  Branch* branch = MakeBranch("large", "large.branch", true);
  EXPECT_EQ(branch->GetNumChildren(), 1500);
  EXPECT_EQ(Inner(branch, "t1500")->TargetNode(), Inner(branch, "t1"));
}

}  // namespace
}  // namespace scenefile_test
