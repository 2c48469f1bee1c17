/*
 * Edits a mesh's vertices and triangles: copying between meshes, deleting a triangle, collapsing a
 * vertex onto its nearest neighbour, welding close vertices, dropping unused vertices and
 * recomputing normals. Each operation that changes the counts follows one pattern. ReadContent
 * snapshots every vertex word, point, triangle and flag into a MeshContent, because Init discards
 * the old contents. The new triangles are then built from that copy, and WriteContent
 * re-initialises the mesh and writes them back. A kept list maps each new vertex to an old one, so
 * attributes move as whole words without knowing the format.
 */
#include "editor/MeshEditing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Log.h"
#include "core/math/Vector.h"
#include "render/Mesh.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

// No neighbour lies this far or farther from a collapsed vertex.
constexpr float kNoNeighbourDistance = 1e24f;

// What an operation that resizes a mesh keeps of it across Mesh::Init.
struct MeshContent {
  int stride = 0;                  // words per vertex
  std::vector<float> vertexWords;  // every word of every vertex, in order
  std::vector<float3> points;
  std::vector<int3> triangles;
  std::vector<int> flags;
};

bool HasFormatBit(const Mesh& mesh, uint32_t bit) {
  return mesh.GetVertexBuffer() && (mesh.GetVertexBuffer()->GetFormat() & bit);
}

// Reads the mesh; false (logged) when a triangle names a vertex outside it,
// since its corners could not be renumbered.
bool ReadContent(Mesh& mesh, const char* caller, MeshContent& content) {
  // Validation comes first, since every later step indexes the snapshot arrays by triangle corners
  // without checking them.
  if (!mesh.ValidateTriangles()) {
    LogPrintf("%s: a triangle names a vertex outside the mesh; nothing changed", caller);
    return false;
  }
  const int vertexCount = mesh.GetVertexCount();
  if (DeviceVertexBuffer* buffer = mesh.GetVertexBuffer(); buffer && vertexCount > 0) {
    content.stride = buffer->GetStride();
    const VertexRange range = buffer->GetVertexRange();
    // The copy is clipped to the words the buffer's range holds, and the resize pads the rest with
    // zeros, so WriteContent can index any kept vertex.
    const size_t words = std::min(size_t(vertexCount) * size_t(content.stride), size_t(range.end - range.first));
    content.vertexWords.assign(range.first, range.first + words);
    content.vertexWords.resize(size_t(vertexCount) * size_t(content.stride), 0.0f);
  }
  content.points.reserve(size_t(vertexCount));
  for (int i = 0; i < vertexCount; ++i) content.points.push_back(mesh.GetVertexPoint(i));
  IndexReadLock lock(mesh.GetIndexBuffer());
  const int triangleCount = mesh.GetTriangleCount();
  content.triangles.reserve(size_t(triangleCount));
  content.flags.reserve(size_t(triangleCount));
  for (int t = 0; t < triangleCount; ++t) {
    content.triangles.push_back(mesh.GetTriangle(t));
    content.flags.push_back(mesh.GetTriangleFlag(t));
  }
  return true;
}

// Sizes the mesh anew in its own format and writes back: new vertex i is old
// vertex kept[i], with every word; the triangles (already in new indices) with
// their flags.
void WriteContent(Mesh& mesh, const MeshContent& content, const std::vector<int>& kept,
                  const std::vector<int3>& triangles, const std::vector<int>& flags) {
  if (!mesh.Init(int(kept.size()), int(triangles.size()), 0)) return;
  // Vertex words are copied only when the new buffer has the snapshot's stride; otherwise the new
  // vertices keep whatever Init gave them.
  if (DeviceVertexBuffer* buffer = mesh.GetVertexBuffer(); buffer && buffer->GetStride() == content.stride) {
    const size_t bytes = size_t(content.stride) * sizeof(float);
    for (size_t i = 0; i < kept.size(); ++i) {
      if (float* to = buffer->GetVertexPointer(int(i)))
        std::memcpy(to, content.vertexWords.data() + size_t(kept[i]) * size_t(content.stride), bytes);
    }
  }
  for (size_t t = 0; t < triangles.size(); ++t) {
    mesh.SetTriangle(int(t), triangles[t].x, triangles[t].y, triangles[t].z);
    mesh.SetTriangleFlag(int(t), flags[t]);
  }
  mesh.MarkEdit();
}

