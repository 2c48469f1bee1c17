// The scene library as start-up finds it: linked on its own (no library above
// it, no test fixture, no dialog answerer), before any registration function
// has run. Nothing may have registered itself at static-initialisation time:
// the global reset must leave every table alone until core, then scene, are
// registered explicitly. One test only: the state it checks is the program's
// first.
#include <gtest/gtest.h>

#include "core/Entity.h"
#include "core/GlobalState.h"
#include "core/ScriptFunction.h"
#include "resources/ResourceRegistry.h"
#include "scene/Pivot.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

TEST(SceneRegistration, ResetsAndHooksExistOnlyOnceTheirSubsystemIsRegistered) {
  Pivot camera;
  int32 value = 0;
  auto setScene = [&] {
    SceneRoot = &camera;
    GamePlaying = true;
    ScenePhase = SCENEPHASE_LOADING;
    CurrentCamera = &camera;
  };

  // Nothing registered: the reset has nothing to run.
  EXPECT_EQ(GetEntityEventHooks().unsubscribeAll, nullptr);
  EXPECT_EQ(GetEntityEventHooks().signalSent, nullptr);
  EXPECT_EQ(GetEntityEventHooks().sendEvent, nullptr);
  AddScriptConstant("PROBE_CONSTANT", 7);
  setScene();
  ResetGlobalState();
  EXPECT_TRUE(LookupScriptConstant("PROBE_CONSTANT", value));
  EXPECT_EQ(SceneRoot, &camera);
  EXPECT_EQ(CurrentCamera, &camera);

  // Core alone: its tables are reset, the scene's are not, and no scene hook
  // is installed.
  RegisterCoreSubsystem();
  ResetGlobalState();
  EXPECT_FALSE(LookupScriptConstant("PROBE_CONSTANT", value));
  EXPECT_EQ(SceneRoot, &camera);
  EXPECT_TRUE(GamePlaying);
  EXPECT_EQ(CurrentCamera, &camera);
  EXPECT_EQ(GetEntityEventHooks().unsubscribeAll, nullptr);

  // Scene: its resets and its event hooks are in.
  RegisterSceneSubsystem();
  EXPECT_NE(GetEntityEventHooks().unsubscribeAll, nullptr);
  EXPECT_NE(GetEntityEventHooks().signalSent, nullptr);
  EXPECT_NE(GetEntityEventHooks().sendEvent, nullptr);
  RegisterResourceExtension("probe");
  ResetGlobalState();
  EXPECT_FALSE(IsResourceExtension("probe"));  // the resources came in with the scene
  EXPECT_EQ(SceneRoot, nullptr);
  EXPECT_FALSE(GamePlaying);
  EXPECT_EQ(ScenePhase, SCENEPHASE_NONE);
  EXPECT_EQ(CurrentCamera, nullptr);

  // Registering again adds nothing twice and changes nothing.
  RegisterSceneSubsystem();
  RegisterCoreSubsystem();
  setScene();
  AddScriptConstant("PROBE_CONSTANT", 7);
  ResetGlobalState();
  EXPECT_EQ(SceneRoot, nullptr);
  EXPECT_FALSE(LookupScriptConstant("PROBE_CONSTANT", value));
}
