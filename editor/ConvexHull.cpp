#include "editor/ConvexHull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "core/Log.h"
#include "render/Mesh.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

// The side of p on the face (A, B, C): positive in front. Every test of the
// hull goes through this one expression, so both ways of walking agree.
inline float FaceSide(const float3& normal, const float3& a, const float3& p) { return (p - a).Dot(normal); }
inline float3 FaceNormal(const float3& a, const float3& b, const float3& c) { return (c - a).Cross(b - a); }

// A zero-side face is visible during the flat start when an even number of
// its normal's components are below zero. That picks exactly one of two
// opposite faces only while no component is zero: with one zero component
// both or neither would be taken, which empties the face list or drops a
// point of the start plane. Such a normal is taken when its first non-zero
// component is positive (two zero components give the same as the count).
inline bool FlatStartVisible(const float3& n) {
  if (n.x != 0.0f && n.y != 0.0f && n.z != 0.0f) return ((n.x < 0.0f) + (n.y < 0.0f) + (n.z < 0.0f)) % 2 == 0;
  const float first = n.x != 0.0f ? n.x : n.y != 0.0f ? n.y : n.z;
  return !(first < 0.0f);
}

struct HorizonEdge {
  int a, b;      // point-list positions, a to b
  int face = 0;  // the visible face that gave the edge and the edge's slot in it
  int slot = 0;
};

// Appends a to b, or removes the first b to a already there.
void ToggleEdge(std::vector<HorizonEdge>& horizon, int a, int b, int face, int slot) {
  for (size_t i = 0; i < horizon.size(); ++i) {
    if (horizon[i].a == b && horizon[i].b == a) {
      horizon.erase(horizon.begin() + std::ptrdiff_t(i));
      return;
    }
  }
  horizon.push_back({a, b, face, slot});
}

void AddToggledEdges(std::vector<HorizonEdge>& horizon, const int3& f, int face) {
  ToggleEdge(horizon, f.x, f.y, face, 0);
  ToggleEdge(horizon, f.y, f.z, face, 1);
  ToggleEdge(horizon, f.z, f.x, face, 2);
}

// One point over the whole face list: the plain way, used through the flat
// start and whenever the neighbour structure cannot be trusted.
void WalkPoint(const float3* points, ConvexHullLists& hull, bool& flatStart, int vertex,
               std::vector<HorizonEdge>& horizon) {
  const float3& p = points[vertex];
  std::vector<int3>& faces = hull.faces;
  horizon.clear();
  bool seen = false;
  bool passOver = false;
  size_t write = 0;
  for (size_t read = 0; read < faces.size();) {
    const int3 f = faces[read];
    const float3& a = points[hull.points[size_t(f.x)]];
    const float3 n = FaceNormal(a, points[hull.points[size_t(f.y)]], points[hull.points[size_t(f.z)]]);
    const float s = FaceSide(n, a, p);
    bool visible = false;
    if (s > 0.0f) {
      flatStart = false;
      seen = true;
      if (passOver) {
        // Nothing was taken before a face was passed over: begin again with
        // the point known to see the hull.
        horizon.clear();
        passOver = false;
        read = write = 0;
        continue;
      }
      visible = true;
    } else if (s == 0.0f) {
      if (flatStart)
        visible = FlatStartVisible(n);
      else if (seen)
        visible = true;
      else
        passOver = true;
    }
    if (visible)
      AddToggledEdges(horizon, f, 0);
    else
      faces[write++] = f;
    ++read;
  }
  faces.resize(write);
  if (horizon.empty()) return;
  const int m = int(hull.points.size());
  for (const HorizonEdge& e : horizon) faces.emplace_back(e.a, e.b, m);
  hull.points.push_back(vertex);
}

