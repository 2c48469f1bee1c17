// Post-process passes on the recording backend: the RESULT chain's indices,
// a grab (BACKBUFFER source) and the POSTPROCESS render type drawing nothing,
// an in-place pass sampling a copy of its target, the quad's vertices, state and calls, the
// shared targets made at the first draw and again when the viewport outgrows
// them, and the editor's property kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "core/ClassType.h"
#include "render/EffectShader.h"
#include "render/PostProcess.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"

namespace {

// Fixture on the recording backend: the device calls are logged as text lines, and the tests count
// or order those lines.
class PostProcessTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    RegisterEffectShaderClass();
    RegisterPostProcessClass();
  }

  PostProcess* AddPass(int source, int target, uint32 type = RT_2D) {
    auto* pass = static_cast<PostProcess*>(PostProcess::ClassRecord->CreateInstance());
    pass->SetSource(source);
    pass->SetTarget(target);
    pass->SetRenderType(type);
    pass->AttachAsLastChild(root);
    return pass;
  }

  // Counts the logged lines from mark `from` onwards that begin with DrawIndexedPrimitive;
  // rfind(prefix, 0) == 0 is a prefix test.
  int DrawsSince(size_t from) const {
    const std::vector<std::string> lines = LinesSince(from);
    return int(std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("DrawIndexedPrimitive", 0) == 0; }));
  }
};

// RESULT passes alternate between entries 1 and 2: 0 → 1 on the first render, 1 → 2 on the second,
// then back to 1. Each pass reads the entry that was current before it ran.
TEST_F(PostProcessTest, TwoResultPassesPingPongBetweenTheResultTextures) {
  PostProcess* first = AddPass(POSTPROCESS_RESULT, POSTPROCESS_RESULT);
  PostProcess* second = AddPass(POSTPROCESS_RESULT, POSTPROCESS_RESULT);
  EXPECT_EQ(GetPostProcessResultIndex(), 0);
  const size_t start = Mark();
  first->Render();
  // The first reads entry 0, empty without a grab on this device, and draws nothing.
  EXPECT_EQ(GetPostProcessResultIndex(), 1);
  ASSERT_NE(GetPostProcessTarget(1), nullptr);
  EXPECT_EQ(DrawsSince(start), 0);
  second->Render();
  EXPECT_EQ(GetPostProcessResultIndex(), 2);
  // The second pass samples entry 1, which the first pass made.
  EXPECT_EQ(second->GetDeviceMesh()->GetLayerTexture(0), GetPostProcessTarget(1));
  EXPECT_EQ(DrawsSince(start), 1);
  first->Render();  // back to entry 1, reading entry 2
  EXPECT_EQ(GetPostProcessResultIndex(), 1);
  EXPECT_EQ(first->GetDeviceMesh()->GetLayerTexture(0), GetPostProcessTarget(2));
}

// Passes pile up under root across the rounds, but only the grab and the pass made in the same
// round are rendered.
TEST_F(PostProcessTest, AGrabDrawsNothingWhateverItsTarget) {
  for (int target : {POSTPROCESS_BACKBUFFER, POSTPROCESS_RESULT, POSTPROCESS_TEMP}) {
    SCOPED_TRACE(target);
    PostProcess* grab = AddPass(POSTPROCESS_BACKBUFFER, target);
    const size_t start = Mark();
    grab->Render();
    EXPECT_EQ(DrawsSince(start), 0);
    // The screen went into the RESULT texture the next RESULT pass reads.
    const int current = GetPostProcessResultIndex();
    // A non-zero index shows the screen went into a RESULT entry, even when the grab's target is
    // BACKBUFFER or TEMP.
    EXPECT_NE(current, 0);
    PostProcess* next = AddPass(POSTPROCESS_RESULT, POSTPROCESS_BACKBUFFER);
    next->Render();
    EXPECT_EQ(next->GetDeviceMesh()->GetLayerTexture(0), GetPostProcessTarget(current));
  }
}

// The begin hook of the RT_POSTPROCESS list returns false, so that list is skipped during the
// frame and only the RT_2D pass draws.
TEST_F(PostProcessTest, ThePostProcessListIsNeverDrawn) {
  AddPass(POSTPROCESS_TEMP, POSTPROCESS_RESULT, RT_POSTPROCESS);
  PostProcess* shown = AddPass(POSTPROCESS_TEMP, POSTPROCESS_RESULT, RT_2D);
  ASSERT_NE(GetRenderListHooks(RT_POSTPROCESS).begin, nullptr);
  EXPECT_FALSE(GetRenderListHooks(RT_POSTPROCESS).begin());
  Pass(AddTarget(AddCamera()));
  // Only the pass in list 12 drew its quad.
  EXPECT_EQ(DrawsSince(mark), 1);
  EXPECT_NE(shown->GetDeviceMesh(), nullptr);
}

