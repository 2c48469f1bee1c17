// DeviceMesh::Draw on the recording device: what is drawn and when nothing is, state
// blocks after five unchanged frames (one recording a frame), the states of the
// render flags, the 18 blend modes and the layer ops, texture stages of cube layers
// and the address bits, the stencil passes, the screen-space switch and depth bias
// between meshes, and the shader constants.
#include <cmath>

#include "DeviceMeshFixture.h"

using namespace platform;

namespace {

// Builds the text of one logged SetRenderState call: RenderStateLine("CullMode", "CW") gives
// "SetRenderState(CullMode, CW)". The stencil test compares the call log against lines built this
// way.
std::string RenderStateLine(const char* state, const std::string& value) {
  return std::string("SetRenderState(") + state + ", " + value + ")";
}

}  // namespace

// One mesh has vertices but no index buffer, and the other has an index buffer but no vertices.
// Draw must report false for each and send nothing to the device.
TEST_F(DeviceMeshTest, MeshWithoutIndicesOrVerticesDrawsNothing) {
  DeviceMesh* noIndices = MakeMesh();
  noIndices->SetVertexBuffer(MakeVertices(1), 0);
  DeviceMesh* noVertices = MakeMesh();
  noVertices->SetIndexBuffer(MakeIndices(1));
  BeginFrame();
  // The mark is taken after BeginFrame, so the log checked below holds only what the two draws
  // sent, and that must be nothing at all.
  size_t mark = Mark();
  EXPECT_FALSE(noIndices->Draw());
  EXPECT_FALSE(noVertices->Draw());
  EXPECT_EQ(LinesSince(mark).size(), 0u);
  EXPECT_EQ(device->GetStatistics()->numModelsRendered, 0);
  EndFrame();
}

TEST_F(DeviceMeshTest, DrawSetsStreamsIndicesWorldAndCounts) {
  // Three quads give 12 vertices and 6 triangles. The expected draw line, the frame statistics and
  // the mesh's own counts are all checked against these numbers.
  DeviceMesh* mesh = MakeQuadMesh(3);
  Matrix4 world;
  world.SetTranslation(1, 2, 3);
  mesh->SetWorldMatrix(world);
  BeginFrame();
  size_t mark = Mark();
  ASSERT_TRUE(mesh->Draw());
  EXPECT_TRUE(MatricesNear(DeviceTransform(GfxTransformState::World), world));
  std::string vertices = mesh->GetVertexBuffer(0)->GetGfxBuffer()->LogName();
  std::string indices = mesh->GetIndexBuffer()->GetGfxBuffer()->LogName();
  std::vector<std::string> lines = LinesSince(mark);
  // 24 is the byte stride of the quad vertex format. The stream offset is 0 because this buffer is
  // not placed in the shared stream.
  EXPECT_TRUE(Has(lines, "SetStreamSource(0, " + vertices + ", 0, 24)"));
  EXPECT_TRUE(Has(lines, "SetIndices(" + indices + ")"));
  EXPECT_TRUE(Has(lines, "DrawIndexedPrimitive(TriangleList, 0, 0, 12, 0, 6)"));
  const RenderStatistics& stats = *device->GetStatistics();
  EXPECT_EQ(stats.numModelsRendered, 1);
  EXPECT_EQ(stats.numPrimitivesRendered, 6);
  // No shader is set on this mesh, so it counts as a rendered model but not as a shaded one.
  EXPECT_EQ(stats.numShadedModelsRendered, 0);
  EXPECT_EQ(mesh->GetVertexCount(), 12);
  EXPECT_EQ(mesh->GetPrimitiveCount(), 6);
  EndFrame();
}

// Five unchanged frames earn a mesh a state block, but at most one mesh records per frame. Both
// meshes qualify in frame five: the first records then, and the second waits until frame six.
TEST_F(DeviceMeshTest, UnchangedMeshesRecordAfterFiveFramesOnePerFrame) {
  DeviceMesh* first = MakeQuadMesh();
  DeviceMesh* second = MakeQuadMesh();
  for (int frame = 1; frame <= 4; ++frame) {
    DrawFrame({first, second});
    // The frame number tags any failure, so a block recorded a frame early shows which frame it
    // appeared in.
    EXPECT_FALSE(first->HasStateBlock()) << frame;
    EXPECT_FALSE(second->HasStateBlock()) << frame;
  }
  size_t mark = Mark();
  DrawFrame({first, second});
  EXPECT_TRUE(first->HasStateBlock());
  EXPECT_FALSE(second->HasStateBlock());
  // Only one recording starts in this frame, even though both meshes now have five unchanged
  // frames behind them.
  EXPECT_EQ(Count(mark, "BeginStateBlock"), 1u);
  EXPECT_EQ(device->GetStatistics()->numStateBlocksApplied, 1);

  mark = Mark();
  DrawFrame({first, second});
  EXPECT_TRUE(second->HasStateBlock());
  EXPECT_EQ(Count(mark, "BeginStateBlock"), 1u);
  // By the end of frame six the applied count has reached 2.
  EXPECT_EQ(device->GetStatistics()->numStateBlocksApplied, 2);

  // Replaying sets no state of its own: only the draw itself is called.
  mark = Mark();
  // The first mesh draws alone, so the log holds nothing but its replay.
  DrawFrame({first});
  EXPECT_EQ(Count(mark, "SetRenderState"), 0u);
  EXPECT_EQ(Count(mark, "SetStreamSource"), 0u);
  EXPECT_EQ(Count(mark, "DrawIndexedPrimitive"), 1u);

  // A changed state drops the block at once and sets the states directly.
  first->SetTextureFactor(0xFF102030);
  // The mark comes after the texture factor changed, so the frame checked is the first one drawn
  // with the new factor.
  mark = Mark();
  DrawFrame({first});
  EXPECT_FALSE(first->HasStateBlock());
  EXPECT_EQ(RenderState(GfxRenderState::TextureFactor), 0xFF102030u);
  // The unchanged-frame count starts over, and this frame counts as the first.
  EXPECT_EQ(first->GetStateFrames(), 1u);
}

