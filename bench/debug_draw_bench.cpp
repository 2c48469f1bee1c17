// Debug lines on the OpenGL backend, headless on Mesa's software renderer.
//
// 100,000 lines a frame (200,000 vertices of position and colour) appended
// through DebugBatch::AddLine to the global 3D line batch and drawn by one
// flush, against hand-written GL streaming the same vertices into one buffer
// (its old contents given up) and drawing them as lines with a program of
// position and colour.
//
// 1,000 DrawDebugLine calls a frame (one line, one flush each), against
// hand-written GL streaming each line's two vertices and drawing them on
// their own.
//
// Both sides draw with the identity transforms into the same 64 x 64 target,
// and every frame ends in glFinish, so the driver's work is counted. The
// hand-written side needs OpenGL itself, so it borrows the backend's
// entry-point table; nothing else outside the platform layer does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "GlBoxScene.h"
#include "render/DebugDraw.h"

using namespace platform;
using namespace glbench;

namespace {

constexpr int kManyLines = 100000;
constexpr int kImmediateLines = 1000;

struct LineVertex {
  float x, y, z;
  uint32_t colour;
};
static_assert(sizeof(LineVertex) == 16);

// Line i: a short stroke on a grid filling clip space, its colour changing
// per line and frame.
inline void LineOf(int i, uint32_t frame, LineVertex& from, LineVertex& to) {
  const float x = float(i % 316) * 0.0063f - 0.99f, y = float(i / 316) * 0.0063f - 0.99f;
  const uint32_t colour = 0xFF000000u | ((uint32_t(i) * 2654435761u + frame) >> 8);
  from = {x, y, 0.5f, colour};
  to = {x + 0.004f, y + 0.004f, 0.5f, colour};
}

struct DebugDrawSetup : GlDeviceSetup {
  bool Make() { return GlDeviceSetup::Make() && InitDebugDraw(); }
  ~DebugDrawSetup() { ReleaseDebugDraw(); }
};

// Makes the setup, then runs one frame a iteration, each ended by glFinish;
// `frame` answers false to stop with an error.
template <typename Setup, typename Frame>
void RunFrames(benchmark::State& state, Setup& setup, int itemsPerFrame, Frame frame) {
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  uint32_t number = 0;
  for (auto _ : state) {
    if (!frame(number++)) {
      state.SkipWithError("the frame failed");
      break;
    }
    setup.Gl().Finish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * itemsPerFrame);
}

void DebugBatchLinesOneFlush(benchmark::State& state) {
  DebugDrawSetup setup;
  RunFrames(state, setup, kManyLines, [&](uint32_t frame) {
    setup.device->BeginScene();
    DebugBatch& batch = *GetDebugLineBatch();
    for (int i = 0; i < kManyLines; ++i) {
      LineVertex from, to;
      LineOf(i, frame, from, to);
      batch.AddLine(float3(from.x, from.y, from.z), float3(to.x, to.y, to.z), from.colour);
    }
    const bool drawn = FlushDebugLines();
    setup.device->EndScene();
    return drawn;
  });
}

void DrawDebugLineThousandCalls(benchmark::State& state) {
  DebugDrawSetup setup;
  RunFrames(state, setup, kImmediateLines, [&](uint32_t frame) {
    setup.device->BeginScene();
    for (int i = 0; i < kImmediateLines; ++i) {
      LineVertex from, to;
      LineOf(i, frame, from, to);
      DrawDebugLine(float3(from.x, from.y, from.z), float3(to.x, to.y, to.z), from.colour);
    }
    setup.device->EndScene();
    return true;
  });
}

const char kLineVertexSource[] = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
uniform mat4 world;
uniform mat4 viewProjection;
out vec4 vColour;
void main() {
  gl_Position = vec4(position, 1.0) * world * viewProjection;
  vColour = colour;
}
)";

const char kLineFragmentSource[] = R"(#version 450
in vec4 vColour;
out vec4 fragColour;
void main() { fragColour = vColour; }
)";

