#include "render/MeshEdgeList.h"

// The editor tools supply the edge search; an empty list is what every caller
// copes with until then.
void MeshEdgeList::Build(Mesh& /*mesh*/) {
  edgeCount_ = 0;
  closed_ = false;
}
