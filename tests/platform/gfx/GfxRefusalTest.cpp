// What the imitated device leaves undefined is refused with a logged error, and
// objects are counted so that nothing bound or recorded is used after it is freed.
#include <gtest/gtest.h>

#include <cstring>

#include "RecordingDeviceFixture.h"
#include "platform/gfx/GfxShader.h"

using namespace platform;

namespace {

// Positions from stream 0, texture coordinates from stream 1.
const GfxVertexElement kTwoStreamElements[] = {{0, 0, GfxDeclType::Float3, GfxDeclUsage::Position, 0},
                                               {1, 0, GfxDeclType::Float2, GfxDeclUsage::TexCoord, 0}};

}  // namespace

TEST_F(RecordingDeviceTest, LocksOutsideAnObjectAreRefused) {
  GfxTexture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 8, 0, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture), GfxResult::Ok);
  EXPECT_EQ(texture->GetLevelCount(), 5u);
  GfxLockedRect locked;
  GfxRect beyond{8, 0, 17, 4};
  GfxRect inverted{4, 4, 2, 6};
  EXPECT_EQ(texture->LockRect(0, &locked, &beyond, 0), GfxResult::InvalidCall);
  EXPECT_EQ(texture->LockRect(0, &locked, &inverted, 0), GfxResult::InvalidCall);
  EXPECT_EQ(texture->LockRect(5, &locked, nullptr, 0), GfxResult::InvalidCall);
  GfxRect small{0, 0, 2, 1};
  EXPECT_EQ(texture->LockRect(3, &locked, &small, 0), GfxResult::Ok);  // level 3 is 2 x 1
  EXPECT_EQ(texture->LockRect(3, &locked, nullptr, 0), GfxResult::InvalidCall);  // locked already
  EXPECT_EQ(texture->UnlockRect(3), GfxResult::Ok);
  EXPECT_EQ(texture->UnlockRect(3), GfxResult::InvalidCall);
  EXPECT_TRUE(messages.Caught("the area lies outside the level"));
  texture->Release();

  GfxTexture* dxt = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, GfxFormat::DXT1, GfxPool::Managed, &dxt), GfxResult::Ok);
  GfxRect unaligned{2, 0, 6, 4};
  EXPECT_EQ(dxt->LockRect(0, &locked, &unaligned, 0), GfxResult::InvalidCall);
  GfxRect block{4, 4, 8, 8};
  ASSERT_EQ(dxt->LockRect(0, &locked, &block, 0), GfxResult::Ok);
  EXPECT_EQ(locked.pitch, 32);  // four blocks of eight bytes
  dxt->UnlockRect(0);
  dxt->Release();

  GfxVertexBuffer* buffer = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, GfxPool::Managed, &buffer), GfxResult::Ok);
  void* data = nullptr;
  EXPECT_EQ(buffer->Lock(48, 32, &data, 0), GfxResult::InvalidCall);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(buffer->Lock(65, 0, &data, 0), GfxResult::InvalidCall);
  EXPECT_EQ(buffer->Lock(48, 16, &data, 0), GfxResult::Ok);
  EXPECT_EQ(buffer->Unlock(), GfxResult::Ok);
  EXPECT_EQ(buffer->Unlock(), GfxResult::InvalidCall);
  buffer->Release();
}

