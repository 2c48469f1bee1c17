// Per-instance overrides of inner properties: each instance's value reaches
// only its own inner node, survives unloading, saving and reloading, string
// values stay owned by the branch across rebuilds, and reference values
// follow their targets' ids.
#include <gtest/gtest.h>

#include <string>

#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/PropertyFactory.h"
#include "scene/BranchBindingsFixture.h"
#include "scene/Pivot.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"

namespace scenefile_test {
namespace {

class BranchOverrideTest : public BranchBindingsFixture {
 protected:
  static float3 PosOf(Branch* branch) { return Inner<Pivot>(branch, "p5")->GetPos(); }
};

TEST_F(BranchOverrideTest, OverridingPosOfNodeFiveMovesOnlyThatInstancesNode) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  Branch* b = MakeBranch("b", "kit.branch", true);
  Pivot* p5 = Inner<Pivot>(a, "p5");
  ASSERT_NE(p5, nullptr);
  ASSERT_TRUE(a->ToggleOverride(p5, PropertyOf(p5, "pos"), true));
  Property* pos = a->FindCustomProperty("pos_id5");
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(b->FindCustomProperty("pos_id5"), pos);  // the file's, shared
  // Both instances start from their inner node's value.
  EXPECT_EQ(pos->ReadValueAs<float3>(a), float3(1, 2, 3));
  EXPECT_EQ(pos->ReadValueAs<float3>(b), float3(1, 2, 3));

  pos->WriteValueAs(a, float3(9, 8, 7));
  EXPECT_EQ(PosOf(a), float3(9, 8, 7));
  EXPECT_EQ(PosOf(b), float3(1, 2, 3));
  EXPECT_EQ(pos->ReadValueAs<float3>(b), float3(1, 2, 3));
  pos->SetFromText(b, "0,0,-4");
  EXPECT_EQ(PosOf(b), float3(0, 0, -4));
  EXPECT_EQ(PosOf(a), float3(9, 8, 7));

  // Dropping the override leaves the class without it.
  ASSERT_TRUE(a->ToggleOverride(p5, PropertyOf(p5, "pos"), false));
  EXPECT_EQ(b->FindCustomProperty("pos_id5"), nullptr);
  EXPECT_FALSE(b->IsOverridden(Inner(b, "p5"), PropertyOf(p5, "pos")));
}

TEST_F(BranchOverrideTest, TreeLinksAndNodesOutsideTheBranchAreRefused) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  Node* p5 = Inner(a, "p5");
  auto* outside = Make<Thing>("outside", root);
  LogRecorder log;
  for (const char* link : {"parent", "prev"}) {
    EXPECT_FALSE(a->ToggleOverride(p5, PropertyOf(p5, link), true)) << link;
    EXPECT_FALSE(a->IsOverridden(p5, PropertyOf(p5, link))) << link;
  }
  EXPECT_FALSE(a->ToggleOverride(outside, PropertyOf(outside, "count"), true));
  EXPECT_FALSE(a->ToggleOverride(a, PropertyOf(a, "pos"), true));  // the branch itself
  EXPECT_EQ(a->GetCustomClass(), nullptr);
  EXPECT_EQ(log.Lines().size(), 4u);
}

TEST_F(BranchOverrideTest, AnInstanceLoadedAfterTheOverrideAppliesItsStoredValue) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  Thing* t3 = Inner<Thing>(a, "t3");
  ASSERT_TRUE(a->ToggleOverride(t3, PropertyOf(t3, "count"), true));
  Property* count = a->FindCustomProperty("count_id3");
  count->WriteValueAs(a, 40);
  a->UnloadContents();
  EXPECT_EQ(Inner(a, "t3"), nullptr);
  a->LoadContents(BINDING_TO_INNER);
  EXPECT_EQ(Inner<Thing>(a, "t3")->count, 40);
  a->Reload();
  EXPECT_EQ(Inner<Thing>(a, "t3")->count, 40);

  // An instance made later has no value of its own: it starts from the
  // file's, never from an empty value.
  Branch* late = MakeBranch("late", "kit.branch", true);
  EXPECT_EQ(Inner<Thing>(late, "t3")->count, 4);
  EXPECT_EQ(count->ReadValueAs<int>(late), 4);
}