// The hull after the flat start: faces with neighbours, each pending point
// in the conflict list of one face it lies strictly in front of.
class FastHull {
 public:
  // Ready for a new hull; the buffers keep their memory from the last one.
  void Reset(const float3* points, ConvexHullLists* hull, int vertexCount) {
    points_ = points;
    hull_ = hull;
    faces_.clear();
    conflictNext_.assign(size_t(vertexCount), -1);
    conflictFace_.assign(size_t(vertexCount), -1);
    startFace_.assign(size_t(vertexCount), -1);
    startStamp_.assign(size_t(vertexCount), 0);
    stamp_ = 0;
  }

  // Takes the face list over; false when its edges do not pair up.
  bool Begin(const std::vector<int>& order, size_t next);
  // False, with nothing changed, when the point's horizon does not close
  // into loops over the neighbour structure.
  bool AddPoint(int vertex);
  // Writes the living faces back to the list, in order.
  void End();

 private:
  struct Face {
    int v[3];
    int nb[3] = {-1, -1, -1};  // the face across edge v[k] -> v[k + 1]
    float3 n;
    float3 a;
    int conflicts = -1;  // head of the conflict list
    uint32_t stamp = 0;  // visited in the current search
    bool alive = true;
    bool visible = false;
  };

  const float3& Point(int position) const { return points_[hull_->points[size_t(position)]]; }
  int MakeFace(int a, int b, int c);
  float Side(const Face& f, const float3& p) const { return FaceSide(f.n, f.a, p); }
  void Attach(int vertex, int face) {
    conflictFace_[size_t(vertex)] = face;
    conflictNext_[size_t(vertex)] = faces_[size_t(face)].conflicts;
    faces_[size_t(face)].conflicts = vertex;
  }
  void FindVisible(int start, const float3& p);
  bool HorizonCloses();

  const float3* points_ = nullptr;
  ConvexHullLists* hull_ = nullptr;
  std::vector<Face> faces_;  // in order of creation, the dead ones too
  std::vector<int> conflictNext_;
  std::vector<int> conflictFace_;  // -1: inside, or already taken
  std::vector<int> startFace_;     // per point-list position: new face whose horizon edge starts there
  std::vector<uint32_t> startStamp_;
  std::vector<int> visible_;
  std::vector<int> stack_;
  std::vector<HorizonEdge> horizon_;
  uint32_t stamp_ = 0;
};

int FastHull::MakeFace(int a, int b, int c) {
  Face f;
  f.v[0] = a;
  f.v[1] = b;
  f.v[2] = c;
  f.a = Point(a);
  f.n = FaceNormal(f.a, Point(b), Point(c));
  faces_.push_back(f);
  return int(faces_.size()) - 1;
}

bool FastHull::Begin(const std::vector<int>& order, size_t next) {
  std::unordered_map<uint64_t, int> owner;
  owner.reserve(hull_->faces.size() * 3);
  auto key = [](int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); };
  for (const int3& f : hull_->faces) {
    const int index = MakeFace(f.x, f.y, f.z);
    for (int k = 0; k < 3; ++k)
      if (!owner.emplace(key(faces_.back().v[k], faces_.back().v[(k + 1) % 3]), index).second) return false;
  }
  for (Face& f : faces_) {
    for (int k = 0; k < 3; ++k) {
      auto it = owner.find(key(f.v[(k + 1) % 3], f.v[k]));
      if (it == owner.end()) return false;
      f.nb[k] = it->second;
    }
  }
  for (size_t i = next; i < order.size(); ++i) {
    const float3& p = points_[order[i]];
    for (size_t f = 0; f < faces_.size(); ++f) {
      if (Side(faces_[f], p) > 0.0f) {
        Attach(order[i], int(f));
        break;
      }
    }
  }
  return true;
}

