// The "scriptstate" property in scene files: written and applied only with
// the scene flag that keeps a running game's state.
#include <gtest/gtest.h>

#include "core/FileSystem.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneLoader.h"
#include "script/ScriptNodeFixture.h"

namespace {

constexpr uint32 kSaveFlags = SCENE_WRITE_ROOT | SCENE_ABSOLUTE_PATHS | SCENE_KEEP_UNMAPPED_IDS;

constexpr const char* kSceneCounter =
    "int total\nstring last\nint steps[3]\n"
    "state void Main()\n{\n  string tag = \"step\"\n  for (int i = 0; i < 3; i++)\n  {\n    steps[i] = total\n"
    "    total += 5\n    last = tag + i\n    sleepframe\n  }\n  total += 100\n}\n";

class ScriptStateSceneTest : public ScriptNodeTest {
 protected:
  void TearDown() override {
    if (SceneRoot) SceneRoot->Destroy();
    SceneRoot = nullptr;
    ScriptNodeTest::TearDown();
  }
  // A root with two Script nodes of the counter: "running" in its state,
  // "idle" without a task.
  void MakeScene() {
    temp.Write("counter.script", kSceneCounter);
    SceneRoot = new ::Node;
    SceneRoot->SetId(MakeObjectId(0, 400));
    for (const char* name : {"running", "idle"}) {
      auto* script = static_cast<Script*>(Script::ClassRecord->CreateInstance());
      script->SetId(MakeObjectId(0, name[0] == 'r' ? 401 : 402));
      script->SetName(name);
      script->AttachAsLastChild(SceneRoot);
      script->SetScriptFile(temp.Path("counter.script").c_str());
    }
    Running()->GotoState("Main");
    Running()->Update(0.1f, UPDATE_GAME);
    Variable(Idle(), "total") = IntToWord(42);
  }
  static Script* Named(const char* name) { return SceneRoot ? CastToScript(SceneRoot->FindByName(name)) : nullptr; }
  static Script* Running() { return Named("running"); }
  static Script* Idle() { return Named("idle"); }
  static std::string DataLine(Script* script) {
    std::string text = script->WriteScriptState();
    return text.substr(0, text.find('\n'));
  }
  void SaveAndDestroy(const char* file, uint32 flags) {
    ASSERT_TRUE(SaveSceneFile(temp.Path(file).c_str(), SceneRoot, 0, kSaveFlags | flags));
    SceneRoot->Destroy();
    SceneRoot = nullptr;
  }
  // The nodes take the ids they were saved with, as in a fresh run where
  // every id is free.
  void LoadFresh(const char* file, uint32 flags) {
    SceneRoot = LoadSceneFile(temp.Path(file).c_str(), 0, SCENE_KEEP_UNMAPPED_IDS | SCENE_FORCE_IDS | flags, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(SceneRoot, nullptr);
    ASSERT_NE(Running(), nullptr);
    ASSERT_NE(Idle(), nullptr);
  }
};

TEST_F(ScriptStateSceneTest, ASceneSavedWithTheFlagResumesItsScriptsInAFreshWorld) {
  MakeScene();
  ASSERT_EQ(Running()->GetState(), SCRIPT_SLEEPING);
  ASSERT_TRUE(SaveSceneFile(temp.Path("game.scene").c_str(), SceneRoot, 0, kSaveFlags | SCENE_FLAGGED_PROPERTIES));
  std::vector<std::string> lines;
  for (int frame = 0; frame < 4; ++frame) {
    Running()->Update(0.1f, UPDATE_GAME);
    lines.push_back(DataLine(Running()));
  }
  EXPECT_EQ(lines.back(), "data:115,\"step2\",[0,5,10]");
  SceneRoot->Destroy();
  SceneRoot = nullptr;

  LoadFresh("game.scene", SCENE_FLAGGED_PROPERTIES);
  EXPECT_EQ(Running()->GetId(), MakeObjectId(0, 401));
  EXPECT_EQ(Running()->GetState(), SCRIPT_SLEEPING);
  EXPECT_EQ(Running()->GetTask()->GetCallDepth(), 1);
  EXPECT_EQ(Idle()->GetTask(), nullptr);
  EXPECT_EQ(DataLine(Idle()), "data:42,\"\",[0,0,0]");
  for (int frame = 0; frame < 4; ++frame) {
    Running()->Update(0.1f, UPDATE_GAME);
    EXPECT_EQ(DataLine(Running()), lines[size_t(frame)]) << "frame " << frame;
  }
}

TEST_F(ScriptStateSceneTest, WithoutTheFlagTheStateIsNeitherWrittenNorApplied) {
  MakeScene();
  SaveAndDestroy("plain.scene", 0);
  std::string saved = temp.Read("plain.scene");
  EXPECT_EQ(saved.find("scriptstate"), std::string::npos);
  LoadFresh("plain.scene", 0);
  EXPECT_EQ(Running()->GetState(), SCRIPT_READY);
  EXPECT_EQ(Running()->GetTask(), nullptr);
  DataLine(Running());
  SceneRoot->Destroy();
  SceneRoot = nullptr;

  // A file that holds the state, loaded without the flag: not applied.
  MakeScene();
  SaveAndDestroy("game.scene", SCENE_FLAGGED_PROPERTIES);
  EXPECT_NE(temp.Read("game.scene").find("scriptstate"), std::string::npos);
  LoadFresh("game.scene", 0);
  EXPECT_EQ(Running()->GetState(), SCRIPT_READY);
  EXPECT_EQ(Running()->GetTask(), nullptr);
  EXPECT_EQ(DataLine(Idle()), "data:0,\"\",[0,0,0]");
}

}  // namespace
