#pragma once
// What the OpenGL drawing benchmarks share: a render device on the OpenGL
// backend (headless on Mesa's software renderer), the small textured boxes they
// draw (ten sizes, 24 vertices and 36 indices each), and the one program the
// hand-written GL side draws them with (a world and a view-projection uniform,
// texture times vertex colour).
//
// The hand-written side needs OpenGL itself, so it borrows the backend's
// entry-point table; nothing else outside the platform layer does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/gl/GlCallCounter.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "core/GlobalState.h"
#include "render/Camera.h"
#include "render/RenderObject.h"
#include "render/RenderTarget.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/DirectX9Device.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

namespace glbench {

constexpr int kGeometries = 10;
constexpr int kSize = 64;
constexpr uint32_t kFormat = VERTEX_POS | VERTEX_NORMAL | VERTEX_DIFFUSE | VERTEX_UV1;

struct Vertex {
  float x, y, z, nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(Vertex) == 36);

// The boxes' 4 x 4 texture, opaque ARGB texels in a checker, so that every box
// covers what lies behind it on both sides.
inline const uint32_t kTexels[16] = {0xFFFFFFFF, 0xFF808080, 0xFFFFFFFF, 0xFF808080, 0xFF808080, 0xFFFFFFFF,
                                     0xFF808080, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF808080, 0xFFFFFFFF, 0xFF808080,
                                     0xFF808080, 0xFFFFFFFF, 0xFF808080, 0xFFFFFFFF};

// Box g: 24 vertices, 36 indices, a little larger for each g.
inline void MakeBox(int g, std::vector<Vertex>& vertices, std::vector<uint16_t>& indices) {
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

// A render object drawing one device mesh of the boxes through SubmitMesh.
class BoxObject : public RenderObject {
 public:
  int Render() override {
    SubmitMesh(mesh);
    return 0;
  }
  void UpdateRenderState() override { PrepareDeviceMesh(mesh, vertices, indices, texture, 0xFFFFFFFF); }

  DeviceMesh* mesh = nullptr;
  DeviceVertexBuffer* vertices = nullptr;
  DeviceIndexBuffer* indices = nullptr;
  DeviceTexture* texture = nullptr;
};

// The boxes as device objects: one vertex and one index buffer per geometry
// and a 4 x 4 texture, written once so that meshes may keep recorded state.
struct DeviceBoxes {
  std::vector<std::unique_ptr<DeviceVertexBuffer>> vertexBuffers;
  std::vector<std::unique_ptr<DeviceIndexBuffer>> indexBuffers;
  std::unique_ptr<DeviceTexture> texture;

  bool Make(RenderDevice& device) {
    texture.reset(device.CreateTexture());
    if (!texture || !texture->Create(4, 4, 2, TEXTURE_KIND_2D, 0, 1)) return false;
    if (!texture->Lock(TEXTURE_LOCK_WRITE, 0)) return false;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) texture->SetPixel(x, y, kTexels[y * 4 + x]);
    texture->Lock(TEXTURE_UNLOCKED, 0);
    for (int g = 0; g < kGeometries; ++g) {
      std::vector<Vertex> vertices;
      std::vector<uint16_t> indices;
      MakeBox(g, vertices, indices);
      vertexBuffers.emplace_back(device.CreateVertexBuffer());
      DeviceVertexBuffer& vb = *vertexBuffers.back();
      if (!vb.Create(int(vertices.size()), kFormat, 0)) return false;
      std::memcpy(vb.GetVertexPointer(0), vertices.data(), vertices.size() * sizeof(Vertex));
      vb.SetUsageBits(VERTEX_USAGE_CHANGED_FOR_MESHES, 0);
      indexBuffers.emplace_back(device.CreateIndexBuffer());
      DeviceIndexBuffer& ib = *indexBuffers.back();
      if (!ib.Create(int(indices.size()), INDEX_TRIANGLE_LIST)) return false;
      for (size_t t = 0; t < indices.size() / 3; ++t)
        ib.SetTriangle(int(t), indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]);
    }
    return true;
  }
  DeviceVertexBuffer* VerticesOf(int i) const { return vertexBuffers[size_t(i % kGeometries)].get(); }
  DeviceIndexBuffer* IndicesOf(int i) const { return indexBuffers[size_t(i % kGeometries)].get(); }
};

