#pragma once
// MeshEdgeList: the edges between a mesh's triangles, for collision meshes and
// the mesh editor. One record per undirected edge, in order of first
// appearance, over position-shared vertex numbers (the mesh's position index,
// built first when missing), with the two triangles that walk it, the corners
// they hold it at, the cosine between their face normals and a convexity bit.
// The list is closed when every edge has exactly two triangles.
//
// Build reads the mesh's index buffer (locked for reading by the caller). It
// finds each edge's reversed record through a hash of the directed pairs, so
// it is linear in the triangle count; FindEdge is a linear search. A mesh with
// a triangle naming a vertex outside it gets no records and is not closed
// (reported). Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class Mesh;

// Bits of MeshEdge::flags.
enum MeshEdgeFlags : uint32_t { EDGE_CONVEX = 1 };

struct MeshEdge {
  uint32_t from = 0;
  uint32_t to = 0;
  uint32_t triangle0 = 0;
  uint32_t triangle1 = ~0u;  // all bits set while no second triangle walks the edge back
  int32_t corner0From = 0;
  int32_t corner0To = 0;
  int32_t corner1From = 0;
  int32_t corner1To = 0;
  float cosine = -1.0f;
  uint32_t flags = 0;
  uint32_t mark = 0;

  bool HasSecondTriangle() const { return triangle1 != ~0u; }
};

class MeshEdgeList {
 public:
  void Build(Mesh& mesh);
  // The first record stored as b to a; with either, a record stored as a to b
  // matches too. -1 when none does.
  int FindEdge(uint32_t a, uint32_t b, bool either) const;

  int GetEdgeCount() const { return int(edges_.size()); }
  const MeshEdge& GetEdge(int i) const { return edges_[size_t(i)]; }
  MeshEdge& GetEdge(int i) { return edges_[size_t(i)]; }
  bool IsClosed() const { return closed_; }
  uint32_t GetPassCounter() const { return passCounter_; }
  uint32_t NextPass() { return ++passCounter_; }

 private:
  std::vector<MeshEdge> edges_;
  bool closed_ = true;
  uint32_t passCounter_ = 0;
};
