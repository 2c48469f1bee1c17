// A scene file that names the abstract CollisionSpace (instead of one of its
// kinds) never loads silently as something else: the stand-in is logged with
// the block, its line and the file.
#include <gtest/gtest.h>

#include <string>

#include "CollisionFixture.h"
#include "collision/spaces/CollisionSpaceHash.h"
#include "common/LogRecorder.h"
#include "core/MemoryReader.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneLoader.h"

namespace {

class CollisionSpaceSceneFileTest : public CollisionFixture {};

constexpr const char* kScene =
    "version = 41\n"
    "idsystem = 0\n"
    "obj1 {\n"
    "\tclass = \"Pivot\"\n"
    "\tname = \"Level\"\n"
    "}\n"
    "obj2 {\n"
    "\tclass = \"%s\"\n"
    "\tname = \"Space\"\n"
    "\tparent = 1\n"
    "}\n";

TEST_F(CollisionSpaceSceneFileTest, AnAbstractSpaceIsNeverSubstitutedSilently) {
  RegisterCollisionSpaceHashClass();
  struct Case {
    const char* className;
    uint32 flags;
    const char* loadedClass;
    const char* logged;  // empty: nothing about the class is logged
  } cases[] = {
      {"CollisionSpaceHash", 0, "CollisionSpaceHash", ""},
      {"CollisionSpace", 0, "Node",
       "block obj2 (line 7 of space.scene): class \"CollisionSpace\" cannot be created (an abstract base"},
      {"CollisionSpace", SCENE_NEAREST_CLASS, "Pivot",
       "block obj2 (line 7 of space.scene): class \"CollisionSpace\" cannot be created; it loads as its nearest "
       "creatable base \"Pivot\""},
      {"NoSuchSpace", 0, "Node", "block obj2 (line 7 of space.scene): class \"NoSuchSpace\" is not registered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    char text[512];
    snprintf(text, sizeof text, kScene, c.className);
    LogRecorder log;
    MemoryReader reader(text, int(strlen(text)));
    SceneLoader loader("space.scene", 0, SCENE_KEEP_UNMAPPED_IDS | c.flags, nullptr, nullptr, nullptr);
    Node* root = loader.Load(reader);
    ASSERT_NE(root, nullptr);
    Node* space = root->FindByName("Space");
    ASSERT_NE(space, nullptr);
    EXPECT_STREQ(space->GetClass()->GetName(), c.loadedClass);
    if (*c.logged) {
      EXPECT_TRUE(log.Contains(c.logged));
    } else {
      EXPECT_FALSE(log.Contains(c.className));
    }
    // Only a class that is not there at all is an unknown class.
    EXPECT_EQ(log.Contains("Unknown classtype: "), c.flags == 0 && c.loadedClass == std::string("Node"));
    root->Destroy();
  }
}

}  // namespace
