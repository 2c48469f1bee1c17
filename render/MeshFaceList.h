#pragma once
// MeshFaceList: a mesh's planar faces, groups of neighbouring triangles whose
// face normals agree across their shared edges (cosine above a limit), with
// their outlines. Build reads the mesh's index buffer (locked for reading by
// the caller) and its edge list; SimplifyOutlines drops outline vertices that
// lie on a straight run.
//
// The editor tools fill in the building; until then the list stays empty.
// Main thread only.
class Mesh;
class MeshEdgeList;

class MeshFaceList {
 public:
  void Build(Mesh& mesh, const MeshEdgeList& edges, float cosineLimit);
  void SimplifyOutlines();
  int GetFaceCount() const { return faceCount_; }

 private:
  int faceCount_ = 0;
};
