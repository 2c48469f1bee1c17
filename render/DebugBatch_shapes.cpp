// DebugBatch's 3D shapes: boxes, the diamond, circles and discs, spheres,
// cylinders and capsules.
//
// Solid shapes are wound so that their outside faces the viewer through the
// device's clockwise culling: seen from outside, every triangle runs
// counter-clockwise on screen.
#include <cmath>
#include <numbers>

#include "render/DebugBatch.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

// Box corners as multiples of the size, and the twelve edges between them.
constexpr float kBoxCorners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f},
                                     {-0.5f, -0.5f, 0.5f},  {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                     {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Two triangles per face: bottom, top, front (-z), back, left, right.
constexpr int kBoxTriangles[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                      {3, 6, 2}, {3, 7, 6}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};

// The octahedron's corners (+x, -x, +y, -y, +z, -z) and its twelve edges.
constexpr int kDiamondEdges[12][2] = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3},
                                      {1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 4}, {3, 5}};

constexpr int kDiscPoints = 16;

// Rings end at the north pole, allowing for rounding of the latitude steps.
constexpr float kNorthPoleSlack = 0.01f;
// The capsule's latitude rings: from the south pole, then every pi/6 from -pi/3.
constexpr float kCapsuleRingStep = kPi / 6.0f;
// A ring whose sine lies below this is the equator, where the capsule's band goes.
constexpr float kEquatorSine = 0.01f;

float3 RingPoint(float radius, float latitude, float longitude, float zOffset) {
  const float across = radius * std::cos(latitude);
  return float3(across * std::cos(longitude), across * std::sin(longitude), radius * std::sin(latitude) + zOffset);
}

}  // namespace

void DebugBatch::GridTriangles(Room& room, int rings, int n) {
  for (int k = 0; k + 1 < rings; ++k)
    for (int j = 0; j < n; ++j) {
      const uint32_t a = uint32_t(k * n + j), b = uint32_t(k * n + (j + 1) % n);
      const uint32_t c = b + uint32_t(n), d = a + uint32_t(n);
      room.Triangle(a, c, b);
      room.Triangle(a, d, c);
    }
}

void DebugBatch::AddWireBox(float sizeX, float sizeY, float sizeZ, uint32 colour) {
  Room room;
  if (!Open(8, 24, colour, room)) return;
  for (const auto& corner : kBoxCorners) room.Vertex(corner[0] * sizeX, corner[1] * sizeY, corner[2] * sizeZ);
  for (const auto& edge : kBoxEdges) room.Line(uint32_t(edge[0]), uint32_t(edge[1]));
}

void DebugBatch::AddSolidBox(float sizeX, float sizeY, float sizeZ, uint32 colour) {
  Room room;
  if (!Open(8, 36, colour, room)) return;
  for (const auto& corner : kBoxCorners) room.Vertex(corner[0] * sizeX, corner[1] * sizeY, corner[2] * sizeZ);
  for (const auto& t : kBoxTriangles) room.Triangle(uint32_t(t[0]), uint32_t(t[1]), uint32_t(t[2]));
}

void DebugBatch::AddWireBoxAt(const float3& centre, const float3& size, const quaternion& orientation,
                              uint32 colour) {
  Room room;
  if (!Open(8, 24, colour, room)) return;
  for (const auto& corner : kBoxCorners) {
    const float3 scaled(corner[0] * size.x, corner[1] * size.y, corner[2] * size.z);
    room.Vertex(orientation.Rotate(scaled) + centre);
  }
  for (const auto& edge : kBoxEdges) room.Line(uint32_t(edge[0]), uint32_t(edge[1]));
}

void DebugBatch::AddDiamond(float x, float y, float z, float size, uint32 colour) {
  Room room;
  if (!Open(6, 24, colour, room)) return;
  room.Vertex(x + size, y, z);
  room.Vertex(x - size, y, z);
  room.Vertex(x, y + size, z);
  room.Vertex(x, y - size, z);
  room.Vertex(x, y, z + size);
  room.Vertex(x, y, z - size);
  for (const auto& edge : kDiamondEdges) room.Line(uint32_t(edge[0]), uint32_t(edge[1]));
}