// A moved world matrix alone does not drop the block. The new world transform is still sent, so
// the device ends up with the moved matrix, and the mesh's geometry frame count stays at zero.
TEST_F(DeviceMeshTest, ReplayedBlockTakesAMovedWorldAgain) {
  DeviceMesh* mesh = MakeQuadMesh();
  // Five frames are exactly what a block needs, as the test above shows.
  for (int frame = 0; frame < 5; ++frame) DrawFrame({mesh});
  ASSERT_TRUE(mesh->HasStateBlock());
  Matrix4 moved;
  moved.SetTranslation(5, 0, 0);
  mesh->SetWorldMatrix(moved);
  DrawFrame({mesh});
  EXPECT_TRUE(mesh->HasStateBlock());
  EXPECT_TRUE(MatricesNear(DeviceTransform(GfxTransformState::World), moved));
  EXPECT_EQ(mesh->GetGeometryFrames(), 0u);
}

// The mesh's vertices sit in the shared stream behind another buffer, so the draw must carry their
// base vertex. When the stream fills and starts a new round, the replay must upload those vertices
// again and draw from their new base.
TEST_F(DeviceMeshTest, ASharedStreamMeshDrawsAtItsPlaceAndFollowsItIntoANewRound) {
  DeviceMesh* mesh = MakeMesh();
  DeviceVertexBuffer* vertices = MakeVertices(1, kQuadFormat, VERTEX_USAGE_SHARED_STREAM);
  mesh->SetVertexBuffer(vertices, 0);
  mesh->SetIndexBuffer(MakeIndices(1));
  // Another buffer ahead of it in the shared stream moves it off vertex 0.
  DeviceVertexBuffer* ahead = MakeVertices(2, kQuadFormat, VERTEX_USAGE_SHARED_STREAM);
  // Uploading this buffer first puts its two quads, 8 vertices, at the front of the stream. The
  // mesh's single quad therefore lands at vertex 8.
  ASSERT_TRUE(ahead->Upload());
  for (int frame = 0; frame < 5; ++frame) DrawFrame({mesh});
  ASSERT_TRUE(mesh->HasStateBlock());
  EXPECT_EQ(vertices->GetBaseVertex(), 8);
  size_t mark = Mark();
  DrawFrame({mesh});
  // The expected line carries base vertex 8, then the single quad's 4 vertices and 2 triangles.
  EXPECT_EQ(Count(mark, "DrawIndexedPrimitive(TriangleList, 8, 0, 4, 0, 2)"), 1u);

  // Filling the stream starts a new round: the replayed block's vertices go up again
  // and the draw follows them to their new place.
  const int quarter = int(DeviceVertexBuffer::kSharedStreamBytes / 4 / 24);
  // quarter is how many 24-byte vertices fit in a quarter of the stream. quarter / 4 quads of 4
  // vertices each hold at most that many, so each upload takes about a quarter of the stream. For
  // example, a quarter of 1000 vertices gives 250 quads that fill it exactly.
  DeviceVertexBuffer* large = MakeVertices(quarter / 4, kQuadFormat, VERTEX_USAGE_SHARED_STREAM);
  for (int round = 0; round < 4; ++round) {  // the fourth starts over
    large->SetPosition(0, float(round), 0, 0);
    ASSERT_TRUE(large->Upload());
  }
  mark = Mark();
  DrawFrame({mesh});
  EXPECT_TRUE(mesh->HasStateBlock());
  const std::string shared = vertices->GetGfxBuffer()->LogName();
  // Exactly one lock of the shared buffer shows that the mesh's vertices were written once into
  // the new round.
  EXPECT_EQ(Count(mark, shared + ".Lock("), 1u);
  // After the restart the large buffer sits at the front of the stream. The mesh's vertices now
  // begin right after its last vertex, so the base vertex equals its count.
  EXPECT_EQ(vertices->GetBaseVertex(), large->GetCount());
  EXPECT_EQ(Count(mark, "DrawIndexedPrimitive(TriangleList, " + std::to_string(large->GetCount()) + ", 0, 4, 0, 2)"),
            1u);
}

// Twelve frames are well past the five a block needs. The lack of a block here therefore comes
// from the dynamic usage and the cube-map flag, not from too few frames.
TEST_F(DeviceMeshTest, DynamicStreamAndCubeMapMeshesNeverRecord) {
  DeviceMesh* dynamic = MakeMesh();
  dynamic->SetVertexBuffer(MakeVertices(1, kQuadFormat, VERTEX_USAGE_DYNAMIC, false), 0);
  dynamic->SetIndexBuffer(MakeIndices(1));
  DeviceMesh* cube = MakeQuadMesh();
  cube->SetRenderFlagBits(MESH_FLAG_CUBE_MAP, MESH_FLAG_CUBE_MAP);
  size_t mark = Mark();
  for (int frame = 0; frame < 12; ++frame) DrawFrame({dynamic, cube});
  EXPECT_FALSE(dynamic->HasStateBlock());
  EXPECT_FALSE(cube->HasStateBlock());
  EXPECT_EQ(Count(mark, "BeginStateBlock"), 0u);
  EXPECT_EQ(dynamic->GetGeometryFrames(), 0u);
}