// One program of position and colour, one vertex array over one streamed
// buffer of `capacity` line vertices.
struct GlLines {
  const GlFunctions& gl;
  GLuint vs = 0, fs = 0, program = 0, vao = 0, buffer = 0;
  GLint worldAt = -1, viewProjectionAt = -1;
  GLsizeiptr bytes = 0;

  GlLines(const GlFunctions& functions, int capacity)
      : gl(functions), bytes(GLsizeiptr(capacity) * GLsizeiptr(sizeof(LineVertex))) {
    program = Link(gl, kLineVertexSource, kLineFragmentSource, vs, fs);
    if (!program) return;
    worldAt = gl.GetUniformLocation(program, "world");
    viewProjectionAt = gl.GetUniformLocation(program, "viewProjection");
    gl.GenVertexArrays(1, &vao);
    gl.GenBuffers(1, &buffer);
    gl.BindVertexArray(vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), nullptr);
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(LineVertex),
                           reinterpret_cast<void*>(offsetof(LineVertex, colour)));
    gl.BindVertexArray(0);
  }
  ~GlLines() {
    gl.BindVertexArray(0);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteBuffers(1, &buffer);
    gl.UseProgram(0);
    if (program) gl.DeleteProgram(program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
  }
  GlLines(const GlLines&) = delete;
  GlLines& operator=(const GlLines&) = delete;

  // The states the debug flush draws with: blend, depth test and write.
  void Begin() {
    gl.Viewport(0, 0, kSize, kSize);
    gl.UseProgram(program);
    const Matrix4 identity;
    gl.UniformMatrix4fv(worldAt, 1, GL_FALSE, identity.m);
    gl.UniformMatrix4fv(viewProjectionAt, 1, GL_FALSE, identity.m);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.BindVertexArray(vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  }
  // Maps the first `count` vertices for writing, the buffer's old contents given up.
  LineVertex* Map(int count) {
    return static_cast<LineVertex*>(gl.MapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(count) * 16,
                                                      GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
  }
};

// The GL device and the hand-written lines streaming up to `capacity` vertices.
struct GlLinesSetup : GlDeviceSetup {
  explicit GlLinesSetup(int capacity) : capacity(capacity) {}
  bool Make() {
    if (!GlDeviceSetup::Make()) return false;
    lines = std::make_unique<GlLines>(Gl(), capacity);
    return lines->program != 0;
  }
  ~GlLinesSetup() { lines.reset(); }
  int capacity;
  std::unique_ptr<GlLines> lines;
};

void HandWrittenGlLinesOneDraw(benchmark::State& state) {
  GlLinesSetup setup(2 * kManyLines);
  RunFrames(state, setup, kManyLines, [&](uint32_t frame) {
    GlLines& lines = *setup.lines;
    lines.Begin();
    LineVertex* vertices = lines.Map(2 * kManyLines);
    if (!vertices) return false;
    for (int i = 0; i < kManyLines; ++i) LineOf(i, frame, vertices[2 * i], vertices[2 * i + 1]);
    lines.gl.UnmapBuffer(GL_ARRAY_BUFFER);
    lines.gl.DrawArrays(GL_LINES, 0, 2 * kManyLines);
    return true;
  });
}

void HandWrittenGlThousandLineDraws(benchmark::State& state) {
  GlLinesSetup setup(2);
  RunFrames(state, setup, kImmediateLines, [&](uint32_t frame) {
    GlLines& lines = *setup.lines;
    lines.Begin();
    for (int i = 0; i < kImmediateLines; ++i) {
      LineVertex pair[2];
      LineOf(i, frame, pair[0], pair[1]);
      lines.gl.BufferData(GL_ARRAY_BUFFER, sizeof pair, pair, GL_STREAM_DRAW);
      lines.gl.DrawArrays(GL_LINES, 0, 2);
    }
    return true;
  });
}

}  // namespace

BENCHMARK(DebugBatchLinesOneFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenGlLinesOneDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawDebugLineThousandCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenGlThousandLineDraws)->Unit(benchmark::kMillisecond);