void DebugBatch::AddCircle(float x, float y, float z, float radius, uint32 colour, int n) {
  n = ClampSegments(n, "DebugBatch::AddCircle");
  Room room;
  if (!Open(3 * n, 6 * n, colour, room)) return;
  for (int i = 0; i < n; ++i) {
    const float angle = kTwoPi * float(i) / float(n);
    room.Vertex(x + radius * std::cos(angle), y + radius * std::sin(angle), z);
  }
  for (int i = 0; i < n; ++i) {
    const float angle = kTwoPi * float(i) / float(n);
    room.Vertex(x, y + radius * std::cos(angle), z + radius * std::sin(angle));
  }
  for (int i = 0; i < n; ++i) {
    const float angle = kTwoPi * float(i) / float(n);
    room.Vertex(x + radius * std::sin(angle), y, z + radius * std::cos(angle));
  }
  for (int circle = 0; circle < 3; ++circle)
    for (int i = 0; i < n; ++i) room.Line(uint32_t(circle * n + i), uint32_t(circle * n + (i + 1) % n));
}

void DebugBatch::AddDisc(float x, float y, float z, float radius, bool filled, uint32 colour) {
  const int triangles = kDiscPoints - 2;
  Room room;
  if (!Open(kDiscPoints, filled ? 3 * triangles : 2 * kDiscPoints, colour, room)) return;
  for (int i = 0; i < kDiscPoints; ++i) {
    const float angle = float(i) * kPi / 8.0f;
    room.Vertex(x + radius * std::cos(angle), y + radius * std::sin(angle), z);
  }
  if (filled) {
    for (int i = 0; i < triangles; ++i) room.Triangle(0, uint32_t(i + 1), uint32_t(i + 2));
  } else {
    for (int i = 0; i < kDiscPoints; ++i) room.Line(uint32_t(i), uint32_t((i + 1) % kDiscPoints));
  }
}

void DebugBatch::AddSolidSphere(float x, float y, float z, float radius, uint32 colour, int n) {
  n = ClampSegments(n, "DebugBatch::AddSolidSphere");
  const float step = kTwoPi / float(n);
  int rings = 0;
  while (-kPi / 2.0f + float(rings) * step <= kPi / 2.0f + kNorthPoleSlack) ++rings;
  Room room;
  if (!Open(rings * n, (rings - 1) * n * 6, colour, room)) return;
  const float3 centre(x, y, z);
  for (int k = 0; k < rings; ++k) {
    const float latitude = -kPi / 2.0f + float(k) * step;
    for (int j = 0; j < n; ++j) room.Vertex(centre + RingPoint(radius, latitude, float(j) * step, 0.0f));
  }
  GridTriangles(room, rings, n);
}

float3 DebugBatch::CylinderPoint(float x, float y, float z, float radius, float angle) {
  return float3(x + radius * std::cos(angle), y + radius * std::sin(angle), z);
}

void DebugBatch::AddWireCylinder(float x, float y, float z, float radius, float height, float startAngle, float sweep,
                                 int n, uint32 colour) {
  n = ClampSegments(n, "DebugBatch::AddWireCylinder");
  const bool pie = sweep < kDebugPieSweepLimit;
  const int points = n + 1;
  const int lines = n + n + points + (pie ? 5 : 0);
  Room room;
  if (!Open(2 * points + (pie ? 2 : 0), 2 * lines, colour, room)) return;
  const float bottom = z - height / 2.0f, top = z + height / 2.0f;
  for (float level : {bottom, top})
    for (int i = 0; i <= n; ++i)
      room.Vertex(CylinderPoint(x, y, level, radius, startAngle + float(i) * sweep / float(n)));
  const uint32_t firstTop = uint32_t(points);
  for (int i = 0; i < n; ++i) {
    room.Line(uint32_t(i), uint32_t(i + 1));
    room.Line(firstTop + uint32_t(i), firstTop + uint32_t(i + 1));
  }
  for (int i = 0; i <= n; ++i) room.Line(uint32_t(i), firstTop + uint32_t(i));
  if (pie) {
    room.Vertex(x, y, bottom);
    room.Vertex(x, y, top);
    const uint32_t bottomCentre = uint32_t(2 * points), topCentre = bottomCentre + 1;
    room.Line(0, bottomCentre);
    room.Line(uint32_t(n), bottomCentre);
    room.Line(firstTop, topCentre);
    room.Line(firstTop + uint32_t(n), topCentre);
    room.Line(bottomCentre, topCentre);
  }
}