TEST_F(RecordingDeviceTest, DrawsReachingPastTheBoundBuffersAreRefused) {
  GfxVertexBuffer* vertices = BindVertices(4);
  GfxIndexBuffer* indices = BindIndices({0, 1, 2, 2, 1, 3});
  device->BeginScene();
  struct Case {
    const char* what;
    GfxPrimitive type;
    int32_t baseVertex;
    uint32_t minIndex, vertexCount, startIndex, primitives;
    GfxResult expected;
  } cases[] = {
      {"whole quad", GfxPrimitive::TriangleList, 0, 0, 4, 0, 2, GfxResult::Ok},
      {"second triangle", GfxPrimitive::TriangleList, 0, 1, 3, 3, 1, GfxResult::Ok},
      {"vertex range past the buffer", GfxPrimitive::TriangleList, 0, 0, 5, 0, 2, GfxResult::InvalidCall},
      {"base vertex pushes the range out", GfxPrimitive::TriangleList, 1, 0, 4, 0, 2, GfxResult::InvalidCall},
      {"index range past the buffer", GfxPrimitive::TriangleList, 0, 0, 4, 3, 2, GfxResult::InvalidCall},
      {"strip reading seven indices", GfxPrimitive::TriangleStrip, 0, 0, 4, 0, 5, GfxResult::InvalidCall},
      {"negative first vertex", GfxPrimitive::TriangleList, -1, 0, 4, 0, 2, GfxResult::InvalidCall},
  };
  for (const Case& c : cases)
    EXPECT_EQ(device->DrawIndexedPrimitive(c.type, c.baseVertex, c.minIndex, c.vertexCount, c.startIndex, c.primitives),
              c.expected)
        << c.what;
  EXPECT_EQ(device->Draws().size(), 2u);

  // An index value written later reaches past the four vertices.
  void* data = nullptr;
  ASSERT_EQ(indices->Lock(10, 2, &data, 0), GfxResult::Ok);
  uint16_t far = 9;
  std::memcpy(data, &far, 2);
  indices->Unlock();
  EXPECT_EQ(indices->LargestIndex(), 9u);
  EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 4, 0, 2), GfxResult::InvalidCall);
  EXPECT_TRUE(messages.Caught("index value 9 reaches past the 4 vertices bound"));
  // The first triangle does not read it.
  EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 3, 0, 1), GfxResult::Ok);
  // Overwriting the largest value brings the tracked value down again.
  ASSERT_EQ(indices->Lock(10, 2, &data, 0), GfxResult::Ok);
  far = 3;
  std::memcpy(data, &far, 2);
  indices->Unlock();
  EXPECT_EQ(indices->LargestIndex(), 3u);
  // A discarding write gives up the old contents: only what it wrote counts.
  ASSERT_EQ(indices->Lock(0, 4, &data, GfxLockDiscard), GfxResult::Ok);
  const uint16_t firstTwo[2] = {1, 2};
  std::memcpy(data, firstTwo, 4);
  indices->Unlock();
  EXPECT_EQ(indices->LargestIndex(), 2u);

  device->SetStreamSource(0, nullptr, 0, 0);
  EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 3, 0, 1), GfxResult::InvalidCall);
  device->EndScene();
  EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 3, 0, 1), GfxResult::InvalidCall);
  vertices->Release();
  indices->Release();
}

