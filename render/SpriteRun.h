#pragma once
// SpriteRun: consecutive sprites of a render list that draw with the same device
// state are drawn with one call. A sprite's Render appends its vertices (and its
// indices, moved to where its vertices land) to the run of the render target
// drawing it instead of drawing its own mesh; the target flushes the run before
// anything else draws and at the end of every list, so the order of drawing stays
// that of the list. The run's mesh is a copy of the first sprite's mesh with the
// run's buffers, so it draws with exactly that mesh's states; a sprite whose
// states, vertex format, texture addressing or world differ flushes the run and
// starts the next one. The run's vertices go up into the shared streaming buffer
// in one piece. Each sprite drawn counts as one model rendered, as before.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

class DeviceIndexBuffer;
class DeviceMesh;
class DeviceVertexBuffer;

class SpriteRun {
 public:
  // The most vertices and indices one run holds; a sprite that would pass them
  // flushes the run first.
  static constexpr int kMaxVertices = 16384;
  static constexpr int kMaxIndices = 6 * kMaxVertices / 4 * 3;

  SpriteRun();
  ~SpriteRun();
  SpriteRun(const SpriteRun&) = delete;
  SpriteRun& operator=(const SpriteRun&) = delete;

  // Appends the mesh's geometry to the run (flushing it first when the mesh draws
  // differently). False when the mesh cannot go through a run (two streams, part
  // of its submeshes, no triangle list, too large, no device): the run is then
  // flushed and the caller draws the mesh itself.
  bool Add(DeviceMesh& mesh);
  // Draws the pending run, if any; false when its draw failed.
  bool Flush();
  bool Pending() const { return sprites_ > 0; }
  // Runs drawn since the run was made (tests).
  int GetDrawCount() const { return draws_; }

 private:
  bool Joins(const DeviceMesh& mesh) const;
  bool Start(const DeviceMesh& mesh);
  bool EnsureBuffers();

  std::unique_ptr<DeviceMesh> mesh_;
  std::unique_ptr<DeviceVertexBuffer> vertices_;
  std::unique_ptr<DeviceIndexBuffer> indices_;
  std::vector<uint32_t> pendingIndices_;
  int sprites_ = 0;
  int draws_ = 0;
};

// Whether render targets hand sprites to their runs (on at start); off, every
// sprite draws its own mesh, which tests and benchmarks compare against.
void SetSpriteRunsEnabled(bool enabled);
bool SpriteRunsEnabled();
