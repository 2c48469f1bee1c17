#pragma once
// Fixture of the mesh tests: a render device on the recording backend with the
// vertex- and index-buffer kinds installed, a file system on a temporary
// folder, the Mesh class registered, and the validity reports and the events
// the meshes send recorded.
#include <memory>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/math/Vector.h"
#include "render/Mesh.h"
#include "render/device/RenderDeviceFixture.h"

// Releases a mesh at the end of a test (before the device goes).
struct MeshReleaser {
  void operator()(Mesh* mesh) const {
    if (mesh) mesh->Release();
  }
};
using MeshHandle = std::unique_ptr<Mesh, MeshReleaser>;

class MeshFixture : public RenderDeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An unnamed mesh of vertexCount vertices at the given points (the rest at the
  // origin) and the given triangles.
  static MeshHandle MakeMesh(const std::vector<float3>& points, const std::vector<int3>& triangles,
                             uint32_t format = VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1);
  // Validity reports since the test began (or the last Clear).
  static std::vector<std::string>& Checks() { return checks; }
  static int CountChecks(const std::string& text);
  int CountEvents(const std::string& name, const Mesh* mesh) const;
  bool LogHas(const std::string& text) const { return log.Contains(text); }

  TempFolder temp;
  FileSystem* fileSystem = nullptr;

 private:
  static inline std::vector<std::string> checks;
  struct SentEvent {
    std::string name;
    const Entity* object;
  };
  static inline std::vector<SentEvent> events;
};