// A draw that passed is not checked again while its inputs stay: each case repeats
// a passed draw after one change, which must bring the check back.
TEST_F(RecordingDeviceTest, APassedDrawIsCheckedAgainAfterItsInputsChange) {
  enum class Change { None, FarIndexWritten, ShorterBuffer, LongerBuffer, StreamOffset, WiderStride, WiderFormat, SceneEnded };
  struct Case {
    const char* what;
    Change change;
    GfxResult expected;
    uint32_t vertices = 4, startIndex = 0, primitives = 2;  // of the repeated draw
  } cases[] = {
      {"nothing changed", Change::None, GfxResult::Ok},
      {"more vertices named", Change::None, GfxResult::InvalidCall, 5},
      {"a start index reaching past the indices", Change::None, GfxResult::InvalidCall, 4, 2},
      {"more primitives", Change::None, GfxResult::InvalidCall, 4, 0, 3},
      {"an index past the vertices written", Change::FarIndexWritten, GfxResult::InvalidCall},
      {"a shorter vertex buffer bound", Change::ShorterBuffer, GfxResult::InvalidCall},
      {"a longer vertex buffer bound", Change::LongerBuffer, GfxResult::Ok},
      {"the stream moved on by a vertex", Change::StreamOffset, GfxResult::InvalidCall},
      {"a wider stride", Change::WiderStride, GfxResult::InvalidCall},
      {"a format with wider vertices", Change::WiderFormat, GfxResult::InvalidCall},
      {"the scene ended", Change::SceneEnded, GfxResult::InvalidCall},
  };
  for (const Case& c : cases) {
    GfxVertexBuffer* vertices = BindVertices(4);
    GfxIndexBuffer* indices = BindIndices({0, 1, 2, 2, 1, 3});
    device->BeginScene();
    ASSERT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok) << c.what;
    void* data = nullptr;
    const uint16_t far = 4;
    switch (c.change) {
      case Change::None: break;
      case Change::FarIndexWritten:
        ASSERT_EQ(indices->Lock(2, 2, &data, 0), GfxResult::Ok);
        std::memcpy(data, &far, 2);
        indices->Unlock();
        break;
      case Change::ShorterBuffer: BindVertices(3)->Release(); break;
      case Change::LongerBuffer: BindVertices(8)->Release(); break;
      case Change::StreamOffset: device->SetStreamSource(0, vertices, 16, 16); break;
      case Change::WiderStride: device->SetStreamSource(0, vertices, 0, 20); break;
      case Change::WiderFormat: device->SetFVF(GfxFvfXyz | GfxFvfDiffuse | GfxFvfTex(1)); break;
      case Change::SceneEnded: device->EndScene(); break;
    }
    size_t drawsBefore = device->Draws().size();
    EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, c.vertices, c.startIndex, c.primitives),
              c.expected)
        << c.what;
    EXPECT_EQ(device->Draws().size(), drawsBefore + (c.expected == GfxResult::Ok ? 1 : 0)) << c.what;
    if (c.change != Change::SceneEnded) device->EndScene();
    vertices->Release();
    indices->Release();
  }
}

TEST_F(RecordingDeviceTest, DeclarationStreamsAreCheckedWithTheirElementExtent) {
  GfxVertexBuffer* positions = nullptr;
  GfxVertexBuffer* uvs = nullptr;
  device->CreateVertexBuffer(4 * 12, 0, 0, GfxPool::Managed, &positions);
  device->CreateVertexBuffer(3 * 8, 0, 0, GfxPool::Managed, &uvs);
  GfxVertexDeclaration* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(kTwoStreamElements, 2, &declaration), GfxResult::Ok);
  device->SetVertexDeclaration(declaration);
  device->SetStreamSource(0, positions, 0, 12);
  GfxIndexBuffer* indices = BindIndices({0, 1, 2, 3});
  device->BeginScene();
  EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 3, 0, 1), GfxResult::InvalidCall);
  device->SetStreamSource(1, uvs, 0, 8);
  EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 3, 0, 1), GfxResult::Ok);
  EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleStrip, 0, 0, 4, 0, 2), GfxResult::InvalidCall);
  // The draw that passed, again after the second stream got a shorter buffer.
  GfxVertexBuffer* shortUvs = nullptr;
  device->CreateVertexBuffer(2 * 8, 0, 0, GfxPool::Managed, &shortUvs);
  device->SetStreamSource(1, shortUvs, 0, 8);
  EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 3, 0, 1), GfxResult::InvalidCall);
  device->SetStreamSource(1, nullptr, 0, 0);
  shortUvs->Release();
  device->EndScene();
  GfxVertexElement repeated[] = {kTwoStreamElements[0], kTwoStreamElements[0]};
  GfxVertexDeclaration* bad = nullptr;
  EXPECT_EQ(device->CreateVertexDeclaration(repeated, 2, &bad), GfxResult::InvalidCall);
  declaration->Release();
  positions->Release();
  uvs->Release();
  indices->Release();
}

