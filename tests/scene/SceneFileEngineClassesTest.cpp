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
#include "scene/SceneLoader.h"
#include "scene/SceneFileTestClasses.h"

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
