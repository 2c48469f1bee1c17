#pragma once
// SpriteRun: consecutive sprites of a render list that draw with the same device
// state are drawn with one call. A sprite's Render appends its vertices (and its
// indices, moved to where its vertices land) to the run of the render target
// drawing it instead of drawing its own mesh; the target flushes the run before
// anything else draws and at the end of every list, so the order of drawing stays
// that of the list. The run's mesh is a copy of the first sprite's mesh with the
// run's buffers, so it draws with exactly that mesh's states; a sprite whose
// states, vertex format or texture addressing differ flushes the run and starts
// the next one. Sprites of one world share it. Sprites whose worlds differ (3D
// sprites, one after the other in depth order) join a run that carries each
// sprite's world-view matrix in its vertices (VERTEX_WORLDVIEW), made with the
// device's own product, so every vertex goes through the same multiplication as
// when drawn alone; that takes meshes in world coordinates drawn without a shader.
// The run's vertices go up into the shared streaming buffer in one piece. A run of
// one sprite draws that sprite's own mesh, with the state it has recorded, as
// without runs. Each sprite drawn counts as one model rendered, as before.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ObjectId.h"
#include "core/math/Matrix4.h"

class DeviceIndexBuffer;
class DeviceMesh;
class DeviceVertexBuffer;

class SpriteRun {
 public:
  // The most vertices and indices one run holds (room for border sprites too, 54
  // indices to 16 vertices); a sprite that would pass them flushes the run first.
  static constexpr int kMaxVertices = 16384;
  static constexpr int kMaxIndices = kMaxVertices * 9 / 2;

  SpriteRun();
  ~SpriteRun();
  SpriteRun(const SpriteRun&) = delete;
  SpriteRun& operator=(const SpriteRun&) = delete;

  // Appends the mesh's geometry to the run (flushing it first when the mesh draws
  // differently). False when the mesh cannot go through a run (two streams, part
  // of its submeshes, no triangle list, too large, no device): the run is then
  // flushed and the caller draws the mesh itself. owner is the id of the node
  // owning the mesh (0: none), which must keep it until the run is flushed or die.
  bool Add(DeviceMesh& mesh, ObjectId owner);
  // Draws the pending run, if any; false when its draw failed.
  bool Flush();
  bool Pending() const { return sprites_ > 0; }

 private:
  // The mesh a joining one is compared with: the first sprite's, then the run's copy.
  const DeviceMesh& Reference() const;
  bool Joins(const DeviceMesh& mesh) const;
  // Makes the run's mesh a copy of the first sprite's with its geometry in the run,
  // the worlds in the vertices when the second sprite's world differs.
  bool Start(DeviceMesh& first, const DeviceMesh& second);
  bool Append(DeviceMesh& mesh);
  bool EnsureBuffers();
  // Vertices a run of that mesh's format may hold.
  static int CapacityFor(const DeviceMesh& mesh, bool worldsInVertices);

  // An index buffer of the run and a copy of what went up into it (only the run
  // writes it, so the copy stands for it).
  struct IndexList {
    std::unique_ptr<DeviceIndexBuffer> buffer;
    std::vector<uint32_t> written;
  };
  // A frame of long lists draws several runs one after the other (a run holds at
  // most kMaxVertices); each keeps a list of its own, so a frame of the same
  // sprites uploads no indices at all instead of the runs' lists in turn.
  static constexpr int kIndexLists = 4;
  // The list holding the pending indices, else the one next in turn, refilled;
  // null when the device made no buffer.
  DeviceIndexBuffer* IndicesForFlush();

  std::unique_ptr<DeviceVertexBuffer> vertices_;
  IndexList indexLists_[kIndexLists];
  int nextIndexList_ = 0;
  std::unique_ptr<DeviceMesh> mesh_;  // goes before the buffers it draws
  std::vector<uint32_t> pendingIndices_;
  DeviceMesh* first_ = nullptr;  // the first sprite's own mesh
  ObjectId firstOwner_ = 0;
  bool worldsInVertices_ = false;
  Matrix4 view_;  // the view the run's world-view matrices were made with
  int sprites_ = 0;
  int vertexCount_ = 0;
  int indexCount_ = 0;
};

// Whether render targets hand sprites to their runs (on at start); off, every
// sprite draws its own mesh, which tests and benchmarks compare against.
void SetSpriteRunsEnabled(bool enabled);
bool SpriteRunsEnabled();
