#pragma once
// Mesh: the resource kind for indexed triangle meshes. The vertices live in a
// device vertex buffer and the triangles (three 32-bit indices each) in a
// system-memory device index buffer, both made by the render device; beside
// them the mesh keeps one record per triangle (face normal, flag word), the
// bounds, and, built on demand, the shared-position index and the edge and
// face lists of the mesh editor.
//
// The kind lives beside the render device because every operation reads or
// writes its buffers; resources below the device know nothing of meshes.
//
// Editing: setters mark an edit (MESH_CHANGED, and the edge and face lists go
// stale); one Update afterwards recomputes normals and bounds and sends
// "resourcechanged". Every accessor range-checks against the buffers' current
// counts: a bad index is reported (the vertex ones and SetTriangle every time,
// the four triangle-record ones once a process) and reads zero, writes nothing.
//
// Without a render device no buffers can be made: the mesh then has no
// vertices and no triangles. Main thread only.
#include <cstdint>
#include <vector>

#include "core/math/AABB.h"
#include "core/math/Vector.h"
#include "render/MeshEdgeList.h"
#include "render/MeshFaceList.h"
#include "render/device/VertexFormat.h"
#include "resources/ResourceRef.h"

class DeviceVertexBuffer;
class DeviceIndexBuffer;

// Bits of the flags word.
enum MeshFlags : uint32_t {
  MESH_FACE_NORMALS = 0x100,
  MESH_POSITION_INDEX = 0x200,
  MESH_CHANGED = 0x400,       // content changed since the last Update
  MESH_EDGES_CLOSED = 0x800,  // every edge has two triangles
  MESH_BOUNDING_SPHERE = 0x1000,
  MESH_BOUNDING_BOX = 0x2000,
  MESH_EDGES_BUILT = 0x4000,
  MESH_FACES_BUILT = 0x8000,
  MESH_UV_OUTSIDE_UNIT = 0x10000,  // a texture coordinate read from a file lies outside [0, 1]
};

// Usage bits of the vertex buffer the readers set: every u (v) lies in [0, 1].
constexpr uint32_t kMeshUsageUInsideUnit = 0x100000;
constexpr uint32_t kMeshUsageVInsideUnit = 0x200000;

// Bit added to IntersectRay's triangle number when the ray meets the
// triangle's back (its direction points along the face normal).
constexpr int kMeshHitBackFace = 0x10000000;

// The most groups GroupTrianglesByFlag makes.
constexpr int kMeshMaxGroups = 32;

struct MeshTriangleInfo {
  float3 normal;      // unit length, or the zero cross product of a degenerate triangle
  int32_t flags = 0;  // the group number
};

class Mesh : public ResourceRef {
 public:
  static ClassType* ClassRecord;

  // Loads the file when the name is not empty.
  Mesh(const char* name, const char* options);
  ~Mesh() override;

  ClassType* GetClass() const override;
  // The coloured tetrahedron shown for a missing file.
  void CreateDefaultContent() override;
  void Load() override;
  bool SaveAs(const char* fileName) override;
  uint32_t GetMemoryUsage() override;

  // Throws the content away and sizes the buffers anew for vertexCount
  // vertices of the format (0: the current buffer's format) and triangleCount
  // triangles. Flags become exactly MESH_CHANGED. Negative counts, or counts
  // whose buffers overflow 32 bits, are refused (logged, false) and leave the
  // mesh as it was.
  bool Init(int vertexCount, int triangleCount, uint32_t format);

  void SetVertexPoint(int i, const float3& point);
  float3 GetVertexPoint(int i) const;
  void SetVertexNormal(int i, const float3& normal);
  float3 GetVertexNormal(int i) const;
  void SetVertexUV(int i, const float2& uv);
  float2 GetVertexUV(int i) const;
  void SetVertexColor(int i, uint32_t argb);
  void SetTriangle(int t, int a, int b, int c);
  int3 GetTriangle(int t) const;
  float3 GetTriangleNormal(int t) const;
  int GetTriangleFlag(int t) const;
  // Does not mark an edit.
  void SetTriangleFlag(int t, int flags);

