// Scenes of the engine's own placed and container classes survive saving and
// loading unchanged: a designer's scene must not drift a little each time it is
// saved (orientations travel as Euler degrees in the text).
#include <gtest/gtest.h>

#include <cmath>

#include "core/IdRegistry.h"
#include "core/math/Quaternion.h"
#include "scene/ContainerBox.h"
#include "scene/Folder.h"
#include "scene/Layer.h"
#include "scene/Pivot.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFixture.h"
#include "scene/SceneLoader.h"

namespace {

using namespace scenefile_test;

quaternion Turn(float3 axis, float degrees) {
  float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  quaternion q;
  q.FromAxisAngle(degrees * 3.14159265f / 180.0f, float3(axis.x / length, axis.y / length, axis.z / length));
  return q;
}

class SceneFileEngineClassesTest : public SceneFileFixture {
 protected:
  void SetUp() override {
    SceneFileFixture::SetUp();
    RegisterPivotClass();
    RegisterFolderClass();
    RegisterLayerClass();
    RegisterContainerBoxClass();
  }

  // A small level: a container with pivots turned by awkward angles (gimbal
  // edges, negative and tiny ones), scaled, in several matrix modes, some
  // absolute, under a folder and a layer.
  Node* BuildLevel() {
    auto* level = Make<ContainerBox>("level", nullptr);
    level->SetExtentFlags(EXTENTS_AUTOEXPAND | EXTENTS_INCLUDESELF);
    auto* props = Make<Folder>("props", level);
    auto* overlay = Make<Layer>("overlay", level);
    const struct {
      float3 axis;
      float degrees;
    } turns[] = {{{0, 1, 0}, 90},      {{1, 0, 0}, -90},       {{0, 0, 1}, 179.9f}, {{1, 1, 0}, 33.3f},
                 {{0.2f, -1, 0.7f}, 271}, {{1, 0, 0}, 0.0004f}, {{0, 1, 1}, -123.456f}};
    Node* parent = props;
    int index = 0;
    for (const auto& turn : turns) {
      auto* pivot = Make<Pivot>(("p" + std::to_string(index)).c_str(), parent);
      pivot->SetOrient(Turn(turn.axis, turn.degrees));
      pivot->SetPos({index * 1.25f, -0.1f * index, 1000.0f / (index + 3)});
      pivot->SetScale(0.5f + 0.3f * index);
      pivot->SetMatrixMode(index % 3 == 2 ? MATRIX_BILLBOARD : MATRIX_NORMAL);
      if (index == 4) pivot->SetPivotFlags(PIVOT_ABSOLUTE);
      parent = index % 2 ? static_cast<Node*>(props) : pivot;
      ++index;
    }
    auto* flat = Make<Pivot>("flat", overlay);
    flat->SetPivotFlags(PIVOT_25D);
    flat->SetOrient(Turn({0, 0, 1}, 40.1f));
    return level;
  }
};

// The same level as saved by the engine when it kept values in 32-bit words:
// changing the word size must not change one byte of a scene file.
const char kLevelSaved[] = R"scene(version = 41
idsystem = 0
obj1 {
	class = "ContainerBox"
	name = "level"
	parent = 0
	prev = 0
	flags = 1
	pivotflags = 0
	matrixmode = 0
	extentsmin = 0.000000,-69.508743,0.000000
	extentsmax = 195.961578,0.000000,366.666687
	extentflags = 20
}
obj2 {
	class = "Folder"
	name = "props"
	parent = 1
	prev = 0
	flags = 1
}
obj4 {
	class = "Pivot"
	name = "p0"
	parent = 2
	prev = 0
	flags = 1
	pivotflags = 0
	pos = 0.000000,-0.000000,333.333344
	orient = 0.000000,-90.000000,0.000000
	matrixmode = 0
	scale = 0.500000
}
obj5 {
	class = "Pivot"
	name = "p1"
	parent = 4
	prev = 0
	flags = 1
	pivotflags = 0
	pos = 1.250000,-0.100000,250.000000
	orient = 90.000000,0.000000,0.000000
	matrixmode = 0
	scale = 0.800000
}
obj6 {
	class = "Pivot"
	name = "p2"
	parent = 2
	prev = 4
	flags = 1
	pivotflags = 0
	pos = 2.500000,-0.200000,200.000000
	orient = 0.000000,0.000000,-179.899984
	matrixmode = 1
	scale = 1.100000
}
obj7 {
	class = "Pivot"
	name = "p3"
	parent = 6
	prev = 0
	flags = 1
	pivotflags = 0
	pos = 3.750000,-0.300000,166.666672
	orient = -24.914037,-22.843649,5.110874
	matrixmode = 0
	scale = 1.400000
}
obj8 {
	class = "Pivot"
	name = "p4"
	parent = 2
	prev = 6
	flags = 1
	pivotflags = 1
	pos = 5.000000,-0.400000,142.857147
	orient = -40.916768,-63.927056,84.367110
	matrixmode = 0
	scale = 1.700000
}
obj9 {
	class = "Pivot"
	name = "p5"
	parent = 8
	prev = 0
	flags = 1
	pivotflags = 0
	pos = 6.250000,-0.500000,125.000000
	orient = -0.000400,0.000000,0.000000
	matrixmode = 1
	scale = 2.000000
}
obj10 {
	class = "Pivot"
	name = "p6"
	parent = 2
	prev = 8
	flags = 1
	pivotflags = 0
	pos = 7.500000,-0.600000,111.111115
	orient = 73.867799,36.153161,133.060369
	matrixmode = 0
	scale = 2.300000
}
obj3 {
	class = "Layer"
	name = "overlay"
	parent = 1
	prev = 2
	flags = 1
	pivotflags = 0
	matrixmode = 0
	extentsmin = 0.000000,0.000000,0.000000
	extentsmax = 0.000000,0.000000,0.000000
	extentflags = 1
}
obj11 {
	class = "Pivot"
	name = "flat"
	parent = 3
	prev = 0
	flags = 1
	pivotflags = 2
	orient = 0.000000,0.000000,-40.099999
	matrixmode = 0
}
)scene";

