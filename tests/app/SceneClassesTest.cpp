// The pinned order of the scene classes: compiled scripts and their checksums
// depend on class indexes, so every class the list registers must stand in
// the engine's order, parents before their subclasses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppSubsystem.h"
#include "app/LinuxPlatform.h"
#include "app/SceneClasses.h"
#include "collision/PhysicsSeam.h"
#include "common/GlobalStateFixture.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/ScriptFunction.h"
#include "editor/ResourceFileChooser.h"
#include "platform/ScriptedWindowSystem.h"
#include "scene/ShellServices.h"
#include "script/ScriptFunctionLibrary.h"

namespace {

// The whole order, classes not built yet included. A registration that pulls
// in its parent puts the parent first: ContainerBox before Branch,
// RenderObject before Camera, ResourceRef before the resource kinds, Dialog
// before ScriptDebugger.
const char* const kEngineOrder[] = {
    "Entity", "Node", "Pivot", "Folder", "ContainerBox", "Branch", "Layer", "RenderObject", "Camera",
    "RenderTarget", "ResourceRef", "Mesh", "Texture", "EffectShader", "FontNew", "SignalEmitter",
    "SignalReceiver", "SignalFilter", "EventMultiplier", "Model", "LineDrawer", "SoundEmitter", "SoundReceiver",
    "SoundLayer", "Sprite", "Grass", "DoubleSprite", "BorderSprite", "TextPlate", "ParticleEmitter",
    "ShadowVolume", "CubeMap", "PostProcess", "ShaderSettings", "PropertyController", "Light", "OmniLight",
    "AmbientLight", "DirectionalLight", "SpotLight", "LightManager",
    // collision and physics
    "CollisionVolume", "CollisionSphere", "CollisionBox", "CollisionRay", "CollisionPoint", "CollisionCylinder",
    "CollisionCapsule", "CollisionPlane", "CollisionMesh", "CollisionSurface", "CollisionTerrain",
    "CollisionSpace", "CollisionSpaceHash", "CollisionSpaceSweepnPrune", "CollisionPartition", "RigidBody",
    "RigidStruct", "Anchor", "Module", "PhysicsMaster",
    // mock-up modelling
    "MockupBox", "MockupCylinder", "MockupShadow", "MockupMesh",
    "PathPivot", "PathController", "Annotations", "Joystick", "KeyboardInterface", "ClickHandler", "InputCode",
    "DataBase", "VarData", "Network",
    // scripts, last
    "Script", "Dialog", "ScriptDebugger", "ScriptSystem",
};

class SceneClassesTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    RegisterAppSubsystem();
    GlobalStateTest::SetUp();
  }

  // The class table in index order.
  static std::vector<std::string> ClassTable() {
    std::vector<std::string> names;
    for (int i = 0; i < GetClassCount(); ++i) names.push_back(GetClassByIndex(i)->GetName());
    return names;
  }
};

TEST_F(SceneClassesTest, TheTableFollowsTheEngineOrderAndHoldsNothingElse) {
  RegisterSceneClasses();
  std::vector<std::string> table = ClassTable();
  ASSERT_FALSE(table.empty());
  size_t next = 0;  // where the search for the next class starts in the engine order
  for (int index = 0; index < int(table.size()); ++index) {
    SCOPED_TRACE(table[size_t(index)]);
    EXPECT_EQ(GetClassByIndex(index)->GetClassIndex(), index);
    size_t at = next;
    while (at < std::size(kEngineOrder) && table[size_t(index)] != kEngineOrder[at]) ++at;
    ASSERT_LT(at, std::size(kEngineOrder)) << "not in the engine order, or out of it";
    next = at + 1;
  }
  // Today's classes are all there.
  for (const char* name : {"Entity", "Node", "Pivot", "Folder", "ContainerBox", "Branch", "Layer", "RenderObject", "Camera",
                           "RenderTarget", "ResourceRef",
                           "Mesh", "Texture", "EffectShader", "FontNew", "SignalEmitter", "SignalReceiver", "SignalFilter",
                           "EventMultiplier", "Model", "LineDrawer", "PropertyController", "PathPivot", "PathController", "Annotations", "DataBase",
                           "VarData", "Network", "Joystick", "KeyboardInterface", "ClickHandler", "InputCode",
                           "SoundEmitter", "SoundReceiver", "SoundLayer", "Sprite", "Grass", "DoubleSprite", "BorderSprite", "TextPlate",
                           "ParticleEmitter", "ShadowVolume", "CubeMap", "PostProcess", "ShaderSettings",
                           "Light", "OmniLight", "AmbientLight", "DirectionalLight", "SpotLight", "LightManager",
                           "CollisionVolume", "CollisionSphere", "CollisionBox", "CollisionRay", "CollisionPoint",
                           "CollisionCylinder", "CollisionCapsule", "CollisionPlane", "CollisionMesh", "CollisionSurface",
                           "CollisionTerrain", "CollisionSpace", "CollisionSpaceHash", "CollisionSpaceSweepnPrune",
                           "CollisionPartition", "RigidBody", "RigidStruct", "Anchor", "Module", "PhysicsMaster", "MockupMesh", "Script", "Dialog", "ScriptDebugger",
                           "ScriptSystem"})
    EXPECT_NE(FindClass(name), nullptr) << name;
}

// The editor's tools choose files through the shell: without a platform it
// answers nothing and shows no box (the answerer fails on any box).
TEST_F(SceneClassesTest, RegisteringInstallsTheShellsFileChooser) {
  RegisterSceneClasses();
  EXPECT_EQ(ChooseEditorResourceFile("mesh", false), "");
  SetResourceFileChooser(nullptr);
}

