// CubeMap on the recording backend's call log: stage 2 left alone without a
// texture or with a flat one (refused, logged once), a cube texture bound to
// stage 2 with its reflection coordinates and still bound after the models
// drawn after it, and the texture property's references.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "SixColourCube.h"
#include "core/ClassType.h"
#include "render/CubeMap.h"
#include "render/device/DeviceTexture.h"
#include "render/device/RenderStatistics.h"
#include "resources/Texture.h"

namespace {

class CubeMapTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    RegisterCubeMapClass();
    WriteSixColourCube(temp, "sky.dds");
    WriteBoxMesh("box.mesh");
    const unsigned char rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    unsigned char* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(lodepng_encode32(&out, &size, rgba, 2, 2), 0u);
    temp.Write("flat.png", std::string(reinterpret_cast<const char*>(out), size));
    std::free(out);
  }

  CubeMap* AddCubeMap(const char* texture) {
    auto* node = static_cast<CubeMap*>(CubeMap::ClassRecord->CreateInstance());
    if (texture) node->SetTextureName(texture);
    node->AttachAsLastChild(root);
    return node;
  }
  // The stage-2 texture lines of the call log since the mark.
  std::vector<std::string> StageTwoLines() const {
    std::vector<std::string> out;
    for (const std::string& line : LinesSince(mark))
      if (line.rfind("SetTexture(2,", 0) == 0) out.push_back(line);
    return out;
  }
};

TEST_F(CubeMapTest, StageTwoIsLeftAloneWithoutACubeTexture) {
  struct Case {
    const char* texture;
    const char* logged;  // null: nothing
  };
  const Case cases[] = {{nullptr, nullptr}, {"flat.png", "\"flat\" is not a cube texture; stage 2 is left as it is"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture ? c.texture : "none");
    CubeMap* node = AddCubeMap(c.texture);
    RenderTarget* target = AddTarget(AddCamera({0, 0, -3}));
    const size_t logged = log.Lines().size();
    const size_t start = Mark();
    Pass(target);
    Pass(target);
    for (const std::string& line : LinesSince(start)) {
      EXPECT_NE(line.rfind("SetTexture(2,", 0), 0u) << line;
      EXPECT_NE(line.rfind("SetTextureStageState(2, TexCoordIndex", 0), 0u) << line;
    }
    int count = 0;
    for (size_t i = logged; i < log.Lines().size(); ++i)
      if (c.logged && log.Lines()[i].text.find(c.logged) != std::string::npos) ++count;
    EXPECT_EQ(count, c.logged ? 1 : 0) << "logged once, not every pass";
    EXPECT_EQ(node->Render(), 0);
    node->Destroy();
    target->Destroy();
  }
}

TEST_F(CubeMapTest, ACubeTextureIsBoundToStageTwoAndStaysForWhatIsDrawnAfterIt) {
  CubeMap* node = AddCubeMap("sky.dds");
  ASSERT_NE(node->GetTexture(), nullptr);
  ASSERT_NE(node->GetTexture()->GetDeviceTexture(), nullptr);
  ASSERT_EQ(node->GetTexture()->GetDeviceTexture()->GetType(), TEXTURE_KIND_CUBE);
  Model* model = AddModel("box.mesh", {0, 0, 1});
  model->SetRenderFlagBits(RENDER_CUBEMAP, true);
  RenderTarget* target = AddTarget(AddCamera({0, 0, -3}));
  Pass(target);

  const std::vector<std::string> bound = StageTwoLines();
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_NE(bound[0], "SetTexture(2, null)");
  EXPECT_TRUE(Logged("SetTextureStageState(2, TexCoordIndex, 2|CameraSpaceReflection)"));
  EXPECT_TRUE(Logged("SetTextureStageState(2, TextureTransformFlags, Count3)"));
  // The model is drawn after the bind, and nothing takes the stage back.
  const std::vector<std::string> lines = LinesSince(mark);
  size_t bindAt = 0, drawAt = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == bound[0]) bindAt = i;
    if (lines[i].rfind("DrawIndexedPrimitive", 0) == 0) drawAt = i;
  }
  EXPECT_GT(drawAt, bindAt);
  EXPECT_EQ(device->GetStatistics()->numModelsRendered, 1);

  // The next pass binds it again; still nothing unbinds it.
  Pass(target);
  EXPECT_EQ(StageTwoLines(), bound);
}

TEST_F(CubeMapTest, TheTexturePropertyHoldsOneReference) {
  CubeMap* node = AddCubeMap("sky.dds");
  Texture* texture = node->GetTexture();
  ASSERT_NE(texture, nullptr);
  const int references = texture->GetRefCount();
  EXPECT_EQ(std::string(node->GetTextureName()), "sky.dds");
  node->SetCacheBits(RENDER_CACHE_STATE);
  node->SetTextureName("sky.dds");
  EXPECT_EQ(texture->GetRefCount(), references);
  EXPECT_TRUE(node->GetRenderFlagWord() & RENDER_CACHE_STATE) << "the same texture changes nothing";
  node->SetTextureName("flat.png");
  EXPECT_FALSE(node->GetRenderFlagWord() & RENDER_CACHE_STATE);
  EXPECT_EQ(std::string(node->GetTextureName()), "flat.png");
  node->SetTextureName("");
  EXPECT_EQ(node->GetTexture(), nullptr);
  EXPECT_EQ(std::string(node->GetTextureName()), "");
}

}  // namespace
