#pragma once
// Fixture of the model and static-batching tests: the render-pass fixture
// (recording backend, 400 x 400 viewport, a scene root) with a file system on a
// temporary folder, the Model class registered, static batching installed and a
// light-map seam that records what the model asks of it.
#include <string>
#include <vector>

#include "RenderTargetFixture.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "render/LightMapServices.h"
#include "render/Model.h"

// Answers the model's light-map requests from its fields and records them.
class FakeLightMaps : public LightMapServices {
 public:
  bool ReadVertexColors(const char* path, DeviceVertexBuffer*& stream, int count) override;
  bool WriteVertexColors(const char* path, DeviceVertexBuffer* stream, const VertexColours* colours) override;
  void InitVertexColors(VertexColours& colours, DeviceVertexBuffer* stream, float r, float g, float b,
                        float a) override;
  bool ResizeVertexColors(VertexColours& colours, DeviceVertexBuffer*& stream, int count) override;
  std::string GetLightMapPath(Node* node, const char* extension) override;

  int fileCount = -1;        // colours the "file" holds; -1: no file
  bool writeSucceeds = true;
  std::vector<std::string> calls;
  float4 lastInit;
};

// Writes a box mesh of side `side` centred on the origin (24 vertices with
// normals and texture coordinates spanning each face, 12 triangles, outward
// faces) to the folder; with faceFlags each face's two triangles carry the face
// number 0-5 (-z, +z, -x, +x, +y, -y) as their flag.
void WriteBoxMesh(const TempFolder& folder, const std::string& name, float side = 1.0f, bool faceFlags = false);

// What every model test needs beside a render device: a file system on the
// folder (returned, the caller deletes it), the Mesh, Texture and Model
// classes and static batching; StopModelClasses undoes the batching part.
FileSystem* StartModelClasses(const TempFolder& folder);
void StopModelClasses();

class ModelFixture : public RenderPassTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void WriteBoxMesh(const std::string& name, float side = 1.0f, bool faceFlags = false) {
    ::WriteBoxMesh(temp, name, side, faceFlags);
  }
  // A model of the mesh file below the root, in render list `type`.
  Model* AddModel(const std::string& meshName, float3 pos = {}, uint32 type = RT_SOLID);

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  FakeLightMaps lightMaps;
};
