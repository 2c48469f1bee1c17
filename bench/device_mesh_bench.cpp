// 5,000 small textured boxes a frame (ten shared geometries, a world matrix each) on
// the OpenGL backend, headless on Mesa's software renderer: through DeviceMesh::Draw
// with every mesh replaying its recorded state block, the same meshes setting their
// states directly (their stream marked changed, so they never record), and the same
// draws in hand-written GL (one program, a vertex array per geometry, a world
// uniform, a texture bind and a draw call per box; the states shared by all boxes
// set once a frame, as a renderer written for this scene would). Every frame ends
// in glFinish, so the driver's work is counted.
//
// The hand-written frame needs OpenGL itself, so it borrows the backend's entry-point
// table; nothing else outside the platform layer does.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/DirectX9Device.h"

using namespace platform;

namespace {

constexpr int kMeshes = 5000;
constexpr int kGeometries = 10;
constexpr int kSize = 64;
constexpr uint32_t kFormat = VERTEX_POS | VERTEX_NORMAL | VERTEX_DIFFUSE | VERTEX_UV1;

struct Vertex {
  float x, y, z, nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(Vertex) == 36);

// Box g: 24 vertices, 36 indices, a little larger for each g.
void MakeBox(int g, std::vector<Vertex>& vertices, std::vector<uint16_t>& indices) {
  const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  float half = 0.02f + 0.002f * float(g);
  for (int face = 0; face < 6; ++face) {
    const float* n = normals[face];
    float u[3] = {0, 0, 0};
    u[n[0] != 0 ? 2 : 0] = 1;
    float v[3] = {u[1] * n[2] - u[2] * n[1], u[2] * n[0] - u[0] * n[2], u[0] * n[1] - u[1] * n[0]};
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    uint16_t base = uint16_t(vertices.size());
    for (const auto& s : signs) {
      Vertex vertex{};
      vertex.x = half * (n[0] + u[0] * s[0] + v[0] * s[1]);
      vertex.y = half * (n[1] + u[1] * s[0] + v[1] * s[1]);
      vertex.z = half * (n[2] + u[2] * s[0] + v[2] * s[1]);
      vertex.nx = n[0], vertex.ny = n[1], vertex.nz = n[2];
      vertex.diffuse = 0xFFFFFFFF;
      vertex.u = s[0] > 0 ? 1.0f : 0.0f;
      vertex.v = s[1] > 0 ? 0.0f : 1.0f;
      vertices.push_back(vertex);
    }
    for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(base + k));
  }
}

// Mesh i's world: a grid in front of the camera.
Matrix4 WorldOf(int i) {
  Matrix4 world;
  world.SetTranslation(float(i % 100) * 0.04f - 2.0f, float(i / 100) * 0.04f - 1.0f, 2.0f + float(i % 7) * 0.1f);
  return world;
}

struct Setup {
  std::unique_ptr<DirectX9Device> device;
  GfxBackend previous = GetGfxBackend();

  bool Make() {
    ResetDeviceObjectHooks();
    SelectGfxBackend(GfxBackend::OpenGL);
    device = std::make_unique<DirectX9Device>();
    if (!device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, kSize, kSize)) return false;
    InstallDeviceVertexBufferHooks();
    InstallDeviceIndexBufferHooks();
    InstallDeviceTextureHooks();
    InstallDeviceMeshHooks();
    return true;
  }
  const GlFunctions& Gl() const { return static_cast<GlDevice*>(device->GetGfxDevice())->Gl(); }
  ~Setup() {
    device.reset();
    ResetDeviceObjectHooks();
    SelectGfxBackend(previous);
  }
};

struct MeshScene {
  std::vector<std::unique_ptr<DeviceVertexBuffer>> vertexBuffers;
  std::vector<std::unique_ptr<DeviceIndexBuffer>> indexBuffers;
  std::unique_ptr<DeviceTexture> texture;
  std::vector<std::unique_ptr<DeviceMesh>> meshes;

  bool Make(RenderDevice& device) {
    texture.reset(device.CreateTexture());
    if (!texture || !texture->Create(4, 4, 2, TEXTURE_KIND_2D, 0, 1)) return false;
    for (int g = 0; g < kGeometries; ++g) {
      std::vector<Vertex> vertices;
      std::vector<uint16_t> indices;
      MakeBox(g, vertices, indices);
      vertexBuffers.emplace_back(device.CreateVertexBuffer());
      DeviceVertexBuffer& vb = *vertexBuffers.back();
      if (!vb.Create(int(vertices.size()), kFormat, 0)) return false;
      std::memcpy(vb.GetVertexRangeFrom(0), vertices.data(), vertices.size() * sizeof(Vertex));
      // Written once: the meshes may keep recorded state.
      vb.SetUsageBits(VERTEX_USAGE_CHANGED_FOR_MESHES, 0);
      indexBuffers.emplace_back(device.CreateIndexBuffer());
      DeviceIndexBuffer& ib = *indexBuffers.back();
      if (!ib.Create(int(indices.size()), INDEX_TRIANGLE_LIST)) return false;
      for (size_t t = 0; t < indices.size() / 3; ++t)
        ib.SetTriangle(int(t), indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]);
    }
    for (int i = 0; i < kMeshes; ++i) {
      meshes.emplace_back(device.CreateMesh());
      DeviceMesh& mesh = *meshes.back();
      mesh.SetVertexBuffer(vertexBuffers[i % kGeometries].get(), 0);
      mesh.SetIndexBuffer(indexBuffers[i % kGeometries].get());
      mesh.SetLayerCount(1);
      mesh.SetLayer(0, texture.get(), 0);
      mesh.SetWorldMatrix(WorldOf(i));
    }
    return true;
  }

  bool DrawFrame(RenderDevice& device, const GlFunctions& gl, size_t first = 0, size_t count = kMeshes) {
    if (!device.BeginScene()) return false;
    device.Clear(CLEAR_TARGET | CLEAR_DEPTH, 0xFF000000);
    bool drawn = true;
    for (size_t i = first; i < first + count && i < meshes.size(); ++i) drawn = meshes[i]->Draw() && drawn;
    device.EndScene();
    gl.Finish();
    return drawn;
  }
};