// Runs twice, so the copy-before-draw order must hold on a repeat render as well as on the first.
TEST_F(PostProcessTest, AnInPlacePassSamplesACopyOfItsTarget) {
  PostProcess* pass = AddPass(POSTPROCESS_TEMP, POSTPROCESS_TEMP);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const size_t start = Mark();
    pass->Render();
    EXPECT_EQ(DrawsSince(start), 1);
    // The copy is taken on the device before the quad is drawn over TEMP.
    const std::vector<std::string> lines = LinesSince(start);
    auto copy = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("StretchRect", 0) == 0; });
    auto draw = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("DrawIndexedPrimitive", 0) == 0; });
    EXPECT_LT(copy, draw);
    DeviceTexture* sampled = pass->GetDeviceMesh()->GetLayerTexture(0);
    ASSERT_NE(sampled, nullptr);
    // The sampled texture is not TEMP (target 3) itself, but it has the same size.
    EXPECT_NE(sampled, GetPostProcessTarget(3));
    EXPECT_EQ(sampled->GetSize(), GetPostProcessTarget(3)->GetSize());
  }
  EXPECT_FALSE(log.Contains("reads the texture it draws into"));
}

// StretchRect fails in both rounds, so neither round draws, yet the warning is counted only once
// across the two failures.
TEST_F(PostProcessTest, AnInPlacePassWhoseCopyFailsDrawsNothingLoggedOnce) {
  PostProcess* pass = AddPass(POSTPROCESS_TEMP, POSTPROCESS_TEMP);
  const size_t start = Mark();
  for (int round = 0; round < 2; ++round) {
    system->FailNextCall("StretchRect", platform::GfxResult::InvalidCall);
    pass->Render();
  }
  EXPECT_EQ(DrawsSince(start), 0);
  int logged = 0;
  for (const auto& line : log.Lines()) logged += line.text.find("reads the texture it draws into") != std::string::npos;
  EXPECT_EQ(logged, 1);
}

TEST_F(PostProcessTest, TheQuadSamplesTheViewportsPartOfTheSharedTargets) {
  PostProcess* pass = AddPass(POSTPROCESS_TEMP, POSTPROCESS_BACKBUFFER);
  pass->SetPixelShaderName("res://op_copy.psh");
  pass->SetShaderProperty(0.25f);
  pass->SetColor(0xFF804020);
  const size_t start = Mark();
  pass->Render();
  DeviceMesh* mesh = pass->GetDeviceMesh();
  ASSERT_NE(mesh, nullptr);
  DeviceTexture* temp = GetPostProcessTarget(3);
  ASSERT_NE(temp, nullptr);
  const int2 viewport = GetRenderDevice()->GetViewportSize();
  const int2 allocated = temp->GetAllocatedSize();
  // The allocated size can exceed the viewport, so the UVs are scaled by it.
  const float ws = float(allocated.x), hs = float(allocated.y);
  EXPECT_EQ(mesh->GetLayerTexture(0), temp);
  EXPECT_EQ(mesh->GetLayerCount(), 1);
  EXPECT_EQ(mesh->TestStateBits(MESH_STATE_SCREEN_SPACE), uint32(MESH_STATE_SCREEN_SPACE));
  EXPECT_EQ(mesh->GetTextureFactor(), 0xFF804020u);
  const float4 vector = mesh->GetShaderVector();
  // x and y are one texel of the viewport and z is the strength. For example, a 100-pixel-wide
  // viewport gives x = 0.01.
  EXPECT_FLOAT_EQ(vector.x, 1.0f / float(viewport.x));
  EXPECT_FLOAT_EQ(vector.y, 1.0f / float(viewport.y));
  EXPECT_FLOAT_EQ(vector.z, 0.25f);
  const float4 most = mesh->GetShader()->GetShaderProperty();
  // The largest UV stops half a texel inside the viewport's edge. For example, viewport width 100
  // in a 128 allocation gives 99.5 / 128.
  EXPECT_FLOAT_EQ(most.x, (float(viewport.x) - 0.5f) / ws);
  EXPECT_FLOAT_EQ(most.y, (float(viewport.y) - 0.5f) / hs);

  DeviceVertexBuffer* vertices = mesh->GetVertexBuffer(0);
  ASSERT_EQ(vertices->GetCount(), 4);
  EXPECT_EQ(vertices->GetFormat(), uint32(VERTEX_POS | VERTEX_DIFFUSE | VERTEX_UV1));
  // A unit quad centred on the origin; the V coordinate is flipped, so the bottom-left corner
  // samples v = 1.
  const float3 corners[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
  const float2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(vertices->GetPosition(k), corners[k]);
    const float2 uv = vertices->GetUV(k, 0);
    // u is the corner's viewport fraction over the allocated width, plus half a texel. For
    // example, corner 1 with viewport width 100 and allocation 128: 100 / 128 + 0.5 / 128 ≈ 0.785.
    EXPECT_FLOAT_EQ(uv.x, uvs[k].x * float(viewport.x) / ws + 0.5f / ws);
    EXPECT_FLOAT_EQ(uv.y, uvs[k].y * float(viewport.y) / hs + 0.5f / hs);
  }
  EXPECT_TRUE(vertices->TestUsage(0xF00000) == 0xF00000u);

  // The calls: the pixel program bound around one quad of two triangles.
  const std::vector<std::string> lines = LinesSince(start);
  auto at = [&lines](const std::string& prefix) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  auto bind = at("SetPixelShader(PixelShader");
  // One indexed list of 4 vertices and 2 triangles.
  auto draw = at("DrawIndexedPrimitive(TriangleList, 0, 0, 4, 0, 2)");
  auto unbind = at("SetPixelShader(null)");
  ASSERT_NE(bind, lines.end());
  ASSERT_NE(draw, lines.end());
  ASSERT_NE(unbind, lines.end());
  EXPECT_LT(bind, draw);
  EXPECT_LT(draw, unbind);
}

