#pragma once
// MeshEdgeList: the edges between a mesh's triangles, for collision meshes and
// the mesh editor. Build reads the mesh's index buffer (locked for reading by
// the caller) and its shared-position index, built first when missing; the
// list is closed when every edge has two triangles.
//
// The editor tools fill in the building; until then the list stays empty and
// open. Main thread only.
class Mesh;

class MeshEdgeList {
 public:
  void Build(Mesh& mesh);
  int GetEdgeCount() const { return edgeCount_; }
  bool IsClosed() const { return closed_; }

 private:
  int edgeCount_ = 0;
  bool closed_ = false;
};
