/*
 * Cuts a mesh into pieces without concave edges by repeated loop cuts. SplitIntoConvexPieces
 * copies the input, then for each piece builds an edge list and asks FindCutLoop for a closed loop
 * through each non-convex edge in turn. It hands the first loop that gives two non-empty sides to
 * CutMeshAlongLoop. FindCutLoop writes each chosen edge's entry direction into flags bit 0, and
 * CutMeshAlongLoop reads those bits to wind the caps, so the cut must use the edge list the loop
 * was found in. A cut piece is replaced in place and examined again; the other side is appended
 * and examined later.
 */
#include "editor/ConvexPieces.h"

#include <cmath>
#include <vector>

#include "core/Log.h"
#include "editor/MeshEditing.h"
#include "render/Mesh.h"
#include "render/MeshEdgeList.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

// Stands above any real score: the closing edge scores +kHuge, so it wins whenever it is a
// candidate, and -kHuge is the score the first candidate must beat.
constexpr float kHuge = 1e24f;

// The normalised sum of the face normals of the edge's triangles (an edge
// without a second triangle adds nothing for it).
float3 EdgeNormal(const Mesh& piece, const MeshEdge& edge) {
  float3 sum = piece.GetTriangleNormal(int(edge.triangle0));
  if (edge.HasSecondTriangle()) sum += piece.GetTriangleNormal(int(edge.triangle1));
  sum.Normalize();
  return sum;
}

// True when the two edges name a common triangle index in any of their slots; FindCutLoop uses it
// so that a loop never takes two edges of one triangle in a row.
bool SharesTriangle(const MeshEdge& a, const MeshEdge& b) {
  return a.triangle0 == b.triangle0 || a.triangle0 == b.triangle1 || a.triangle1 == b.triangle0 ||
         a.triangle1 == b.triangle1;
}

// Gives the edge's from vertex for end 0 and its to vertex for any other value.
uint32_t EdgeEnd(const MeshEdge& edge, uint32_t end) { return end ? edge.to : edge.from; }

}  // namespace

int FindCutLoop(Mesh& piece, MeshEdgeList& edges, int startEdge, int* loop, int capacity) {
  if (startEdge < 0 || startEdge >= edges.GetEdgeCount() || capacity < 1) return 0;
  MeshEdge& start = edges.GetEdge(startEdge);
  const uint32_t s = start.from;
  const float3 origin = piece.GetVertexPoint(int(s));
  // The first plane holds the start edge and its edge normal: q is perpendicular to both, and d
  // puts the plane through the from vertex, so |q·f - d| is f's distance from it once q is
  // normalised.
  float3 q = EdgeNormal(piece, start).Cross(piece.GetVertexPoint(int(start.to)) - origin);
  q.Normalize();
  float d = q.Dot(origin);

  start.mark = edges.GetPassCounter();
  const uint32_t pass = edges.NextPass();
  loop[0] = startEdge;
  int length = 1;
  uint32_t previous = s;
  uint32_t current = start.to;
  // Each step extends the loop from current, the far end of the last edge, until the loop comes
  // back to s; previous is the vertex just before current.
  while (current != s) {
    const MeshEdge& last = edges.GetEdge(loop[length - 1]);
    const float3 e = EdgeNormal(piece, last);
    const float3 c = piece.GetVertexPoint(int(current));
    float best = -kHuge;
    int winner = -1;
    uint32_t winnerFar = 0;
    for (int i = 0; i < edges.GetEdgeCount(); ++i) {
      MeshEdge& candidate = edges.GetEdge(i);
      if (candidate.mark == pass) continue;
      uint32_t direction;
      if (candidate.from == current)
        direction = 0;
      else if (candidate.to == current)
        direction = 1;
      else
        continue;
      const uint32_t far = direction ? candidate.from : candidate.to;
      // Going back to the vertex just left, or along another edge of a triangle the last edge
      // borders, would not leave the last faces, so such edges are skipped.
      if (far == previous || SharesTriangle(candidate, last)) continue;
      float score = kHuge;
      if (far != s) {
        const float3 f = piece.GetVertexPoint(int(far));
        // Higher is better: moving against the last edge's normal raises the score, and distance
        // from the plane lowers it at half weight. With e = (0,0,1), c at the origin and the plane
        // y = 0, f = (1,0,-1) scores 1, f = (1,0.4,-1) scores 0.8 and f = (1,0,1) scores -1.
        score = -e.Dot(f - c) - 0.5f * std::fabs(q.Dot(f) - d);
      }
      // Every edge that leads at some moment keeps its direction and is
      // barred from later steps; equal scores leave the earlier edge ahead.
      if (score > best) {
        best = score;
        candidate.flags = (candidate.flags & ~1u) | direction;
        candidate.mark = pass;
        winner = i;
        winnerFar = far;
      }
    }
    // No usable edge at current, or no room for another entry, means no loop; the caller sees 0,
    // and the marks and direction bits already written stay.
    if (winner < 0 || length == capacity) return 0;
    previous = current;
    loop[length++] = winner;
    current = winnerFar;
    // Once the loop has three points, the plane becomes the one through them: the start edge's two
    // ends and the second edge's far end.
    if (length == 2) {
      q = (piece.GetVertexPoint(int(start.to)) - origin).Cross(piece.GetVertexPoint(int(current)) - origin);
      q.Normalize();
      d = q.Dot(origin);
    }
  }
  return length;
}