const char kLevelPlainIds[] = R"scene(version = 41
idsystem = 0
obj2 {
	class = "Folder"
	name = "props"
	parent = 1
	prev = 0
	flags = 1
}
obj4 {
	class = "Pivot"
	name = "p0"
	parent = 2
	prev = 0
	flags = 1
	pivotflags = 0
	pos = 0.000000,-0.000000,333.333344
	orient = 0.000000,-90.000000,0.000000
	matrixmode = 0
	scale = 0.500000
}
obj5 {
	class = "Pivot"
	name = "p1"
	parent = 4
	prev = 0
	flags = 1
	pivotflags = 0
	pos = 1.250000,-0.100000,250.000000
	orient = 90.000000,0.000000,0.000000
	matrixmode = 0
	scale = 0.800000
}
obj6 {
	class = "Pivot"
	name = "p2"
	parent = 2
	prev = 4
	flags = 1
	pivotflags = 0
	pos = 2.500000,-0.200000,200.000000
	orient = 0.000000,0.000000,-179.899984
	matrixmode = 1
	scale = 1.100000
}
obj7 {
	class = "Pivot"
	name = "p3"
	parent = 6
	prev = 0
	flags = 1
	pivotflags = 0
	pos = 3.750000,-0.300000,166.666672
	orient = -24.914037,-22.843649,5.110874
	matrixmode = 0
	scale = 1.400000
}
obj8 {
	class = "Pivot"
	name = "p4"
	parent = 2
	prev = 6
	flags = 1
	pivotflags = 1
	pos = 5.000000,-0.400000,142.857147
	orient = -40.916768,-63.927056,84.367110
	matrixmode = 0
	scale = 1.700000
}
obj9 {
	class = "Pivot"
	name = "p5"
	parent = 8
	prev = 0
	flags = 1
	pivotflags = 0
	pos = 6.250000,-0.500000,125.000000
	orient = -0.000400,0.000000,0.000000
	matrixmode = 1
	scale = 2.000000
}
obj10 {
	class = "Pivot"
	name = "p6"
	parent = 2
	prev = 8
	flags = 1
	pivotflags = 0
	pos = 7.500000,-0.600000,111.111115
	orient = 73.867799,36.153161,133.060369
	matrixmode = 0
	scale = 2.300000
}
obj3 {
	class = "Layer"
	name = "overlay"
	parent = 1
	prev = 2
	flags = 1
	pivotflags = 0
	matrixmode = 0
	extentsmin = 0.000000,0.000000,0.000000
	extentsmax = 0.000000,0.000000,0.000000
	extentflags = 1
}
obj11 {
	class = "Pivot"
	name = "flat"
	parent = 3
	prev = 0
	flags = 1
	pivotflags = 2
	orient = 0.000000,0.000000,-40.099999
	matrixmode = 0
}
)scene";