// Volumes reach the physics world through collision's seam once the classes
// are registered.
TEST_F(SceneClassesTest, RegisteringInstallsThePhysicsServices) {
  RegisterSceneClasses();
  EXPECT_FALSE(GetPhysicsServices().HasMaster());
  Entity* master = CreateInstanceOfClass("PhysicsMaster");
  ASSERT_NE(master, nullptr);
  EXPECT_TRUE(GetPhysicsServices().HasMaster());
  master->Destroy();
  EXPECT_FALSE(GetPhysicsServices().HasMaster());
}

TEST_F(SceneClassesTest, TheEditorsDialogClassesStandBetweenScriptAndScriptSystem) {
  RegisterSceneClasses();
  ClassType* dialog = FindClass("Dialog");
  ClassType* debugger = FindClass("ScriptDebugger");
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(debugger, nullptr);
  EXPECT_EQ(FindClass("Script")->GetClassIndex() + 1, dialog->GetClassIndex());
  EXPECT_EQ(dialog->GetClassIndex() + 1, debugger->GetClassIndex());
  EXPECT_EQ(debugger->GetClassIndex() + 1, FindClass("ScriptSystem")->GetClassIndex());
  EXPECT_EQ(debugger->GetParent(), dialog);
  EXPECT_EQ(dialog->GetParent(), FindClass("Node"));
  for (ClassType* type : {dialog, debugger}) {
    SCOPED_TRACE(type->GetName());
    EXPECT_EQ(type->GetCategory(), "Editor");
    EXPECT_EQ(type->GetFlags() & CLASS_SCRIPT_VISIBLE, 0u);
  }
  EXPECT_EQ(dialog->GetFlags() & CLASS_UPDATE_IN_EDITOR, 0u);
  EXPECT_NE(debugger->GetFlags() & CLASS_UPDATE_IN_EDITOR, 0u);
}

// The shell fills the seam the script library asks: frames, clock, client
// area and cursor come from the platform of the run.
TEST_F(SceneClassesTest, TheShellServicesAnswerFromThePlatform) {
  RegisterSceneClasses();
  ShellServices& shell = GetShellServices();
  EXPECT_EQ(shell.GetFrameCount(), 0u);  // no platform yet
  EXPECT_EQ(shell.GetClientSize(), int2());

  platform::ScriptedWindowSystem windows;
  LinuxPlatform platform(windows);
  ASSERT_TRUE(platform.Init(0));
  ASSERT_NE(platform.CreateMainWindow("game", 0, 0, 640, 480, 0, 0), nullptr);
  int2 client = platform.GetClientSize();
  EXPECT_GT(client.x, 0);
  EXPECT_EQ(shell.GetClientSize(), client);

  int frames = 0;
  platform.SetIdleCallback([&frames] { return ++frames < 3; });
  platform.RunLoop();
  EXPECT_GE(platform.GetFrameCount(), 3u);
  EXPECT_EQ(shell.GetFrameCount(), platform.GetFrameCount());

  double before = shell.GetTimeSeconds();
  windows.AdvanceSeconds(2.5);
  EXPECT_DOUBLE_EQ(shell.GetTimeSeconds() - before, 2.5);

  shell.SetCursorShown(false);
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_CURSOR), 0u);
  shell.SetCursorShown(true);
  EXPECT_EQ(platform.TestStateFlags(PLATFORM_STATE_CURSOR), PLATFORM_STATE_CURSOR);
}

TEST_F(SceneClassesTest, RegisteringTwiceChangesNothing) {
  RegisterSceneClasses();
  std::vector<std::string> first = ClassTable();
  int methods = FindClass("Node")->GetNumMethods();
  RegisterSceneClasses();
  EXPECT_EQ(ClassTable(), first);
  EXPECT_EQ(FindClass("Node")->GetNumMethods(), methods);
}

// Global function ids are data too: the Module registration adds the module
// functions in its place, and the Script registration, last, the library.
TEST_F(SceneClassesTest, GlobalFunctionsStandInRegistrationOrder) {
  RegisterSceneClasses();
  const char* const moduleFunctions[] = {"GetAnchorToModule", "SnapAllToModule",   "GetNumAnchors",
                                         "GetAnchor",         "GetNumAttachments", "GetZentrobeCode"};
  const int libraryStart = int(std::size(moduleFunctions));
  ASSERT_EQ(GetGlobalFunctionCount(), libraryStart + kScriptLibraryFunctionCount);
  for (int id = 0; id < libraryStart; ++id) EXPECT_STREQ(GetGlobalFunction(id)->GetName(), moduleFunctions[id]);
  for (int i = 0; i < kScriptLibraryFunctionCount; ++i) {
    std::string signature = GetScriptLibrarySignature(i);
    EXPECT_EQ(GetGlobalFunction(libraryStart + i)->GetName(), signature.substr(0, signature.find('(')));
  }
  RegisterSceneClasses();
  EXPECT_EQ(GetGlobalFunctionCount(), libraryStart + kScriptLibraryFunctionCount);
}

TEST_F(SceneClassesTest, UnregisterAndRegisterAgainGiveTheSameIndexes) {
  RegisterSceneClasses();
  std::vector<std::string> first = ClassTable();
  RegisterGlobalFunction(new ScriptFunction("Probe()", nullptr, {}));
  UnregisterAllClasses();
  EXPECT_EQ(GetClassCount(), 0);
  EXPECT_EQ(GetGlobalFunctionCount(), 0);
  RegisterSceneClasses();
  EXPECT_EQ(ClassTable(), first);
}

}  // namespace
