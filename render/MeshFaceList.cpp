#include "render/MeshFaceList.h"

// The editor tools supply the face grouping; an empty list is what every
// caller copes with until then.
void MeshFaceList::Build(Mesh& /*mesh*/, const MeshEdgeList& /*edges*/, float /*cosineLimit*/) { faceCount_ = 0; }

void MeshFaceList::SimplifyOutlines() {}