// A stream bound while the layout does not read it counts once a layout reads it:
// a draw that passed from a good second stream is checked again when the layout
// comes back after the stream got a shorter buffer, directly or from a state block.
TEST_F(RecordingDeviceTest, AStreamBoundWhileUnreadIsCheckedOnceALayoutReadsIt) {
  GfxVertexBuffer* positions = BindVertices(4);
  GfxVertexBuffer* uvs = nullptr;
  GfxVertexBuffer* shortUvs = nullptr;
  device->CreateVertexBuffer(4 * 8, 0, 0, GfxPool::Managed, &uvs);
  device->CreateVertexBuffer(2 * 8, 0, 0, GfxPool::Managed, &shortUvs);
  GfxVertexDeclaration* twoStreams = nullptr;
  GfxVertexDeclaration* sameLayout = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(kTwoStreamElements, 2, &twoStreams), GfxResult::Ok);
  ASSERT_EQ(device->CreateVertexDeclaration(kTwoStreamElements, 2, &sameLayout), GfxResult::Ok);
  GfxIndexBuffer* indices = BindIndices({0, 1, 2, 2, 1, 3});
  for (bool fromBlock : {false, true}) {
    SCOPED_TRACE(fromBlock ? "from a state block" : "set directly");
    device->SetVertexDeclaration(twoStreams);
    device->SetStreamSource(1, uvs, 0, 8);
    device->BeginScene();
    EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok);
    // Another declaration of the layout reads the same streams.
    device->SetVertexDeclaration(sameLayout);
    EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok);
    device->SetFVF(GfxFvfXyz);
    device->SetStreamSource(1, shortUvs, 0, 8);
    EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok);
    if (fromBlock) {
      GfxStateBlock* block = nullptr;
      ASSERT_EQ(device->BeginStateBlock(), GfxResult::Ok);
      device->SetVertexDeclaration(twoStreams);
      ASSERT_EQ(device->EndStateBlock(&block), GfxResult::Ok);
      block->Apply();
      block->Release();
    } else {
      device->SetVertexDeclaration(twoStreams);
    }
    EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 4, 0, 2), GfxResult::InvalidCall);
    device->SetStreamSource(1, uvs, 0, 8);
    EXPECT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 4, 0, 2), GfxResult::Ok);
    device->EndScene();
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetFVF(GfxFvfXyz);
  }
  twoStreams->Release();
  sameLayout->Release();
  positions->Release();
  uvs->Release();
  shortUvs->Release();
  indices->Release();
}

TEST_F(RecordingDeviceTest, DrawPrimitiveUpDrawsFromMemoryAndUnbindsStreamZero) {
  GfxVertexBuffer* vertices = BindVertices(4);
  struct Vertex {
    float x, y, z, rhw, u, v;
  } quad[4] = {};
  device->SetFVF(GfxFvfXyzRhw | GfxFvfTex(1));
  device->BeginScene();
  EXPECT_EQ(device->DrawPrimitiveUP(GfxPrimitive::TriangleStrip, 2, quad, 16), GfxResult::InvalidCall);  // short stride
  EXPECT_EQ(device->DrawPrimitiveUP(GfxPrimitive::TriangleStrip, 2, quad, sizeof(Vertex)), GfxResult::Ok);
  device->EndScene();
  ASSERT_EQ(device->Draws().size(), 1u);
  EXPECT_EQ(device->Draws()[0].call.vertexCount, 4u);
  GfxVertexBuffer* bound = vertices;
  uint32_t offset = 1, stride = 1;
  device->GetStreamSource(0, &bound, &offset, &stride);
  EXPECT_EQ(bound, nullptr);
  vertices->Release();
}

