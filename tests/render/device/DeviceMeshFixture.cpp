/*
 * Builds and drives the device objects of the DeviceMeshTest fixture on a 640 x 480 device with
 * depth and stencil. Each Make helper creates one object through the device and keeps it in one of
 * the fixture's unique_ptr vectors, so it lives until TearDown and tests can hold raw pointers to
 * it. The frame helpers bracket draws, and Count, PassesSince and Has read the call log written
 * after a Mark().
 */
#include "DeviceMeshFixture.h"

#include "platform/gfx/shader/ShaderAssembly.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"

using namespace platform;

void DeviceMeshTest::SetUp() {
  RenderDeviceTest::SetUp();
  ASSERT_TRUE(Init(INIT_DEPTH | INIT_STENCIL, 640, 480));
  InstallDeviceObjectKinds();
}

// Meshes are deleted before the buffers, textures and shaders they were given, and the base
// TearDown runs only after every object is gone.
void DeviceMeshTest::TearDown() {
  meshes.clear();
  vertexBuffers.clear();
  indexBuffers.clear();
  textures.clear();
  shaders.clear();
  RenderDeviceTest::TearDown();
}

DeviceVertexBuffer* DeviceMeshTest::MakeVertices(int quads, uint32_t format, uint32_t usage, bool settled) {
  vertexBuffers.emplace_back(device->CreateVertexBuffer());
  DeviceVertexBuffer* buffer = vertexBuffers.back().get();
  EXPECT_TRUE(buffer->Create(4 * quads, format, usage));
  for (int q = 0; q < quads; ++q) {
    for (int k = 0; k < 4; ++k) {
      int i = 4 * q + k;
      // For k = 0..3 the corners are (u, v) = (0,0), (1,0), (0,1), (1,1), so quad q covers x from
      // q to q + 1 and y from 0 to 1, at z = 1.
      float u = float(k & 1), v = float(k >> 1);
      buffer->SetPosition(i, float(q) + u, v, 1);
      buffer->SetDiffuse(i, 0, 0xFFFFFFFF);
      buffer->SetUV(i, 0, u, v);
    }
  }
  if (settled) buffer->SetUsageBits(VERTEX_USAGE_CHANGED_FOR_MESHES, 0);
  return buffer;
}

DeviceIndexBuffer* DeviceMeshTest::MakeIndices(int quads, uint32_t flags) {
  indexBuffers.emplace_back(device->CreateIndexBuffer());
  DeviceIndexBuffer* buffer = indexBuffers.back().get();
  EXPECT_TRUE(buffer->Create(6 * quads, flags));
  EXPECT_TRUE(buffer->FillQuads(0, quads, 0, false));
  buffer->SetGroupCount(quads);
  // The loop writes quads + 1 starts: start q + 1 is where submesh q ends, e.g. for 2 quads the
  // table is 0, 6, 12.
  for (int q = 0; q <= quads; ++q) buffer->SetGroupStart(q, 6 * q);
  return buffer;
}

DeviceMesh* DeviceMeshTest::MakeMesh() {
  meshes.emplace_back(device->CreateMesh());
  return meshes.back().get();
}

DeviceMesh* DeviceMeshTest::MakeQuadMesh(int quads) {
  DeviceMesh* mesh = MakeMesh();
  mesh->SetVertexBuffer(MakeVertices(quads), 0);
  mesh->SetIndexBuffer(MakeIndices(quads));
  return mesh;
}

DeviceTexture* DeviceMeshTest::MakeTexture(int kind) {
  textures.emplace_back(device->CreateTexture());
  DeviceTexture* texture = textures.back().get();
  EXPECT_TRUE(texture->Create(8, 8, 2, kind, 0, 1));
  return texture;
}

DeviceShader* DeviceMeshTest::MakePixelShader() {
  std::vector<uint32_t> tokens;
  std::string error;
  EXPECT_TRUE(AssembleShader("ps_1_1\ndef c0, 1, 0, 1, 1\nmov r0, c0\n", tokens, error)) << error;
  shaders.emplace_back(device->CreateShader());
  DeviceShader* shader = shaders.back().get();
  EXPECT_TRUE(shader->Load(tokens.data(), tokens.size() * 4, "glow.psh_raw", nullptr));
  return shader;
}

void DeviceMeshTest::DrawFrame(const std::vector<DeviceMesh*>& drawn) {
  BeginFrame();
  // EXPECT rather than ASSERT, so a failing Draw still lets the frame end and present.
  for (DeviceMesh* mesh : drawn) EXPECT_TRUE(mesh->Draw());
  EndFrame();
}

size_t DeviceMeshTest::Count(size_t mark, const std::string& prefix) const {
  size_t n = 0;
  for (const std::string& line : LinesSince(mark))
    if (line.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

std::vector<std::vector<std::string>> DeviceMeshTest::PassesSince(size_t mark) const {
  std::vector<std::vector<std::string>> passes(1);
  for (const std::string& line : LinesSince(mark)) {
    // The draw line itself is not stored; N draws give N + 1 entries, and with no draw the single
    // entry holds every line.
    if (line.rfind("DrawIndexedPrimitive(", 0) == 0)
      passes.emplace_back();
    else
      passes.back().push_back(line);
  }
  return passes;
}

bool DeviceMeshTest::Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& candidate : lines)
    if (candidate == line) return true;
  return false;
}
