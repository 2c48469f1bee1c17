#pragma once
// DebugBatch: immediate-mode debug geometry (lines, triangles, glyph quads) in
// one vertex buffer, one index buffer and one device mesh that draws them.
// Writers append primitives; Flush draws everything appended since the last
// flush in one draw call and empties the batch.
//
// 3D positions are transformed by the render device's world matrix in force
// when the batch is drawn (the mesh keeps the device's world matrix): give
// world coordinates, or set the frame first (SetWorldTransform, DebugDraw.h).
// 2D positions are screen pixels (z 0, rhw 1). Colours are 0xAARRGGBB.
//
// A full batch grows: its buffers are made again at twice the size with their
// contents kept, up to kMaxVertices vertices and kMaxIndices indices. Past that
// the primitive is dropped whole (logged once per batch); a primitive is never
// half written. Growing never draws, so batches filled outside the render pass
// (annotations, collision views) stay undrawn until their owner flushes.
// A batch in the zero state (before Create, after Release) takes nothing.
//
// Writers write straight into the buffers' memory and count what they wrote
// in the batch; the buffers' own counts catch up when the batch is drawn,
// cleared, grown, or its buffers are asked for (GetVertexBuffer,
// GetIndexBuffer). Appending a primitive that fits is a bounds check and the
// stores.
//
// Segment counts of the round shapes are clamped to kMinSegments..kMaxSegments
// (logged once per batch). Main thread only.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Types.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class DeviceIndexBuffer;
class DeviceMesh;
class DeviceVertexBuffer;

// Format words of the batches: the VERTEX_* format in the low 16 bits, vertex
// usage bits above (0x40000 dynamic, 0x80000 start empty, 0x10000 kept for the
// owner: the line batches carry it).
constexpr uint32 kDebugFormatTriangles3D = 0xC0009;  // position, diffuse
constexpr uint32 kDebugFormatLines3D = 0xD0009;
constexpr uint32 kDebugFormatTriangles2D = 0xC000A;  // x, y, z, rhw, diffuse
constexpr uint32 kDebugFormatLines2D = 0xD000A;
constexpr uint32 kDebugFormatTextured2D = 0xC002A;  // x, y, z, rhw, diffuse, uv
// Index modes: dynamic, starting empty, of one primitive kind.
constexpr uint32 kDebugIndexTriangles = 8;
constexpr uint32 kDebugIndexLines = 9;

// Device render flags of the flushes: blend, z-write and z-test; blend and
// bilinear (text); blend alone (2D triangles, no depth writing).
constexpr uint32 kDebugFlushFlags = 0x809;
constexpr uint32 kDebugTextFlushFlags = 0x201;
constexpr uint32 kDebugFlush2DFlags = 0x1;

// A full turn as the cylinder wrappers pass it, and the sweep below which a
// cylinder is a pie with sides.
constexpr float kDebugFullTurn = 6.2831855f;
constexpr float kDebugPieSweepLimit = 6.283085f;

class DebugBatch {
 public:
  static constexpr int kMaxVertices = 1048576;
  static constexpr int kMaxIndices = 4 * kMaxVertices;
  static constexpr int kMinSegments = 3;
  static constexpr int kMaxSegments = 256;

  DebugBatch();
  ~DebugBatch();
  DebugBatch(const DebugBatch&) = delete;
  DebugBatch& operator=(const DebugBatch&) = delete;

  // Makes the three device objects through the render device on first use and
  // sizes the buffers; the mesh draws them with flags 0x809, one untextured
  // layer, keeping the device's world matrix. False (logged) without a render
  // device or when a buffer cannot be made.
  bool Create(int vertexCapacity, int indexCapacity, uint32 formatWord, uint32 indexMode);
  // Deletes the three objects; the batch is in the zero state again.
  void Release();
  // Empties both buffers without drawing.
  void Clear();
  // Draws what the batch holds with the device render flags given and empties
  // it; true without drawing when it holds no vertex.
  bool Flush(uint32 deviceRenderFlags);
  // Writes quad indices (b, b+2, b+1), (b, b+3, b+2), b = 4 x quad, for `quads`
  // quads from vertex 0 without counting them (AddText sets the count). They
  // are written again whenever the batch grows, to cover its vertices.
  bool FillQuadIndices(int quads);

