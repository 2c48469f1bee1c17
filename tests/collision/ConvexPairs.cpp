/*
 * Builds random convex test poses and a double-precision reference copy of each. Every pose sets
 * up an engine shape: the sphere, or a ConvexTestShape acting as a box, ellipsoid or hull. It also
 * fills an OracleShape with the same centre, rotation, extents and points. OracleSupport and
 * OracleCentre expose an OracleShape to libccd, and InitOracleCcd wires both objects of a query to
 * them, so libccd can answer for the same pair. An oracle's support point is its local support
 * mapped through its rotation rows, moved to its centre and pushed out by grow along the query
 * direction.
 */
#include "ConvexPairs.h"

#include <cmath>

void OracleShape::LocalSupport(const double d[3], double out[3]) const {
  switch (kind) {
    // Sphere and hull leave the switch and are handled after it; box and ellipsoid return inside
    // it.
    case SPHERE:
    case HULL:
      break;
    case BOX:
      // A box's support takes the corner on the direction's side of each axis; a zero component
      // gives the positive extent.
      for (int i = 0; i < 3; ++i) out[i] = d[i] < 0 ? -extents[i] : extents[i];
      return;
    case ELLIPSOID: {
      // Ellipsoid support is e_i² d_i / |e∘d|, e.g. extents (2, 1, 1) and d (1, 0, 0) give scaled
      // (2, 0, 0), length 2 and out (2, 0, 0); a zero direction gives the centre.
      double scaled[3] = {d[0] * extents[0], d[1] * extents[1], d[2] * extents[2]};
      double length = std::sqrt(scaled[0] * scaled[0] + scaled[1] * scaled[1] + scaled[2] * scaled[2]);
      for (int i = 0; i < 3; ++i) out[i] = length > 0 ? scaled[i] * extents[i] / length : 0.0;
      return;
    }
    default:
      return;
  }
  if (kind == SPHERE) {
    double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) out[i] = length > 0 ? d[i] * extents[0] / length : 0.0;
    return;
  }
  // Hull: the point with the largest dot wins and ties keep the first; with no points, out is left
  // as it was.
  double best = -1e300;
  for (const float3& p : points) {
    double dot = p.x * d[0] + p.y * d[1] + p.z * d[2];
    if (dot > best) {
      best = dot;
      out[0] = p.x, out[1] = p.y, out[2] = p.z;
    }
  }
}

void OracleSupport(const void* object, const ccd_vec3_t* direction, ccd_vec3_t* result) {
  const auto& shape = *static_cast<const OracleShape*>(object);
  const double* d = direction->v;
  double local[3] = {}, localDirection[3];
  // The direction enters the local frame by dotting with each row of axes, so the rows are the
  // shape's local axes in world space.
  for (int i = 0; i < 3; ++i)
    localDirection[i] = d[0] * shape.axes[i][0] + d[1] * shape.axes[i][1] + d[2] * shape.axes[i][2];
  shape.LocalSupport(localDirection, local);
  double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int j = 0; j < 3; ++j) {
    double value = shape.centre[j];
    for (int i = 0; i < 3; ++i) value += local[i] * shape.axes[i][j];
    // Grow adds a margin along the unit direction, skipped for a zero direction.
    if (length > 0) value += shape.grow * d[j] / length;
    result->v[j] = value;
  }
}

void OracleCentre(const void* object, ccd_vec3_t* centre) {
  const auto& shape = *static_cast<const OracleShape*>(object);
  for (int j = 0; j < 3; ++j) centre->v[j] = shape.centre[j];
}

void InitOracleCcd(ccd_t& ccd) {
  CCD_INIT(&ccd);
  ccd.support1 = ccd.support2 = &OracleSupport;
  ccd.center1 = ccd.center2 = &OracleCentre;
  ccd.max_iterations = 1000;
}

// Uniform in log space, so each decade from 0.1 to 10 is equally likely.
float ConvexPairMaker::LogUniform(float low, float high) { return std::exp(Uniform(std::log(low), std::log(high))); }

float3 ConvexPairMaker::UnitVector() {
  for (;;) {
    float3 v(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    float length = v.Length();
    // Rejection inside the unit ball spreads directions evenly; very short vectors are dropped
    // before dividing.
    if (length > 0.1f && length <= 1.0f) return v / length;
  }
}

CollisionVolume* ConvexPairMaker::Pose(ConvexKind kind, float3 centre, CollisionSphere* sphere,
                                      ConvexTestShape* shape, OracleShape& oracle) {
  float size = LogUniform(0.1f, 10.0f);
  // The oracle is reset first so points or grow from an earlier pose cannot carry over.
  oracle = {};
  oracle.kind = kind;
  oracle.size = size;
  for (int j = 0; j < 3; ++j) oracle.centre[j] = centre[j];
  if (kind == SPHERE) {
    sphere->SetRadius(size);
    sphere->SetPos(centre);
    oracle.extents[0] = size;
    for (int i = 0; i < 3; ++i) oracle.axes[i][i] = 1.0;
    return sphere;
  }
  // A random rotation from a random unit quaternion.
  float q[4];
  float length = 0.0f;
  do {
    length = 0.0f;
    for (float& c : q) {
      c = Uniform(-1, 1);
      length += c * c;
    }
  } while (length < 0.01f || length > 1.0f);
  for (float& c : q) c /= std::sqrt(length);
  float x = q[0], y = q[1], z = q[2], w = q[3];
  // These are the columns of q's rotation matrix, so axes[i] is the world direction of local axis
  // i.
  shape->axes[0] = float3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y));
  shape->axes[1] = float3(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x));
  shape->axes[2] = float3(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
  // Each extent is 0.3 to 1 of size, so boxes and ellipsoids are seldom cubes or spheres.
  shape->extents = float3(size * Uniform(0.3f, 1.0f), size * Uniform(0.3f, 1.0f), size * Uniform(0.3f, 1.0f));
  shape->points.clear();
  if (kind == HULL)
    for (int i = 0; i < 12; ++i) shape->points.push_back(UnitVector() * (size * Uniform(0.5f, 1.0f)));
  shape->planes.clear();
  if (kind == HULL) shape->BuildHullPlanes();
  shape->kind = kind == BOX ? ConvexTestShape::BOX : kind == ELLIPSOID ? ConvexTestShape::ELLIPSOID
                                                                     : ConvexTestShape::HULL;
  // A box offers its face normals to the full search, as the engine's boxes and meshes do.
  shape->faces.clear();
  if (kind == BOX)
    for (const float3& axis : shape->axes) shape->faces.insert(shape->faces.end(), {axis, -axis});
  shape->SetPos(centre);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) oracle.axes[i][j] = (&shape->axes[i].x)[j];
  oracle.extents[0] = shape->extents.x, oracle.extents[1] = shape->extents.y, oracle.extents[2] = shape->extents.z;
  oracle.points = shape->points;
  return shape;
}

