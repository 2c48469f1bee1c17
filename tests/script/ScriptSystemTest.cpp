// The ScriptSystem node: it shows the configured folder of included scripts
// and sets the compiler's search path from it whenever one is made.
#include <gtest/gtest.h>

#include "core/ClassType.h"
#include "core/Property.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneLoader.h"
#include "script/ScriptNodeFixture.h"
#include "script/ScriptSearchPath.h"

namespace {

class ScriptSystemTest : public ScriptNodeTest {
 protected:
  void SetUp() override {
    ScriptNodeTest::SetUp();
    ConfigurationStore = &config;
    RegisterScriptClass();
    RegisterScriptSystemClass();
  }
  void TearDown() override {
    ConfigurationStore = nullptr;
    ScriptNodeTest::TearDown();
  }
  // A ScriptSystem node made by its class.
  ::Node* MakeSystem() {
    ClassType* type = FindClass("ScriptSystem");
    EXPECT_NE(type, nullptr);
    auto* node = static_cast<::Node*>(type->CreateInstance());
    made.emplace_back(node);
    return node;
  }
  static std::string BaseFolder(::Node* node) {
    std::string text;
    node->GetClass()->FindProperty("basefolder")->GetAsText(node, text);
    return text;
  }

  Settings config;
  std::vector<std::unique_ptr<::Node, NodeDeleter>> made;
};

TEST_F(ScriptSystemTest, TheClassIsABehaviourBelowNode) {
  ClassType* type = FindClass("ScriptSystem");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetParent(), ::Node::ClassRecord);
  EXPECT_EQ(type->GetCategory(), "Behaviour");
  EXPECT_NE(type->GetFactory(), nullptr);
  EXPECT_NE(type->FindProperty("basefolder"), nullptr);
}

TEST_F(ScriptSystemTest, MakingOneSetsTheSearchPathFromTheConfiguredFolder) {
  temp.Write("scripts/ai/brain.script", "");
  std::string folder = temp.Path("scripts");
  config.SetString("script_base_folder", folder.c_str());
  SetScriptSearchPath("elsewhere", false);
  LogRecorder log;
  ::Node* system = MakeSystem();
  EXPECT_EQ(BaseFolder(system), folder);
  EXPECT_TRUE(log.Contains("Script search-path set to '"));
  // The folder and its sub-folder, searched in that order.
  ASSERT_EQ(GetScriptSearchPathCount(), 2);
  EXPECT_EQ(GetScriptSearchPath(0), folder + "/");
  EXPECT_EQ(GetScriptSearchPath(1), folder + "/ai/");

  // Writes are ignored: the property keeps showing the configured folder.
  system->GetClass()->FindProperty("basefolder")->SetFromText(system, "other");
  EXPECT_EQ(BaseFolder(system), folder);
}

// The search path is set from the empty text: the old folders are gone and
// the base folder, the empty one, takes their place.
TEST_F(ScriptSystemTest, WithoutTheKeyTheFolderIsEmptyAndTheSearchPathTheBaseFolder) {
  for (bool withStore : {true, false}) {
    SCOPED_TRACE(withStore);
    ConfigurationStore = withStore ? &config : nullptr;
    SetScriptSearchPath(temp.Path("").c_str(), false);
    LogRecorder log;
    ::Node* system = MakeSystem();
    EXPECT_EQ(BaseFolder(system), "");
    EXPECT_TRUE(log.Contains("Script search-path set to '"));
    ASSERT_EQ(GetScriptSearchPathCount(), 1);
    EXPECT_EQ(GetScriptSearchPath(0), "");
  }
}

TEST_F(ScriptSystemTest, ALoadedSceneCannotChangeTheShownFolder) {
  config.SetString("script_base_folder", "configured");
  temp.Write("system.scene",
             "version = 41\nidsystem = 0\nobj450 {\n\tclass = \"ScriptSystem\"\n\tname = \"system\"\n"
             "\tbasefolder = \"somewhere/else\"\n}\n");
  ::Node* loaded = LoadSceneFile(temp.Path("system.scene").c_str(), 0, SCENE_KEEP_UNMAPPED_IDS, nullptr, nullptr,
                                 nullptr);
  ASSERT_NE(loaded, nullptr);
  made.emplace_back(loaded);
  EXPECT_EQ(std::string(loaded->GetClass()->GetName()), "ScriptSystem");
  EXPECT_EQ(BaseFolder(loaded), "configured");
  EXPECT_EQ(GetScriptSearchPath(0), "configured/");
}

}  // namespace
