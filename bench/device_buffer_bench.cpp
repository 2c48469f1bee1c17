// Filling 10,000 particle quads (40,000 vertices of position, colour and texture
// coordinates, 24 bytes each) a frame and handing them to the OpenGL backend, headless
// on Mesa's software renderer: through DeviceVertexBuffer's typed span, its bulk
// writer (whole vertices, a few hundred a call, as a particle system writes them) and
// its per-vertex writers, each filling the dynamic buffer directly (StartDirectFill:
// the writes land in the mapped GL buffer, the upload only unmaps) and through the
// array (written there, copied into a Discard lock at upload), against the same bytes
// written straight into a GL buffer mapped for writing with its old contents given
// up (for the bulk writer, copied there from the same batches). Every frame ends in glFinish so the upload's work is counted. One more run shows
// the per-vertex writers into the array alone.
//
// The hand-written frame needs OpenGL itself, so it borrows the backend's entry-point
// table; nothing else outside the platform layer does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <span>

#include "InterleavedMain.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

namespace {

constexpr int kQuads = 10000;
constexpr int kVertices = 4 * kQuads;
constexpr uint32_t kFormat = VERTEX_POS | VERTEX_DIFFUSE | VERTEX_UV1;

struct Vertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(Vertex) == 24);

// Quad q's corner k: a small square on a grid, a colour that changes per quad and
// frame, the corner's texture coordinates.
struct Corner {
  float x, y, z, u, v;
  uint32_t colour;
};
inline Corner CornerOf(int q, int k, uint32_t frame) {
  float cx = float(q % 100) * 0.02f - 1.0f, cy = float(q / 100) * 0.02f - 1.0f;
  float u = float(k & 1), v = float(k >> 1);
  return {cx + u * 0.01f, cy + v * 0.01f, 0.5f, u, v, 0xFF000000u | ((uint32_t(q) * 2654435761u + frame) >> 8)};
}

struct Setup {
  std::unique_ptr<DirectX9Device> device;
  GfxBackend previous = GetGfxBackend();

  bool Make() {
    ResetDeviceObjectHooks();
    SelectGfxBackend(GfxBackend::OpenGL);
    device = std::make_unique<DirectX9Device>();
    if (!device->Init(INIT_DEPTH, nullptr, 64, 64)) return false;
    InstallDeviceVertexBufferHooks();
    return true;
  }
  const GlFunctions& Gl() const { return static_cast<GlDevice*>(device->GetGfxDevice())->Gl(); }
  ~Setup() {
    device.reset();
    ResetDeviceObjectHooks();
    SelectGfxBackend(previous);
  }
};

// How the quads reach the buffer: the per-vertex writers; the bulk writer, a batch
// at a time made in a small array that stays in the cache; or written in place
// through the buffer's typed span.
enum class Writer { PerVertex, Bulk, Span };

// Direct: the frame fills the device buffer in place; else the array, uploaded after.
enum class Fill { Direct, Array, ArrayWithoutUpload };

