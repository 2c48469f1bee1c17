#pragma once
// Fixture of the tests that collide mesh volumes: the mesh fixture (a render
// device on the recording backend) with the collision classes registered and
// a recording rendering seam; meshes the tests build (boxes, tetrahedra) wound
// outward; volumes made with Keep are destroyed at the end of the test.
#include <utility>
#include <vector>

#include "collision/shapes/CollisionBox.h"
#include "collision/CollisionClasses.h"
#include "collision/shapes/CollisionMesh.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/CollisionSubsystem.h"
#include "render/MeshFixture.h"
#include "scene/FakeRenderServices.h"

// Corner c of a box from low to high: bit k set takes the high side on axis k.
inline float3 Corner(const float3& low, const float3& high, int c) {
  return float3(c & 1 ? high.x : low.x, c & 2 ? high.y : low.y, c & 4 ? high.z : low.z);
}

// Orients every triangle so that its face normal ((c - a) x (b - a)) points
// away from the given inside point.
inline std::vector<int3> Outward(const std::vector<float3>& points, std::vector<int3> triangles, const float3& inside) {
  for (int3& t : triangles) {
    float3 a = points[size_t(t.x)], b = points[size_t(t.y)], c = points[size_t(t.z)];
    if ((c - a).Cross(b - a).Dot(a - inside) < 0.0f) std::swap(t.y, t.z);
  }
  return triangles;
}

// The twelve triangles of a box's six faces (skipping the face given, 0-5 as
// -x, +x, -y, +y, -z, +z), outward.
inline std::vector<int3> BoxTriangles(const std::vector<float3>& points, int skipFace = -1) {
  static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  std::vector<int3> triangles;
  for (int f = 0; f < 6; ++f) {
    if (f == skipFace) continue;
    const int* q = kFaces[f];
    triangles.push_back(int3(q[0], q[1], q[2]));
    triangles.push_back(int3(q[0], q[2], q[3]));
  }
  float3 inside = (points[0] + points[7]) * 0.5f;
  return Outward(points, triangles, inside);
}

inline std::vector<float3> BoxPoints(const float3& low, const float3& high) {
  std::vector<float3> points;
  for (int c = 0; c < 8; ++c) points.push_back(Corner(low, high, c));
  return points;
}

class MeshVolumeFixture : public MeshFixture {
 protected:
  void SetUp() override {
    RegisterCollisionSubsystem();
    MeshFixture::SetUp();
    RegisterCollisionClasses();
    SetRenderServices(&render);
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->Destroy();
    made.clear();
    SetRenderServices(nullptr);
    MeshFixture::TearDown();
  }

  template <typename T>
  T* Keep(T* node) {
    node->MoveToIdSystem(0);
    made.push_back(node);
    return node;
  }
  // A mesh volume over a new mesh of these points and triangles.
  CollisionMesh* MakeVolume(const std::vector<float3>& points, const std::vector<int3>& triangles,
                            float3 pos = {}) {
    MeshHandle mesh = MakeMesh(points, triangles);
    mesh->Update();
    auto* volume = Keep(new CollisionMesh);
    volume->SetPos(pos);
    volume->AdoptMesh(mesh.release());
    return volume;
  }
  CollisionMesh* MakeUnitCube(float3 pos = {}, float3 centre = {}) {
    float3 h(0.5f, 0.5f, 0.5f);
    std::vector<float3> points = BoxPoints(centre - h, centre + h);
    return MakeVolume(points, BoxTriangles(points), pos);
  }

  FakeRenderServices render;
  std::vector<Node*> made;
};

