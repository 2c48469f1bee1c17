#include "ModelFixture.h"

#include "BlockMeshes.h"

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
  const float half = side * 0.5f;
  ASSERT_TRUE(SaveBlockMesh(folder.Path(name), float3(half, half, half), faceFlags));
}

Model* ModelFixture::AddModel(const std::string& meshName, float3 pos, uint32 type) {
  auto* model = static_cast<Model*>(Model::ClassRecord->CreateInstance());
  model->SetMesh(meshName.c_str());
  model->SetRenderType(type);
  model->SetPos(pos);
  model->AttachAsLastChild(root);
  return model;
}