void CutMeshAlongLoop(Mesh& piece, MeshEdgeList& edges, const int* loop, int length, int capOption, Mesh& first,
                      Mesh& second) {
  const int triangleCount = piece.GetTriangleCount();
  const int vertexCount = piece.GetVertexCount();
  bool valid = loop && length > 0;
  for (int i = 0; valid && i < length; ++i) valid = loop[i] >= 0 && loop[i] < edges.GetEdgeCount();
  if (!valid) {
    LogPrintf("CutMeshAlongLoop: the loop names no edges of the list; nothing cut");
    first.Init(0, 0, 0);
    second.Init(0, 0, 0);
    return;
  }
  std::vector<bool> inLoop(size_t(edges.GetEdgeCount()), false);
  for (int i = 0; i < length; ++i) inLoop[size_t(loop[i])] = true;

  // Triangles meet across every edge of two triangles that is not in the loop.
  std::vector<int> neighbours(size_t(triangleCount) * 3, -1);
  // Puts other in t's first free slot; a triangle with more than three such neighbours keeps only
  // the first three, and a triangle index outside the piece is ignored.
  auto link = [&](uint32_t t, uint32_t other) {
    if (t >= uint32_t(triangleCount)) return;
    for (int k = 0; k < 3; ++k) {
      int& slot = neighbours[size_t(t) * 3 + size_t(k)];
      if (slot < 0) {
        slot = int(other);
        return;
      }
    }
  };
  for (int i = 0; i < edges.GetEdgeCount(); ++i) {
    const MeshEdge& edge = edges.GetEdge(i);
    if (inLoop[size_t(i)] || !edge.HasSecondTriangle()) continue;
    link(edge.triangle0, edge.triangle1);
    link(edge.triangle1, edge.triangle0);
  }

  // The second side: what triangle 0 reaches.
  std::vector<char> side(size_t(triangleCount), 0);
  std::vector<int> queue;
  // With no triangles nothing is reached, and both outputs end up empty.
  if (triangleCount > 0) {
    side[0] = 1;
    queue.push_back(0);
  }
  for (size_t next = 0; next < queue.size(); ++next) {
    for (int k = 0; k < 3; ++k) {
      const int other = neighbours[size_t(queue[next]) * 3 + size_t(k)];
      if (other < 0 || other >= triangleCount || side[size_t(other)]) continue;
      side[size_t(other)] = 1;
      queue.push_back(other);
    }
  }

  // Both outputs take the piece's vertex format, or 0 when it has no vertex buffer.
  const uint32_t format = piece.GetVertexBuffer() ? piece.GetVertexBuffer()->GetFormat() : 0u;
  const MeshEdge& e0 = edges.GetEdge(loop[0]);
  // b is the first loop edge's direction bit and apex the end it was entered at; the cap is a fan
  // from apex over loop edges 1 to length - 2, so a loop of five edges gives three cap triangles.
  const uint32_t b = e0.flags & 1u;
  const uint32_t apex = b ? e0.to : e0.from;
  Mesh* outputs[2] = {&first, &second};
  for (int which = 0; which < 2; ++which) {
    // Vertices are numbered in order of first use over this side's triangles, taken in index
    // order; indices outside the piece get no number.
    std::vector<int> renumber(size_t(vertexCount), -1);
    std::vector<int> used;  // piece vertex of each new index
    std::vector<int> triangles;
    for (int t = 0; t < triangleCount; ++t) {
      if (side[size_t(t)] != which) continue;
      triangles.push_back(t);
      const int3 corners = piece.GetTriangle(t);
      for (int v : {corners.x, corners.y, corners.z}) {
        if (unsigned(v) >= unsigned(vertexCount) || renumber[size_t(v)] >= 0) continue;
        renumber[size_t(v)] = int(used.size());
        used.push_back(v);
      }
    }
    auto index = [&](uint32_t v) { return v < uint32_t(vertexCount) ? renumber[size_t(v)] : -1; };
    std::vector<int3> cap;
    if (capOption) {
      const bool e0Here = e0.triangle0 < uint32_t(triangleCount) && side[e0.triangle0] == which;
      // r picks the cap's winding: with r = 0 each fan triangle lists the edge's ends in the order
      // the loop walked them, and with r = 1 in reverse. Whenever e0's first triangle lies in the
      // piece, e0Here differs between the two sides, so the two caps wind opposite ways.
      const uint32_t r = uint32_t(e0Here) ^ b;
      for (int i = 1; i + 1 < length; ++i) {
        const MeshEdge& e = edges.GetEdge(loop[i]);
        const uint32_t c = e.flags & 1u;
        const int3 t(index(apex), index(EdgeEnd(e, c ^ r)), index(EdgeEnd(e, (1u - c) ^ r)));
        if (t.x >= 0 && t.y >= 0 && t.z >= 0) cap.push_back(t);
      }
    }
    Mesh& out = *outputs[which];
    // Cap triangles follow the side's own triangles, so indices below triangles.size() keep the
    // piece's order.
    out.Init(int(used.size()), int(triangles.size() + cap.size()), format);
    for (size_t v = 0; v < used.size(); ++v) {
      out.SetVertexPoint(int(v), piece.GetVertexPoint(used[v]));
      out.SetVertexNormal(int(v), piece.GetVertexNormal(used[v]));
      if (format & VERTEX_UV1) out.SetVertexUV(int(v), piece.GetVertexUV(used[v]));
    }
    int written = 0;
    for (int t : triangles) {
      const int3 corners = piece.GetTriangle(t);
      out.SetTriangle(written, index(uint32_t(corners.x)), index(uint32_t(corners.y)), index(uint32_t(corners.z)));
      out.SetTriangleFlag(written++, piece.GetTriangleFlag(t));
    }
    for (const int3& t : cap) {
      out.SetTriangle(written, t.x, t.y, t.z);
      out.SetTriangleFlag(written++, 1);
    }
  }
}