TEST_F(RecordingDeviceTest, ShaderStreamsNeedAVersionAndAnEndTokenInsideTheirSize) {
  const uint32_t vertex[] = {GfxVertexShaderVersionToken(1, 1), GfxShaderEndToken};
  const uint32_t pixel[] = {GfxPixelShaderVersionToken(2, 0), GfxShaderEndToken};
  // A model 1 'def' whose constant word equals the end token does not end the stream.
  const uint32_t withDef[] = {GfxPixelShaderVersionToken(1, 4), 0x51, 0xA00F0000, GfxShaderEndToken, 0, 0, 0,
                              GfxShaderEndToken};
  GfxShader* shader = nullptr;
  ASSERT_EQ(device->CreateVertexShader(vertex, sizeof vertex, &shader), GfxResult::Ok);
  EXPECT_EQ(shader->Tokens().size(), 2u);
  EXPECT_EQ(device->SetPixelShader(shader), GfxResult::InvalidCall);
  shader->Release();
  ASSERT_EQ(device->CreatePixelShader(withDef, sizeof withDef, &shader), GfxResult::Ok);
  EXPECT_EQ(shader->Tokens().size(), 8u);
  shader->Release();

  struct Case {
    const uint32_t* tokens;
    uint32_t size;
    bool vertexKind;
    const char* why;
  } cases[] = {
      {vertex, 4, true, "shorter than a version and an end token"},
      {vertex, sizeof vertex, false, "not a pixel shader"},
      {pixel, 4 + 3, false, "shorter than"},
      {withDef, 6 * 4, false, "'def' at token 1: truncated"},
      {withDef, 7 * 4, false, "token 7: stream ends without an end token"},
      {nullptr, 8, true, "shorter than"},
  };
  for (const Case& c : cases) {
    shader = reinterpret_cast<GfxShader*>(1);
    GfxResult result = c.vertexKind ? device->CreateVertexShader(c.tokens, c.size, &shader)
                                    : device->CreatePixelShader(c.tokens, c.size, &shader);
    EXPECT_EQ(result, GfxResult::InvalidCall) << c.why;
    EXPECT_EQ(shader, nullptr);
    EXPECT_TRUE(messages.Caught(c.why)) << c.why;
  }
  const uint32_t tooNew[] = {GfxPixelShaderVersionToken(3, 0), GfxShaderEndToken};
  EXPECT_EQ(device->CreatePixelShader(tooNew, sizeof tooNew, &shader), GfxResult::InvalidCall);
}

TEST_F(RecordingDeviceTest, ATextureReleasedWhileBoundStillDraws) {
  GfxTexture* texture = MakeFilledTexture(2, 2);
  GfxVertexBuffer* vertices = BindVertices(3);
  GfxIndexBuffer* indices = BindIndices({0, 1, 2});
  uint32_t live = device->LiveObjectCount();
  device->SetTexture(0, texture);
  EXPECT_EQ(texture->Release(), 0u);
  EXPECT_EQ(device->LiveObjectCount(), live);  // the binding keeps it
  device->BeginScene();
  ASSERT_EQ(device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 3, 0, 1), GfxResult::Ok);
  device->EndScene();
  ASSERT_EQ(device->Draws().size(), 1u);
  EXPECT_TRUE(device->Draws()[0].textureBound[0]);
  EXPECT_EQ(device->Draws()[0].firstTexel[0], 0xFF000000u);
  device->SetTexture(0, nullptr);
  EXPECT_EQ(device->LiveObjectCount(), live - 1);  // freed with its last hold
  vertices->Release();
  indices->Release();
}

TEST_F(RecordingDeviceTest, AStateBlockKeepsWhatItRecordedAlive) {
  GfxTexture* texture = MakeFilledTexture(2, 2);
  device->BeginStateBlock();
  device->SetTexture(1, texture);
  GfxStateBlock* block = nullptr;
  device->EndStateBlock(&block);
  uint32_t live = device->LiveObjectCount();
  texture->Release();
  EXPECT_EQ(device->LiveObjectCount(), live);
  block->Apply();
  GfxTexture* bound = nullptr;
  device->GetTexture(1, &bound);
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->KeptBytes(0)[3], 0xFF);
  bound->Release();
  block->Release();
  device->SetTexture(1, nullptr);
  EXPECT_EQ(device->LiveObjectCount(), live - 2);
}