// Every face with s >= 0 that the search reaches from the start face. It also
// crosses faces that miss by no more than rounding, so that a visible face
// cut off from the rest by such a face is found as the full walk finds it.
void FastHull::FindVisible(int start, const float3& p) {
  ++stamp_;
  visible_.clear();
  stack_.assign(1, start);
  faces_[size_t(start)].stamp = stamp_;
  while (!stack_.empty()) {
    Face& f = faces_[size_t(stack_.back())];
    const int index = stack_.back();
    stack_.pop_back();
    const float s = Side(f, p);
    bool cross = s >= 0.0f;
    if (cross) {
      visible_.push_back(index);
    } else {
      const float3 d = p - f.a;
      const float scale = (std::fabs(f.n.x) + std::fabs(f.n.y) + std::fabs(f.n.z)) *
                          (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z));
      cross = s > -1e-5f * scale;
    }
    if (!cross) continue;
    for (int k = 0; k < 3; ++k) {
      Face& g = faces_[size_t(f.nb[k])];
      if (g.stamp == stamp_) continue;
      g.stamp = stamp_;
      stack_.push_back(f.nb[k]);
    }
  }
  std::sort(visible_.begin(), visible_.end());
}

// The horizon's faces beyond are alive, not visible and hold the reversed
// edge, and the edges chain into loops (each start once, each end a start).
bool FastHull::HorizonCloses() {
  ++stamp_;
  for (const HorizonEdge& e : horizon_) {
    const Face& beyond = faces_[size_t(faces_[size_t(e.face)].nb[e.slot])];
    if (!beyond.alive || beyond.visible) return false;
    bool holds = false;
    for (int k = 0; k < 3; ++k) holds = holds || (beyond.v[k] == e.b && beyond.v[(k + 1) % 3] == e.a);
    if (!holds || startStamp_[size_t(e.a)] == stamp_) return false;
    startStamp_[size_t(e.a)] = stamp_;
  }
  for (const HorizonEdge& e : horizon_)
    if (startStamp_[size_t(e.b)] != stamp_) return false;
  return true;
}

bool FastHull::AddPoint(int vertex) {
  const int start = conflictFace_[size_t(vertex)];
  if (start < 0) return true;  // inside or on the hull: the walk would drop it too
  const float3& p = points_[vertex];
  FindVisible(start, p);
  horizon_.clear();
  for (int index : visible_) {
    const Face& f = faces_[size_t(index)];
    AddToggledEdges(horizon_, int3(f.v[0], f.v[1], f.v[2]), index);
  }
  for (int index : visible_) faces_[size_t(index)].visible = true;
  const bool closes = HorizonCloses();
  for (int index : visible_) faces_[size_t(index)].visible = false;
  if (!closes) return false;

  // The new faces, stitched to the faces beyond the horizon and to each other.
  conflictFace_[size_t(vertex)] = -1;
  const int m = int(hull_->points.size());
  hull_->points.push_back(vertex);
  const int first = int(faces_.size());
  for (const HorizonEdge& e : horizon_) {
    const int beyondIndex = faces_[size_t(e.face)].nb[e.slot];
    const int made = MakeFace(e.a, e.b, m);
    Face& beyond = faces_[size_t(beyondIndex)];
    for (int k = 0; k < 3; ++k)
      if (beyond.v[k] == e.b && beyond.v[(k + 1) % 3] == e.a) beyond.nb[k] = made;
    faces_[size_t(made)].nb[0] = beyondIndex;
    startFace_[size_t(e.a)] = made;
  }
  const int end = int(faces_.size());
  for (int f = first; f < end; ++f) {
    const int next = startFace_[size_t(faces_[size_t(f)].v[1])];
    faces_[size_t(f)].nb[1] = next;
    faces_[size_t(next)].nb[2] = f;
  }

  // The points that waited on a removed face move to a new face they lie in
  // front of, or to a face beyond the horizon, or are inside.
  for (int index : visible_) {
    Face& dead = faces_[size_t(index)];
    dead.alive = false;
    for (int q = dead.conflicts; q >= 0;) {
      const int after = conflictNext_[size_t(q)];
      if (conflictFace_[size_t(q)] == index) {
        const float3& point = points_[q];
        int target = -1;
        for (int f = first; f < end && target < 0; ++f)
          if (Side(faces_[size_t(f)], point) > 0.0f) target = f;
        for (int f = first; f < end && target < 0; ++f)
          if (Side(faces_[size_t(faces_[size_t(f)].nb[0])], point) > 0.0f) target = faces_[size_t(f)].nb[0];
        if (target >= 0)
          Attach(q, target);
        else
          conflictFace_[size_t(q)] = -1;
      }
      q = after;
    }
    dead.conflicts = -1;
  }
  return true;
}