  // Sets MESH_CHANGED and makes the edge and face lists stale.
  void MarkEdit() { flags_ = (flags_ | MESH_CHANGED) & ~uint32_t(MESH_EDGES_BUILT | MESH_FACES_BUILT); }
  // After an edit: face normals, bounds, "resourcechanged". Nothing otherwise.
  void Update();
  // False (reported) when a triangle names a vertex outside the vertex count.
  bool ValidateTriangles();
  void UpdateFaceNormals();
  void UpdateBoundingSphere();
  void UpdateBoundingBox();
  // For every vertex, the first vertex at exactly the same position (-0 equals
  // 0, NaN equals nothing); found by hashing, linear in the vertex count.
  void BuildPositionIndex();
  // The nearest non-negative hit of the ray origin + d direction on any
  // triangle (the first of equal hits), or 3.4028235e38 with the outputs
  // untouched. outTriangle gets kMeshHitBackFace added on a back-face hit.
  float IntersectRay(const float3& origin, const float3& direction, float3* outNormal, int* outTriangle);
  // True when no vertex lies more than 0.0001 in front of any triangle of flags 0.
  bool IsConvex();
  // Orders the triangles by flag value (stable) and fills the index buffer's
  // group table: one group per flag value below 32; triangles whose flag is 32
  // or more (or negative) go last, in their order, in the last group.
  void GroupTrianglesByFlag();
  void BuildEdges();
  void BuildFaces(float cosineLimit);

  // --- state ---
  uint32_t GetFlags() const { return flags_; }
  void SetFlagBits(uint32_t bits) { flags_ |= bits; }
  int GetWeightCount() const { return weightCount_; }
  uint32_t GetDistinctPositionCount() const { return distinctPositionCount_; }
  const std::vector<uint32_t>& GetPositionIndex() const { return positionIndex_; }
  float3 GetSphereCentre() const { return sphereCentre_; }
  float GetSphereRadius() const { return sphereRadius_; }
  const AABB& GetBox() const { return box_; }
  int GetVertexCount() const;
  int GetIndexCount() const;
  // Triangles of the index buffer (index count / 3).
  int GetTriangleCount() const { return GetIndexCount() / 3; }
  int GetTriangleRecordCount() const { return int(triangles_.size()); }
  DeviceVertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
  DeviceIndexBuffer* GetIndexBuffer() const { return indexBuffer_; }
  MeshEdgeList& GetEdgeList() { return edgeList_; }
  MeshFaceList& GetFaceList() { return faceList_; }

 private:
  // "UpdateMesh()": nothing when a triangle is invalid.
  void ScriptUpdateMesh();
  void ScriptInitMesh(int vertexCount, int triangleCount, int format) {
    Init(vertexCount, triangleCount, uint32_t(format));
  }
  int3 ScriptGetTriangle(int t) { return GetTriangle(t); }
  friend void RegisterMeshClass();

  // Reports "Invalid vertex entry %d" and answers false for a bad vertex.
  bool CheckVertex(int i) const { return HasVertex(i) || ReportBadVertex(i); }
  static bool ReportBadVertex(int i);
  bool HasVertex(int i) const { return unsigned(i) < unsigned(GetVertexCount()); }
  bool HasTriangleRecord(int t) const { return unsigned(t) < triangles_.size(); }
  // Makes missing buffers through the render device; false without one.
  bool MakeBuffers();

  int32_t weightCount_ = 0;
  uint32_t distinctPositionCount_ = 0;
  uint32_t flags_ = 0;
  float3 sphereCentre_;
  float sphereRadius_ = 0.0f;
  AABB box_;
  DeviceVertexBuffer* vertexBuffer_ = nullptr;
  DeviceIndexBuffer* indexBuffer_ = nullptr;
  std::vector<uint32_t> positionIndex_;
  std::vector<MeshTriangleInfo> triangles_;
  MeshEdgeList edgeList_;
  MeshFaceList faceList_;
};

// The mesh of that name through the one get-or-create sequence (a missing file
// gives the tetrahedron in state RESOURCE_FILE_MISSING); null for an empty
// name. The caller owns one reference.
Mesh* GetMeshResource(const char* name, const char* options);

// Registers "Mesh" (parent ResourceRef) with its script methods and the
// VERTEX_* constants.
void RegisterMeshClass();

// Re-arms the once-a-process reports of the triangle-record accessors (the
// class clean-up runs it).
void ResetMeshReportLatches();
