// The narrow phase as a whole, over the shapes that exist: point, plane,
// sphere, ray, capsule, cylinder, box, mesh and terrain volumes (every cell of
// the 11 x 11 table these reach, the generic convex path included) with seeded sizes and poses
// from 1e-4 to 1e4, zero sizes, coincident poses and non-finite positions.
// CollideVolumes never crashes or writes past its buffer, and what it writes
// is finite with unit normals. A hash space and a sweep-and-prune space of
// mixed volumes moved by a fixed script give the same contacts on every run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "MeshVolumeFixture.h"
#include "OracleCases.h"
#include "collision/shapes/CollisionCapsule.h"
#include "collision/shapes/CollisionCylinder.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionPoint.h"
#include "collision/shapes/CollisionRay.h"
#include "collision/spaces/CollisionSpaceHash.h"
#include "collision/spaces/CollisionSpaceSweepnPrune.h"
#include "collision/shapes/CollisionTerrain.h"
#include "collision/narrowphase/ShapePairTable.h"

namespace {

constexpr int kCapacity = 8;
constexpr int kGuard = 4;

class NarrowPhaseSweepTest : public MeshVolumeFixture, protected SeededCases {
 protected:
  // One volume of each shape class, plus meshes: a cube, a tetrahedron, a
  // mesh of one repeated point and a flat quad.
  void MakePool() {
    pool.push_back(Keep(new CollisionPoint));
    pool.push_back(Keep(new CollisionPlane));
    pool.push_back(Keep(new CollisionSphere));
    pool.push_back(Keep(new CollisionRay));
    pool.push_back(Keep(new CollisionCapsule));
    pool.push_back(Keep(new CollisionCylinder));
    pool.push_back(Keep(new CollisionBox));
    pool.push_back(Keep(new CollisionTerrain));
    std::vector<float3> cube = BoxPoints(float3(-0.5f, -0.5f, -0.5f), float3(0.5f, 0.5f, 0.5f));
    pool.push_back(MakeVolume(cube, BoxTriangles(cube)));
    std::vector<float3> tetra = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    pool.push_back(MakeVolume(tetra, Outward(tetra, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}, {0.2f, 0.2f, 0.2f})));
    pool.push_back(MakeVolume({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}}));
    pool.push_back(MakeVolume({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 2, 1}, {0, 3, 2}}));
  }

  float Size(float scale) {
    float draw = Uniform(0.0f, 1.0f);
    return draw < 0.05f ? 0.0f : scale * LogUniform(0.5f, 2.0f);
  }
  float3 Position(float scale) {
    float draw = Uniform(0.0f, 1.0f);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (draw < 0.01f) return float3(kNaN, 0.0f, 0.0f);
    if (draw < 0.02f) return float3(0.0f, -kInf, 0.0f);
    return float3(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)) * scale;
  }
  // New sizes, scale and pose for one volume.
  void Shake(CollisionVolume* volume, float scale) {
    switch (volume->GetType()) {
      case COLLISION_SPHERE: static_cast<CollisionSphere*>(volume)->SetRadius(Size(scale)); break;
      case COLLISION_RAY: static_cast<CollisionRay*>(volume)->SetLength(Size(scale)); break;
      case COLLISION_CAPSULE:
        static_cast<CollisionCapsule*>(volume)->SetRadius(Size(scale));
        static_cast<CollisionCapsule*>(volume)->SetLength(Size(scale));
        break;
      case COLLISION_CYLINDER:
        static_cast<CollisionCylinder*>(volume)->SetRadius(Size(scale));
        static_cast<CollisionCylinder*>(volume)->SetLength(Size(scale));
        break;
      case COLLISION_BOX: {
        float s = Size(scale);
        static_cast<CollisionBox*>(volume)->SetSize(float3(s, s * 0.5f, s * 2.0f));
        break;
      }
      case COLLISION_MESH: static_cast<Pivot*>(volume)->SetScale(Size(scale)); break;
      default: break;
    }
    if (volume->GetType() == COLLISION_HEIGHTFIELD) {
      // Terrains turn about their up axis only.
      float half = Uniform(-1.5f, 1.5f);
      volume->SetOrient(quaternion(0.0f, std::sin(half), 0.0f, std::cos(half)));
    } else {
      volume->SetOrient(RandomOrient());
      // The pair cache's filter: solid meets solid.
      volume->SetCollMask(COLL_SOLID);
      volume->SetCollTest(COLL_SOLID);
    }
    volume->SetPos(Position(scale));
  }

  CollisionMesh* MakeVolume(const std::vector<float3>& points, const std::vector<int3>& triangles) {
    return MeshVolumeFixture::MakeVolume(points, triangles);
  }

  void ExpectTheSameContactsEveryRun(const std::function<CollisionSpace*()>& makeSpace);

  std::vector<CollisionVolume*> pool;
};