std::vector<int> AllVertices(int count) {
  std::vector<int> all(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) all[size_t(i)] = i;
  return all;
}

// Returns a reference so callers can read or replace a corner; any k other than 0 or 1 means z.
int& Corner(int3& triangle, int k) { return k == 0 ? triangle.x : k == 1 ? triangle.y : triangle.z; }

}  // namespace

void CopyMeshContent(Mesh& destination, const Mesh& source) {
  // Only the overlap of the two meshes is copied; any extra vertices or triangles of the
  // destination keep their old contents.
  const int vertexCount = std::min(destination.GetVertexCount(), source.GetVertexCount());
  const bool destinationUV = HasFormatBit(destination, VERTEX_UV1);
  const bool sourceUV = HasFormatBit(source, VERTEX_UV1);
  for (int i = 0; i < vertexCount; ++i) {
    destination.SetVertexPoint(i, source.GetVertexPoint(i));
    destination.SetVertexNormal(i, source.GetVertexNormal(i));
    // A destination with UV1 gets zero UVs where the source has none; a destination without UV1
    // drops the source's UVs.
    if (destinationUV) destination.SetVertexUV(i, sourceUV ? source.GetVertexUV(i) : float2(0, 0));
  }
  const int triangleCount = std::min(destination.GetTriangleCount(), source.GetTriangleCount());
  for (int t = 0; t < triangleCount; ++t) {
    const int3 triangle = source.GetTriangle(t);
    destination.SetTriangle(t, triangle.x, triangle.y, triangle.z);
    destination.SetTriangleFlag(t, source.GetTriangleFlag(t));
  }
}

void CopyMesh(Mesh& destination, const Mesh& source, bool withUV) {
  // Init would throw away the very content to be copied.
  if (&destination == &source) return;
  // A destination with a buffer keeps its own format, and one without borrows the source's; withUV
  // then forces UV1 on or off.
  const Mesh& formatOwner = destination.GetVertexBuffer() ? destination : source;
  uint32_t format = formatOwner.GetVertexBuffer() ? formatOwner.GetVertexBuffer()->GetFormat() : 0u;
  format = withUV ? format | VERTEX_UV1 : format & ~uint32_t(VERTEX_UV1);
  if (!destination.Init(source.GetVertexCount(), source.GetTriangleCount(), format)) return;
  CopyMeshContent(destination, source);
}

void DeleteMeshTriangle(Mesh& mesh, int t) {
  const int triangleCount = mesh.GetTriangleCount();
  // The unsigned comparison turns a negative index into a large one, so -1 is reported rather than
  // used.
  if (unsigned(t) >= unsigned(triangleCount)) {
    LogPrintf("DeleteMeshTriangle: no triangle %d in a mesh of %d; nothing changed", t, triangleCount);
    return;
  }
  MeshContent content;
  if (!ReadContent(mesh, "DeleteMeshTriangle", content)) return;
  content.triangles.erase(content.triangles.begin() + t);
  content.flags.erase(content.flags.begin() + t);
  // Every vertex is kept, even one that only the deleted triangle used.
  WriteContent(mesh, content, AllVertices(mesh.GetVertexCount()), content.triangles, content.flags);
}

