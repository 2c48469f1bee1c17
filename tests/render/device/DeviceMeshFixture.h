#pragma once
// Fixture of the device-mesh tests: a render device on the recording backend with
// every device-object kind installed, quads to draw, frames to draw them in, and
// the call log cut into what each draw call was preceded by.
//   auto* mesh = MakeQuadMesh();
//   BeginFrame(); EXPECT_TRUE(mesh->Draw()); EndFrame();
#include <memory>
#include <string>
#include <vector>

#include "RenderDeviceFixture.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"

class DeviceMeshTest : public RenderDeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static constexpr uint32_t kQuadFormat = VERTEX_POS | VERTEX_DIFFUSE | VERTEX_UV1;

  // `quads` quads of four vertices in one vertex buffer (owned by the fixture).
  // Settled: its changed-for-meshes mark is cleared, as an owner that took note of
  // the writes does, so meshes drawing it may record state.
  DeviceVertexBuffer* MakeVertices(int quads, uint32_t format = kQuadFormat, uint32_t usage = 0, bool settled = true);
  // Two triangles per quad, one submesh per quad.
  DeviceIndexBuffer* MakeIndices(int quads, uint32_t flags = INDEX_TRIANGLE_LIST);
  DeviceMesh* MakeMesh();
  // A mesh drawing `quads` settled quads.
  DeviceMesh* MakeQuadMesh(int quads = 1);
  DeviceTexture* MakeTexture(int kind = TEXTURE_KIND_2D);
  // A pixel program (constants reach pixel programs).
  DeviceShader* MakePixelShader();

  void BeginFrame() { ASSERT_TRUE(device->BeginScene()); }
  void EndFrame() {
    device->EndScene();
    device->Present();
  }
  // One frame drawing every mesh once; each Draw must succeed.
  void DrawFrame(const std::vector<DeviceMesh*>& meshes);

  size_t Count(size_t mark, const std::string& prefix) const;
  // The call-log lines since `mark`, cut before each DrawIndexedPrimitive: entry i
  // holds the calls that led to draw i (the last entry: the calls after the last draw).
  std::vector<std::vector<std::string>> PassesSince(size_t mark) const;
  static bool Has(const std::vector<std::string>& lines, const std::string& line);

  std::vector<std::unique_ptr<DeviceMesh>> meshes;
  std::vector<std::unique_ptr<DeviceVertexBuffer>> vertexBuffers;
  std::vector<std::unique_ptr<DeviceIndexBuffer>> indexBuffers;
  std::vector<std::unique_ptr<DeviceTexture>> textures;
  std::vector<std::unique_ptr<DeviceShader>> shaders;
};
