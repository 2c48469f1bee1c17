#pragma once
// Convex collision shapes for a mock-up: its edit mesh becomes one convex hull
// or a set of convex pieces, each written as a mesh file beside the mock-up's
// own mesh file ("<folder><title>_<i>.<extension>"), and CollisionMesh
// children of the mock-up point at those files. The children a run made are
// found and reused by the next run (their mesh cleared, then set again; the
// first one is the template whose flags, colour, opacity, render flags,
// collision flags, density and witness new children copy); surplus
// CollisionMesh children are destroyed, other children are left alone. Piece
// files of an earlier run with more pieces stay on disk.
//
// The mock-up node fills in the source: its display mesh (the one saved to
// disk), its edit mesh, whether it has unsaved changes and how it saves. The
// outcome is reported by two log lines ("created %d convex pieces for
// collision", "convex hull created for collision"). Main thread only.
#include <functional>

class Mesh;
class Node;

struct ConvexCollisionSource {
  Node* node = nullptr;         // the mock-up, parent of the CollisionMesh children
  Mesh* displayMesh = nullptr;  // its saved mesh; without one nothing happens
  Mesh* editMesh = nullptr;     // what the hull or the pieces are made of
  bool modified = false;        // the display mesh has changes not yet on disk
  // Writes the display mesh to its path, asking for one when it has none,
  // and answers the display mesh as it is afterwards (a node whose mesh other
  // holders share loads the written file as a mesh of its own); null when
  // nothing was written (a cancelled dialog, a failed write).
  std::function<Mesh*()> save;
};

// Makes the pieces (pieces true) or the hull, writes them and points the
// children at them. Returns the number of meshes written; 0 when the save
// first failed, when there is no display or edit mesh, or when the edit mesh
// gives no hull (logged) - in all of which no child and no file is touched.
int BuildConvexCollision(const ConvexCollisionSource& source, bool pieces);
