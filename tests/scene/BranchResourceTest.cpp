// The branch file resource: sharing, the GlobalId of a first save, custom
// declarations as overrides come and go, relay hints, two files' custom
// classes side by side, and saves that fail.
#include <gtest/gtest.h>

#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/Property.h"
#include "scene/BranchFixture.h"
#include "scene/NamedEvents.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"

namespace scenefile_test {
namespace {

class BranchResourceTest : public BranchFixture {};

TEST_F(BranchResourceTest, InstancesOfAFileShareOneResourceAndItsCustomClass) {
  WriteBranchFile("tower.branch", 2);
  Branch* a = MakeBranch("a", "tower.branch", false);
  Branch* b = MakeBranch("b", "tower.branch", true);
  BranchResource* file = a->GetResource();
  ASSERT_EQ(file, b->GetResource());
  EXPECT_EQ(file->GetUsers().size(), 2u);
  Property* count = Thing::ClassRecord->FindProperty("count");
  ASSERT_NE(file->SetOverride(a->FindByName("t2"), count, true), nullptr);
  EXPECT_NE(b->GetCustomClass(), nullptr);
  EXPECT_NE(b->FindCustomProperty("count_id2"), nullptr);
  EXPECT_EQ(b->GetCustomClass()->GetOwnerClass(), Branch::ClassRecord);

  // Looked up again by a name of other case and separators: the same one.
  BranchResource* again = FindOrCreateBranchResource("TOWER.branch", nullptr);
  EXPECT_EQ(again, file);
  again->Release();
  b->Destroy();
  EXPECT_EQ(file->GetUsers().size(), 1u);
}

TEST_F(BranchResourceTest, AFileWithoutGlobalIdGetsOneAtItsFirstSave) {
  WriteBranchFile("tower.branch", 1);
  Branch* branch = MakeBranch("b", "tower.branch", false);
  EXPECT_TRUE(branch->GetResource()->GetGlobalId().IsZero());
  ASSERT_TRUE(branch->Save());
  GlobalId id = branch->GetResource()->GetGlobalId();
  ASSERT_FALSE(id.IsZero());
  char hex[GlobalId::kHexDigits + 1];
  id.ToHex(hex);
  EXPECT_NE(temp.Read("tower.branch").find(std::string("globalid = ") + hex), std::string::npos);
  // Read back by a new resource.
  branch->Destroy();
  BranchResource* reread = FindOrCreateBranchResource("tower.branch", nullptr);
  EXPECT_EQ(reread->GetGlobalId(), id);
  EXPECT_EQ(reread->GetLoadState(), 1);
  reread->Release();
}

TEST_F(BranchResourceTest, AMissingFileGivesAPlaceholderWithAFreshGlobalId) {
  LogRecorder log;
  BranchResource* missing = FindOrCreateBranchResource("nowhere.branch", nullptr);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetLoadState(), 4);
  EXPECT_FALSE(missing->GetGlobalId().IsZero());
  EXPECT_STREQ(missing->GetPath(), "nowhere.branch");
  missing->Release();
  EXPECT_EQ(FindOrCreateBranchResource("", nullptr), nullptr);
}

TEST_F(BranchResourceTest, RemovingTheLastOverrideDropsTheDeclarations) {
  WriteBranchFile("tower.branch", 2);
  Branch* branch = MakeBranch("b", "tower.branch", false);
  BranchResource* file = branch->GetResource();
  Property* count = Thing::ClassRecord->FindProperty("count");
  Property* speed = Thing::ClassRecord->FindProperty("speed");
  Property* countOverride = file->SetOverride(branch->FindByName("t1"), count, true);
  Property* speedOverride = file->SetOverride(branch->FindByName("t2"), speed, true);
  ASSERT_NE(countOverride, nullptr);
  ASSERT_NE(speedOverride, nullptr);
  EXPECT_STREQ(speedOverride->GetName(), "speed_id2");
  EXPECT_STREQ(speedOverride->GetHint(), speed->GetHint());
  EXPECT_EQ(speedOverride->GetValueOffset(), 1);
  // The same override again is the same property.
  EXPECT_EQ(file->SetOverride(branch->FindByName("t1"), count, true), countOverride);
  ASSERT_TRUE(branch->Save());
  std::string text = temp.Read("tower.branch");
  EXPECT_NE(text.find("customdeclarations {\nint count_id1\nfloat speed_id2 <\"0,10,,0.01\">\n}\n"),
            std::string::npos)
      << text;

  file->SetOverride(branch->FindByName("t1"), count, false);
  EXPECT_NE(file->GetCustomClass(), nullptr);
  file->SetOverride(branch->FindByName("t2"), speed, false);
  EXPECT_EQ(file->GetCustomClass(), nullptr);
  ASSERT_TRUE(branch->Save());
  EXPECT_EQ(temp.Read("tower.branch").find("customdeclarations"), std::string::npos);
}

TEST_F(BranchResourceTest, RelayHintsNameTheInnerNumberAndAPinOtherThanZero) {
  WriteBranchFile("tower.branch", 1);
  Branch* branch = MakeBranch("b", "tower.branch", false);
  auto* twelve = Make<Thing>("twelve", nullptr);
  twelve->SetId(MakeObjectId(branch->GetIdSystem(), 12));
  BranchResource* file = branch->GetResource();
  Property* relay0 = file->AddRelayProperty("relay_0", twelve, 3);
  Property* relay1 = file->AddRelayProperty("relay_1", twelve, 0);
  ASSERT_NE(relay0, nullptr);
  ASSERT_NE(relay1, nullptr);
  EXPECT_STREQ(relay0->GetHint(), "signal,default=12-3");
  EXPECT_STREQ(relay1->GetHint(), "signal,default=12");
  EXPECT_TRUE(relay0->IsEntityReference());
  EXPECT_NE(relay0->GetValueOffset(), relay1->GetValueOffset());
  file->RemoveCustomProperty("relay_0");
  EXPECT_EQ(branch->FindCustomProperty("relay_0"), nullptr);
  twelve->Destroy();
}

TEST_F(BranchResourceTest, TwoFilesWithCustomClassesBothKeepBranchAsOwnerAndBothInstancesAreSaved) {
  temp.Write("red.branch", "version = 41\nidsystem = 0\ncustomdeclarations {\nint level\n}\n"
                           "obj1 {\n\tclass = \"Thing\"\n}\n");
  temp.Write("blue.branch", "version = 41\nidsystem = 0\ncustomdeclarations {\nstring motto\n}\n"
                            "obj1 {\n\tclass = \"Thing\"\n}\n");
  Branch* red = MakeBranch("red", "red.branch", true);
  Branch* blue = MakeBranch("blue", "blue.branch", true);
  ASSERT_NE(red->GetCustomClass(), nullptr);
  ASSERT_NE(blue->GetCustomClass(), nullptr);
  EXPECT_EQ(red->GetCustomClass()->GetOwnerClass(), Branch::ClassRecord);
  EXPECT_EQ(blue->GetCustomClass()->GetOwnerClass(), Branch::ClassRecord);
  red->FindCustomProperty("level")->SetFromText(red, "7");
  std::string motto = "hold";
  blue->FindCustomProperty("motto")->SetFromText(blue, motto.c_str());
  motto = "changed";  // the branch keeps its own copy

  ASSERT_TRUE(SaveSceneFile("two.scene", root, 0, 0x803));
  std::string text = temp.Read("two.scene");
  EXPECT_NE(text.find("\tlevel = 7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tmotto = \"hold\"\n"), std::string::npos) << text;

  // Loaded back, each instance has its value.
  root->Destroy();
  root = nullptr;
  SceneRoot = nullptr;
  Node* loaded = LoadSceneFile("two.scene", 0, 0x1, nullptr, nullptr, nullptr);
  ASSERT_NE(loaded, nullptr);
  auto* red2 = CastToBranch(loaded->FindByName("red"));
  auto* blue2 = CastToBranch(loaded->FindByName("blue"));
  ASSERT_NE(red2, nullptr);
  ASSERT_NE(blue2, nullptr);
  EXPECT_EQ(red2->FindCustomProperty("level")->ReadValueAs<int>(red2), 7);
  EXPECT_STREQ(blue2->FindCustomProperty("motto")->ReadValueAs<const char*>(blue2), "hold");
  EXPECT_EQ(red2->GetNumChildren(), 1);
  loaded->Destroy();
}

TEST_F(BranchResourceTest, AFailedSaveIsReportedAndRecordsNothing) {
  WriteBranchFile("tower.branch", 1);
  Branch* editing = MakeBranch("editing", "tower.branch", false);
  Branch* closed = MakeBranch("closed", "tower.branch", true);
  Make<Thing>("edit", editing);
  uint64_t timeBefore = editing->GetFileTime();
  fileSystem->SetReadOnly("tower.branch", FILE_READ_ONLY, FILE_READ_ONLY);
  std::string before = temp.Read("tower.branch");

  int reloads = 0;
  LogRecorder log;
  EXPECT_FALSE(editing->Save());
  EXPECT_TRUE(log.Contains("Branch 'tower.branch' could not be saved"));
  for (const LogRecorder::Line& line : log.Lines())
    if (line.text.find("reloaded") != std::string::npos) ++reloads;
  EXPECT_EQ(reloads, 0);
  EXPECT_EQ(editing->GetFileTime(), timeBefore);
  EXPECT_EQ(temp.Read("tower.branch"), before);
  EXPECT_EQ(closed->FindByName("edit"), nullptr);
  fileSystem->SetReadOnly("tower.branch", FILE_READ_ONLY, 0);
}

}  // namespace
}  // namespace scenefile_test
