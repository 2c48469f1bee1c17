/*
 * A collision volume backed by a mesh resource: it copies the mesh's vertex points, usable
 * triangles, one plane per triangle with area and the mesh's merged faces into its own vectors,
 * then answers every shape query from that copy in the node's local frame. AdoptMesh and
 * OnResourceChanged rebuild the copy through RefreshCopy and then call MarkShapeChanged, which
 * clears the cached boxes, recomputes the mass in UpdateShape and tells the space; the copy must
 * come first because UpdateShape reads it. Support features are taken from the file's two feature
 * rings. Mass comes from exact solid integration when the mesh is small and closed, and from the
 * box of its vertices otherwise.
 */
#include "collision/shapes/CollisionMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "collision/shapes/CollisionTerrainGrid.h"
#include "collision/spaces/CollisionSpace.h"
#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/ResourceProperty.h"
#include "core/ScriptFunction.h"
#include "render/Mesh.h"
#include "render/device/DeviceIndexBuffer.h"
#include "scene/NamedEvents.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

// Set by RegisterCollisionMeshClass; while it is null the class is unregistered, which is also
// what makes registration run only once.
ClassType* CollisionMesh::ClassRecord = nullptr;

namespace {

// Triangles whose normals agree this closely merge into one face.
constexpr float kFaceCosineLimit = 0.9999f;
// A face is a feature only within 60 degrees of the direction.
constexpr float kFeatureCosine = 0.5f;
// Limits of the closedness test: a 32 x 32 bit matrix of welded edges.
constexpr int kClosedMaxVertices = 96;
// Each welded position owns one bit of a uint32 row, so a mesh with more than 32 distinct
// positions skips the closedness test and gets box mass.
constexpr int kClosedMaxPositions = 32;

// Holds the polygon's own copy of its corners; GetSupportFeature points vertices at storage, so
// only faces of at most kMaxFeatureVertices points become polygon features.
struct MeshPolygonRecord : PolygonFeature {
  float3 storage[CollisionMesh::kMaxFeatureVertices];
};

// Both rings are registered in RegisterCollisionMeshClass.
FeatureRing<MeshPolygonRecord> g_polygons;
FeatureRing<PointFeature> g_points;

Entity* CreateCollisionMesh() { return new CollisionMesh; }

// Two point features (a mesh's tip against another tip or a ball): one
// contact halfway between them, as deep as they overlap along the axis.
int CollidePointPoint(const SupportFeature& a, const SupportFeature& b, const float3& axis, ContactBuffer& out) {
  // The casts assume both features are point features, as the collider is registered only for the
  // (FEATURE_POINT, FEATURE_POINT) pair.
  const float3& p = static_cast<const PointFeature&>(a).point;
  const float3& q = static_cast<const PointFeature&>(b).point;
  // Clamped at zero when separated along the axis: p = (0,0,1), q = (0,0,0.8), axis z gives depth
  // 0.2 at (0,0,0.9).
  float depth = std::max((p - q).Dot(axis), 0.0f);
  return WriteContact(out, (p + q) * 0.5f, axis, depth);
}

// Also used to reject triangle normals that are not finite.
bool IsFiniteVertex(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Six times the signed volume of the tetrahedron from the origin to a
// triangle, positive for a triangle facing away from the origin: the mesh's
// face normal is (c - a) x (b - a), so the triple product runs a, c, b.
float Determinant(const float3& a, const float3& b, const float3& c) { return a.Dot(c.Cross(b)); }

// The same triple product a . (c x b) as Determinant, evaluated in double so that the volume sum
// of a thin solid keeps its precision.
double DeterminantDouble(const float3& a, const float3& b, const float3& c) {
  double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z, cx = c.x, cy = c.y, cz = c.z;
  return ax * (cy * bz - cz * by) + ay * (cz * bx - cx * bz) + az * (cx * by - cy * bx);
}

// Index 0 gives x, 1 gives y, any other value gives z.
float AxisComponent(const float3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

}  // namespace

CollisionMesh::CollisionMesh() : CollisionVolume(COLLISION_MESH) {
  renderflags |= RENDER_ZBIAS;
  rendertype = RT_NONSOLID;
  // Identity inertia rows until UpdateShape sets real mass properties.
  inertia[0] = float3(1.0f, 0.0f, 0.0f);
  inertia[1] = float3(0.0f, 1.0f, 0.0f);
  inertia[2] = float3(0.0f, 0.0f, 1.0f);
  UpdateActiveFlags();
}

// Drops the one reference this volume holds on its mesh.
CollisionMesh::~CollisionMesh() { ReleaseResource(mesh); }

ClassType* CollisionMesh::GetClass() const { return ClassRecord; }

// --- the mesh ----------------------------------------------------------------------

void CollisionMesh::SetMesh(const char* name) { AdoptMesh(GetMeshResource(name, "_collision")); }

const char* CollisionMesh::GetMeshName() const { return GridResourceName(mesh); }

// Takes over the reference that next carries; a null next releases the current mesh and leaves an
// empty shape. A non-convex mesh is logged but still used.
void CollisionMesh::AdoptMesh(Mesh* next) {
  if (next && next == mesh) {
    // The volume already holds a reference to this mesh, so the one passed in is released and
    // nothing is rebuilt.
    next->Release();
    return;
  }
  ReleaseResource(mesh);
  mesh = next;
  if (mesh) {
    if (!(mesh->GetFlags() & MESH_FACES_BUILT)) mesh->BuildFaces(kFaceCosineLimit);
    if (!mesh->IsConvex()) {
      LogPrintfTo("resource", "Mesh \"%s\" used for collision is not convex!", mesh->GetPath());
    }
  }
  RefreshCopy();
  MarkShapeChanged();
  SendEvent("propertychange", this, true);
}

// block[1] carries the id of the changed resource; any resource other than this volume's mesh is
// ignored, and unlike AdoptMesh no propertychange event is sent.
void CollisionMesh::OnResourceChanged(Word* block) {
  IdObject* changed = FindObjectById(ObjectId(block[1]));
  if (!mesh || changed != static_cast<IdObject*>(mesh)) return;
  // Faces are rebuilt only when the mesh had built them before.
  if (mesh->GetFlags() & MESH_FACES_BUILT) mesh->BuildFaces(kFaceCosineLimit);
  RefreshCopy();
  MarkShapeChanged();
}

void CollisionMesh::MarkShapeChanged() {
  // Clearing the cache flags makes the boxes recompute on next use, before the space reads the new
  // box.
  renderflags &= ~(RENDER_CACHE_OBB | RENDER_CACHE_AABB);
  UpdateShape();
  if (space) space->UpdateVolume(this);
}

// Every field is reset first, so with no mesh the shape is empty: no planes (point depth
// -FLT_MAX), no features, bound radius 0.
void CollisionMesh::RefreshCopy() {
  vertices.clear();
  triangles.clear();
  planes.clear();
  faces.clear();
  vertexMean = float3();
  boundRadius = 0.0f;
  verticesFinite = true;
  if (!mesh) return;
  const char* name = mesh->GetPath();
  const int vertexCount = mesh->GetVertexCount();
  vertices.reserve(size_t(std::max(vertexCount, 0)));
  for (int i = 0; i < vertexCount; ++i) vertices.push_back(mesh->GetVertexPoint(i));
  // A non-finite vertex blocks the mean, bound radius and mass below, but the vertices still serve
  // the support queries.
  verticesFinite = std::all_of(vertices.begin(), vertices.end(), IsFiniteVertex);
  if (!verticesFinite) LogPrintf("CollisionMesh: mesh \"%s\" has a vertex that is not a finite point", name);

  // The lock lasts to the end of the function, covering the triangle and face reads.
  IndexReadLock lock(mesh->GetIndexBuffer());
  const int triangleCount = mesh->GetTriangleCount();
  int degenerate = 0;
  for (int t = 0; t < triangleCount; ++t) {
    int3 triangle = mesh->GetTriangle(t);
    // A triangle naming a missing vertex is left out of everything.
    if (unsigned(triangle.x) >= vertices.size() || unsigned(triangle.y) >= vertices.size() ||
        unsigned(triangle.z) >= vertices.size()) {
      ++degenerate;
      continue;
    }
    // A triangle without a usable normal is kept for mass and drawing but gets no plane, so
    // triangles and planes may differ in count.
    triangles.push_back(triangle);
    float3 normal = mesh->GetTriangleNormal(t);
    // A unit normal passes the 0.5 test and the zero normal of a triangle without area fails it;
    // the plane passes through the triangle's first vertex.
    if (normal.LengthSquared() > 0.5f && IsFiniteVertex(normal)) {
      planes.push_back({vertices[size_t(triangle.x)], normal});
    } else {
      ++degenerate;
    }
  }
  if (triangleCount <= 0 && vertexCount > 0) LogPrintf("CollisionMesh: mesh \"%s\" has no triangles", name);
  if (degenerate > 0) {
    LogPrintf("CollisionMesh: mesh \"%s\" has %d triangles without area or with bad indices", name, degenerate);
  }

  const MeshFaceList& list = mesh->GetFaceList();
  for (int f = 0; f < list.GetFaceCount(); ++f) {
    const MeshPolygon& source = list.GetFace(f);
    Face face;
    face.normal = source.normal;
    face.flags = source.flags;
    // Outline indices beyond the copied vertices are dropped, so a face may end with fewer than
    // three points; GetSupportFeature skips such faces.
    for (uint32_t v : source.outline) {
      if (v < vertices.size()) face.points.push_back(vertices[v]);
    }
    faces.push_back(std::move(face));
  }

  if (!vertices.empty() && verticesFinite) {
    float3 sum;
    for (const float3& v : vertices) sum += v;
    // The bound sphere centres on the vertex mean, not the box centre: vertices (0,0,0), (2,0,0)
    // give mean (1,0,0) and radius 1.
    vertexMean = sum / float(vertices.size());
    float largest = 0.0f;
    for (const float3& v : vertices) largest = std::max(largest, (v - vertexMean).LengthSquared());
    boundRadius = std::sqrt(largest);
  }
}

// --- shape operations ------------------------------------------------------------

float3 CollisionMesh::GetBoundCenter() { return LocalToWorld(vertexMean); }

// Returns -1 when there are no vertices or every dot product is NaN.
int CollisionMesh::SupportIndex(const float3& local) const {
  int best = -1;
  float bestValue = -FLT_MAX;
  for (size_t i = 0; i < vertices.size(); ++i) {
    float value = vertices[i].Dot(local);
    // NaN never wins; the first of equal values does.
    if (best < 0 ? value >= bestValue : value > bestValue) {
      best = int(i);
      bestValue = value;
    }
  }
  return best;
}

float3 CollisionMesh::GetSupportPoint(const float3& direction) {
  int best = SupportIndex(WorldDirToLocal(direction));
  // Without a support vertex the result is the zero vector.
  return best < 0 ? float3() : LocalToWorld(vertices[size_t(best)]);
}

float CollisionMesh::GetSupportDistance(const float3& direction) { return GetSupportPoint(direction).Dot(direction); }

// Depth is minus the largest signed distance to any triangle plane, so it is positive inside a
// convex mesh: at the centre of a unit cube every distance is -0.5, giving depth 0.5. With no
// planes normalOut is left untouched.
float CollisionMesh::GetPointDepth(const float3& point, float3* normalOut) {
  if (planes.empty()) return -FLT_MAX;
  float3 local = WorldToLocal(point);
  const Plane* best = nullptr;
  float largest = -FLT_MAX;
  for (const Plane& plane : planes) {
    float s = (local - plane.point).Dot(plane.normal);
    if (!best || s > largest) {
      best = &plane;
      largest = s;
    }
  }
  if (normalOut) *normalOut = LocalDirToWorld(best->normal);
  return -largest;
}

// Faces with any flag set are skipped; the best face must lie within 60 degrees of the direction
// and have 3 to kMaxFeatureVertices points to become a polygon.
const SupportFeature* CollisionMesh::GetSupportFeature(const float3& direction) {
  if (!mesh || vertices.empty()) return nullptr;
  float3 local = WorldDirToLocal(direction);
  const Face* best = nullptr;
  float largest = -1.0f;
  for (const Face& face : faces) {
    if (face.flags != 0) continue;
    float value = face.normal.Dot(local);
    if (value > largest) {
      largest = value;
      best = &face;
    }
  }
  if (best && largest >= kFeatureCosine && best->points.size() >= 3 &&
      best->points.size() <= size_t(kMaxFeatureVertices)) {
    MeshPolygonRecord& record = g_polygons.Next();
    record.count = int32(best->points.size());
    for (int32 i = 0; i < record.count; ++i) record.storage[i] = LocalToWorld(best->points[size_t(i)]);
    record.vertices = record.storage;
    record.normal = LocalDirToWorld(best->normal);
    UpdatePolygonWinding(record);
    return &record;
  }
  // No face near the direction (a tip or an edge leads): the support vertex
  // alone, so a mesh standing on a corner still gets its contact.
  int vertex = SupportIndex(local);
  if (vertex < 0) return nullptr;
  PointFeature& point = g_points.Next();
  point.point = LocalToWorld(vertices[size_t(vertex)]);
  // The point feature's normal is the query direction as passed in.
  point.normal = direction;
  return &point;
}

float3 CollisionMesh::GetFaceNormal(int face) {
  // A face index out of range gives the zero vector.
  if (face < 0 || face >= int(faces.size())) return float3();
  return LocalDirToWorld(faces[size_t(face)].normal);
}

void CollisionMesh::ComputeOBB() {
  if (vertices.empty()) {
    obb = AABB{};
    return;
  }
  // Starting from the first vertex keeps the default-box corners out of the result.
  obb = AABB{vertices[0], vertices[0]};
  for (const float3& v : vertices) obb.AddPoint(v);
}

void CollisionMesh::ComputeAABB() {
  if (vertices.empty()) {
    float3 centre = GetWorldPos();
    // An empty mesh collapses to a point at the node's world position.
    aabb = AABB{centre, centre};
    return;
  }
  float3 first = LocalToWorld(vertices[0]);
  aabb = AABB{first, first};
  // Each vertex is transformed, giving a box fitted to the world-space points.
  for (const float3& v : vertices) aabb.AddPoint(LocalToWorld(v));
}

// Mass properties: the solid of a small closed mesh, else the box of its vertices.
void CollisionMesh::UpdateShape() {
  // Mass and inertia are cleared first, so each early exit leaves zero mass; TouchBodyInertia runs
  // on every path.
  localCentre = float3();
  mass = 0.0f;
  for (float3& row : inertia) row = float3();
  if (!mesh || vertices.empty() || !verticesFinite) {
    TouchBodyInertia();
    return;
  }
  bool closed = false;
  if (int(vertices.size()) <= kClosedMaxVertices && !triangles.empty()) {
    if (!(mesh->GetFlags() & MESH_POSITION_INDEX)) mesh->BuildPositionIndex();
    const std::vector<uint32_t>& shared = mesh->GetPositionIndex();
    // Welded position numbers 0..31 in order of first appearance.
    std::vector<int> slot(vertices.size(), -1);
    int positions = 0;
    for (size_t v = 0; v < vertices.size() && positions <= kClosedMaxPositions; ++v) {
      uint32_t root = v < shared.size() ? shared[v] : uint32_t(v);
      if (root < v && slot[root] >= 0) {
        slot[v] = slot[root];
      } else {
        slot[v] = positions++;
      }
    }
    if (positions <= kClosedMaxPositions) {
      uint32_t edges[kClosedMaxPositions] = {};
      for (const int3& t : triangles) {
        int corners[3] = {slot[size_t(t.x)], slot[size_t(t.y)], slot[size_t(t.z)]};
        for (int k = 0; k < 3; ++k) {
          int a = corners[k], b = corners[(k + 1) % 3];
          if (a == b) continue;
          // Each edge toggles one bit, so the mesh counts as closed only when every welded edge is
          // used an even number of times: a tetrahedron's edges each appear twice and clear, a
          // lone triangle leaves three bits set. Edges collapsed by welding are ignored.
          edges[std::min(a, b)] ^= 1u << std::max(a, b);
        }
      }
      closed = std::all_of(std::begin(edges), std::end(edges), [](uint32_t row) { return row == 0; });
    }
  }
  float volume = 0.0f;
  float moments[3] = {0.0f, 0.0f, 0.0f};  // Mxx, Myy, Mzz
  float products[3] = {0.0f, 0.0f, 0.0f};  // Myz, Mzx, Mxy
  if (closed) {
    // Summed in double: thin solids cancel most of their parts.
    double sum = 0.0, moment[3] = {0.0, 0.0, 0.0};
    // Each triangle forms a tetrahedron with the origin; volume is the sum of their signed volumes
    // and the centre is their centroids (a + b + c) / 4 weighted by volume. A zero volume divides
    // by 1 instead.
    for (const int3& t : triangles) {
      const float3& a = vertices[size_t(t.x)];
      const float3& b = vertices[size_t(t.y)];
      const float3& c = vertices[size_t(t.z)];
      double part = DeterminantDouble(a, b, c) / 6.0;
      sum += part;
      for (int i = 0; i < 3; ++i)
        moment[i] += (double(AxisComponent(a, i)) + AxisComponent(b, i) + AxisComponent(c, i)) * 0.25 * part;
    }
    volume = float(sum);
    double divisor = sum != 0.0 ? sum : 1.0;
    localCentre = float3(float(moment[0] / divisor), float(moment[1] / divisor), float(moment[2] / divisor));
    // Second pass about the centre: per tetrahedron, w is six times its volume times density,
    // giving second moments w(...)/60 and products w(...)/120.
    for (const int3& t : triangles) {
      float3 a = vertices[size_t(t.x)] - localCentre;
      float3 b = vertices[size_t(t.y)] - localCentre;
      float3 c = vertices[size_t(t.z)] - localCentre;
      float w = Determinant(a, b, c) * density;
      for (int i = 0; i < 3; ++i) {
        float ai = AxisComponent(a, i), bi = AxisComponent(b, i), ci = AxisComponent(c, i);
        moments[i] += w * (ai * ai + bi * bi + ci * ci + ai * bi + ai * ci + bi * ci) / 60.0f;
        int j = (i + 1) % 3, k = (i + 2) % 3;
        float aj = AxisComponent(a, j), bj = AxisComponent(b, j), cj = AxisComponent(c, j);
        float ak = AxisComponent(a, k), bk = AxisComponent(b, k), ck = AxisComponent(c, k);
        products[i] += w *
                       (2.0f * aj * ak + 2.0f * bj * bk + 2.0f * cj * ck + aj * bk + ak * bj + aj * ck + ak * cj +
                        bj * ck + bk * cj) /
                       120.0f;
      }
    }
  } else {
    float3 low = vertices[0], high = vertices[0];
    for (const float3& v : vertices) {
      low = float3(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
      high = float3(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
    }
    // Example: a 2 x 2 x 2 box at density 1 gives mass 8, each moment 8*4/12 = 8/3, and diagonal
    // inertia 16/3.
    float3 e = high - low;
    volume = e.x * e.y * e.z;
    localCentre = low + e * 0.5f;
    float boxMass = density * volume;
    if (boxMass != 0.0f) {
      for (int i = 0; i < 3; ++i) moments[i] = AxisComponent(e, i) * AxisComponent(e, i) * boxMass / 12.0f;
    }
  }
  mass = density * volume;
  // Each diagonal term sums the other two axes' second moments; the off-diagonal terms are the
  // negated products.
  inertia[0] = float3(moments[1] + moments[2], -products[2], -products[1]);
  inertia[1] = float3(-products[2], moments[0] + moments[2], -products[0]);
  inertia[2] = float3(-products[1], -products[0], moments[0] + moments[1]);
  TouchBodyInertia();
}

bool CollisionMesh::ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) {
  if (!mesh || !(query.flags & COLINFO_COLLISION) || (collflags & query.mask) != query.testValue) return false;
  float3 centre = LocalToWorld(vertexMean);
  // s is the projection of the bound centre on the line; a centre more than boundRadius behind the
  // start, or farther than boundRadius from the line, rejects before the mesh is tested.
  float s = (centre - start).Dot(direction);
  if (s < -boundRadius) return false;
  if ((centre - start - direction * s).LengthSquared() > boundRadius * boundRadius) return false;
  float3 localStart = WorldToLocal(start);
  float3 localDirection = WorldDirToLocal(direction);
  float3 normal;
  int part = 0;
  float t = mesh->IntersectRay(localStart, localDirection, &normal, &part);
  // Also rejects a NaN distance, since the comparison fails for it.
  if (!(t < FLT_MAX)) return false;
  // The hit measured in the world, so a scaled node reports world distances.
  float distance = (LocalToWorld(localStart + localDirection * t) - start).Dot(direction);
  bool inside = (start - centre).LengthSquared() <= boundRadius * boundRadius;
  // For a single-sided mesh, a back-face hit from a start inside the bound sphere is reported at
  // distance 0, as a start inside the solid.
  if ((part & kMeshHitBackFace) && !(renderflags & RENDER_DOUBLESIDED) && inside) distance = 0.0f;
  query.candidate.distance = distance;
  query.candidate.part = uint32(part);
  query.candidate.point = start + direction * distance;
  if (query.flags & COLINFO_GET_NORMAL) query.candidate.normal = LocalDirToWorld(normal);
  return true;
}

// The triangles' edges in the node's frame; the rendering seam draws lines
// only, so the filled triangles wait for debug triangles.
void CollisionMesh::DrawShape() {
  // Drawn only in wireframe; the vertices stay local because the world transform is set first, and
  // the alpha byte is forced to full.
  if (!(renderflags & RENDER_WIREFRAME) || triangles.empty()) return;
  RenderServices& services = GetRenderServices();
  services.SetWorldTransform(*GetWorldMatrix());
  uint32 colour = GetDrawColor() | 0xFF000000;
  for (const int3& t : triangles) {
    const float3& a = vertices[size_t(t.x)];
    const float3& b = vertices[size_t(t.y)];
    const float3& c = vertices[size_t(t.z)];
    services.DrawDebugLine(a, b, colour);
    services.DrawDebugLine(b, c, colour);
    services.DrawDebugLine(c, a, colour);
  }
}

// --- registration ------------------------------------------------------------------

void RegisterCollisionMeshClass() {
  if (CollisionMesh::ClassRecord) return;
  // The parent class is registered first, since its record is read below.
  RegisterCollisionVolumeClass();
  auto* type = new ClassType("CollisionMesh", &CreateCollisionMesh, &CollisionMesh::ClassRecord);
  CollisionMesh::ClassRecord = type;
  type->SetParent(CollisionVolume::ClassRecord);
  type->SetCategory(CollisionVolume::ClassRecord->GetCategory().c_str());
  type->AddProperty("mesh:mesh", new ResourceProperty, Getter<&CollisionMesh::GetMeshName>,
                    Setter<&CollisionMesh::SetMesh>);
  // Subscribing the class routes every resourcechanged event to OnResourceChanged, which filters
  // for its own mesh.
  type->AddMethod("resourcechanged(entity)", Native<&CollisionMesh::OnResourceChanged>, FUNCTION_HANDLER);
  SubscribeClassToEvent("resourcechanged", type);
  RegisterFeatureRing(&g_polygons);
  RegisterFeatureRing(&g_points);
  // Meshes are the shape that hands out a tip as a point feature.
  RegisterFeatureCollider(FEATURE_POINT, FEATURE_POINT, &CollidePointPoint);
}