// Setting the same mask 0x5 again still counts as a change and drops the state block. The submesh
// index buffer built for that mask is reused, not rebuilt.
TEST_F(DeviceMeshTest, SameSubmeshMaskKeepsTheSubmeshBufferButDropsTheBlock) {
  DeviceMesh* mesh = MakeQuadMesh(3);
  mesh->SetSubmeshMask(0x5);
  for (int frame = 0; frame < 5; ++frame) DrawFrame({mesh});
  ASSERT_TRUE(mesh->HasStateBlock());
  // The pointer is kept so the check below can show that the same buffer object survives the
  // repeated mask.
  DeviceIndexBuffer* submeshes = mesh->GetSubmeshIndexBuffer();
  ASSERT_NE(submeshes, nullptr);
  mesh->SetSubmeshMask(0x5);
  DrawFrame({mesh});
  EXPECT_FALSE(mesh->HasStateBlock());
  EXPECT_EQ(mesh->GetSubmeshIndexBuffer(), submeshes);
  // Zero submesh updates means the index buffer was not rewritten for the mask it already held.
  EXPECT_EQ(device->GetStatistics()->numSubmeshUpdates, 0);
}

// Each flag is turned on alone and then cleared, one frame each. This shows that both its on and
// off values come from the flag rather than from a default.
TEST_F(DeviceMeshTest, RenderFlagsBecomeStates) {
  struct Case {
    uint32_t flag;
    GfxRenderState state;
    uint32_t off, on;
  };
  const Case cases[] = {
      {MESH_FLAG_BLEND, GfxRenderState::AlphaBlendEnable, 0, 1},
      {MESH_FLAG_WIREFRAME, GfxRenderState::FillMode, GfxValue(GfxFill::Solid), GfxValue(GfxFill::Wireframe)},
      {MESH_FLAG_ZWRITE, GfxRenderState::ZWriteEnable, 0, 1},
      {MESH_FLAG_DOUBLE_SIDED, GfxRenderState::CullMode, GfxValue(GfxCull::CW), GfxValue(GfxCull::None)},
      {MESH_FLAG_LIGHTING, GfxRenderState::Lighting, 0, 1},
      {MESH_FLAG_SPECULAR, GfxRenderState::SpecularEnable, 0, 1},
      {MESH_FLAG_FOG, GfxRenderState::FogEnable, 0, 1},
  };
  DeviceMesh* mesh = MakeQuadMesh();
  for (const Case& c : cases) {
    // The state's enum value labels any failure.
    SCOPED_TRACE(static_cast<int>(c.state));
    mesh->SetRenderFlags(c.flag);
    DrawFrame({mesh});
    EXPECT_EQ(RenderState(c.state), c.on);
    mesh->SetRenderFlags(0);
    DrawFrame({mesh});
    EXPECT_EQ(RenderState(c.state), c.off);
  }
  // Depth bias level 1 while a z-bias mesh is drawn, back to 0 after a plain one.
  mesh->SetRenderFlags(MESH_FLAG_ZBIAS);
  // The z-bias is checked within one frame, and as the device's depth bias level rather than a
  // render state. It drops back to 0 as soon as a mesh without the flag is drawn.
  BeginFrame();
  mesh->Draw();
  EXPECT_EQ(device->GetDepthBias(), 1);
  mesh->SetRenderFlags(0);
  mesh->Draw();
  EXPECT_EQ(device->GetDepthBias(), 0);
  EndFrame();
}

// Every one of the 18 blend modes is drawn with and without hard alpha. Each draw must set the
// blend op, both blend factors and the alpha test.
TEST_F(DeviceMeshTest, BlendModesSetFramebufferBlendAndAlphaTest) {
  struct Case {
    int mode;
    GfxBlendOp op;
    GfxBlend source, destination;
  };
  using B = GfxBlend;
  using O = GfxBlendOp;
  const Case cases[] = {
      {0, O::Add, B::SrcAlpha, B::InvSrcAlpha},        {1, O::Add, B::SrcAlpha, B::One},
      {2, O::RevSubtract, B::SrcAlpha, B::One},        {3, O::Add, B::DestColor, B::Zero},
      {4, O::Max, B::SrcAlpha, B::InvSrcAlpha},        {5, O::Min, B::SrcAlpha, B::InvSrcAlpha},
      {6, O::Subtract, B::SrcAlpha, B::SrcAlpha},      {7, O::Add, B::One, B::Zero},
      {8, O::Add, B::Zero, B::One},                    {9, O::Add, B::InvSrcColor, B::InvSrcAlpha},
      {10, O::Add, B::SrcColor, B::InvSrcColor},       {11, O::Add, B::DestColor, B::SrcColor},
      {12, O::Add, B::SrcColor, B::Zero},              {13, O::RevSubtract, B::SrcAlpha, B::One},
      {14, O::Add, B::InvSrcAlpha, B::SrcAlpha},       {15, O::Add, B::InvSrcAlpha, B::One},
      {16, O::RevSubtract, B::InvSrcAlpha, B::One},    {17, O::RevSubtract, B::InvSrcAlpha, B::One},
  };
  DeviceMesh* mesh = MakeQuadMesh();
  mesh->SetLayerCount(1);
  for (const Case& c : cases) {
    for (bool hard : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << (hard ? " hard alpha" : ""));
      // Something else first, so each expected value is really set by the mode.
      Gfx()->SetRenderState(GfxRenderState::BlendOp, GfxBlendOp::Max);
      Gfx()->SetRenderState(GfxRenderState::SrcBlend, GfxBlend::DestColor);
      Gfx()->SetRenderState(GfxRenderState::DestBlend, GfxBlend::DestColor);
      Gfx()->SetRenderState(GfxRenderState::AlphaRef, 77u);
      // Layer 0 has no texture, so only its mode matters to the states checked here.
      mesh->SetLayer(0, nullptr, c.mode);
      mesh->SetRenderFlagBits(MESH_FLAG_HARD_ALPHA, hard ? uint32_t(MESH_FLAG_HARD_ALPHA) : 0u);
      DrawFrame({mesh});
      EXPECT_EQ(RenderState(GfxRenderState::BlendOp), GfxValue(c.op));
      EXPECT_EQ(RenderState(GfxRenderState::SrcBlend), GfxValue(c.source));
      EXPECT_EQ(RenderState(GfxRenderState::DestBlend), GfxValue(c.destination));
      // Modes 14 to 17 invert the alpha test to Less with reference 254, and the others use
      // Greater with reference 1. Hard alpha replaces the reference with 128 in both cases: mode
      // 15 with hard alpha expects Less and 128, and mode 3 with it expects Greater and 128.
      bool inverted = c.mode >= 14;
      EXPECT_EQ(RenderState(GfxRenderState::AlphaFunc), GfxValue(inverted ? GfxCompare::Less : GfxCompare::Greater));
      EXPECT_EQ(RenderState(GfxRenderState::AlphaRef), hard ? 128u : inverted ? 254u : 1u);
    }
  }
  // A mode outside the table sets no blend or alpha-test state.
  mesh->SetLayer(0, nullptr, 18);
  // DestColor is set directly so the check below can see it survive the out-of-range mode 18.
  Gfx()->SetRenderState(GfxRenderState::DestBlend, GfxBlend::DestColor);
  size_t mark = Mark();
  DrawFrame({mesh});
  // Neither the blend factor nor the alpha reference may be sent at all, not even with its old
  // value.
  EXPECT_EQ(Count(mark, "SetRenderState(DestBlend"), 0u);
  EXPECT_EQ(Count(mark, "SetRenderState(AlphaRef"), 0u);
  EXPECT_EQ(RenderState(GfxRenderState::DestBlend), GfxValue(GfxBlend::DestColor));
}

