/*
 * Groups a mesh's triangles into faces by a flood fill over edges whose cosine is above a limit,
 * and grows each face's outline as its triangles join. It also removes spikes from outlines and
 * finds the face that holds a triangle's corners. Build clears and refills faces_, which
 * SimplifyOutlines and FindFaceOfTriangle then read.
 */
#include "render/MeshFaceList.h"

#include <array>
#include <cstddef>

#include "core/Log.h"
#include "render/Mesh.h"
#include "render/MeshEdgeList.h"

void MeshFaceList::Build(Mesh& mesh, const MeshEdgeList& edges, float cosineLimit) {
  faces_.clear();
  const int triangleCount = mesh.GetTriangleCount();
  if (triangleCount <= 0) return;
  if (!mesh.ValidateTriangles()) {
    LogPrintf("MeshFaceList::Build: a triangle names a vertex outside the mesh; no faces");
    return;
  }
  // neighbour[t][c]: the triangle across the edge from corner c to corner c+1
  // of t, or t itself when that edge does not join faces.
  std::vector<std::array<uint32_t, 3>> neighbour(static_cast<size_t>(triangleCount));
  for (int t = 0; t < triangleCount; ++t) neighbour[size_t(t)] = {uint32_t(t), uint32_t(t), uint32_t(t)};
  for (int i = 0; i < edges.GetEdgeCount(); ++i) {
    const MeshEdge& edge = edges.GetEdge(i);
    // The negated test also skips a NaN cosine, and edges with only one triangle never join faces.
    if (!edge.HasSecondTriangle() || !(edge.cosine > cosineLimit)) continue;
    // An edge list from another mesh must not index past this one.
    if (edge.triangle0 >= uint32_t(triangleCount) || edge.triangle1 >= uint32_t(triangleCount)) continue;
    if (unsigned(edge.corner0From) > 2 || unsigned(edge.corner1To) > 2) continue;
    neighbour[edge.triangle0][size_t(edge.corner0From)] = edge.triangle1;
    neighbour[edge.triangle1][size_t(edge.corner1To)] = edge.triangle0;
  }
  std::vector<bool> visited(size_t(triangleCount), false);
  std::vector<uint32_t> stack;
  int visitedCount = 0;
  int seed = 0;
  while (visitedCount < triangleCount) {
    while (visited[size_t(seed)]) ++seed;
    visited[size_t(seed)] = true;
    ++visitedCount;
    stack.push_back(uint32_t(seed));
    const int3 first = mesh.GetTriangle(seed);
    MeshPolygon face;
    // A closing copy of the first vertex lets the loop below treat the last edge like any other;
    // it is dropped at the end.
    face.outline = {uint32_t(first.x), uint32_t(first.y), uint32_t(first.z), uint32_t(first.x)};
    face.normal = mesh.GetTriangleNormal(seed);
    face.flags = uint32_t(mesh.GetTriangleFlag(seed));
    while (!stack.empty()) {
      const uint32_t t = stack.back();
      stack.pop_back();
      for (int j = 0; j < 3; ++j) {
        const uint32_t u = neighbour[t][size_t(j)];
        if (visited[u]) continue;
        const int3 ut = mesh.GetTriangle(int(u));
        const uint32_t corners[3] = {uint32_t(ut.x), uint32_t(ut.y), uint32_t(ut.z)};
        for (size_t i = 0; i + 1 < face.outline.size(); ++i) {
          int k = -1;
          for (int c = 0; c < 3; ++c) {
            if (corners[c] == face.outline[i]) k = c;
          }
          // Example: outline 0 1 2 0 and neighbour 2 1 3. At i=1, k=1 matches vertex 1, and the
          // next entry 2 equals corner (k+2)%3, so 3 goes between them: 0 1 3 2 0.
          if (k < 0 || face.outline[i + 1] != corners[(k + 2) % 3]) continue;
          face.outline.insert(face.outline.begin() + std::ptrdiff_t(i) + 1, corners[(k + 1) % 3]);
          break;
        }
        // A neighbour whose corners match no outline edge still joins the face, and the outline
        // stays as it was.
        visited[u] = true;
        ++visitedCount;
        stack.push_back(u);
      }
    }
    face.outline.pop_back();
    faces_.push_back(std::move(face));
  }
}

void MeshFaceList::SimplifyOutlines() {
  for (MeshPolygon& face : faces_) SimplifyOutline(face.outline);
}

void MeshFaceList::SimplifyOutline(std::vector<uint32_t>& outline) {
  int n = int(outline.size());
  int i = 0;
  while (i < n && n >= 3) {
    if (outline[size_t(i)] != outline[size_t((i + 2) % n)]) {
      ++i;
      continue;
    }
    // Example: 5 7 5 9 at i=0 loses 5 and 7, leaving 5 9, and the walk stops with two entries.
    outline.erase(outline.begin() + i);
    // When i was the last place, the middle entry sits at the front, so the modulo wraps to index
    // 0.
    outline.erase(outline.begin() + (i % (n - 1)));
    n -= 2;
    if (n < 3) break;
    i = (((i - 1) % n) + n) % n + 1;
  }
}

int MeshFaceList::FindFaceOfTriangle(uint32_t a, uint32_t b, uint32_t c) const {
  const uint32_t corners[3] = {a, b, c};
  for (size_t f = 0; f < faces_.size(); ++f) {
    const std::vector<uint32_t>& outline = faces_[f].outline;
    const size_t n = outline.size();
    for (size_t p = 0; p < n; ++p) {
      for (int j = 0; j < 3; ++j) {
        // Only the first corner equal to this entry is tried, and it matches only if the outline's
        // next entry follows in the triangle's own winding.
        if (outline[p] != corners[j]) continue;
        if (outline[(p + 1) % n] == corners[(j + 1) % 3]) return int(f);
        break;
      }
    }
  }
  return -1;
}
