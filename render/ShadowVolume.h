#pragma once
// ShadowVolume: a node (category "Gfx", render list SHADOWVOLUME) that casts a
// stencil shadow of a mesh for one directional light. It keeps every mesh
// vertex twice (w 0: the copy the vertex shader pushes along the light, w 1:
// the copy that stays), finds the silhouette edges as seen along the light in
// the node's own frame and writes the volume's side quads and, with caps, its
// two caps into an index buffer. The shared vertex program
// "res://ShadowVolumeDirectional.vsh" extrudes in world space; the device
// counts the volume into the stencil (stencil mode 2 of this render type).
//
// The index list is rebuilt only when the light direction in the node's frame
// changes (the whole vector is compared) or after the index buffer lost its
// contents; the vertices only when the mesh is set or reloaded. Open edges
// always make side quads, so an open mesh still casts a closed volume.
//
// Without vertex shader 1.0 or with fewer than 4 stencil bits the shared
// program is not loaded, render list 8 is skipped and nothing is drawn.
// Main thread only.
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"
#include "render/RenderObject.h"

class EffectShader;
class Mesh;

class ShadowVolume : public RenderObject {
 public:
  static ClassType* ClassRecord;

  ShadowVolume();
  ~ShadowVolume() override;
  ClassType* GetClass() const override;
  const char* FillImplicitName(FixedString& buffer) override;
  ResourceRef* GetMainResource() override;

  void ComputeOBB() override;
  void ComputeAABB() override;
  int Render() override;
  void UpdateRenderState() override;
  DeviceMesh* GetDeviceMesh() override { return deviceMesh_; }

  // --- properties ---
  const char* GetMeshName() const;
  void SetMesh(const char* name);
  Mesh* GetMesh() const { return mesh_; }
  float GetExtrusion() const { return extrusion_; }
  void SetExtrusion(float value);
  float3 GetLightDir() const { return lightdir_; }
  void SetLightDir(float3 value);
  bool GetCaps() const { return caps_; }
  void SetCaps(bool on);

  // The volume's triangles for the current light: rebuilt when the light in
  // the node's frame changed since the last build, else the stored count.
  int BuildVolume();
  // The doubled vertices and the buffers sized for the mesh (nothing without
  // a mesh or vertices).
  void BuildShadowBuffers();

  // What the last build left, for tests and tools.
  int GetVertexCount() const { return vertexCount_; }
  int GetTriangleCount() const { return triangleCount_; }
  DeviceVertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
  DeviceIndexBuffer* GetIndexBuffer() const { return indexBuffer_; }
  // How many times the index list was written.
  int GetBuildCount() const { return buildCount_; }

  // "resourcechanged": the held mesh reloaded gets new buffers; the shared
  // program reloaded refreshes the device mesh's state.
  void OnResourceChanged(Word* block);

  // The light direction the index list was built for is forgotten (the index
  // buffer lost its contents).
  void ForgetLightKey() { keyValid_ = false; }

 private:
  Mesh* mesh_ = nullptr;
  float extrusion_ = 1.0f;
  float3 lightdir_{0.0f, -1.0f, 0.0f};
  bool caps_ = true;
  int vertexCount_ = 0;
  int triangleCount_ = 0;
  DeviceVertexBuffer* vertexBuffer_ = nullptr;
  DeviceIndexBuffer* indexBuffer_ = nullptr;
  float3 lightKey_{0.0f, 0.0f, 0.0f};
  bool keyValid_ = false;
  int buildCount_ = 0;
  DeviceMesh* deviceMesh_ = nullptr;
  // The mesh as BuildVolume reads it, copied when the buffers are built: its
  // face normals and corners, and its edges (second triangle -1 when open).
  struct Edge {
    uint32 a, b;
    int32_t triangleA, triangleB;
  };
  std::vector<float3> normals_;
  std::vector<uint32> corners_;
  std::vector<Edge> edges_;
  std::vector<uint8_t> facing_;  // per triangle, whether it faces the light
};

// Whether the device can draw shadow volumes (checked by LoadShadowShader).
bool ShadowVolumesUsable();
// The shared program, or null when shadows are not usable.
EffectShader* GetShadowVolumeShader();
// Checks the current device and loads the shared program when it can draw
// shadow volumes; releases it otherwise. Run by the registration and again by
// render list 8's begin hook when the device is not the one last checked.
void LoadShadowShader();
void ReleaseShadowShader();

// Registers class ShadowVolume (after RenderObject): properties, the
// video-memory and "resourcechanged" handlers, render list 8's hooks, and
// loads the shared program.
void RegisterShadowVolumeClass();