// Boxes as render objects below a scene root, drawn by one render target
// through a camera; the scene's global state is reset before and after.
struct BoxScene {
  DeviceBoxes boxes;
  std::vector<std::unique_ptr<DeviceMesh>> meshes;
  Node* root = nullptr;
  RenderTarget* target = nullptr;

  // The classes, the boxes, the root, a camera at cameraPos and the target
  // (clearing to black) with rt_flags; false when the boxes could not be made.
  bool Make(RenderDevice& device, const float3& cameraPos, uint32 rtFlags) {
    RegisterSceneSubsystem();
    ResetGlobalState();
    RegisterRenderTargetClass();
    if (!boxes.Make(device)) return false;
    root = new Node;
    SceneRoot = root;
    auto* camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
    camera->SetPos(cameraPos);
    camera->AttachAsLastChild(root);
    target = static_cast<RenderTarget*>(RenderTarget::ClassRecord->CreateInstance());
    target->AttachAsLastChild(root);
    target->SetCurrentCamera(camera->GetId());
    target->SetRtFlags(rtFlags | RENDERTARGET_CLEAR_FRAMEBUFFER | RENDERTARGET_CLEAR_ZBUFFER);
    target->SetBackgroundColor(0xFF000000);
    return true;
  }
  // Box i (its geometry i % kGeometries) at pos, with a device mesh of its own.
  BoxObject* AddBox(RenderDevice& device, int i, const float3& pos) {
    meshes.emplace_back(device.CreateMesh());
    auto* box = new BoxObject;
    box->mesh = meshes.back().get();
    box->vertices = boxes.VerticesOf(i);
    box->indices = boxes.IndicesOf(i);
    box->texture = boxes.texture.get();
    box->SetPos(pos);
    box->AttachAsLastChild(root);
    return box;
  }
  // Every mesh not yet replaying a state block records one, each in a frame of
  // its own (a mesh records at most one a frame): what a scene that has stood
  // still for as many frames as it has meshes draws with. The meshes must have
  // been drawn unchanged for a few frames first. The driver finishes these
  // draws here: unfinished, the software renderer would rasterize them inside
  // the first timed frame (and a profile of one frame would count them).
  void RecordEveryStateBlock(RenderDevice& device, const platform::GlFunctions& gl) {
    for (const auto& mesh : meshes) {
      if (mesh->HasStateBlock()) continue;
      device.BeginScene();
      mesh->Draw();
      device.EndScene();
      device.Present();
    }
    gl.Finish();
  }
  // One pass, finished by the driver.
  bool Frame(RenderDevice& device, const platform::GlFunctions& gl) {
    if (!device.BeginScene()) return false;
    target->RenderPass();
    device.EndScene();
    gl.Finish();
    return true;
  }
  ~BoxScene() {
    if (root) root->Destroy();
    SceneRoot = nullptr;
    meshes.clear();
    ResetGlobalState();
  }
};

// The render device on the OpenGL backend with the device-object kinds installed.
struct GlDeviceSetup {
  std::unique_ptr<DirectX9Device> device;
  platform::GfxBackend previous = platform::GetGfxBackend();

  bool Make() {
    ResetDeviceObjectHooks();
    platform::SelectGfxBackend(platform::GfxBackend::OpenGL);
    device = std::make_unique<DirectX9Device>();
    if (!device->Init(INIT_DEPTH | INIT_STENCIL, nullptr, kSize, kSize)) return false;
    InstallDeviceObjectKinds();
    // The device draws into a back buffer of its own, which its first clear binds;
    // until then the context draws into its hidden 16 x 16 window, where a
    // hand-written anchor would cover a sixteenth of the pixels the engine covers.
    if (!device->BeginScene() || !device->Clear(CLEAR_TARGET | CLEAR_DEPTH, 0xFF000000)) return false;
    device->EndScene();
    return true;
  }
  const platform::GlFunctions& Gl() const {
    return static_cast<platform::GlDevice*>(device->GetGfxDevice())->Gl();
  }
  platform::GlDevice& GlDeviceOf() const { return *static_cast<platform::GlDevice*>(device->GetGfxDevice()); }
  ~GlDeviceSetup() {
    device.reset();
    ResetDeviceObjectHooks();
    platform::SelectGfxBackend(previous);
  }
};