// Layer 1 cycles through all 18 ops between a textured layer 0 and an untextured layer 2. Colour
// and alpha ops mostly agree, but ops 2, 13, 16 and 17 subtract the colour while alpha selects the
// second argument.
TEST_F(DeviceMeshTest, LayerOpsCombineLayersAboveTheFirst) {
  using T = GfxTextureOp;
  const T colourOps[18] = {T::Modulate, T::Add,      T::Subtract, T::Modulate, T::Modulate,  T::Modulate,
                           T::Modulate, T::SelectArg2, T::SelectArg1, T::Modulate, T::Modulate, T::AddSigned,
                           T::Modulate, T::Subtract, T::Modulate, T::Add,      T::Subtract,  T::Subtract};
  const T alphaOps[18] = {T::Modulate,   T::Add,        T::SelectArg2, T::Modulate, T::Modulate,  T::Modulate,
                          T::Modulate,   T::SelectArg2, T::SelectArg1, T::Modulate, T::Modulate,  T::AddSigned,
                          T::Modulate,   T::SelectArg2, T::Modulate,   T::Add,      T::SelectArg2, T::SelectArg2};
  DeviceMesh* mesh = MakeQuadMesh();
  DeviceTexture* texture = MakeTexture();
  mesh->SetLayerCount(3);
  mesh->SetLayer(0, texture, 0);
  mesh->SetLayer(2, nullptr, 0);
  for (int op = 0; op < 18; ++op) {
    SCOPED_TRACE(op);
    mesh->SetLayer(1, texture, op);
    DrawFrame({mesh});
    EXPECT_EQ(StageState(1, GfxStageState::ColorOp), GfxValue(colourOps[op]));
    EXPECT_EQ(StageState(1, GfxStageState::AlphaOp), GfxValue(alphaOps[op]));
  }
  // Arguments: the first stage starts from the diffuse colour, the others from what
  // is below; the second argument is the texture, or the factor without one.
  EXPECT_EQ(StageState(0, GfxStageState::ColorArg1), GfxValue(GfxTextureArg::Diffuse));
  EXPECT_EQ(StageState(0, GfxStageState::AlphaArg1), GfxValue(GfxTextureArg::Diffuse));
  EXPECT_EQ(StageState(0, GfxStageState::ColorOp), GfxValue(GfxTextureOp::Modulate));
  EXPECT_EQ(StageState(1, GfxStageState::ColorArg1), GfxValue(GfxTextureArg::Current));
  EXPECT_EQ(StageState(1, GfxStageState::ColorArg2), GfxValue(GfxTextureArg::Texture));
  EXPECT_EQ(StageState(2, GfxStageState::ColorArg2), GfxValue(GfxTextureArg::TFactor));
  EXPECT_EQ(StageState(2, GfxStageState::AlphaArg2), GfxValue(GfxTextureArg::TFactor));
  // Three layers fill stages 0 to 2, so stage 3 is disabled for both colour and alpha, which ends
  // the chain.
  EXPECT_EQ(StageState(3, GfxStageState::ColorOp), GfxValue(GfxTextureOp::Disable));
  EXPECT_EQ(StageState(3, GfxStageState::AlphaOp), GfxValue(GfxTextureOp::Disable));
  ASSERT_FALSE(Gfx()->Draws().empty());
  // Textures are bound only on stages whose layer has one, and layer 2 was given nullptr.
  EXPECT_TRUE(Gfx()->Draws().back().textureBound[0]);
  EXPECT_TRUE(Gfx()->Draws().back().textureBound[1]);
  EXPECT_FALSE(Gfx()->Draws().back().textureBound[2]);

  // A layer op outside the table leaves the stage's ops alone.
  Gfx()->SetTextureStageState(1, GfxStageState::ColorOp, GfxTextureOp::AddSigned);
  mesh->SetLayer(1, texture, 30);
  DrawFrame({mesh});
  EXPECT_EQ(StageState(1, GfxStageState::ColorOp), GfxValue(GfxTextureOp::AddSigned));
}

