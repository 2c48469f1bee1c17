#pragma once
// The generic convex path of CollideVolumes: pairs of shapes without a test
// of their own in the shape-pair table meet here.
//
// GJK (Gjk.h) decides whether the two overlap. On a cold start a proof
// comes first: the face normal of either shape that overlaps least, or
// where the shapes are rounded the least overlap a descent reaches from
// the centre line, stands without any polytope where a point lies within
// both shapes as deep (both depths together) as they overlap along it
// (AxisProvedByDepth, within the polytope's own tolerance). Else the
// expanding polytope (Epa.h) grows from GJK's simplex (where one of the two
// is a ball whose centre lies inside the other, the polytope of that centre
// and the other shape, the radius added, where its growth settles): where its
// growth settles, its nearest face is the least penetration of all within a
// tolerance. A face that is a face of the shapes' difference is exact as it
// stands; elsewhere (rounded shapes, whose difference the faces only
// approach) the axis descends along the overlap's slope to its least,
// following the crease where a straight edge or side line leads, square to
// both lines where two do, and checked to rise around where it stops; where
// the descent fails on a settled face (a rim meeting a rim), a pattern
// search polishes the axis from that face with short tilts, no search
// first (none can overlap less than a settled face). Only where the growth
// does not settle does the full search run (the current axis, 26 fixed
// directions, then the face normals of both volumes: the one of least
// overlap wins), refined by GjkPenetrationAxis, the polytope's face taken
// where it overlaps less, and the descent, or where it fails the polish
// with wide tilts, settle the axis. The two volumes' support features along
// the axis are then collided through the feature collider table
// (SupportFeature.h); of their records only those pressed along the axis
// are kept, and where none of them reaches the overlap along the axis (an
// edge, a rim or a tip leading), the features' support spans add the
// contact there, with the axis as its normal. The colliders write world
// positions, which the path mirrors into the ContactGeom convention; their
// normals already run from A towards B.
//
// The axis of a pair is cached between steps in the pair record of A's space
// (a separating axis and the contact axis both, stamped with the physics
// step): where a point within both shapes still proves it the least
// penetration (AxisProvedByDepth), it stands without GJK; where it shows a
// deep penetration, the pair starts cold (without the cold proof of face
// normals and the centre line: the polytope answers within its tolerance,
// and stops growing as soon as its nearest face shows the cached axis
// within that tolerance of the least, the axis then standing as it is);
// else a warm start refines it by
// GjkPenetrationAxis and runs the full search only when the refined axis
// shows a deep penetration. A volume without a space always starts cold.
// Main thread only (the GJK state is shared).
#include "collision/narrowphase/ContactGeom.h"
#include "core/math/Vector.h"

class CollisionVolume;

// A cached axis that shows more overlap than this starts the pair cold; a
// warm start whose refined axis does runs the full search.
inline constexpr float CONVEX_WARM_DEPTH_LIMIT = 0.1f;
// A separating axis this short (squared) is not cached.
inline constexpr float CONVEX_CACHE_MIN_LENGTH_SQ = 0.0001f;

// The 26 fixed directions of the full search, in test order: the coordinate
// axes, the 12 edge diagonals, the 8 corner diagonals.
inline constexpr int CONVEX_SEARCH_DIRECTION_COUNT = 26;
const float3* GetConvexSearchDirections();

// The overlap of a and b along direction d: a's support distance along d
// plus b's along -d (scaled by |d|).
float ConvexOverlap(CollisionVolume* a, CollisionVolume* b, const float3& d);

// The full search from the current axis: of every candidate, the one of least
// overlap (the first of equals). Writes it to axis and its overlap to depth;
// false when no candidate has a finite overlap (axis left unchanged).
bool SearchConvexAxis(CollisionVolume* a, CollisionVolume* b, float3& axis, float& depth);

// The contact axis of two volumes that GJK found intersecting, starting from
// axis (GJK's vector when cold, the cached axis when warm). On true, axis is
// the unit axis from a towards b; false when the volumes turn out separated
// along some candidate, or no axis is found. searched (when given) tells
// whether the full search ran (always when cold; when warm, only when the
// cached axis showed a deep penetration).
bool FindConvexAxis(CollisionVolume* a, CollisionVolume* b, float3& axis, bool warm, bool* searched = nullptr);

// The generic path for a != b, both finite; appends the contacts and returns
// how many. A COLL_LOGICAL overlap writes its one logical record.
int CollideConvexVolumes(CollisionVolume* a, CollisionVolume* b, ContactBuffer& out);

// The generic path's answer without contacts: whether a and b overlap, and
// on true the unit least-penetration axis from a towards b and the overlap
// along it (the axis cached as CollideConvexVolumes caches it).
bool FindLeastPenetration(CollisionVolume* a, CollisionVolume* b, float3& axis, float& overlap);
// The same warm from cached (the axis from a towards b that the pair's record
// holds after the last step), cold where it is zero.
bool FindLeastPenetrationFrom(CollisionVolume* a, CollisionVolume* b, const float3& cached, float3& axis,
                              float& overlap);

// Holds the records a dedicated pair test appended from index first on to
// the pair's least penetration: where the pair does not overlap they go;
// where their deepest record pushes along the least-penetration axis (within
// about a degree) as deep as the overlap along it (within 1%), they stand;
// otherwise (a missed overlap, or contacts along a direction of more
// overlap) the generic path's contacts along that axis replace them. First,
// cold or warm, a point lying within both shapes as deep (both depths
// together) as they overlap along the deepest record's normal proves that
// normal the least penetration, and no search runs at all. Else the deepest
// record is checked against the settled polytope on a cold start (no
// descent then; a record that pushes along the least penetration but falls
// short of the overlap there gives its normal as the axis, the generic
// contacts written along it), and against the axis cached at the last step
// on a warm one; a warm pair whose record does not follow it keeps that axis
// where the overlap still rises around it, else descends from it, and where
// that fails too takes the warm refinement. Returns the count from first.
// claimProved: the test has proved its deepest record itself (in the shapes'
// own units, so only where neither volume is scaled does it count).
int SettleOnLeastPenetration(CollisionVolume* a, CollisionVolume* b, int first, ContactBuffer& out,
                             bool claimProved = false);


// Whether the unit axis (from a towards b) is the pair's least penetration
// within margin, proved by a point x inside both shapes: the balls around x
// of its depths in a and in b lie within them, so no translation shorter
// than the two depths together parts them; where they add up to the
// overlap along the axis (written to overlap) less margin, no direction
// overlaps less by more than margin. The points tried: the two support
// points, then points along the axis from them. The shapes' point depths
// (GetOffsetDepth) must not overstate how deep a point lies inside (outside
// only their sign counts), and a scaled volume, whose depths are in its own
// units, proves nothing. Where a vertex or a rounded part presses into a
// face or a rounded part not sunk deeper than it is round, this answers;
// edges crossing, and rounded parts sunk deeper than their curvature allows,
// never pass.
bool AxisProvedByDepth(CollisionVolume* a, CollisionVolume* b, const float3& axis, float margin, float& overlap);