  // --- writers: each appends one primitive or nothing ---
  void AddLine(const float3& from, const float3& to, uint32 colour);
  void AddLine2D(float x0, float y0, float x1, float y1, uint32 colour);
  void AddTriangle(const float3& a, const float3& b, const float3& c, uint32 colour);
  void AddTriangle2D(float x0, float y0, float x1, float y1, float x2, float y2, uint32 colour);
  // Lines p0-p1, p1-p2, p2-p3, p3-p0.
  void AddQuadOutline(const float3& p0, const float3& p1, const float3& p2, const float3& p3, uint32 colour);
  void AddQuadOutline2D(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                        uint32 colour);
  // The outline (x0,y0)-(x1,y0)-(x1,y1)-(x0,y1)-(x0,y0) as four lines.
  void AddRect2D(float x0, float y0, float x1, float y1, uint32 colour);
  // Triangles (x0,y0), (x1,y0), (x1,y1) and (x0,y0), (x1,y1), (x0,y1) of the
  // rectangle with its corners sorted, facing the viewer.
  void AddFilledRect2D(float x0, float y0, float x1, float y1, uint32 colour);
  // Lines p-(s,s) to p+(s,s) and p+(s,-s) to p+(-s,s).
  void AddCross2D(const float2& point, float halfSize, uint32 colour);
  // Glyph quads of the default font from (x, y); the first text gives layer 0
  // the font's page. Nothing without a default font.
  void AddText(float x, float y, const char* text, uint32 colour);
  // The box from -size/2 to +size/2 around the origin: 12 edges, or 12 triangles.
  void AddWireBox(float sizeX, float sizeY, float sizeZ, uint32 colour);
  void AddSolidBox(float sizeX, float sizeY, float sizeZ, uint32 colour);
  // The unit cube scaled by size, turned by the orientation and moved to centre.
  void AddWireBoxAt(const float3& centre, const float3& size, const quaternion& orientation, uint32 colour);
  // The 12 edges of the octahedron with corners at +-size along each axis.
  void AddDiamond(float x, float y, float z, float size, uint32 colour);
  // Three closed circles of n segments: in the XY, YZ and XZ planes.
  void AddCircle(float x, float y, float z, float radius, uint32 colour, int n);
  // 16 points in the XY plane: a closed ring of lines, or 14 fanned triangles.
  void AddDisc(float x, float y, float z, float radius, bool filled, uint32 colour);
  // Latitude rings every 2*pi/n from the south pole (-z) up to pi/2 + 0.01.
  void AddSolidSphere(float x, float y, float z, float radius, uint32 colour, int n);
  // A cylinder along z around (x, y, z): n + 1 points from the start angle over
  // the sweep on each end circle; a sweep below a full turn adds the pie sides.
  void AddWireCylinder(float x, float y, float z, float radius, float height, float startAngle, float sweep, int n,
                       uint32 colour);
  void AddSolidCylinder(float x, float y, float z, float radius, float height, float startAngle, float sweep, int n,
                        uint32 colour);
  // A capsule along z around the origin: end rings at z = -+length/2 with
  // hemispheres beyond them.
  void AddWireCapsule(float radius, float length, uint32 colour, int n);
  void AddSolidCapsule(float radius, float length, uint32 colour, int n);

  // --- state ---
  bool IsCreated() const { return mesh_ != nullptr; }
  int GetVertexCount() const { return vertexEnd_; }
  int GetIndexCount() const { return indexEnd_; }
  int GetVertexCapacity() const;
  int GetIndexCapacity() const;
  // The buffers, their counts brought up to what the writers wrote.
  DeviceVertexBuffer* GetVertexBuffer();
  DeviceIndexBuffer* GetIndexBuffer();
  DeviceMesh* GetMesh() const { return mesh_.get(); }

