#pragma once
// Grass: a drawable node (category "Gfx") that scatters upright, untextured,
// vertex-coloured quads (blades) at random places inside a box centred on its
// origin. The layout is drawn from the engine's random sequence on a generator
// of its own, seeded with "seed" at every rebuild, so equal properties always
// give the same field and a rebuild never moves the numbers the game's scripts
// get.
//
// Per blade, in this order: the root (x, y, z in the box), a size factor in
// [1 - sizevariance, 1 + sizevariance], a lean in [-angularvariance,
// angularvariance] radians, and, with a colour variance, one offset for each
// of red, green and blue. A blade stands on its root in the local XY plane,
// leaning about the local z axis, and faces -z.
//
// The node owns one vertex buffer, one index buffer and one device mesh,
// rebuilt as the cache bits ask (as for sprites). Its box is the root box
// grown by the largest blade, in world space. Main thread only.
#include "core/math/Vector.h"
#include "render/RenderObject.h"

class DeviceIndexBuffer;
class DeviceVertexBuffer;

// More blades than this are clamped (and logged): the index count must stay
// far inside an int, and a field this large already takes tens of megabytes.
inline constexpr int kGrassMaxCount = 1000000;

class Grass : public RenderObject {
 public:
  static ClassType* ClassRecord;

  Grass();
  ~Grass() override;
  ClassType* GetClass() const override;

  void ComputeAABB() override;
  int Render() override;
  void UpdateRenderState() override;
  DeviceMesh* GetDeviceMesh() override { return deviceMesh_; }

  // --- properties (each setter clears the vertex cache bit) ---
  float3 GetRootBox() const { return rootbox_; }
  void SetRootBox(float3 value);
  int GetCount() const { return count_; }
  // Negative counts count as 0; more than kGrassMaxCount is clamped and logged.
  void SetCount(int value);
  int GetSeed() const { return seed_; }
  void SetSeed(int value);
  float GetAngularVariance() const { return angularvariance_; }
  void SetAngularVariance(float value);
  float2 GetSize() const { return size_; }
  void SetSize(float2 value);
  float GetSizeVariance() const { return sizevariance_; }
  void SetSizeVariance(float value);
  float GetColorVariance() const { return colorvariance_; }
  void SetColorVariance(float value);

  DeviceVertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
  DeviceIndexBuffer* GetIndexBuffer() const { return indexBuffer_; }

 private:
  // Fills both buffers from the properties (the layout above).
  void BuildGeometry();
  bool EnsureBuffers();
  uint32 VertexFormat() const;
  void Changed() { renderflags &= ~(RENDER_CACHE_VERTICES | RENDER_CACHE_AABB); }

  float angularvariance_ = 0.0f;
  float sizevariance_ = 0.0f;
  float colorvariance_ = 0.0f;
  int count_ = 10;
  int seed_ = 0;
  float2 size_{0.1f, 1.0f};
  float3 rootbox_{0.0f, 0.0f, 0.0f};
  DeviceVertexBuffer* vertexBuffer_ = nullptr;
  DeviceIndexBuffer* indexBuffer_ = nullptr;
  DeviceMesh* deviceMesh_ = nullptr;
  uint32 builtMatrixMode_ = 0xFFFFFFFF;
};

// Registers class Grass (after RenderObject) with its seven properties.
void RegisterGrassClass();