TEST_F(BranchOverrideTest, InstancesOfOneAndOfTwoFilesKeepTheirValuesAcrossSaveAndReload) {
  WriteKitFile("other.branch");
  Branch* red = MakeBranch("red", "kit.branch", false);
  MakeBranch("pink", "kit.branch", true);
  Branch* blue = MakeBranch("blue", "other.branch", false);
  ASSERT_TRUE(red->ToggleOverride(Inner(red, "p5"), PropertyOf(Inner(red, "p5"), "pos"), true));
  ASSERT_TRUE(red->ToggleOverride(Inner(red, "t3"), PropertyOf(Inner(red, "t3"), "label"), true));
  ASSERT_TRUE(blue->ToggleOverride(Inner(blue, "t3"), PropertyOf(Inner(blue, "t3"), "count"), true));
  ASSERT_TRUE(red->Save());
  ASSERT_TRUE(blue->Save());

  struct Values {
    const char* branch;
    float3 pos;
    std::string label;
  };
  const Values kit[] = {{"red", {1, 1, 1}, "red's"}, {"pink", {2, 2, 2}, "pink's"}};
  for (const Values& v : kit) {
    Branch* branch = CastToBranch(root->FindByName(v.branch));
    branch->FindCustomProperty("pos_id5")->WriteValueAs(branch, v.pos);
    std::string text = v.label;  // the branch keeps its own copy
    branch->FindCustomProperty("label_id3")->SetFromText(branch, text.c_str());
  }
  blue->FindCustomProperty("count_id3")->WriteValueAs(blue, 77);

  ASSERT_TRUE(SaveSceneFile("instances.scene", root, 0, 0x803));
  root->Destroy();
  root = nullptr;
  SceneRoot = nullptr;
  Node* loaded = LoadSceneFile("instances.scene", 0, 0x1, nullptr, nullptr, nullptr);
  ASSERT_NE(loaded, nullptr);
  for (const Values& v : kit) {
    Branch* branch = CastToBranch(loaded->FindByName(v.branch));
    ASSERT_NE(branch, nullptr) << v.branch;
    EXPECT_EQ(PosOf(branch), v.pos) << v.branch;
    EXPECT_EQ(Inner<Thing>(branch, "t3")->label, v.label) << v.branch;
    EXPECT_STREQ(branch->FindCustomProperty("label_id3")->ReadValueAs<const char*>(branch), v.label.c_str());
    EXPECT_EQ(Inner<Thing>(branch, "t3")->count, 4) << v.branch;  // not overridden in this file
  }
  Branch* blue2 = CastToBranch(loaded->FindByName("blue"));
  EXPECT_EQ(Inner<Thing>(blue2, "t3")->count, 77);
  EXPECT_EQ(PosOf(blue2), float3(1, 2, 3));
  loaded->Destroy();
}

