#pragma once
// MeshFaceList: a mesh's planar faces, groups of neighbouring triangles whose
// face normals agree across their shared edges (cosine strictly above a
// limit), each with an outline of the mesh's own vertex indices in the seed
// triangle's winding, the seed's normal and its triangle flags. Faces come in
// order of their seed triangles (the lowest triangle not yet in a face).
//
// Build reads the mesh's index buffer (locked for reading by the caller) and
// an edge list built from the same mesh; SimplifyOutlines removes out-and-back
// spikes (x y x becomes x). A mesh with a triangle naming a vertex outside it
// gets no faces (reported). Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"

class Mesh;
class MeshEdgeList;

struct MeshPolygon {
  std::vector<uint32_t> outline;
  float3 normal;
  uint32_t flags = 0;
};

class MeshFaceList {
 public:
  void Build(Mesh& mesh, const MeshEdgeList& edges, float cosineLimit);
  void SimplifyOutlines();
  // One outline's simplification: every x y x becomes x, the walk stepping back
  // one place after each cut, until fewer than three entries remain.
  static void SimplifyOutline(std::vector<uint32_t>& outline);
  // The first face whose outline holds one of the directed edges a-b, b-c or
  // c-a as neighbouring entries (cyclically); -1 when none does.
  int FindFaceOfTriangle(uint32_t a, uint32_t b, uint32_t c) const;

  int GetFaceCount() const { return int(faces_.size()); }
  const MeshPolygon& GetFace(int i) const { return faces_[size_t(i)]; }

 private:
  std::vector<MeshPolygon> faces_;
};