void FastHull::End() {
  hull_->faces.clear();
  for (const Face& f : faces_)
    if (f.alive) hull_->faces.emplace_back(f.v[0], f.v[1], f.v[2]);
}

}  // namespace

bool ConvexHullOrder(const float3* points, int count, std::vector<int>& order) {
  order.clear();
  if (count < 3) return false;
  int second = 1;
  int third = 2;
  if (FaceNormal(points[0], points[1], points[2]) == float3(0, 0, 0)) {
    second = third = -1;
    for (int i = 1; i < count && second < 0; ++i)
      if (!(points[i] == points[0])) second = i;
    for (int i = second + 1; second >= 0 && i < count && third < 0; ++i)
      if (!(FaceNormal(points[0], points[second], points[i]) == float3(0, 0, 0))) third = i;
    if (third < 0) return false;
  }
  order.assign({0, second, third});
  for (int i = 1; i < count; ++i)
    if (i != second && i != third) order.push_back(i);
  return true;
}

bool ComputeConvexHull(const float3* points, int count, ConvexHullLists& hull) {
  hull.points.clear();
  hull.faces.clear();
  // The buffers of one hull stay for the next (the editor makes hulls one at
  // a time): memory handed back and asked for again per call costs more than
  // the hull of ten thousand points itself.
  static std::vector<int> order;
  static FastHull fast;
  if (!ConvexHullOrder(points, count, order)) return false;
  hull.points = {order[0], order[1], order[2]};
  hull.faces = {int3(0, 1, 2), int3(0, 2, 1)};
  bool flatStart = true;
  std::vector<HorizonEdge> horizon;
  size_t next = 3;
  while (next < order.size() && flatStart) WalkPoint(points, hull, flatStart, order[next++], horizon);
  if (next < order.size()) {
    fast.Reset(points, &hull, count);
    bool trusted = fast.Begin(order, next);
    // Begin reads the list; only once it accepts does the fast hull own it.
    while (trusted && next < order.size()) {
      if (!fast.AddPoint(order[next])) break;
      ++next;
    }
    if (trusted) fast.End();
  }
  while (next < order.size()) WalkPoint(points, hull, flatStart, order[next++], horizon);
  return true;
}

Mesh* BuildConvexHull(Mesh& mesh) {
  const int count = mesh.GetVertexCount();
  if (count < 3) {
    LogPrintf("no convex hull: fewer than 3 vertices");
    return nullptr;
  }
  std::vector<float3> points(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    points[size_t(i)] = mesh.GetVertexPoint(i);
    const float3& p = points[size_t(i)];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      LogPrintf("no convex hull: vertex %d is not a finite point", i);
      return nullptr;
    }
  }
  ConvexHullLists hull;
  if (!ComputeConvexHull(points.data(), count, hull)) {
    LogPrintf("no convex hull: the vertices lie on one line");
    return nullptr;
  }
  Mesh* result = new Mesh("", "");
  // A fresh mesh has no vertex format of its own yet: the hull's vertices
  // carry what they copy.
  result->Init(int(hull.points.size()), int(hull.faces.size()), VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1);
  const bool uv = mesh.GetVertexBuffer() && (mesh.GetVertexBuffer()->GetFormat() & VERTEX_UV1);
  for (size_t i = 0; i < hull.points.size(); ++i) {
    const int source = hull.points[i];
    result->SetVertexPoint(int(i), points[size_t(source)]);
    result->SetVertexNormal(int(i), mesh.GetVertexNormal(source));
    result->SetVertexUV(int(i), uv ? mesh.GetVertexUV(source) : float2(0, 0));
  }
  for (size_t t = 0; t < hull.faces.size(); ++t)
    result->SetTriangle(int(t), hull.faces[t].x, hull.faces[t].y, hull.faces[t].z);
  result->Update();
  return result;
}
