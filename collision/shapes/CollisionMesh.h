#pragma once
// CollisionMesh: a convex collision shape whose geometry is a Mesh resource
// loaded with the tag "_collision". It collides only through the generic
// convex path: support points over its vertices, its planar faces (the mesh's
// face list, built with the cosine limit 0.9999) as face normals and polygon
// features. Line queries run the mesh's own ray test.
//
// The volume keeps a copy of what the narrow phase reads (vertices in the
// node's frame, triangle planes, face outlines), refreshed when the mesh is
// set or reports "resourcechanged", so a query never locks device buffers.
// A mesh that is not convex is used all the same, after one log line.
//
// Degenerate meshes never crash or loop: a mesh without triangles has no
// depth and no faces, zero-area triangles take no part in the point depth,
// faces with fewer than three outline vertices give no feature, and a mesh
// with a non-finite vertex is refused by the narrow phase as a non-finite
// volume. Each kind of fault is logged once per mesh set. Main thread only.
#include <vector>

#include "collision/shapes/CollisionVolume.h"
#include "collision/narrowphase/SupportFeature.h"

class Mesh;

class CollisionMesh : public CollisionVolume {
 public:
  static ClassType* ClassRecord;
  // The most vertices a polygon feature holds.
  static constexpr int kMaxFeatureVertices = 32;

  CollisionMesh();
  ~CollisionMesh() override;
  ClassType* GetClass() const override;

  // Setter of "mesh": the mesh of that name loaded with the tag "_collision".
  void SetMesh(const char* name);
  const char* GetMeshName() const;
  // Adopts the caller's reference to a mesh (null clears). The same mesh
  // again drops the extra reference and changes nothing.
  void AdoptMesh(Mesh* mesh);
  Mesh* GetMesh() const { return mesh; }
  // Handler of "resourcechanged": this volume's mesh gets its faces rebuilt
  // and the copy refreshed.
  void OnResourceChanged(Word* block);

  const float3& GetLocalCentre() const { return localCentre; }
  const float3& GetVertexMean() const { return vertexMean; }

  // --- shape operations ---
  // The bound sphere is centred on the vertex mean (it holds every vertex).
  float3 GetBoundCenter() override;
  float GetBoundRadius() override { return boundRadius; }
  float GetVolume() override { return 0.0f; }
  float3 GetSupportPoint(const float3& direction) override;
  float GetSupportDistance(const float3& direction) override;
  float GetPointDepth(const float3& point, float3* normalOut) override;
  const SupportFeature* GetSupportFeature(const float3& direction) override;
  int GetNumFaces() override { return int(faces.size()); }
  float3 GetFaceNormal(int face) override;
  void DrawShape() override;
  void UpdateShape() override;
  bool HasFiniteShape() override { return verticesFinite; }
  bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) override;

 protected:
  void ComputeOBB() override;
  void ComputeAABB() override;

 private:
  struct Face {
    std::vector<float3> points;  // the outline in the node's frame
    float3 normal;
    uint32 flags = 0;
  };
  struct Plane {
    float3 point;
    float3 normal;
  };

  // Rebuilds the copy from the mesh (faces built when missing).
  void RefreshCopy();
  // The vertex farthest along a local direction (lowest index on ties); -1 without one.
  int SupportIndex(const float3& localDirection) const;
  void MarkShapeChanged();

  Mesh* mesh = nullptr;
  float3 localCentre;
  float3 vertexMean;
  float boundRadius = 0.0f;
  std::vector<float3> vertices;
  std::vector<int3> triangles;
  std::vector<Plane> planes;  // one per triangle of non-zero area
  std::vector<Face> faces;
  bool verticesFinite = true;
};

// Registers class CollisionMesh (after CollisionVolume), its "mesh" property
// and its "resourcechanged" handler.
void RegisterCollisionMeshClass();
