/*
 * Prepares the environment every mesh test runs in, and provides helpers that make meshes and
 * count what they report. SetUp resets global state before the device fixture starts. It then
 * installs the buffer hooks, a file system on the temporary folder and the Mesh class. It clears
 * the static checks and events vectors before hooking validity reports and entity events into
 * them, so each test sees only its own. TearDown removes the event hook and resets state before
 * the device goes.
 */
#include "MeshFixture.h"

#include "core/Entity.h"
#include "core/GlobalState.h"
#include "core/ValidityCheck.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourcesSubsystem.h"

void MeshFixture::SetUp() {
  RegisterResourcesSubsystem();
  ResetGlobalState();
  RenderDeviceTest::SetUp();
  // If the device fails to start, SetUp stops here and fileSystem stays null, which TearDown's
  // delete tolerates.
  ASSERT_TRUE(Init(6, 640, 480));
  InstallDeviceVertexBufferHooks();
  InstallDeviceIndexBufferHooks();
  fileSystem = FileSystem::Create();
  fileSystem->SetBasePath(temp.Path("").c_str());
  ResourceRef::SetFileSystem(nullptr);
  RegisterMeshClass();
  checks.clear();
  SetValidityCheckHook([](const char* message) {
    checks.emplace_back(message);
    return true;
  });
  events.clear();
  EntityEventHooks hooks;
  hooks.sendEvent = [](const char* name, Entity* object, bool) {
    events.push_back({name, object});
    return true;
  };
  SetEntityEventHooks(hooks);
}

void MeshFixture::TearDown() {
  SetEntityEventHooks({});
  ResetGlobalState();
  RenderDeviceTest::TearDown();
  delete fileSystem;
}

// Init is given the two vectors' sizes, so every vertex gets a given point. Nothing is updated
// here, so normals and bounds wait for the caller's Update.
MeshHandle MeshFixture::MakeMesh(const std::vector<float3>& points, const std::vector<int3>& triangles,
                                 uint32_t format) {
  MeshHandle mesh(new Mesh("", ""));
  EXPECT_TRUE(mesh->Init(int(points.size()), int(triangles.size()), format));
  for (size_t i = 0; i < points.size(); ++i) mesh->SetVertexPoint(int(i), points[i]);
  for (size_t t = 0; t < triangles.size(); ++t)
    mesh->SetTriangle(int(t), triangles[t].x, triangles[t].y, triangles[t].z);
  return mesh;
}

// Compares whole messages: a report that only contains the text does not count.
int MeshFixture::CountChecks(const std::string& text) {
  int count = 0;
  for (const std::string& check : checks) count += check == text;
  return count;
}

int MeshFixture::CountEvents(const std::string& name, const Mesh* mesh) const {
  int count = 0;
  for (const SentEvent& event : events) count += event.name == name && event.object == mesh;
  return count;
}
