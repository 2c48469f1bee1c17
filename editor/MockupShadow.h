#pragma once
// MockupShadow: the stencil shadow volume of its parent MockupBox for a
// directional light (render list SHADOWVOLUME, category "Mockup"). The light
// shines along the node's own world -Y axis, so turning the node turns the
// light. Every box corner is stored twice, a near copy and a far copy; the
// built-in vertex program "res://ShadowVolumeDirectional.vsh" pushes the far
// copies along the light by "extrusion". The sides come from the box faces
// turned towards the light ("numfaces" of them, at most 3) and the volume is
// closed at both ends.
//
// The index list is rebuilt only when the node's world orientation changed
// since the last build (or "numfaces" changed); the vertices when the parent's
// size changed. Without a parent box, with "numfaces" below 1, or on a device
// that cannot run the program (vertex shader 1.0 and at least 4 stencil bits)
// nothing is drawn. The device is checked when the node draws, not at
// registration (classes are registered without a device). Main thread only.
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "render/RenderObject.h"

class MockupBox;

// Position and the extrusion weight.
inline constexpr uint32 kMockupShadowVertexFormat = 0x801;
inline constexpr int kMockupShadowVertices = 16;
inline constexpr int kMockupShadowIndices = 108;
inline constexpr const char* kMockupShadowShaderName = "res://ShadowVolumeDirectional.vsh";
// The weights of the two copies of a corner: the shared program moves a
// vertex by (1 - weight) x extrusion, so the far copy carries 0.
inline constexpr float kMockupShadowNearWeight = 1.0f;
inline constexpr float kMockupShadowFarWeight = 0.0f;

class MockupShadow : public RenderObject {
 public:
  static ClassType* ClassRecord;

  MockupShadow();
  ~MockupShadow() override;
  ClassType* GetClass() const override;

  // With a parent box: the parent's world box joined with its copy moved by
  // extrusion along the light; without one the zero-size default.
  void ComputeAABB() override;
  int Render() override;
  void UpdateRenderState() override;
  DeviceMesh* GetDeviceMesh() override { return deviceMesh_; }

  int GetNumFaces() const { return numfaces_; }
  // Stores the count and forgets the orientation the indices were built for.
  void SetNumFaces(int value);
  float GetExtrusion() const { return extrusion_; }
  void SetExtrusion(float value);

  // The parent as a MockupBox, or null.
  MockupBox* GetParentBox() const;
  // Writes the 16 vertices from the parent box's size.
  void BuildVertices();
  // The triangle pairs of the volume for the node's current orientation:
  // the cached count when the orientation is the one last built for.
  int BuildIndices();

  DeviceVertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
  DeviceIndexBuffer* GetIndexBuffer() const { return indexBuffer_; }
  // How many times the index list was written.
  int GetIndexBuildCount() const { return indexBuilds_; }

  // The class's program: the current device is checked (every time, so a
  // reset or replaced device is judged anew) and the program loaded when the
  // device can run it. True when it can draw.
  static bool PrepareShader();
  static EffectShader* GetShadowShader() { return shadowShader; }
  // Releases the program (the class's clean-up hook).
  static void ReleaseShader();

 private:
  int numfaces_ = 1;
  float extrusion_ = 0.0f;
  int capped_ = 1;
  int trianglePairs_ = 0;
  DeviceVertexBuffer* vertexBuffer_ = nullptr;
  DeviceIndexBuffer* indexBuffer_ = nullptr;
  DeviceMesh* deviceMesh_ = nullptr;
  float3 cachedSize_{};
  quaternion cachedOrient_{0.0f, 0.0f, 0.0f, 0.0f};
  int indexBuilds_ = 0;

  static inline EffectShader* shadowShader = nullptr;
  static inline bool shaderUsable = false;
};

// Registers "MockupShadow" (after RenderObject).
void RegisterMockupShadowClass();
