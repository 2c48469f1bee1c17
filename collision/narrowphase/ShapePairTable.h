#pragma once
// The shape-pair table and CollideVolumes, the narrow-phase entry point that
// every contact query goes through.
//
// The table has one cell per ordered pair of shape type ids (row: the first
// volume's type, column: the second's), each holding a pair test and a
// swapped flag. Shape classes enter their tests with RegisterCollider when
// they register; the first registration of a cell wins, so the fixed order of
// the class registrations decides the table. A swapped cell runs the test
// with the volumes exchanged and negates the normals it wrote.
//
// Pair tests follow the contact convention of ContactGeom.h (position
// mirrored, normal from the first volume towards the second) and append
// through the buffer. Their third argument is the caller's word (100 from the
// physics near callback, 0 from IsCollidingWith); it is no capacity: the
// buffer holds the capacity.
//
// The table is process-wide: the CollisionVolume class registration clears
// it and collision's global reset empties it. Main thread only.
#include "collision/narrowphase/ContactGeom.h"

class CollisionVolume;

using PairTest = int (*)(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out);

struct PairTestCell {
  PairTest test = nullptr;
  bool swapped = false;
};

// Empties all 11 x 11 cells.
void ClearShapePairTable();
// Cell [a][b] gets (test, not swapped) and cell [b][a] gets (test, swapped),
// each only while empty; for a = b only the unswapped entry. Ids outside
// 0-10 are refused with a log line.
void RegisterCollider(int a, int b, PairTest test);
// The cell of two shape type ids; an empty cell outside the table.
PairTestCell LookupCollider(int a, int b);

// Appends the contacts of volume a against volume b and returns how many:
// 0 for the same volume twice and for a null or non-finite volume. Pairs
// without a table test take the generic convex path (ConvexPath.h). Records
// that do not fit the buffer are dropped.
int CollideVolumes(CollisionVolume* a, CollisionVolume* b, int n, ContactBuffer& out);

// The one record of an overlap that COLL_LOGICAL reports without contacts:
// the mirrored midpoint of the two bound centres, the unit normal from a's
// centre towards b's ((1, 0, 0) when they coincide), depth 0. Returns the
// count written.
int WriteLogicalContact(CollisionVolume* a, CollisionVolume* b, ContactBuffer& out);
