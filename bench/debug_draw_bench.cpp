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
#include <vector>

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

void DebugBatchLinesOneFlush(benchmark::State& state) {
  DebugDrawSetup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const GlFunctions& gl = setup.Gl();
  DebugBatch& batch = *GetDebugLineBatch();
  uint32_t frame = 0;
  for (auto _ : state) {
    setup.device->BeginScene();
    for (int i = 0; i < kManyLines; ++i) {
      LineVertex from, to;
      LineOf(i, frame, from, to);
      batch.AddLine(float3(from.x, from.y, from.z), float3(to.x, to.y, to.z), from.colour);
    }
    if (!FlushDebugLines()) {
      state.SkipWithError("the flush failed");
      break;
    }
    setup.device->EndScene();
    gl.Finish();
    ++frame;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kManyLines);
}

void DrawDebugLineThousandCalls(benchmark::State& state) {
  DebugDrawSetup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const GlFunctions& gl = setup.Gl();
  uint32_t frame = 0;
  for (auto _ : state) {
    setup.device->BeginScene();
    for (int i = 0; i < kImmediateLines; ++i) {
      LineVertex from, to;
      LineOf(i, frame, from, to);
      DrawDebugLine(float3(from.x, from.y, from.z), float3(to.x, to.y, to.z), from.colour);
    }
    setup.device->EndScene();
    gl.Finish();
    ++frame;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kImmediateLines);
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
    vs = Compile(gl, GL_VERTEX_SHADER, kLineVertexSource);
    fs = Compile(gl, GL_FRAGMENT_SHADER, kLineFragmentSource);
    program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!vs || !fs || !linked) {
      gl.DeleteProgram(program);
      program = 0;
      return;
    }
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

void HandWrittenGlLinesOneDraw(benchmark::State& state) {
  GlDeviceSetup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const GlFunctions& gl = setup.Gl();
  GlLines lines(gl, 2 * kManyLines);
  if (!lines.program) {
    state.SkipWithError("the program did not build");
    return;
  }
  uint32_t frame = 0;
  for (auto _ : state) {
    lines.Begin();
    LineVertex* vertices = lines.Map(2 * kManyLines);
    if (!vertices) {
      state.SkipWithError("map failed");
      break;
    }
    for (int i = 0; i < kManyLines; ++i) LineOf(i, frame, vertices[2 * i], vertices[2 * i + 1]);
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
    gl.DrawArrays(GL_LINES, 0, 2 * kManyLines);
    gl.Finish();
    ++frame;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kManyLines);
}

void HandWrittenGlThousandLineDraws(benchmark::State& state) {
  GlDeviceSetup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const GlFunctions& gl = setup.Gl();
  GlLines lines(gl, 2);
  if (!lines.program) {
    state.SkipWithError("the program did not build");
    return;
  }
  uint32_t frame = 0;
  for (auto _ : state) {
    lines.Begin();
    for (int i = 0; i < kImmediateLines; ++i) {
      LineVertex pair[2];
      LineOf(i, frame, pair[0], pair[1]);
      gl.BufferData(GL_ARRAY_BUFFER, sizeof pair, pair, GL_STREAM_DRAW);
      gl.DrawArrays(GL_LINES, 0, 2);
    }
    gl.Finish();
    ++frame;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kImmediateLines);
}

}  // namespace

BENCHMARK(DebugBatchLinesOneFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenGlLinesOneDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawDebugLineThousandCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenGlThousandLineDraws)->Unit(benchmark::kMillisecond);