void WriteQuads(benchmark::State& state, Writer writer, Fill fill) {
  const bool upload = fill != Fill::ArrayWithoutUpload;
  Setup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  std::unique_ptr<DeviceVertexBuffer> buffer(setup.device->CreateVertexBuffer());
  if (!buffer || !buffer->Create(kVertices, kFormat, VERTEX_USAGE_DYNAMIC | VERTEX_USAGE_START_EMPTY)) {
    state.SkipWithError("no vertex buffer");
    return;
  }
  constexpr int kBatchQuads = 100;  // divides kQuads
  Vertex batch[4 * kBatchQuads];
  uint32_t frame = 0;
  for (auto _ : state) {
    int first = 0;
    if (fill == Fill::Direct) {
      buffer->StartDirectFill(kVertices);
    } else {
      buffer->Clear();
      first = buffer->Reserve(kVertices);
    }
    std::span<Vertex> vertices;
    if (writer == Writer::Span) vertices = buffer->WritableVertices<Vertex>(first, kVertices);
    for (int q = 0; q < kQuads; ++q) {
      for (int k = 0; k < 4; ++k) {
        int i = 4 * q + k;
        Corner c = CornerOf(q, k, frame);
        switch (writer) {
          case Writer::PerVertex:
            buffer->SetPosition(first + i, c.x, c.y, c.z);
            buffer->SetDiffuse(first + i, 0, c.colour);
            buffer->SetUV(first + i, 0, c.u, c.v);
            break;
          case Writer::Bulk: batch[i % (4 * kBatchQuads)] = {c.x, c.y, c.z, c.colour, c.u, c.v}; break;
          case Writer::Span: vertices[size_t(i)] = {c.x, c.y, c.z, c.colour, c.u, c.v}; break;
        }
      }
      if (writer == Writer::Bulk && (q + 1) % kBatchQuads == 0)
        buffer->WriteVertices(first + 4 * (q + 1 - kBatchQuads), std::span<const Vertex>(batch));
    }
    if (upload) {
      if (!buffer->Upload()) {
        state.SkipWithError("upload failed");
        break;
      }
      setup.Gl().Finish();
    }
    ++frame;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}

void DeviceVertexSpanWriter(benchmark::State& state) { WriteQuads(state, Writer::Span, Fill::Direct); }
void DeviceVertexBulkWriters(benchmark::State& state) { WriteQuads(state, Writer::Bulk, Fill::Direct); }
void DeviceVertexWriters(benchmark::State& state) { WriteQuads(state, Writer::PerVertex, Fill::Direct); }
void DeviceVertexSpanWriterViaArray(benchmark::State& state) { WriteQuads(state, Writer::Span, Fill::Array); }
void DeviceVertexBulkWritersViaArray(benchmark::State& state) { WriteQuads(state, Writer::Bulk, Fill::Array); }
void DeviceVertexWritersViaArray(benchmark::State& state) { WriteQuads(state, Writer::PerVertex, Fill::Array); }
void DeviceVertexWritersWithoutUpload(benchmark::State& state) {
  WriteQuads(state, Writer::PerVertex, Fill::ArrayWithoutUpload);
}

// The hand-written frame: the vertices written in place in the mapped buffer, or,
// as the bulk writer's callers do, made a batch at a time in a small array and copied.
void MapAndWrite(benchmark::State& state, bool batches) {
  Setup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const GlFunctions& gl = setup.Gl();
  GLuint name = 0;
  gl.GenBuffers(1, &name);
  gl.BindBuffer(GL_COPY_WRITE_BUFFER, name);
  gl.BufferData(GL_COPY_WRITE_BUFFER, kVertices * sizeof(Vertex), nullptr, GL_DYNAMIC_DRAW);
  uint32_t frame = 0;
  for (auto _ : state) {
    gl.BindBuffer(GL_COPY_WRITE_BUFFER, name);
    auto* vertices = static_cast<Vertex*>(gl.MapBufferRange(GL_COPY_WRITE_BUFFER, 0, kVertices * sizeof(Vertex),
                                                            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    if (!vertices) {
      state.SkipWithError("map failed");
      break;
    }
    constexpr int kBatchQuads = 100;
    Vertex batch[4 * kBatchQuads];
    for (int q = 0; q < kQuads; ++q) {
      for (int k = 0; k < 4; ++k) {
        Corner c = CornerOf(q, k, frame);
        (batches ? batch[(4 * q + k) % (4 * kBatchQuads)] : vertices[4 * q + k]) = {c.x, c.y, c.z, c.colour, c.u, c.v};
      }
      if (batches && (q + 1) % kBatchQuads == 0)
        std::memcpy(vertices + 4 * (q + 1 - kBatchQuads), batch, sizeof(batch));
    }
    gl.UnmapBuffer(GL_COPY_WRITE_BUFFER);
    gl.Finish();
    ++frame;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
  gl.DeleteBuffers(1, &name);
}

void MappedGlBuffer(benchmark::State& state) { MapAndWrite(state, false); }
void MappedGlBufferFromBatches(benchmark::State& state) { MapAndWrite(state, true); }

}  // namespace

BENCHMARK(DeviceVertexSpanWriter)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceVertexBulkWriters)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceVertexWriters)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceVertexSpanWriterViaArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceVertexBulkWritersViaArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceVertexWritersViaArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceVertexWritersWithoutUpload)->Unit(benchmark::kMicrosecond);
BENCHMARK(MappedGlBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(MappedGlBufferFromBatches)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return RunInterleaved(argc, argv); }