// A cube layer gets camera-space reflection coordinates and a texture transform taken from the
// camera's rotation alone. The flat layer beside it keeps its plain coordinates and filtering.
TEST_F(DeviceMeshTest, CubeLayersReflectThroughTheCameraRotation) {
  Matrix4 camera;
  camera.FromRotation(std::array<float, 12>{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0}.data());
  camera(3, 0) = 7;  // a translation the rotation leaves out
  device->SetCameraMatrix(camera);
  DeviceMesh* mesh = MakeQuadMesh();
  mesh->SetLayerCount(2);
  mesh->SetLayer(0, MakeTexture(), 0);
  mesh->SetLayer(1, MakeTexture(TEXTURE_KIND_CUBE), 0);
  EXPECT_EQ(mesh->GetLayerKind(0), LAYER_TEXTURE_2D);
  EXPECT_EQ(mesh->GetLayerKind(1), LAYER_CUBE_MAP);
  DrawFrame({mesh});
  // The coordinate index keeps the layer's own index 1, with the camera-space reflection bit OR-ed
  // in.
  EXPECT_EQ(StageState(1, GfxStageState::TexCoordIndex), 1u | GfxTexCoordCameraSpaceReflection);
  EXPECT_EQ(StageState(1, GfxStageState::TextureTransformFlags), GfxValue(GfxTextureTransform::Count3));
  // The cube layer samples with no mip filter, while the flat layer below keeps linear mip
  // filtering.
  EXPECT_EQ(SamplerState(1, GfxSamplerState::MipFilter), GfxValue(GfxTextureFilter::None));
  EXPECT_TRUE(MatricesNear(DeviceTransform(GfxTransformState::Texture1), device->GetCameraRotation()));
  // The 7 put into the camera's translation must not reach the texture transform.
  EXPECT_EQ(DeviceTransform(GfxTransformState::Texture1)(3, 0), 0.0f);
  // The flat layer keeps its own coordinates.
  EXPECT_EQ(StageState(0, GfxStageState::TexCoordIndex), 0u);
  EXPECT_EQ(StageState(0, GfxStageState::TextureTransformFlags), GfxValue(GfxTextureTransform::Disable));
  EXPECT_EQ(SamplerState(0, GfxSamplerState::MipFilter), GfxValue(GfxTextureFilter::Linear));
}

// The clamp bits sit under the 0xF00000 mask of the vertex buffer's usage. A set bit clamps one
// axis of layer 0 or 1 and a clear bit wraps it, while layers 2 and 3 wrap whatever the bits say.
TEST_F(DeviceMeshTest, AddressModesComeFromTheUsageBitsOfLayersZeroAndOne) {
  struct Case {
    uint32_t usage;
    GfxTextureAddress u0, v0, u1, v1;
  };
  using A = GfxTextureAddress;
  const Case cases[] = {
      {0, A::Wrap, A::Wrap, A::Wrap, A::Wrap},
      {VERTEX_USAGE_CLAMP_U0, A::Clamp, A::Wrap, A::Wrap, A::Wrap},
      {VERTEX_USAGE_CLAMP_V0, A::Wrap, A::Clamp, A::Wrap, A::Wrap},
      {VERTEX_USAGE_CLAMP_U1 | VERTEX_USAGE_CLAMP_V1, A::Wrap, A::Wrap, A::Clamp, A::Clamp},
      {0xF00000, A::Clamp, A::Clamp, A::Clamp, A::Clamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usage);
    // Each case gets a fresh mesh and buffer, so no earlier case's usage bits carry over.
    DeviceMesh* mesh = MakeMesh();
    DeviceVertexBuffer* vertices = MakeVertices(1);
    // Only the bits under the 0xF00000 mask are replaced. The last case sets the whole mask and so
    // clamps all four axes.
    vertices->SetUsageBits(0xF00000, c.usage);
    mesh->SetVertexBuffer(vertices, 0);
    mesh->SetIndexBuffer(MakeIndices(1));
    mesh->SetLayerCount(4);
    // Layers 2 and 3 always wrap: the usage bits above hold the change marks.
    for (uint32_t stage = 2; stage < 4; ++stage) {
      // Clamp is preset on stages 2 and 3, so the Wrap expected below must come from the draw
      // itself.
      Gfx()->SetSamplerState(stage, GfxSamplerState::AddressU, GfxTextureAddress::Clamp);
      Gfx()->SetSamplerState(stage, GfxSamplerState::AddressV, GfxTextureAddress::Clamp);
    }
    DrawFrame({mesh});
    EXPECT_EQ(SamplerState(0, GfxSamplerState::AddressU), GfxValue(c.u0));
    EXPECT_EQ(SamplerState(0, GfxSamplerState::AddressV), GfxValue(c.v0));
    EXPECT_EQ(SamplerState(1, GfxSamplerState::AddressU), GfxValue(c.u1));
    EXPECT_EQ(SamplerState(1, GfxSamplerState::AddressV), GfxValue(c.v1));
    for (uint32_t stage = 2; stage < 4; ++stage) {
      EXPECT_EQ(SamplerState(stage, GfxSamplerState::AddressU), GfxValue(A::Wrap));
      EXPECT_EQ(SamplerState(stage, GfxSamplerState::AddressV), GfxValue(A::Wrap));
    }
  }
}

