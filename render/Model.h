#pragma once
// Model: the drawable node for a shared Mesh resource (category "Gfx"). It
// draws the mesh's own vertex and index buffers through one device mesh, with
// an optional texture on layer 0, an optional vertex-colour light map attached
// as vertex stream 1, a per-sub-mesh visibility mask ("submeshflags": bit k
// shows the triangles whose flag's low five bits are k) and, with the render
// flag "wireframe", a white wireframe copy drawn over it.
//
// State is cached as for every render object: setters clear cache bits and
// UpdateRenderState rebuilds the device mesh (bit 24), its vertex stream 1
// (bit 25) and its world matrix (bit 26). The wireframe copy is dropped
// whenever bit 24 is rebuilt and made again when next drawn, so it never names
// the buffers of a mesh that was replaced, and follows the model when it moves.
//
// Picking (LineIntersect) tests the mesh triangles in local space after a
// bounding-sphere test; hidden sub-meshes neither draw nor pick, nor do they
// hide the triangles behind them. The device mesh's second user word holds the
// model's object id (never a pointer), so static batching and the editor can
// find the model of a device mesh.
//
// The light-map operations go through the light-map seam
// (render/LightMapServices.h), which fails, logged, until the editor installs
// it. Main thread only.
#include <string>

#include "core/math/Vector.h"
#include "render/LightMapServices.h"
#include "render/RenderObject.h"

class Mesh;
class Texture;

// Bits of the triangle word a line test reports (beside the triangle number).
inline constexpr uint32 kModelHitBackFace = 0x10000000;  // the ray met the triangle's back
inline constexpr uint32 kModelHitFromInside = 0x20000000;  // back face of a single-sided model from inside its sphere
inline constexpr uint32 kModelTriangleMask = 0x0FFFFFFF;

class Model : public RenderObject {
 public:
  static ClassType* ClassRecord;

  Model();
  ~Model() override;
  ClassType* GetClass() const override;
  const char* FillImplicitName(FixedString& buffer) override;
  void UpdateVersion(int versionStep) override;
  ResourceRef* GetMainResource() override;

  bool LineIntersect(const float3& start, const float3& direction, RayQuery& query) override;
  // The colour word, modulated by the texture's average colour when there is one.
  uint32 GetColorAtPoint(Word a, Word b, Word c, Word d) override;
  // Words a, b, c: the world point's x, y, z as float bits; d: the triangle word.
  float4 GetColorAtPointF(Word a, Word b, Word c, Word d) override;
  void ComputeOBB() override;
  void ComputeAABB() override;
  int Render() override;
  void UpdateRenderState() override;
  DeviceMesh* GetDeviceMesh() override { return deviceMesh_; }
  bool IsReady() override { return mesh_ != nullptr; }
  // Releases the current mesh and loads the named one (none for ""). The
  // editor's mock-up mesh replaces it.
  virtual void SetMesh(const char* name);

  // The surface colour at a world point on a triangle (its number in the low
  // 28 bits): colour x texture average x light (the light-map colours
  // interpolated over the triangle, else the brightness). (0, 0, 0, 1) for a
  // degenerate triangle or one the mesh does not have.
  float4 ColorAtSurfacePoint(const float3& worldPoint, uint32 triangleWord);

  // --- properties ---
  Mesh* GetMesh() const { return mesh_; }
  const char* GetMeshName() const;
  Texture* GetTexture() const { return texture_; }
  const char* GetTextureName() const;
  void SetTexture(const char* name);
  int GetVcc() const { return vcc_; }
  void SetVcc(int value);
  float GetLightBias() const { return lightbias_; }
  void SetLightBias(float value) { lightbias_ = value; }
  int GetSubmeshFlags() const { return submeshflags_; }
  void SetSubmeshFlags(int value);

  // --- light maps (script methods) ---
  void CreateLightMap(Word* block);
  void InitLightMap(Word* block);
  void UpdateLightMap(Word* block);
  void SaveLightMap(Word* block);
  // "resourcechanged": word 1 is the changed resource's id.
  void OnResourceChanged(Word* block);

  DeviceMesh* GetWireframeMesh() const { return wireframeMesh_; }
  DeviceVertexBuffer* GetVertexColourBuffer() const { return vertexColourBuffer_; }
  const VertexColours& GetVertexColours() const { return vertexColours_; }

 protected:
  // Takes mesh (with the reference the caller hands over; null: none) as the
  // model's mesh in place of the current one, which is released; the drawing
  // state is rebuilt when next drawn. Sends nothing.
  void ReplaceMesh(Mesh* mesh);

 private:
  std::string LightMapPath();
  void DropWireframe();
  void DropLightMap();
  // The light-map buffer when it may be attached as stream 1 (vcc set, the
  // mesh's vertex count), else null; a count that differs is logged once.
  DeviceVertexBuffer* AttachableLightMap();
  void DrawWireframe();
  // The nearest triangle the ray meets among the visible sub-meshes; the
  // largest float without one.
  float IntersectVisible(const float3& origin, const float3& direction, float3* normal, int* triangle);
  bool SubmeshVisible(int triangle) const;
  void ClearCaches(uint32 bits) { renderflags &= ~bits; }

  Texture* texture_ = nullptr;
  Mesh* mesh_ = nullptr;
  int vcc_ = 0;
  float lightbias_ = 0.0f;
  int submeshflags_ = -1;
  DeviceMesh* deviceMesh_ = nullptr;
  DeviceMesh* wireframeMesh_ = nullptr;
  DeviceVertexBuffer* vertexColourBuffer_ = nullptr;
  VertexColours vertexColours_;
  bool lightMapCountLogged_ = false;
};

// Registers class Model (after RenderObject): its properties, the light-map
// methods and the "resourcechanged" handler.
void RegisterModelClass();