void PrepareCamera(RenderDevice& device) {
  Matrix4 camera;
  camera.SetTranslation(0, 0, -1);
  device.SetCameraMatrix(camera);
}

void DeviceMeshFrame(benchmark::State& state, bool stateBlocks) {
  Setup setup;
  MeshScene scene;
  if (!setup.Make() || !scene.Make(*setup.device)) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  RenderDevice& device = *setup.device;
  const GlFunctions& gl = setup.Gl();
  PrepareCamera(device);
  if (stateBlocks) {
    // Five unchanged frames make every mesh ready to record; then one records a
    // frame, so the rest are drawn one a frame until all hold a block.
    for (int frame = 0; frame < 5; ++frame) {
      scene.DrawFrame(device, gl);
      device.Present();
    }
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
      if (scene.meshes[i]->HasStateBlock()) continue;
      scene.DrawFrame(device, gl, i, 1);
      device.Present();
    }
    for (const auto& mesh : scene.meshes)
      if (!mesh->HasStateBlock()) {
        state.SkipWithError("a mesh recorded no state block");
        return;
      }
  } else {
    // Changed for meshes, as a buffer written every frame is: no mesh records.
    for (const auto& vb : scene.vertexBuffers)
      vb->SetUsageBits(VERTEX_USAGE_CHANGED_FOR_MESHES, VERTEX_USAGE_CHANGED_FOR_MESHES);
  }
  for (auto _ : state) {
    if (!scene.DrawFrame(device, gl)) {
      state.SkipWithError("a draw failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes);
}

void DeviceMeshesWithStateBlocks(benchmark::State& state) { DeviceMeshFrame(state, true); }
void DeviceMeshesWithoutStateBlocks(benchmark::State& state) { DeviceMeshFrame(state, false); }

const char kVertexSource[] = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
uniform mat4 world;
uniform mat4 viewProjection;
out vec4 vColour;
out vec2 vUv;
void main() {
  gl_Position = vec4(position, 1.0) * world * viewProjection;
  vColour = colour;
  vUv = uv;
}
)";

const char kFragmentSource[] = R"(#version 450
in vec4 vColour;
in vec2 vUv;
uniform sampler2D tex;
out vec4 fragColour;
void main() { fragColour = texture(tex, vUv) * vColour; }
)";

GLuint Compile(const GlFunctions& gl, GLenum kind, const char* source) {
  GLuint shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  return ok ? shader : 0;
}

void HandWrittenGl(benchmark::State& state) {
  Setup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const GlFunctions& gl = setup.Gl();
  GLuint vs = Compile(gl, GL_VERTEX_SHADER, kVertexSource), fs = Compile(gl, GL_FRAGMENT_SHADER, kFragmentSource);
  GLuint program = gl.CreateProgram();
  gl.AttachShader(program, vs);
  gl.AttachShader(program, fs);
  gl.LinkProgram(program);
  GLint linked = 0;
  gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!vs || !fs || !linked) {
    state.SkipWithError("the program did not build");
    return;
  }
  GLint worldAt = gl.GetUniformLocation(program, "world");
  GLint viewProjectionAt = gl.GetUniformLocation(program, "viewProjection");

  GLuint vaos[kGeometries], buffers[2 * kGeometries];
  gl.GenVertexArrays(kGeometries, vaos);
  gl.GenBuffers(2 * kGeometries, buffers);
  for (int g = 0; g < kGeometries; ++g) {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    MakeBox(g, vertices, indices);
    gl.BindVertexArray(vaos[g]);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[2 * g]);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * g + 1]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                           reinterpret_cast<void*>(offsetof(Vertex, diffuse)));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
  }
  gl.BindVertexArray(0);
  GLuint texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  const uint32_t texels[16] = {};
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  PrepareCamera(*setup.device);
  Matrix4 viewProjection = setup.device->GetViewProjection();
  std::vector<Matrix4> worlds;
  for (int i = 0; i < kMeshes; ++i) worlds.push_back(WorldOf(i));

  for (auto _ : state) {
    gl.Viewport(0, 0, kSize, kSize);
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(1);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.UseProgram(program);
    // The row-vector matrices go in as they are; the shader multiplies from the left.
    gl.UniformMatrix4fv(viewProjectionAt, 1, GL_FALSE, viewProjection.m);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Enable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.ActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < kMeshes; ++i) {
      gl.BindVertexArray(vaos[i % kGeometries]);
      gl.BindTexture(GL_TEXTURE_2D, texture);
      gl.UniformMatrix4fv(worldAt, 1, GL_FALSE, worlds[size_t(i)].m);
      gl.DrawElementsBaseVertex(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, 0);
    }
    gl.Finish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes);
  gl.BindVertexArray(0);
  gl.DeleteVertexArrays(kGeometries, vaos);
  gl.DeleteBuffers(2 * kGeometries, buffers);
  gl.DeleteTextures(1, &texture);
  gl.UseProgram(0);
  gl.DeleteProgram(program);
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
}

}  // namespace

BENCHMARK(DeviceMeshesWithStateBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceMeshesWithoutStateBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenGl)->Unit(benchmark::kMillisecond);