// Each stencil mode is drawn once in its own frame. The log is split at every draw call, so a
// two-pass mode yields three groups: before the first draw, between the draws, and after the last.
TEST_F(DeviceMeshTest, StencilModesDrawTheirPassesWithTheirStates) {
  const std::string on = "true", off = "false";
  struct Case {
    uint32_t mode;
    size_t draws;
    // Lines expected before each draw, then after the last.
    std::vector<std::vector<std::string>> passes;
  };
  // The first shadow pass counts with the stencil always passing and culls clockwise. It blends
  // Zero with One, so the colour buffer is left as it was, and it turns depth writes off.
  const std::vector<std::string> shadowFirst = {
      RenderStateLine("StencilEnable", on),        RenderStateLine("StencilFunc", "Always"),
      RenderStateLine("StencilFail", "Keep"),      RenderStateLine("StencilWriteMask", "0xFFFFFFFF"),
      RenderStateLine("CullMode", "CW"),           RenderStateLine("AlphaBlendEnable", on),
      RenderStateLine("SrcBlend", "Zero"),         RenderStateLine("DestBlend", "One"),
      RenderStateLine("ZWriteEnable", off)};
  // The lines after the last pass restore culling, stencil, depth and the SrcAlpha and InvSrcAlpha
  // blend.
  const std::vector<std::string> back = {RenderStateLine("CullMode", "CW"), RenderStateLine("StencilEnable", off),
                                         RenderStateLine("ZWriteEnable", on), RenderStateLine("ZEnable", on),
                                         RenderStateLine("SrcBlend", "SrcAlpha"),
                                         RenderStateLine("DestBlend", "InvSrcAlpha")};
  // The list is taken by value and the extra lines are appended to the copy, so shadowFirst stays
  // unchanged for the next case.
  auto with = [](std::vector<std::string> lines, std::initializer_list<std::string> more) {
    lines.insert(lines.end(), more);
    return lines;
  };
  // Only the listed lines are checked in each group, so a second pass names just the states it
  // changes. Depth pass increments on pass, then with culling flipped to CCW decrements; depth
  // fail does the same on depth failure. Write is the depth-pass first pass with one draw, and
  // draw-where-set draws once with depth off where the stencil is not 0.
  const Case cases[] = {
      {STENCIL_NONE, 1, {{}, {}}},
      {STENCIL_SHADOW_DEPTH_PASS,
       2,
       {with(shadowFirst, {RenderStateLine("StencilZFail", "Keep"), RenderStateLine("StencilPass", "Incr")}),
        {RenderStateLine("CullMode", "CCW"), RenderStateLine("StencilPass", "Decr")},
        back}},
      {STENCIL_SHADOW_DEPTH_FAIL,
       2,
       {with(shadowFirst, {RenderStateLine("StencilZFail", "Incr"), RenderStateLine("StencilPass", "Keep")}),
        {RenderStateLine("CullMode", "CCW"), RenderStateLine("StencilZFail", "Decr")},
        back}},
      {STENCIL_DRAW_WHERE_SET,
       1,
       {{RenderStateLine("ZEnable", off), RenderStateLine("StencilEnable", on),
         RenderStateLine("StencilFunc", "NotEqual"), RenderStateLine("StencilPass", "Keep"),
         RenderStateLine("StencilRef", "0")},
        {RenderStateLine("StencilEnable", off), RenderStateLine("ZEnable", on)}}},
      {STENCIL_WRITE,
       1,
       {with(shadowFirst, {RenderStateLine("StencilZFail", "Keep"), RenderStateLine("StencilPass", "Incr")}),
        back}},
  };
  DeviceMesh* mesh = MakeQuadMesh();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    mesh->SetStencilMode(c.mode);
    BeginFrame();
    size_t mark = Mark();
    EXPECT_TRUE(mesh->Draw());
    std::vector<std::vector<std::string>> passes = PassesSince(mark);
    EndFrame();
    // One more group than there are draws: the lines logged after the last draw form their own
    // group.
    ASSERT_EQ(passes.size(), c.draws + 1);
    for (size_t p = 0; p < passes.size(); ++p)
      for (const std::string& line : c.passes[p]) EXPECT_TRUE(Has(passes[p], line)) << "pass " << p << ": " << line;
    // With the stencil off, no logged line at all may mention the stencil.
    if (c.mode == STENCIL_NONE) {
      for (const std::vector<std::string>& lines : passes)
        for (const std::string& line : lines) EXPECT_EQ(line.find("Stencil"), std::string::npos) << line;
    }
  }
  // The last mode drawn is write, and its restore lines turned the stencil off again.
  EXPECT_EQ(RenderState(GfxRenderState::StencilEnable), 0u);
}

// The draw call fails during the first shadow pass. Draw gives up after that call but still
// restores the stencil, depth writes and blending to the values the stencil test's restore lines
// set.
TEST_F(DeviceMeshTest, FailedDrawStillPutsTheStencilStatesBack) {
  DeviceMesh* mesh = MakeQuadMesh();
  mesh->SetStencilMode(STENCIL_SHADOW_DEPTH_PASS);
  BeginFrame();
  system->FailNextCall("DrawIndexedPrimitive", GfxResult::InvalidCall);
  size_t mark = Mark();
  EXPECT_FALSE(mesh->Draw());
  // A single DrawIndexedPrimitive means the second pass was never tried.
  EXPECT_EQ(Count(mark, "DrawIndexedPrimitive"), 1u);
  EXPECT_EQ(RenderState(GfxRenderState::StencilEnable), 0u);
  EXPECT_EQ(RenderState(GfxRenderState::ZWriteEnable), 1u);
  EXPECT_EQ(RenderState(GfxRenderState::DestBlend), GfxValue(GfxBlend::InvSrcAlpha));
  EndFrame();
}