void CollapseVertexToNearest(Mesh& mesh, int v) {
  const int vertexCount = mesh.GetVertexCount();
  if (unsigned(v) >= unsigned(vertexCount)) {
    LogPrintf("CollapseVertexToNearest: no vertex %d in a mesh of %d; nothing changed", v, vertexCount);
    return;
  }
  MeshContent content;
  if (!ReadContent(mesh, "CollapseVertexToNearest", content)) return;

  // The nearest other corner of the triangles that hold v, met in order.
  const float3 at = content.points[size_t(v)];
  // Neighbours at this distance or farther are ignored, and on a tie the first one met, in
  // triangle order, stays.
  float best = kNoNeighbourDistance;
  int target = -1;
  for (int3 triangle : content.triangles) {
    int k = 0;
    while (k < 3 && Corner(triangle, k) != v) ++k;
    if (k == 3) continue;
    for (int step = 1; step <= 2; ++step) {
      const int w = Corner(triangle, (k + step) % 3);
      if (w == v) continue;
      const float d = (content.points[size_t(w)] - at).Length();
      if (d < best) {
        best = d;
        target = w;
      }
    }
  }
  // The target is renumbered here to match the corners below, which shift down by one above v; it
  // is never v itself.
  if (target > v) --target;

  std::vector<int3> triangles;
  std::vector<int> flags;
  for (size_t t = 0; t < content.triangles.size(); ++t) {
    int3 triangle = content.triangles[t];
    int vCorner = -1;
    int vCorners = 0;
    for (int k = 0; k < 3; ++k) {
      int& corner = Corner(triangle, k);
      if (corner == v) {
        vCorner = k;
        ++vCorners;
      } else if (corner > v) {
        --corner;
      }
    }
    if (vCorner >= 0) {
      // Without a target the corner has nowhere to go; with v at two corners the
      // other one would be left naming a neighbour; and a triangle that already
      // holds the target would fold onto an edge.
      if (target < 0 || vCorners > 1) continue;
      if (Corner(triangle, (vCorner + 1) % 3) == target || Corner(triangle, (vCorner + 2) % 3) == target) continue;
      // Example: v 2 with target old 5, new 4. Triangle (2, 3, 6) becomes (4, 2, 5). Triangle (2,
      // 5, 7) renumbers to (2, 4, 6), which already holds the target, so it is dropped.
      Corner(triangle, vCorner) = target;
    }
    triangles.push_back(triangle);
    flags.push_back(content.flags[t]);
  }
  std::vector<int> kept = AllVertices(vertexCount);
  // Only v leaves the vertex list; the others keep their order, matching the shift of the corners.
  kept.erase(kept.begin() + v);
  WriteContent(mesh, content, kept, triangles, flags);
}

int WeldVertices(Mesh& mesh, float distance) {
  MeshContent content;
  if (!ReadContent(mesh, "WeldVertices", content)) return 0;
  const int vertexCount = int(content.points.size());
  std::vector<int> newIndex(static_cast<size_t>(vertexCount));
  std::vector<int> survivors;  // old indices, ascending
  for (int i = 0; i < vertexCount; ++i) {
    const float3 p = content.points[size_t(i)];
    // A vertex joins the first survivor within distance of it, not of an already welded vertex, so
    // welds do not chain. Example: with distance 0.1, points at x 0, 0.05 and 0.12 leave survivors
    // 0 and 0.12, though 0.12 lies 0.07 from the welded 0.05.
    auto absorber = std::find_if(survivors.begin(), survivors.end(),
                                 [&](int j) { return (p - content.points[size_t(j)]).Length() <= distance; });
    if (absorber != survivors.end()) {
      // Survivors are appended in ascending order, so a survivor's position in the list is also
      // its new vertex index.
      newIndex[size_t(i)] = int(absorber - survivors.begin());
    } else {
      newIndex[size_t(i)] = int(survivors.size());
      survivors.push_back(i);
    }
  }
  const int removed = vertexCount - int(survivors.size());
  // When nothing welds, the mesh is left untouched and is not re-initialised.
  if (removed == 0) return 0;

  std::vector<int3> triangles;
  std::vector<int> flags;
  for (size_t t = 0; t < content.triangles.size(); ++t) {
    const int3 old = content.triangles[t];
    const int3 mapped(newIndex[size_t(old.x)], newIndex[size_t(old.y)], newIndex[size_t(old.z)]);
    // A triangle with two corners welded together has no area and is dropped together with its
    // flag.
    if (mapped.x == mapped.y || mapped.y == mapped.z || mapped.z == mapped.x) continue;
    triangles.push_back(mapped);
    flags.push_back(content.flags[t]);
  }
  WriteContent(mesh, content, survivors, triangles, flags);
  return removed;
}