 private:
  // Where one primitive goes: its reserved vertices, written one after the
  // other (position, rhw for 2D formats, colour), and its indices relative to
  // its first vertex.
  struct Room {
    float* vertex = nullptr;
    uint32_t* index = nullptr;
    uint32_t base = 0;
    int stride = 0;
    int diffuse = 0;
    bool rhw = false;
    float colourBits = 0;

    void Vertex(float x, float y, float z) {
      vertex[0] = x;
      vertex[1] = y;
      vertex[2] = z;
      if (rhw) vertex[3] = 1.0f;
      vertex[diffuse] = colourBits;
      vertex += stride;
    }
    void Vertex(const float3& p) { Vertex(p.x, p.y, p.z); }
    void Line(uint32_t a, uint32_t b) {
      index[0] = base + a;
      index[1] = base + b;
      index += 2;
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c) {
      index[0] = base + a;
      index[1] = base + b;
      index[2] = base + c;
      index += 3;
    }
  };

  // Reserves `vertices` vertices and `indices` indices, growing the buffers
  // when they are full; false (the batch unchanged) when there is no room.
  bool Open(int vertices, int indices, uint32 colour, Room& room) {
    if (vertexEnd_ + vertices > vertexCapacity_ || indexEnd_ + indices > indexCapacity_) {
      if (!MakeRoom(vertices, indices)) return false;
    }
    room.vertex = vertexWords_ + static_cast<size_t>(vertexEnd_) * static_cast<size_t>(stride_);
    room.index = indexWords_ + indexEnd_;
    room.base = static_cast<uint32_t>(vertexEnd_);
    room.stride = stride_;
    room.diffuse = diffuse_;
    room.rhw = rhw_;
    room.colourBits = std::bit_cast<float>(colour);
    vertexEnd_ += vertices;
    indexEnd_ += indices;
    return true;
  }
  // Room for `vertices` and `indices` more, growing when needed.
  bool MakeRoom(int vertices, int indices);
  // Brings the buffers' counts up to what the writers wrote.
  void Commit();
  // Takes the buffers' memory, capacities and counts after they were (re)made
  // or written by others; false when the memory cannot be had.
  bool Bind();
  bool GrowVertices(int needed);
  bool GrowIndices(int needed);
  void LogDropped(const char* why);
  // n within kMinSegments..kMaxSegments; a count outside is logged once.
  int ClampSegments(int n, const char* call);
  // Two triangles per cell between ring k and ring k + 1 of `rings` rings of n
  // vertices each, the outside facing out.
  static void GridTriangles(Room& room, int rings, int n);
  // The cylinder's points of one end circle, bottom or top.
  static float3 CylinderPoint(float x, float y, float z, float radius, float angle);

  std::unique_ptr<DeviceVertexBuffer> vertices_;
  std::unique_ptr<DeviceIndexBuffer> indices_;
  std::unique_ptr<DeviceMesh> mesh_;
  uint32 formatWord_ = 0;
  uint32 indexMode_ = 0;
  // Layout of a vertex, cached from the vertex buffer for the writers.
  int stride_ = 0;
  int diffuse_ = 0;
  bool rhw_ = false;
  // The buffers' memory from vertex 0 and index 0 (valid until they are made
  // again), their capacities, and how far the writers have written.
  float* vertexWords_ = nullptr;
  uint32_t* indexWords_ = nullptr;
  int vertexCapacity_ = 0;
  int indexCapacity_ = 0;
  int vertexEnd_ = 0;
  int indexEnd_ = 0;
  int quadIndices_ = 0;  // quads FillQuadIndices wrote, kept across growth
  bool droppedLogged_ = false;
  bool segmentsLogged_ = false;
};