TEST_F(DeviceMeshTest, ScreenSpaceAndDepthBiasAreSentOnlyWhenTheyChange) {
  DeviceMesh* screen = MakeQuadMesh();
  screen->SetStateBits(MESH_STATE_SCREEN_SPACE, MESH_STATE_SCREEN_SPACE);
  DeviceMesh* scene = MakeQuadMesh();
  DeviceMesh* biased = MakeQuadMesh();
  biased->SetRenderFlagBits(MESH_FLAG_ZBIAS, MESH_FLAG_ZBIAS);
  Matrix4 camera;
  camera.SetTranslation(0, 0, -5);
  device->SetCameraMatrix(camera);
  // View and projection are read before any draw, so step 2 can check that the scene mesh puts
  // these exact matrices back.
  Matrix4 view = device->GetViewMatrix();
  Matrix4 projection = device->GetProjection();

  struct Step {
    DeviceMesh* mesh;
    size_t viewSets, projectionSets;
  };
  // A screen-space mesh needs its own view and projection, and the scene mesh after it needs the
  // camera's again. The biased mesh changes only the projection, and the final scene mesh restores
  // only that, because the view never changed.
  const Step steps[] = {
      {screen, 1, 1},  // the screen-space view and projection
      {screen, 0, 0},
      {scene, 1, 1},   // the camera's back
      {scene, 0, 0},
      {biased, 0, 1},  // the depth bias through the projection
      {biased, 0, 0},
      {scene, 0, 1},
  };
  BeginFrame();
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    size_t mark = Mark();
    ASSERT_TRUE(steps[i].mesh->Draw());
    EXPECT_EQ(Count(mark, "SetTransform(View"), steps[i].viewSets);
    EXPECT_EQ(Count(mark, "SetTransform(Projection"), steps[i].projectionSets);
    if (i == 0) {
      // The expected screen projection starts from a default matrix with 2 at (0, 0) and (1, 1).
      Matrix4 screenProjection;
      screenProjection(0, 0) = 2;
      screenProjection(1, 1) = 2;
      EXPECT_TRUE(MatricesNear(DeviceTransform(GfxTransformState::View), Matrix4()));
      EXPECT_TRUE(MatricesNear(DeviceTransform(GfxTransformState::Projection), screenProjection));
    }
    if (i == 2) {
      EXPECT_TRUE(MatricesNear(DeviceTransform(GfxTransformState::View), view));
      EXPECT_TRUE(MatricesNear(DeviceTransform(GfxTransformState::Projection), projection));
    }
  }
  EndFrame();
}

// Pixel-shader constants 0 and 1 hold world times view-projection and world, as four rows each.
// Constant 2 holds the shader's property, 3 the mesh vector and 4 the texture factor as floats;
// lights start at 5, and their registers are written only with the lighting flag.
TEST_F(DeviceMeshTest, ShaderConstantsReachTheirRegisters) {
  DeviceShader* shader = MakePixelShader();
  shader->SetShaderProperty(float4(0.5f, 0.25f, 2, 4));
  DeviceMesh* mesh = MakeQuadMesh();
  mesh->SetShader(shader);
  mesh->SetShaderVector(1, 2, 3, 4);
  mesh->SetTextureFactor(0x80FF3300);
  Matrix4 world;
  world.SetTranslation(1, 2, 3);
  mesh->SetWorldMatrix(world);
  Matrix4 camera;
  camera.SetTranslation(0, 1, -4);
  device->SetCameraMatrix(camera);
  LightRecord lights[2];
  lights[0].position = float3(1, 2, 3);
  lights[0].direction = float3(0, -1, 0);
  lights[0].colour = 0xFF336699;
  lights[0].range = 10;
  lights[1].type = LIGHT_DIRECTIONAL;
  lights[1].direction = float3(1, 0, 0);
  lights[1].colour = 0xFFFFFFFF;
  lights[1].range = 2;
  device->SetLight(0, lights[0]);
  device->SetLight(1, lights[1]);

  // Reads one four-float register. The row offset steps through the rows of a matrix constant.
  auto pixelRegister = [this](int constant, int row = 0) {
    float values[4];
    Gfx()->GetPixelShaderConstantF(uint32_t(DeviceShader::RegisterOfConstant(constant) + row), values, 1);
    return float4(values[0], values[1], values[2], values[3]);
  };
  // Builds a matrix from four consecutive registers, one row per register.
  auto matrixAt = [&](int constant) {
    Matrix4 matrix;
    for (int row = 0; row < 4; ++row) {
      float4 v = pixelRegister(constant, row);
      matrix(row, 0) = v.x, matrix(row, 1) = v.y, matrix(row, 2) = v.z, matrix(row, 3) = v.w;
    }
    return matrix;
  };

  // Without the lighting flag the light registers stay untouched.
  mesh->SetRenderFlags(MESH_FLAGS_AT_CONSTRUCTION);
  DrawFrame({mesh});
  // An all-zero register 5 shows the lights were never written while lighting was off.
  EXPECT_EQ(pixelRegister(5), float4(0, 0, 0, 0));
  EXPECT_TRUE(MatricesNear(matrixAt(0), world * device->GetViewProjection()));
  EXPECT_TRUE(MatricesNear(matrixAt(1), world));
  EXPECT_EQ(pixelRegister(2), float4(0.5f, 0.25f, 2, 4));
  EXPECT_EQ(pixelRegister(3), float4(1, 2, 3, 4));
  // Factor 0x80FF3300 unpacks red from bits 16 to 23, green from 8 to 15, blue from 0 to 7 and
  // alpha from 24 to 31, each over 255. So 0xFF gives 1, 0x33 gives 0.2, 0x00 gives 0 and 0x80
  // gives about 0.502.
  float4 factor = pixelRegister(4);
  EXPECT_FLOAT_EQ(factor.x, 1.0f);
  EXPECT_FLOAT_EQ(factor.y, 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(factor.z, 0.0f);
  EXPECT_FLOAT_EQ(factor.w, 0x80 / 255.0f);
  EXPECT_EQ(device->GetStatistics()->numShadedModelsRendered, 1);

  mesh->SetRenderFlags(MESH_FLAGS_AT_CONSTRUCTION | MESH_FLAG_LIGHTING);
  DrawFrame({mesh});
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const LightRecord& light = lights[k];
    // Light k uses registers 5+3k to 7+3k: light 0 takes 5, 6 and 7, and light 1 takes 8, 9 and
    // 10.
    EXPECT_EQ(pixelRegister(5 + 3 * k), float4(light.position.x, light.position.y, light.position.z, 0));
    EXPECT_EQ(pixelRegister(6 + 3 * k), float4(light.direction.x, light.direction.y, light.direction.z, 0));
    float4 colour = pixelRegister(7 + 3 * k);
    // Each colour channel is scaled by the range, and the range itself goes in w. For light 0,
    // 0xFF336699 with range 10 gives 0x33/255*10 = 2, 0x66/255*10 = 4 and 0x99/255*10 = 6, with w
    // = 10. The white light 1 with range 2 gives 2 in all four.
    EXPECT_FLOAT_EQ(colour.x, float((light.colour >> 16) & 0xFF) / 255.0f * light.range);
    EXPECT_FLOAT_EQ(colour.y, float((light.colour >> 8) & 0xFF) / 255.0f * light.range);
    EXPECT_FLOAT_EQ(colour.z, float(light.colour & 0xFF) / 255.0f * light.range);
    EXPECT_FLOAT_EQ(colour.w, light.range);
  }
  // The program is bound around the draw only.
  GfxShader* bound = reinterpret_cast<GfxShader*>(1);
  Gfx()->GetPixelShader(&bound);
  EXPECT_EQ(bound, nullptr);
}