int SplitIntoConvexPieces(Mesh& mesh, Mesh** pieces, int capacity, int capOption) {
  if (capacity < 1) return 0;
  const uint32_t format = mesh.GetVertexBuffer() ? mesh.GetVertexBuffer()->GetFormat() : 0u;
  // Works on a copy with VERTEX_UV1 added to the format, so the caller's mesh is never changed or
  // released; only pieces that get cut are released and replaced.
  Mesh* whole = new Mesh("", "");
  whole->Init(mesh.GetVertexCount(), mesh.GetTriangleCount(), format | VERTEX_UV1);
  CopyMeshContent(*whole, mesh);
  whole->Update();
  pieces[0] = whole;
  int count = 1;
  bool full = false;
  int loop[kConvexPieceCapacity];
  // slot moves on only when the piece there yields no cut. After a cut it stays, so the side that
  // took the piece's place is examined next, and the appended side waits its turn at the end.
  for (int slot = 0; slot < count && !full;) {
    Mesh& piece = *pieces[slot];
    piece.BuildPositionIndex();
    // FindCutLoop needs current face normals, and the edge list is rebuilt for each piece because
    // every cut changes the triangles.
    piece.UpdateFaceNormals();
    MeshEdgeList edges;
    edges.Build(piece);
    edges.NextPass();
    bool cut = false;
    bool keptConcave = false;
    for (int i = 0; i < edges.GetEdgeCount() && !cut; ++i) {
      if (edges.GetEdge(i).flags & EDGE_CONVEX) continue;
      const int length = FindCutLoop(piece, edges, i, loop, kConvexPieceCapacity);
      if (length == 0) {
        keptConcave = true;
        continue;
      }
      // The capacity is checked only once a loop is found and before any mesh is made, so count
      // never passes capacity and the log line appears once.
      if (count == capacity) {
        LogPrintf("convex pieces: stopped at %d pieces", capacity);
        full = true;
        break;
      }
      Mesh* one = new Mesh("", "");
      Mesh* two = new Mesh("", "");
      CutMeshAlongLoop(piece, edges, loop, length, capOption, *one, *two);
      // A loop that leaves a side empty cuts nothing off: taking it would put
      // the same piece back and repeat the cut until the array is full.
      if (one->GetTriangleCount() == 0 || two->GetTriangleCount() == 0) {
        one->Release();
        two->Release();
        keptConcave = true;
        continue;
      }
      one->Update();
      two->Update();
      piece.Release();
      // two, the side reachable from triangle 0, takes the piece's slot; one goes to the end of
      // the array.
      pieces[slot] = two;
      pieces[count++] = one;
      cut = true;
    }
    if (cut) continue;
    if (keptConcave && !full) LogPrintf("convex pieces: piece %d keeps a concave edge", slot);
    ++slot;
  }
  return count;
}
