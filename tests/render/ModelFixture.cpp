#include "ModelFixture.h"

#include "render/Mesh.h"
#include "render/RenderBatch.h"
#include "render/RenderTargetSeams.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "resources/ResourceRef.h"
#include "resources/ResourcesSubsystem.h"
#include "resources/Texture.h"

bool FakeLightMaps::ReadVertexColors(const char* path, DeviceVertexBuffer*& stream, int count) {
  calls.push_back(std::string("read ") + path);
  if (fileCount < 0) return false;
  if (!stream) {
    stream = GetRenderDevice()->CreateVertexBuffer();
    stream->Create(fileCount, VERTEX_DIFFUSE, 0);
  }
  for (int i = 0; i < stream->GetCount(); ++i) stream->SetDiffuse(i, 0, 0xFF808080);
  return fileCount == count;
}

bool FakeLightMaps::WriteVertexColors(const char* path, DeviceVertexBuffer*, const VertexColours*) {
  calls.push_back(std::string("write ") + path);
  return writeSucceeds;
}

void FakeLightMaps::InitVertexColors(VertexColours& colours, DeviceVertexBuffer* stream, float r, float g, float b,
                                     float a) {
  calls.push_back("init");
  lastInit = float4(r, g, b, a);
  colours.assign(size_t(stream->GetCount()), lastInit);
}

bool FakeLightMaps::ResizeVertexColors(VertexColours& colours, DeviceVertexBuffer*& stream, int count) {
  calls.push_back("resize " + std::to_string(count));
  if (!stream) {
    stream = GetRenderDevice()->CreateVertexBuffer();
    stream->Create(count, VERTEX_DIFFUSE, 0);
  }
  colours.resize(size_t(count));
  return false;
}

std::string FakeLightMaps::GetLightMapPath(Node*, const char* extension) {
  return std::string("maps/model.") + extension;
}

FileSystem* StartModelClasses(const TempFolder& folder) {
  FileSystem* fileSystem = FileSystem::Create();
  fileSystem->SetBasePath(folder.Path("").c_str());
  ResourceRef::SetFileSystem(nullptr);
  RegisterMeshClass();
  RegisterTextureClass();
  RegisterModelClass();
  InstallStaticBatching();
  return fileSystem;
}

void StopModelClasses() {
  ReleaseAllRenderBatches();
  SetStaticBatchSubmitter(nullptr);
  SetStaticBatchHooks({});
}

void ModelFixture::SetUp() {
  RegisterResourcesSubsystem();
  RenderPassTest::SetUp();
  fileSystem = StartModelClasses(temp);
}

void ModelFixture::TearDown() {
  SetLightMapServices(nullptr);
  for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->Destroy();
  made.clear();
  StopModelClasses();
  RenderPassTest::TearDown();
  delete fileSystem;
}

void WriteBoxMesh(const TempFolder& folder, const std::string& name, float side, bool faceFlags) {
  Mesh mesh("", "");
  ASSERT_TRUE(mesh.Init(24, 12, VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1));
  const float3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  const float half = side * 0.5f;
  for (int face = 0; face < 6; ++face) {
    const float3 n = normals[face];
    const float3 u = n.x != 0.0f ? float3(0, 0, 1) : float3(1, 0, 0);
    const float3 v = u.Cross(n);
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
      const int i = 4 * face + k;
      mesh.SetVertexPoint(i, (n + u * signs[k][0] + v * signs[k][1]) * half);
      mesh.SetVertexNormal(i, n);
      mesh.SetVertexUV(i, {signs[k][0] > 0 ? 1.0f : 0.0f, signs[k][1] > 0 ? 0.0f : 1.0f});
    }
    mesh.SetTriangle(2 * face, 4 * face, 4 * face + 1, 4 * face + 2);
    mesh.SetTriangle(2 * face + 1, 4 * face, 4 * face + 2, 4 * face + 3);
    if (faceFlags) {
      mesh.SetTriangleFlag(2 * face, face);
      mesh.SetTriangleFlag(2 * face + 1, face);
    }
  }
  mesh.Update();
  ASSERT_TRUE(mesh.SaveAs(folder.Path(name).c_str()));
}

Model* ModelFixture::AddModel(const std::string& meshName, float3 pos, uint32 type) {
  auto* model = static_cast<Model*>(Model::ClassRecord->CreateInstance());
  model->SetMesh(meshName.c_str());
  model->SetRenderType(type);
  model->SetPos(pos);
  model->AttachAsLastChild(root);
  return model;
}
