#include "render/MeshEdgeList.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/Log.h"
#include "render/Mesh.h"

namespace {

// A far vertex this much in front of the neighbour's plane makes the edge reflex.
constexpr float kConvexTolerance = 1e-5f;

int Corner(const int3& triangle, int k) { return k == 0 ? triangle.x : k == 1 ? triangle.y : triangle.z; }

uint64_t DirectedKey(uint32_t from, uint32_t to) { return (uint64_t(from) << 32) | to; }

}  // namespace

int MeshEdgeList::FindEdge(uint32_t a, uint32_t b, bool either) const {
  for (size_t i = 0; i < edges_.size(); ++i) {
    const MeshEdge& edge = edges_[i];
    if (edge.from == b && edge.to == a) return int(i);
    if (either && edge.from == a && edge.to == b) return int(i);
  }
  return -1;
}

void MeshEdgeList::Build(Mesh& mesh) {
  edges_.clear();
  closed_ = true;
  // A corner past the vertices would index past the position index and the
  // points: such a mesh has no edges worth trusting.
  if (!mesh.ValidateTriangles()) {
    closed_ = false;
    LogPrintf("MeshEdgeList::Build: a triangle names a vertex outside the mesh; no edges");
    return;
  }
  if (!(mesh.GetFlags() & MESH_POSITION_INDEX)) mesh.BuildPositionIndex();
  const std::vector<uint32_t>& shared = mesh.GetPositionIndex();
  // A vertex the index does not cover (a stale index) stands for itself.
  auto sharedOf = [&shared](int v) { return unsigned(v) < shared.size() ? shared[size_t(v)] : uint32_t(v); };
  const int triangleCount = mesh.GetTriangleCount();
  // The first record stored under each directed pair, so that looking up the
  // reversed pair answers what FindEdge(from, to, false) would, in constant time.
  std::unordered_map<uint64_t, uint32_t> firstStored;
  firstStored.reserve(size_t(triangleCount) * 3);
  for (int t = 0; t < triangleCount; ++t) {
    const int3 triangle = mesh.GetTriangle(t);
    const uint32_t p[3] = {sharedOf(triangle.x), sharedOf(triangle.y), sharedOf(triangle.z)};
    for (int k = 1; k <= 3; ++k) {
      const uint32_t from = p[k - 1];
      const uint32_t to = p[k % 3];
      const auto reversed = firstStored.find(DirectedKey(to, from));
      if (reversed == firstStored.end()) {
        firstStored.try_emplace(DirectedKey(from, to), uint32_t(edges_.size()));
        MeshEdge edge;
        edge.from = from;
        edge.to = to;
        edge.triangle0 = uint32_t(t);
        edge.corner0From = k - 1;
        edge.corner0To = k % 3;
        edges_.push_back(edge);
        continue;
      }
      MeshEdge& edge = edges_[reversed->second];
      if (edge.HasSecondTriangle()) closed_ = false;  // a third triangle on one edge
      edge.triangle1 = uint32_t(t);
      edge.corner1From = k % 3;
      edge.corner1To = k - 1;
      const float3 n0 = mesh.GetTriangleNormal(int(edge.triangle0));
      const float3 n1 = mesh.GetTriangleNormal(t);
      if (n0.x == n1.x && n0.y == n1.y && n0.z == n1.z) {
        edge.cosine = 1.0f;
        edge.flags = EDGE_CONVEX;
      } else {
        edge.cosine = std::min(n0.Dot(n1), 1.0f);
        const float3 q = mesh.GetVertexPoint(Corner(triangle, (k + 1) % 3));
        const float3 base = mesh.GetVertexPoint(Corner(triangle, k - 1));
        // A NaN comparison is false: such an edge is not convex.
        edge.flags = (q - base).Dot(n0) < kConvexTolerance ? EDGE_CONVEX : 0u;
      }
      if (mesh.GetTriangleFlag(t) != 0 && mesh.GetTriangleFlag(int(edge.triangle0)) != 0) edge.flags |= EDGE_CONVEX;
    }
  }
  for (const MeshEdge& edge : edges_) {
    if (!edge.HasSecondTriangle()) closed_ = false;
  }
}