TEST_F(SceneFileEngineClassesTest, FilesAreByteIdenticalToThoseOfThe32BitWordBuild) {
  Node* level = BuildLevel();
  ASSERT_TRUE(SaveSceneFile("level.scene", level, 0, 0x803));
  EXPECT_EQ(temp.Read("level.scene"), kLevelSaved);
  level->Destroy();
  IdRegistry::Reset();

  Node* loaded = LoadSceneFile("level.scene", 0, 0x1, nullptr, nullptr, nullptr);
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(SaveSceneFile("level.scene", loaded, 0, 0x803));
  EXPECT_EQ(temp.Read("level.scene"), kLevelSaved);  // that build saved it again unchanged
  ASSERT_TRUE(SaveSceneFile("plain.scene", loaded, 0, 0x1));
  EXPECT_EQ(temp.Read("plain.scene"), kLevelPlainIds);
  loaded->Destroy();
}

TEST_F(SceneFileEngineClassesTest, SavingAgainAfterLoadingChangesNoByte) {
  Node* level = BuildLevel();
  ASSERT_TRUE(SaveSceneFile("level.scene", level, 0, 0x803));
  level->Destroy();
  IdRegistry::Reset();

  // Once a scene has been loaded, loading and saving it again changes nothing,
  // round after round. (The first save may differ in last digits from later
  // ones: the boxes of the scene as edited were measured from orientations
  // that the text only comes within a millionth of a degree of.)
  std::string saved;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Node* loaded = LoadSceneFile("level.scene", 0, 0x1, nullptr, nullptr, nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(SaveSceneFile("level.scene", loaded, 0, 0x803));
    if (round > 0) {
      EXPECT_EQ(temp.Read("level.scene"), saved);
    }
    saved = temp.Read("level.scene");
    loaded->Destroy();
    IdRegistry::Reset();
  }
}

TEST_F(SceneFileEngineClassesTest, LoadedPivotsStandWhereTheSavedOnesStood) {
  Node* level = BuildLevel();
  std::vector<std::pair<std::string, Matrix4>> saved;
  for (Node* node = level; node; node = node->GetNextInSubtree(level, true))
    if (Pivot* pivot = AsPivot(node)) saved.push_back({node->GetName(), *pivot->GetWorldMatrix()});
  ASSERT_TRUE(SaveSceneFile("level.scene", level, 0, 0x803));
  level->Destroy();
  IdRegistry::Reset();

  Node* loaded = LoadSceneFile("level.scene", 0, 0x1, nullptr, nullptr, nullptr);
  ASSERT_NE(loaded, nullptr);
  size_t index = 0;
  for (Node* node = loaded; node; node = node->GetNextInSubtree(loaded, true)) {
    Pivot* pivot = AsPivot(node);
    if (!pivot) continue;
    ASSERT_LT(index, saved.size());
    EXPECT_EQ(node->GetName(), saved[index].first);
    const Matrix4& expected = saved[index].second;
    const Matrix4& actual = *pivot->GetWorldMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], 1e-3f) << node->GetName() << " " << i;
    ++index;
  }
  EXPECT_EQ(index, saved.size());
}

}  // namespace
