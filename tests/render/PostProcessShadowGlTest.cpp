// Post-process chains and stencil shadows on the OpenGL backend, headless on
// Mesa's software renderer, against golden 128 x 128 PNGs (see
// device/GoldenImage.h): the back buffer grabbed, inverted into RESULT and
// blurred back to the screen; a box casting a stencil shadow onto a plane,
// darkened by a stencil sprite over the whole screen.
#include <gtest/gtest.h>

#include "GlSceneFixture.h"
#include "ModelFixture.h"
#include "device/GoldenImage.h"
#include "render/Mesh.h"
#include "render/Model.h"
#include "render/PostProcess.h"
#include "render/ShadowVolume.h"
#include "render/Sprite.h"
#include "scene/Pivot.h"

namespace {

// Scene fixture for the OpenGL golden-image tests; its helpers build post-process passes and
// flat-coloured models directly under root.
class PostProcessShadowGlTest : public GlSceneTest {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    // The tests create sprites, passes and shadow volumes through each class's ClassRecord, so all
    // three classes are registered before every test body runs.
    RegisterSpriteClass();
    RegisterPostProcessClass();
    RegisterShadowVolumeClass();
  }

  // Colour per pixel, chosen by the parity of column and row: index = (row & 1) * 2 + (column &
  // 1), so column 3, row 2 gives 0 * 2 + 1 = 1, the second colour.
  static uint32 Quadrants(int column, int row) {
    static const uint32 colours[4] = {0xFFE03020, 0xFF30C040, 0xFF3050E0, 0xFFE0D030};
    return colours[(row & 1) * 2 + (column & 1)];
  }

  // Builds one pass with the given source and target; a null shader leaves the pixel shader name
  // unset, and strength always goes into the shader property. Passes are attached last under root,
  // so a chain keeps the order in which the test adds them.
  PostProcess* AddPass(int source, int target, const char* shader, float strength = 1.0f) {
    auto* pass = static_cast<PostProcess*>(PostProcess::ClassRecord->CreateInstance());
    pass->SetSource(source);
    pass->SetTarget(target);
    if (shader) pass->SetPixelShaderName(shader);
    pass->SetShaderProperty(strength);
    pass->SetRenderType(RT_2D);
    pass->SetRenderFlagBits(RENDER_FOG, false);
    pass->AttachAsLastChild(root);
    return pass;
  }

  // The model has fog and lighting off, so it draws in its flat colour and the golden image
  // depends only on geometry and the shadow.
  Model* AddModel(const char* mesh, float3 pos, uint32 colour) {
    auto* model = static_cast<Model*>(Model::ClassRecord->CreateInstance());
    model->SetMesh(mesh);
    model->SetPos(pos);
    model->SetColor(colour);
    model->SetRenderFlagBits(RENDER_FOG | RENDER_LIGHTING, false);
    model->AttachAsLastChild(root);
    return model;
  }
};

// Grab the screen into RESULT, invert RESULT in place, then blur RESULT back to the screen at
// strength 3. Afterwards RESULT entry 1 exists and entry 2 is current, the entry the in-place
// invert flipped to.
TEST_F(PostProcessShadowGlTest, AChainGrabsInvertsAndBlursBackToTheScreen) {
  WriteImage("quadrants.png", 64, 2, &Quadrants);
  auto* picture = static_cast<Sprite*>(Sprite::ClassRecord->CreateInstance());
  picture->SetTextureName("quadrants.png");
  picture->SetSize({2.0f, 2.0f});
  picture->SetRenderFlagBits(RENDER_FOG, false);
  picture->AttachAsLastChild(root);
  AddPass(POSTPROCESS_BACKBUFFER, POSTPROCESS_BACKBUFFER, nullptr);
  AddPass(POSTPROCESS_RESULT, POSTPROCESS_RESULT, "res://op_invert.fx");
  AddPass(POSTPROCESS_RESULT, POSTPROCESS_BACKBUFFER, "res://op_blur_horizontal.fx", 3.0f);
  ExpectFrame("postprocess_chain");
  EXPECT_NE(GetPostProcessTarget(1), nullptr);
  EXPECT_EQ(GetPostProcessResultIndex(), 2);
}

TEST_F(PostProcessShadowGlTest, ABoxCastsAStencilShadowOntoAPlane) {
  WriteBoxMesh(temp, "box.mesh", 0.6f);
  {
    // A floor facing up, from x -2 to 2 and z -1 to 3.
    Mesh floor("", "");
    // Four vertices and two triangles, with positions and normals only.
    ASSERT_TRUE(floor.Init(4, 2, VERTEX_POS | VERTEX_NORMAL));
    const float3 corners[4] = {{-2, 0, -1}, {-2, 0, 3}, {2, 0, 3}, {2, 0, -1}};
    for (int i = 0; i < 4; ++i) {
      floor.SetVertexPoint(i, corners[i]);
      floor.SetVertexNormal(i, float3(0, 1, 0));
    }
    // Both triangles share the diagonal from vertex 0 to vertex 2, so together they cover the
    // whole rectangle.
    floor.SetTriangle(0, 0, 2, 1);
    floor.SetTriangle(1, 0, 3, 2);
    floor.Update();
    // Saved into the temp directory under the name AddModel later loads.
    ASSERT_TRUE(floor.SaveAs(temp.Path("floor.mesh").c_str()));
  }
  // The stage leans towards the camera, which looks along +z.
  auto* stage = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
  quaternion lean;
  // A tilt of -0.6 radians about the x axis.
  lean.FromAxisAngle(-0.6f, float3(1, 0, 0));
  stage->SetOrient(lean);
  stage->AttachAsLastChild(root);
  AddModel("floor.mesh", {0, -0.6f, 0}, 0xFFC0C0C0)->AttachAsLastChild(stage);
  Model* box = AddModel("box.mesh", {0, 0.0f, 0.4f}, 0xFFD06030);
  box->AttachAsLastChild(stage);
  quaternion turn;
  turn.FromAxisAngle(0.6f, float3(0, 1, 0));
  box->SetOrient(turn);

  // The volume uses the same mesh as the box and is a child of the box, so it follows the box's
  // turn and the stage's lean. Its light direction points down, and its extrusion is 4.
  auto* shadow = static_cast<ShadowVolume*>(ShadowVolume::ClassRecord->CreateInstance());
  shadow->SetMesh("box.mesh");
  shadow->SetLightDir(float3(0.5f, -1.0f, 0.3f));
  shadow->SetExtrusion(4.0f);
  shadow->AttachAsLastChild(box);
  // Checked only after the scene is built, and it stops the test before a frame is drawn on a
  // context without stencil shadow support.
  ASSERT_TRUE(ShadowVolumesUsable());

  ExpectStencilShadowFrame("shadow_volume_box");
  // A non-zero triangle count after the frame shows a volume was built from the box mesh.
  EXPECT_GT(shadow->GetTriangleCount(), 0);
}

}  // namespace