TEST_F(NarrowPhaseSweepTest, AllCellsStayFiniteAndInsideTheBuffer) {
  MakePool();
  ContactGeom records[kCapacity + kGuard];
  ContactGeom guard;
  std::memset(static_cast<void*>(&guard), 0x5A, sizeof guard);
  int contacts = 0;
  for (int c = 0; c < 100000; ++c) {
    CollisionVolume* a = pool[size_t(random() % pool.size())];
    CollisionVolume* b = pool[size_t(random() % pool.size())];
    float scale = LogUniform(1e-4f, 1e4f);
    Shake(a, scale);
    Shake(b, scale);
    if (Uniform(0, 1) < 0.05f) b->SetPos(a->GetPos());  // coincident
    for (int g = 0; g < kGuard; ++g) records[kCapacity + g] = guard;
    ContactBuffer out(records, kCapacity);
    int count = CollideVolumes(a, b, 0, out);
    ASSERT_LE(count, kCapacity) << c;
    ASSERT_EQ(count, out.Count()) << c;
    for (int g = 0; g < kGuard; ++g) ASSERT_EQ(std::memcmp(&records[kCapacity + g], &guard, sizeof guard), 0) << c;
    for (int i = 0; i < count; ++i) {
      const ContactGeom& r = records[i];
      ASSERT_TRUE(std::isfinite(r.depth) && std::isfinite(r.position.x) && std::isfinite(r.position.y) &&
                  std::isfinite(r.position.z))
          << "case " << c << " types " << a->GetType() << ", " << b->GetType();
      ASSERT_NEAR(r.normal.Length(), 1.0f, 1e-3f) << "case " << c << " types " << a->GetType() << ", " << b->GetType();
    }
    contacts += count;
  }
  EXPECT_GT(contacts, 1000);  // the cases do touch
}

