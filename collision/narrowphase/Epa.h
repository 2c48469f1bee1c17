#pragma once
// The least-penetration axis of two overlapping convex volumes by the
// expanding polytope method: a polytope of support points of A - B, started
// from a tetrahedron around the origin, grows towards the face nearest the
// origin until a new support point lies no farther out than that face. The
// face's normal is the direction in which B leaves A by the least
// translation, whatever the shapes (faces, edges or rounded parts).
//
// Works on one shared scratch polytope: main thread only.
#include "core/math/Vector.h"

class CollisionVolume;

// simplex: the count support points of B - A around the origin that GJK
// leaves when it finds an overlap: a tetrahedron holding it, or a triangle
// it lies in (grown into a double pyramid by the support points on either
// side). Where that start fails (fewer points, or a flat start), the
// support points along the six directions of a fixed frame make the start
// (also where the first start's growth folds, its answer not holding up).
// GJK declares an overlap once the origin lies within its zero threshold of
// the simplex, so the start may miss the origin by that much; the growth
// takes it in. On true, axis is the unit axis from A towards B and depth the
// overlap along it; false when neither start makes a convex polytope whose
// growth settles on a face that holds up (the overlap along its normal
// within 5% of its distance), or the shapes turn out apart. settled (when
// given) tells whether the growth ended because no support point lay
// beyond the nearest face by more than a 1e-5 share of the pair's size: the
// depth is then the least overlap of all within that, not just an estimate.
// candidate (when given, with candidateHolds) is a unit axis from A towards
// B that may already be the least penetration (the axis cached at the last
// step, a face normal): the growth ends as soon as the nearest face lies
// within the tolerance of the overlap along it, as no direction overlaps
// less than the nearest face's distance (the polytope lies within the
// shapes' difference). candidateHolds (when given) is then set, axis and
// depth are the candidate and its overlap, the least of all within the
// tolerance; else the growth settles as it would without it.
bool EpaPenetration(CollisionVolume* a, CollisionVolume* b, const float3* simplex, int count, float3& axis,
                    float& depth, bool* settled = nullptr, const float3* candidate = nullptr,
                    bool* candidateHolds = nullptr);

// The same where one of the two is a ball whose centre lies inside the
// other: the ball stands as its centre (centreA or centreB, the other null)
// and its radius is added to the depth. A ball's support point is its centre
// pushed out by the radius along the direction, so along every unit
// direction the pair overlaps by the radius more than the centre and the
// other shape do, and both reach their least along the same axis; the
// centre's difference with the other shape keeps that shape's flat faces,
// where the ball's rounding would take the growth many steps to settle.
// Started from the support points along fixed directions (a tetrahedron's,
// else two frames'); settled as above.
bool EpaBallCentrePenetration(CollisionVolume* a, CollisionVolume* b, const float3* centreA, const float3* centreB,
                              float radius, float3& axis, float& depth, bool& settled);
