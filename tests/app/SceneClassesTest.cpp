// The pinned order of the scene classes: compiled scripts and their checksums
// depend on class indexes, so every class the list registers must stand in
// the engine's order, parents before their subclasses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SceneClasses.h"
#include "collision/PhysicsSeam.h"
#include "common/GlobalStateFixture.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/ScriptFunction.h"
#include "scene/SceneSubsystem.h"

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
    RegisterSceneSubsystem();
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
                           "EventMultiplier", "Model", "LineDrawer", "PropertyController", "PathPivot", "PathController", "DataBase",
                           "VarData", "Joystick", "KeyboardInterface", "ClickHandler", "InputCode",
                           "SoundEmitter", "SoundReceiver", "SoundLayer",
                           "Light", "OmniLight", "AmbientLight", "DirectionalLight", "SpotLight", "LightManager",
                           "CollisionVolume", "CollisionSphere", "CollisionBox", "CollisionPlane", "CollisionSpace",
                           "CollisionSpaceHash", "CollisionSpaceSweepnPrune", "CollisionPartition", "RigidBody",
                           "PhysicsMaster"})
    EXPECT_NE(FindClass(name), nullptr) << name;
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

TEST_F(SceneClassesTest, RegisteringTwiceChangesNothing) {
  RegisterSceneClasses();
  std::vector<std::string> first = ClassTable();
  int methods = FindClass("Node")->GetNumMethods();
  RegisterSceneClasses();
  EXPECT_EQ(ClassTable(), first);
  EXPECT_EQ(FindClass("Node")->GetNumMethods(), methods);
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