// Non-finite positions are refused by the node itself; a world matrix that
// overflows through its parent is what reaches the narrow phase.
TEST_F(NarrowPhaseSweepTest, AnOverflowingVolumeIsLoggedOnceAndCollidesWithNothing) {
  MakePool();
  auto* parent = Keep(new Pivot);
  parent->SetPos(float3(3e38f, 0, 0));
  // The parent takes the volume with it when it goes.
  auto* mesh = new CollisionMesh;
  mesh->MoveToIdSystem(0);
  std::vector<float3> cube = BoxPoints(float3(-0.5f, -0.5f, -0.5f), float3(0.5f, 0.5f, 0.5f));
  MeshHandle source = MakeMesh(cube, BoxTriangles(cube));
  source->Update();
  mesh->AdoptMesh(source.release());
  mesh->AttachTo(parent);
  mesh->SetPos(float3(3e38f, 0, 0));
  size_t before = log.Lines().size();
  ContactGeom records[kCapacity];
  for (CollisionVolume* other : pool) {
    for (int repeat = 0; repeat < 10; ++repeat) {
      ContactBuffer out(records, kCapacity);
      EXPECT_EQ(CollideVolumes(mesh, other, 0, out), 0);
    }
  }
  int lines = 0;
  for (size_t i = before; i < log.Lines().size(); ++i) lines += log.Lines()[i].text.find("non-finite") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// FNV-1a over the bytes of every contact the space hands out.
struct ContactHash {
  uint64_t value = 1469598103934665603ull;
  int pairs = 0;
  std::map<const CollisionVolume*, int> index;  // creation order within the run
  void Add(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
};

// A space with a pair cache hands its callback the pair's record, not the
// caller's data; the hash of the run in progress is reached here instead.
ContactHash* g_hash = nullptr;

void HashPair(void*, CollisionVolume* a, CollisionVolume* b) {
  ContactHash* hash = g_hash;
  ContactGeom records[kCapacity];
  ContactBuffer out(records, kCapacity);
  int count = CollideVolumes(a, b, 0, out);
  int ids[2] = {hash->index.at(a), hash->index.at(b)};
  hash->Add(ids, sizeof ids);
  hash->Add(records, sizeof(ContactGeom) * size_t(count));
  ++hash->pairs;
}

// 200 spheres, boxes, capsules, cylinders and cube meshes drift towards the
// middle by a fixed script for 100 steps in the given space; the contacts the
// space hands out, hashed in order, are the same on two runs.
void NarrowPhaseSweepTest::ExpectTheSameContactsEveryRun(const std::function<CollisionSpace*()>& makeSpace) {
  auto run = [&]() {
    random.seed(7);
    CollisionSpace* space = makeSpace();
    std::vector<float3> cube = BoxPoints(float3(-0.5f, -0.5f, -0.5f), float3(0.5f, 0.5f, 0.5f));
    std::vector<CollisionVolume*> volumes;
    for (int i = 0; i < 200; ++i) {
      CollisionVolume* volume = nullptr;
      switch (i % 5) {
        case 0: volume = Keep(new CollisionSphere); break;
        case 1: volume = Keep(new CollisionBox); break;
        case 2: volume = Keep(new CollisionCapsule); break;
        case 3: volume = Keep(new CollisionCylinder); break;
        default: volume = MakeVolume(cube, BoxTriangles(cube)); break;
      }
      volume->SetPos(float3(Uniform(-10, 10), Uniform(-10, 10), Uniform(-10, 10)));
      volume->SetOrient(RandomOrient());
      // The pair cache's filter: solid meets solid.
      volume->SetCollMask(COLL_SOLID);
      volume->SetCollTest(COLL_SOLID);
      space->AddVolume(volume);
      volumes.push_back(volume);
    }
    ContactHash hash;
    g_hash = &hash;
    for (size_t i = 0; i < volumes.size(); ++i) hash.index[volumes[i]] = int(i);
    for (int step = 0; step < 100; ++step) {
      for (size_t i = 0; i < volumes.size(); ++i) {
        // The script: every volume drifts towards the middle and turns a little.
        float3 pos = volumes[i]->GetPos();
        volumes[i]->SetPos(pos * 0.98f + float3(std::sin(float(step + i)), 0.0f, std::cos(float(step))) * 0.05f);
        space->UpdateVolume(volumes[i]);
      }
      space->BroadPhase();
      space->NarrowPhase(&hash, &HashPair);
    }
    for (CollisionVolume* volume : volumes) space->RemoveVolume(volume);
    g_hash = nullptr;

    return hash;
  };
  ContactHash first = run();
  ContactHash second = run();
  EXPECT_GT(first.pairs, 100);
  EXPECT_EQ(first.value, second.value);
  EXPECT_EQ(first.pairs, second.pairs);
}

TEST_F(NarrowPhaseSweepTest, AHashSpaceGivesTheSameContactsEveryRun) {
  ExpectTheSameContactsEveryRun([this]() -> CollisionSpace* { return Keep(new CollisionSpaceHash); });
}

TEST_F(NarrowPhaseSweepTest, ASweepAndPruneSpaceGivesTheSameContactsEveryRun) {
  ExpectTheSameContactsEveryRun([this]() -> CollisionSpace* {
    auto* space = Keep(new CollisionSpaceSweepnPrune);
    space->SetMaxVolumes(256);
    return space;
  });
}

}  // namespace