TEST_F(BranchOverrideTest, WithTheContentsInTheSceneFileTheBindingsFindTheirInnerNodes) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  ASSERT_TRUE(a->ToggleOverride(Inner(a, "t3"), PropertyOf(Inner(a, "t3"), "count"), true));
  a->AddRelay(Inner(a, "s7"), 1);
  ASSERT_TRUE(a->Save());
  Branch* b = MakeBranch("b", "kit.branch", true);
  b->FindCustomProperty("count_id3")->WriteValueAs(b, 50);
  ASSERT_TRUE(SaveSceneFile("whole.scene", root, 0, 0x803 | SCENE_INCLUDE_BRANCHES));

  auto* holder = Make<Thing>("holder", nullptr);
  Node* scene = LoadSceneFile("whole.scene", 0, 0x1, holder, nullptr, nullptr);
  ASSERT_NE(scene, nullptr);
  auto* b2 = CastToBranch(scene->GetChildByName("b"));
  ASSERT_NE(b2, nullptr);
  Property* count = b2->FindCustomProperty("count_id3");
  EXPECT_EQ(count->ReadValueAs<int>(b2), 50);
  EXPECT_EQ(Inner<Thing>(b2, "t3")->count, 50);
  count->WriteValueAs(b2, 60);
  EXPECT_EQ(Inner<Thing>(b2, "t3")->count, 60);
  EXPECT_EQ(Inner<Thing>(b, "t3")->count, 50);
  SendTo(b2, 0);
  ASSERT_EQ(Socket::Journal().size(), 1u);
  EXPECT_EQ(Socket::Journal()[0].pin, 1);
  holder->Destroy();
}

TEST_F(BranchOverrideTest, AnOverrideOfANodeNotThereYetBindsWhenTheNodeArrives) {
  WriteKitFile("later.branch", "customdeclarations {\nint count_id9\n}\n");
  Branch* a = MakeBranch("a", "later.branch", false);
  Property* count = a->FindCustomProperty("count_id9");
  ASSERT_NE(count, nullptr);
  auto* nine = Make<Thing>("nine", nullptr);
  nine->SetId(MakeObjectId(a->GetIdSystem(), 9));
  nine->SetParent(a);
  count->WriteValueAs(a, 5);
  EXPECT_EQ(nine->count, 5);
}

TEST_F(BranchOverrideTest, AStringValueOutlivesRebuildsAndClassChanges) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  // An instance that is not loaded keeps values no inner node backs.
  auto* idle = Make<Branch>("idle", root);
  idle->SetBranchFile("kit.branch");
  Thing* t3 = Inner<Thing>(a, "t3");

  ASSERT_TRUE(a->ToggleOverride(t3, PropertyOf(t3, "label"), true));
  Property* label = a->FindCustomProperty("label_id3");
  {
    std::string text = "alpha";
    label->SetFromText(a, text.c_str());
    label->SetFromText(idle, "idle text");
  }
  // Rebuilds: another override comes and goes, the contents reload.
  ASSERT_TRUE(a->ToggleOverride(t3, PropertyOf(t3, "count"), true));
  ASSERT_TRUE(a->ToggleOverride(t3, PropertyOf(t3, "count"), false));
  a->Reload();
  idle->RebuildBindings();
  t3 = Inner<Thing>(a, "t3");
  EXPECT_STREQ(label->ReadValueAs<const char*>(a), "alpha");
  EXPECT_EQ(t3->label, "alpha");
  EXPECT_STREQ(label->ReadValueAs<const char*>(idle), "idle text");
  // The stored word is the text's own pointer.
  const std::vector<Word>& words = idle->GetCustomValues();
  ASSERT_GT(words.size(), size_t(label->GetValueOffset()));
  EXPECT_STREQ(WordToPointer<const char>(words[size_t(label->GetValueOffset())]), "idle text");

  // An int at an offset where a string comes later: the string reads as
  // text, never as the int's bits taken for a pointer.
  ASSERT_TRUE(a->ToggleOverride(t3, PropertyOf(t3, "label"), false));
  ASSERT_TRUE(a->ToggleOverride(t3, PropertyOf(t3, "count"), true));
  a->FindCustomProperty("count_id3")->WriteValueAs(idle, 123456);
  ASSERT_TRUE(a->ToggleOverride(t3, PropertyOf(t3, "count"), false));
  ASSERT_TRUE(a->ToggleOverride(t3, PropertyOf(t3, "label"), true));
  label = a->FindCustomProperty("label_id3");
  ASSERT_EQ(label->GetValueOffset(), 0);
  std::string text;
  label->GetAsText(idle, text);
  EXPECT_EQ(text.find("123456"), std::string::npos);
  ASSERT_TRUE(SaveSceneFile("strings.scene", root, 0, 0x803));
}