void RemoveUnusedVertices(Mesh& mesh) {
  MeshContent content;
  if (!ReadContent(mesh, "RemoveUnusedVertices", content)) return;
  const int vertexCount = int(content.points.size());
  std::vector<char> used(size_t(vertexCount), 0);
  for (const int3& triangle : content.triangles) {
    used[size_t(triangle.x)] = used[size_t(triangle.y)] = used[size_t(triangle.z)] = 1;
  }
  std::vector<int> newIndex(size_t(vertexCount), -1);
  std::vector<int> kept;
  for (int i = 0; i < vertexCount; ++i) {
    if (!used[size_t(i)]) continue;
    newIndex[size_t(i)] = int(kept.size());
    kept.push_back(i);
  }
  if (int(kept.size()) == vertexCount) return;
  std::vector<int3> triangles;
  triangles.reserve(content.triangles.size());
  // Kept vertices keep their order and no triangle is dropped, so content.flags still lines up
  // with the renumbered triangles.
  for (const int3& old : content.triangles)
    triangles.emplace_back(newIndex[size_t(old.x)], newIndex[size_t(old.y)], newIndex[size_t(old.z)]);
  WriteContent(mesh, content, kept, triangles, content.flags);
}

// One walk over the triangles, each corner's term added to its vertex in
// triangle order: the same sums, in the same order, as visiting every vertex
// and scanning the triangles for it.
int ComputeVertexNormals(Mesh& mesh) {
  // Angle-weighted: each triangle adds its face normal times the angle at the corner, so a thin
  // sliver counts less than a wide face at the same vertex; returns the vertex count.
  const int vertexCount = mesh.GetVertexCount();
  std::vector<float3> points;
  points.reserve(size_t(vertexCount));
  for (int i = 0; i < vertexCount; ++i) points.push_back(mesh.GetVertexPoint(i));
  // A corner outside the mesh is read through the accessor, which reports it.
  auto point = [&](int i) { return unsigned(i) < unsigned(vertexCount) ? points[size_t(i)] : mesh.GetVertexPoint(i); };
  std::vector<float3> sums(size_t(vertexCount), float3(0, 0, 0));
  {
    IndexReadLock lock(mesh.GetIndexBuffer());
    const int triangleCount = mesh.GetTriangleCount();
    for (int t = 0; t < triangleCount; ++t) {
      const int3 triangle = mesh.GetTriangle(t);
      const float3 faceNormal = mesh.GetTriangleNormal(t);
      // For the corner at a: (c, b); at b: (a, c); at c: (b, a).
      const int3 others[3] = {{triangle.z, triangle.y, 0}, {triangle.x, triangle.z, 0}, {triangle.y, triangle.x, 0}};
      const int corners[3] = {triangle.x, triangle.y, triangle.z};
      for (int k = 0; k < 3; ++k) {
        const int v = corners[k];
        if (unsigned(v) >= unsigned(vertexCount)) continue;
        const float3 e1 = point(others[k].x) - points[size_t(v)];
        const float3 e2 = point(others[k].y) - points[size_t(v)];
        const float length1 = e1.Length();
        const float length2 = e2.Length();
        // A corner with a zero-length edge has no angle and adds nothing; the negated test also
        // skips NaN lengths.
        if (!(length1 > 0.0f && length2 > 0.0f)) continue;
        // Clamping keeps rounding from pushing the cosine past 1 and making acos return NaN; a
        // right angle gives cosine 0 and a weight of pi / 2.
        const float cosine = std::clamp(e2.Dot(e1) / (length1 * length2), -1.0f, 1.0f);
        sums[size_t(v)] += faceNormal * std::acos(cosine);
      }
    }
  }
  // Every vertex is given a normal, including any that no triangle touched, whose sum stays zero.
  for (int i = 0; i < vertexCount; ++i) mesh.SetVertexNormal(i, sums[size_t(i)].GetNormalized());
  return vertexCount;
}