void DebugBatch::AddSolidCylinder(float x, float y, float z, float radius, float height, float startAngle,
                                  float sweep, int n, uint32 colour) {
  n = ClampSegments(n, "DebugBatch::AddSolidCylinder");
  const bool pie = sweep < kDebugPieSweepLimit;
  const int points = n + 1;
  const int triangles = 2 * n + 2 * n + (pie ? 4 : 0);
  Room room;
  if (!Open(2 * points + 2, 3 * triangles, colour, room)) return;
  const float bottom = z - height / 2.0f, top = z + height / 2.0f;
  for (float level : {bottom, top})
    for (int i = 0; i <= n; ++i)
      room.Vertex(CylinderPoint(x, y, level, radius, startAngle + float(i) * sweep / float(n)));
  room.Vertex(x, y, bottom);
  room.Vertex(x, y, top);
  const uint32_t t0 = uint32_t(points), bc = uint32_t(2 * points), tc = bc + 1;
  for (uint32_t i = 0; i < uint32_t(n); ++i) {
    room.Triangle(i, t0 + i + 1, i + 1);  // side
    room.Triangle(i, t0 + i, t0 + i + 1);
    room.Triangle(bc, i, i + 1);            // bottom cap, seen from below
    room.Triangle(tc, t0 + i + 1, t0 + i);  // top cap, seen from above
  }
  if (pie) {
    const uint32_t last = uint32_t(n);
    room.Triangle(bc, t0, 0);
    room.Triangle(bc, tc, t0);
    room.Triangle(bc, last, t0 + last);
    room.Triangle(bc, t0 + last, tc);
  }
}

void DebugBatch::AddWireCapsule(float radius, float length, uint32 colour, int n) {
  n = ClampSegments(n, "DebugBatch::AddWireCapsule");
  const int ringPoints = n + 1;
  Room room;
  if (!Open(2 * ringPoints + 4 * n, 10 * n, colour, room)) return;
  const float half = length / 2.0f;
  for (float level : {-half, half})
    for (int i = 0; i <= n; ++i) {
      const float angle = kTwoPi * float(i) / float(n);
      room.Vertex(radius * std::cos(angle), radius * std::sin(angle), level);
    }
  const uint32_t firstTop = uint32_t(ringPoints);
  for (uint32_t i = 1; i <= uint32_t(n); ++i) {
    room.Line(i - 1, i);
    room.Line(i - 1, firstTop + i - 1);
    room.Line(firstTop + i - 1, firstTop + i);
  }
  // Profile circles in the YZ and XZ planes: the upper half lifted by the length.
  uint32_t next = uint32_t(2 * ringPoints);
  for (int plane = 0; plane < 2; ++plane)
    for (int i = 1; i <= n; ++i) {
      const float from = kTwoPi * float(i - 1) / float(n), to = kTwoPi * float(i) / float(n);
      const float lift = from < kPi ? length : 0.0f;
      for (float angle : {from, to}) {
        const float across = radius * std::cos(angle), z = radius * std::sin(angle) - half + lift;
        if (plane == 0)
          room.Vertex(0.0f, across, z);
        else
          room.Vertex(across, 0.0f, z);
      }
      room.Line(next, next + 1);
      next += 2;
    }
}

void DebugBatch::AddSolidCapsule(float radius, float length, uint32 colour, int n) {
  n = ClampSegments(n, "DebugBatch::AddSolidCapsule");
  // The south pole, then the rings from -pi/3 up to the north pole; the
  // equator ring is written twice, the band between.
  float latitudes[8];
  int rings = 0;
  latitudes[rings++] = -kPi / 2.0f;
  for (float latitude = -kPi / 3.0f; latitude < kPi / 2.0f + kNorthPoleSlack && rings < 8;
       latitude += kCapsuleRingStep)
    latitudes[rings++] = latitude;
  int equator = -1;
  for (int k = 0; k < rings && equator < 0; ++k)
    if (std::fabs(std::sin(latitudes[k])) < kEquatorSine) equator = k;
  const int allRings = rings + (equator >= 0 ? 1 : 0);
  Room room;
  if (!Open(allRings * n, (allRings - 1) * n * 6, colour, room)) return;
  const float half = length / 2.0f;
  const float step = kTwoPi / float(n);
  for (int k = 0; k < rings; ++k) {
    const float offset = k <= equator ? -half : half;
    for (int j = 0; j < n; ++j) room.Vertex(RingPoint(radius, latitudes[k], float(j) * step, offset));
    if (k == equator)
      for (int j = 0; j < n; ++j) room.Vertex(RingPoint(radius, latitudes[k], float(j) * step, half));
  }
  GridTriangles(room, allRings, n);
}