// The matrices are row-major and made for row vectors (p x world x viewProjection).
// Sent untransposed, GL reads each as its transpose, so M * v here is that product.
inline const char kVertexSource[] = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
uniform mat4 world;
uniform mat4 viewProjection;
out vec4 vColour;
out vec2 vUv;
void main() {
  gl_Position = viewProjection * (world * vec4(position, 1.0));
  vColour = colour;
  vUv = uv;
}
)";

inline const char kFragmentSource[] = R"(#version 450
in vec4 vColour;
in vec2 vUv;
uniform sampler2D tex;
out vec4 fragColour;
void main() { fragColour = texture(tex, vUv) * vColour; }
)";

// Pixels of the kSize square target that are not black, read from the bound
// framebuffer after a frame: the two sides of a pair report it, so that a reader sees
// they drew the same picture.
inline int CoveredPixels(const platform::GlFunctions& gl) {
  std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
  gl.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int covered = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) covered += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
  return covered;
}

inline GLuint Compile(const platform::GlFunctions& gl, GLenum kind, const char* source) {
  GLuint shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  return ok ? shader : 0;
}

// The program's inputs from the bound array buffer of Vertex records.
inline void SetVertexLayout(const platform::GlFunctions& gl) {
  gl.EnableVertexAttribArray(0);
  gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
  gl.EnableVertexAttribArray(1);
  gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, diffuse)));
  gl.EnableVertexAttribArray(2);
  gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
}

// A program of the two sources; 0 when either does not compile or they do
// not link. The shaders are handed back for deleting.
inline GLuint Link(const platform::GlFunctions& gl, const char* vertexSource, const char* fragmentSource, GLuint& vs,
                   GLuint& fs) {
  vs = Compile(gl, GL_VERTEX_SHADER, vertexSource);
  fs = Compile(gl, GL_FRAGMENT_SHADER, fragmentSource);
  GLuint program = gl.CreateProgram();
  gl.AttachShader(program, vs);
  gl.AttachShader(program, fs);
  gl.LinkProgram(program);
  GLint linked = 0;
  gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (vs && fs && linked) return program;
  gl.DeleteProgram(program);
  return 0;
}

// The boxes in GL objects: one vertex array per geometry, one texture, the
// program. Empty (program 0) when something did not build.
struct GlBoxes {
  const platform::GlFunctions& gl;
  GLuint vs = 0, fs = 0, program = 0;
  GLint worldAt = -1, viewProjectionAt = -1;
  GLuint vaos[kGeometries] = {}, buffers[2 * kGeometries] = {};
  GLuint texture = 0;

  explicit GlBoxes(const platform::GlFunctions& functions) : gl(functions) {
    program = Link(gl, kVertexSource, kFragmentSource, vs, fs);
    if (!program) return;
    worldAt = gl.GetUniformLocation(program, "world");
    viewProjectionAt = gl.GetUniformLocation(program, "viewProjection");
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
      SetVertexLayout(gl);
    }
    gl.BindVertexArray(0);
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, kTexels);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  ~GlBoxes() {
    gl.BindVertexArray(0);
    gl.DeleteVertexArrays(kGeometries, vaos);
    gl.DeleteBuffers(2 * kGeometries, buffers);
    gl.DeleteTextures(1, &texture);
    gl.UseProgram(0);
    if (program) gl.DeleteProgram(program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
  }
  GlBoxes(const GlBoxes&) = delete;
  GlBoxes& operator=(const GlBoxes&) = delete;
};

// A kSize x kSize colour target with a packed depth-stencil buffer, the kind of
// target the device draws into, for the hand-written side to draw into likewise
// (the headless context's own window is smaller and has no depth buffer).
struct GlTarget {
  const platform::GlFunctions& gl;
  GLuint framebuffer = 0, colour = 0, depthStencil = 0;

  explicit GlTarget(const platform::GlFunctions& functions) : gl(functions) {
    gl.GenTextures(1, &colour);
    gl.BindTexture(GL_TEXTURE_2D, colour);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.GenRenderbuffers(1, &depthStencil);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
  }
  bool Complete() const { return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
  ~GlTarget() {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &framebuffer);
    gl.DeleteRenderbuffers(1, &depthStencil);
    gl.DeleteTextures(1, &colour);
  }
  GlTarget(const GlTarget&) = delete;
  GlTarget& operator=(const GlTarget&) = delete;
};

}  // namespace glbench