TEST_F(PostProcessTest, TheTargetsAreMadeAgainWhenTheViewportOutgrowsThem) {
  PostProcess* pass = AddPass(POSTPROCESS_TEMP, POSTPROCESS_BACKBUFFER);
  pass->Render();
  ASSERT_NE(GetPostProcessTarget(1), nullptr);
  const int2 before = GetPostProcessTarget(1)->GetSize();
  // Widens the viewport 100 pixels past the current target, which forces new targets at the next
  // render.
  GetRenderDevice()->SetViewport(0, 0, before.x + 100, before.y);
  pass->Render();
  ASSERT_NE(GetPostProcessTarget(1), nullptr);
  // The check is GE because the new allocation may be larger than the viewport.
  EXPECT_GE(GetPostProcessTarget(1)->GetSize().x, before.x + 100);
  const float2 uv = pass->GetDeviceMesh()->GetVertexBuffer(0)->GetUV(1, 0);
  const float ws = float(GetPostProcessTarget(1)->GetAllocatedSize().x);
  // Vertex 1's u now spans the widened viewport over the new allocated width, plus half a texel.
  EXPECT_FLOAT_EQ(uv.x, float(before.x + 100) / ws + 0.5f / ws);
}

TEST_F(PostProcessTest, PropertiesAndEditorKinds) {
  PostProcess* pass = AddPass(POSTPROCESS_RESULT, POSTPROCESS_RESULT, RT_POSTPROCESS);
  auto* fresh = static_cast<PostProcess*>(PostProcess::ClassRecord->CreateInstance());
  EXPECT_EQ(fresh->GetRenderType(), uint32(RT_POSTPROCESS));
  EXPECT_EQ(fresh->GetMatrixMode(), uint32(MATRIX_VIEWSPACE));
  EXPECT_EQ(fresh->GetRenderFlags(), 0x281u);
  EXPECT_EQ(fresh->GetTexOp(), 9);
  EXPECT_EQ(fresh->GetSource(), int(POSTPROCESS_RESULT));
  // The fresh instance is never attached, so it is destroyed here.
  fresh->Destroy();

  ClassType* type = PostProcess::ClassRecord;
  auto kind = [&](const char* name) { return pass->GetPropertyEditMode(type->FindProperty(name)); };
  EXPECT_EQ(kind("matrixmode"), 128);
  EXPECT_EQ(kind("rendertype"), 2048);
  EXPECT_EQ(kind("texscale"), 0);
  EXPECT_EQ(kind("minuv"), 0);
  // With the custom scale and UV flags set, texscale and maxuv change from mode 0 to mode 3.
  pass->SetPostProcessFlags(POSTPROCESS_CUSTOM_SCALE | POSTPROCESS_CUSTOM_UV);
  EXPECT_EQ(kind("texscale"), 3);
  EXPECT_EQ(kind("maxuv"), 3);

  // Visible whatever its opacity and render type, unless it or a parent is disabled.
  pass->SetOpacity(0.0f);
  EXPECT_TRUE(pass->IsVisible());
  // Disabling root hides the pass, even though the pass itself is still enabled.
  root->SetEnabled(false);
  EXPECT_FALSE(pass->IsVisible());
}

}  // namespace