TEST_F(BranchOverrideTest, ValuesStayWithTheirPropertiesWhenTheFileIsReadAgain) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  Branch* b = MakeBranch("b", "kit.branch", true);
  Thing* t3 = Inner<Thing>(a, "t3");
  Node* p5 = Inner(a, "p5");
  ASSERT_TRUE(a->ToggleOverride(t3, PropertyOf(t3, "count"), true));
  ASSERT_TRUE(a->ToggleOverride(p5, PropertyOf(p5, "pos"), true));
  ASSERT_TRUE(a->ToggleOverride(t3, PropertyOf(t3, "label"), true));
  for (Branch* branch : {a, b}) {
    branch->FindCustomProperty("count_id3")->WriteValueAs(branch, branch == a ? 10 : 20);
    branch->FindCustomProperty("label_id3")->SetFromText(branch, branch == a ? "of a" : "of b");
  }
  // Without the middle one the file lays the label out where pos was.
  ASSERT_TRUE(a->ToggleOverride(p5, PropertyOf(p5, "pos"), false));
  ASSERT_TRUE(a->Save());
  a->GetResource()->Load();
  Property* label = a->FindCustomProperty("label_id3");
  ASSERT_EQ(label->GetValueOffset(), 1);
  EXPECT_STREQ(label->ReadValueAs<const char*>(a), "of a");
  EXPECT_STREQ(label->ReadValueAs<const char*>(b), "of b");
  EXPECT_EQ(a->FindCustomProperty("count_id3")->ReadValueAs<int>(b), 20);
  b->Reload();
  EXPECT_EQ(Inner<Thing>(b, "t3")->label, "of b");
  EXPECT_EQ(Inner<Thing>(b, "t3")->count, 20);
}

TEST_F(BranchOverrideTest, AValueBeyondTheStoredOnesGrowsTheValues) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  ASSERT_TRUE(a->ToggleOverride(Inner(a, "t3"), PropertyOf(Inner(a, "t3"), "count"), true));
  // A property the branch has not been told about, far beyond its values.
  Property* far = a->GetCustomClass()->AddProperty("far", CreateProperty(PT_INT));
  far->SetValueOffset(50);
  far->WriteValueAs(a, 9);
  EXPECT_GE(a->GetCustomValues().size(), 51u);
  EXPECT_EQ(far->ReadValueAs<int>(a), 9);
}

TEST_F(BranchOverrideTest, AReferenceValueFollowsItsTargetsNewIdWithItsPin) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  Thing* t3 = Inner<Thing>(a, "t3");
  auto* outside = Make<Thing>("outside", root);
  ASSERT_TRUE(a->ToggleOverride(t3, PropertyOf(t3, "target"), true));
  Property* target = a->FindCustomProperty("target_id3");
  ASSERT_NE(target, nullptr);
  target->WriteValueAs<ObjectId>(a, outside->GetId() | 5u << 28);
  EXPECT_EQ(t3->GetTarget(), outside->GetId() | 5u << 28);

  ObjectId moved = MakeObjectId(0, 900);
  outside->SetId(moved);
  EXPECT_EQ(target->ReadValueAs<ObjectId>(a), moved | 5u << 28);
  EXPECT_EQ(t3->GetTarget(), moved | 5u << 28);
  ObjectId taken = MakeObjectId(0, 901);
  outside->TakeOverId(taken);
  EXPECT_EQ(target->ReadValueAs<ObjectId>(a), taken | 5u << 28);

  // A target that dies leaves the value as it was.
  outside->Destroy();
  EXPECT_EQ(target->ReadValueAs<ObjectId>(a), taken | 5u << 28);
}

}  // namespace
}  // namespace scenefile_test