TEST_F(RecordingDeviceTest, SurfacesOfALevelCountOnTheirTexture) {
  GfxTexture* texture = nullptr;
  device->CreateCubeTexture(8, 2, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture);
  GfxSurface* face = nullptr;
  ASSERT_EQ(texture->GetCubeMapSurface(GfxCubeFace::NegativeY, 1, &face), GfxResult::Ok);
  EXPECT_EQ(face->Width(), 4u);
  EXPECT_EQ(face->GetContainer(), texture);
  EXPECT_EQ(texture->CallerReferences(), 2u);
  EXPECT_EQ(texture->Release(), 1u);
  GfxLockedRect locked;
  ASSERT_EQ(face->LockRect(&locked, nullptr, 0), GfxResult::Ok);  // the texture still lives
  std::memset(locked.bits, 0x7F, 4);
  face->UnlockRect();
  EXPECT_EQ(texture->KeptBytes(texture->SubresourceOf(3, 1))[0], 0x7F);
  uint32_t live = device->LiveObjectCount();
  EXPECT_EQ(face->Release(), 0u);
  EXPECT_EQ(device->LiveObjectCount(), live - 2);  // texture and its surface
}

TEST_F(RecordingDeviceTest, ObjectsOutlivingTheirDeviceRefuseTheirCalls) {
  GfxVertexBuffer* buffer = nullptr;
  device->CreateVertexBuffer(16, 0, 0, GfxPool::Managed, &buffer);
  device.reset();
  void* data = nullptr;
  EXPECT_EQ(buffer->Lock(0, 0, &data, 0), GfxResult::InvalidCall);
  EXPECT_TRUE(messages.Caught("its device has been destroyed"));
  EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(RecordingDeviceTest, CreationChecksPoolsUsagesAndFormats) {
  GfxTexture* texture = nullptr;
  EXPECT_EQ(device->CreateTexture(4, 4, 1, GfxUsageRenderTarget, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture),
            GfxResult::InvalidCall);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, GfxUsageDynamic, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture),
            GfxResult::InvalidCall);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, GfxFormat::D24S8, GfxPool::Managed, &texture), GfxResult::InvalidCall);
  EXPECT_EQ(device->CreateTexture(4, 4, 4, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture),
            GfxResult::InvalidCall);
  EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture),
            GfxResult::InvalidCall);
  system.SetFormatAvailable(GfxFormat::P8, false);
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, GfxFormat::P8, GfxPool::Managed, &texture), GfxResult::InvalidCall);
  EXPECT_EQ(texture, nullptr);
  GfxIndexBuffer* indices = nullptr;
  EXPECT_EQ(device->CreateIndexBuffer(12, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, &indices), GfxResult::InvalidCall);
  system.Caps().maxVertexIndex = 0xFFFF;
  auto small = MakeDevice(WindowedParameters());
  EXPECT_EQ(small->CreateIndexBuffer(12, 0, GfxFormat::Index32, GfxPool::Managed, &indices), GfxResult::InvalidCall);
  GfxSurface* surface = nullptr;
  EXPECT_EQ(device->CreateOffscreenPlainSurface(4, 4, GfxFormat::A8R8G8B8, GfxPool::Managed, &surface),
            GfxResult::InvalidCall);
  EXPECT_EQ(device->CreateDepthStencilSurface(4, 4, GfxFormat::X8R8G8B8, 0, 0, false, &surface),
            GfxResult::InvalidCall);
  EXPECT_EQ(device->LiveObjectCount(), 2u);  // back buffer and automatic depth surface
}

TEST_F(RecordingDeviceTest, AutoGeneratedMipLevelsAverageTheLevelAbove) {
  GfxTexture* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(2, 2, 0, GfxUsageAutoGenMipmap, GfxFormat::A8R8G8B8, GfxPool::Managed, &texture),
            GfxResult::Ok);
  GfxLockedRect locked;
  texture->LockRect(0, &locked, nullptr, 0);
  const uint32_t texels[4] = {0xFF000000, 0xFF000004, 0xFF000008, 0xFF00000C};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, texels + 2 * y, 8);
  texture->UnlockRect(0);
  texture->GenerateMipSubLevels();
  uint32_t average = 0;
  std::memcpy(&average, texture->KeptBytes(1), 4);
  EXPECT_EQ(average, 0xFF000006u);
  texture->Release();
}