// A mesh with no shader of its own draws with the global shader. The global vector lands in
// constant 3, and the global int becomes the mesh's texture factor, which also changes its state
// hash.
TEST_F(DeviceMeshTest, GlobalShaderLendsItsVectorAndFactor) {
  DeviceShader* shader = MakePixelShader();
  device->SetGlobalShader(shader);
  device->SetGlobalVector(9, 8, 7, 6);
  device->SetGlobalInt(static_cast<int>(0xFF0000FF));
  DeviceMesh* mesh = MakeQuadMesh();
  // The hash is taken before the draw, so the change the global int causes can be seen afterwards.
  uint32_t hash = mesh->GetStateHash();
  DrawFrame({mesh});
  float values[4];
  Gfx()->GetPixelShaderConstantF(uint32_t(DeviceShader::RegisterOfConstant(3)), values, 1);
  EXPECT_EQ(float4(values[0], values[1], values[2], values[3]), float4(9, 8, 7, 6));
  EXPECT_EQ(mesh->GetTextureFactor(), 0xFF0000FFu);
  EXPECT_NE(mesh->GetStateHash(), hash);
  EXPECT_EQ(device->GetStatistics()->numShadedModelsRendered, 1);
  device->SetGlobalShader(nullptr);
}

// Unlogged, a mesh of the material drawn just before binds only its textures; a state
// changed in between, or another material, makes the next mesh set its states again.
TEST_F(DeviceMeshTest, MeshesOfOneMaterialSetItsStatesAgainOnlyWhenTheDeviceLostThem) {
  DeviceTexture* firstTexture = MakeTexture();
  DeviceTexture* secondTexture = MakeTexture();
  DeviceMesh* first = MakeQuadMesh();
  DeviceMesh* second = MakeQuadMesh();
  DeviceMesh* doubleSided = MakeQuadMesh();
  // Every mesh gets one layer with op 0. The double-sided mesh shares the first mesh's texture and
  // differs from it only by its flag.
  for (auto [mesh, texture] : {std::pair{first, firstTexture}, {second, secondTexture}, {doubleSided, firstTexture}}) {
    mesh->SetLayerCount(1);
    mesh->SetLayer(0, texture, 0);
  }
  doubleSided->SetRenderFlags(MESH_FLAG_DOUBLE_SIDED);
  // Returns what stage 0 has bound and releases the reference the getter handed over, so the
  // pointer is used only for comparison.
  auto bound = [this] {
    GfxTexture* texture = nullptr;
    Gfx()->GetTexture(0, &texture);
    if (texture) texture->Release();
    return texture;
  };
  const uint32_t cw = GfxValue(GfxCull::CW), none = GfxValue(GfxCull::None);

  // With the call log off, only the device's state is checked here; no calls are counted.
  Gfx()->SetCallLog(nullptr);
  BeginFrame();
  ASSERT_TRUE(first->Draw());
  GfxTexture* firstBound = bound();
  EXPECT_EQ(RenderState(GfxRenderState::CullMode), cw);
  ASSERT_TRUE(second->Draw());
  EXPECT_NE(bound(), firstBound);
  EXPECT_NE(bound(), nullptr);
  // Cull mode and stage 0's colour op are changed directly on the device. The first mesh's next
  // draw must put both back even though its material was drawn before.
  Gfx()->SetRenderState(GfxRenderState::CullMode, GfxCull::None);
  Gfx()->SetTextureStageState(0, GfxStageState::ColorOp, GfxTextureOp::Disable);
  ASSERT_TRUE(first->Draw());
  EXPECT_EQ(RenderState(GfxRenderState::CullMode), cw);
  EXPECT_EQ(StageState(0, GfxStageState::ColorOp), GfxValue(GfxTextureOp::Modulate));
  // The first texture is bound again in place of the second mesh's texture.
  EXPECT_EQ(bound(), firstBound);
  ASSERT_TRUE(doubleSided->Draw());
  // The flag sets the double-sided mesh apart from the first mesh's material, so it sets its own
  // cull mode.
  EXPECT_EQ(RenderState(GfxRenderState::CullMode), none);
  ASSERT_TRUE(second->Draw());
  // After the double-sided mesh, the second mesh must set clockwise culling again.
  EXPECT_EQ(RenderState(GfxRenderState::CullMode), cw);
  EndFrame();
}
