#include "render/DebugDraw.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/Log.h"
#include "render/DefaultFont.h"
#include "render/FontNew.h"
#include "render/RenderTargetSeams.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"

namespace {

// The five global batches, in the order of the getters.
enum GlobalBatch : int {
  BATCH_TRIANGLES = 0,
  BATCH_LINES,
  BATCH_TRIANGLES_2D,
  BATCH_LINES_2D,
  BATCH_TEXTURED_2D,
  BATCH_COUNT,
};

struct BatchSpec {
  int vertices;
  int indices;
  uint32 formatWord;
  uint32 indexMode;
};

constexpr BatchSpec kBatchSpecs[BATCH_COUNT] = {
    {kDebugTriangleVertices, kDebugTriangleIndices, kDebugFormatTriangles3D, kDebugIndexTriangles},
    {kDebugLineVertices, kDebugLineIndices, kDebugFormatLines3D, kDebugIndexLines},
    {kDebugTriangle2DVertices, kDebugTriangle2DIndices, kDebugFormatTriangles2D, kDebugIndexTriangles},
    {kDebugLine2DVertices, kDebugLine2DIndices, kDebugFormatLines2D, kDebugIndexLines},
    {kDebugTexturedVertices, kDebugTexturedIndices, kDebugFormatTextured2D, kDebugIndexTriangles},
};

DebugBatch g_batches[BATCH_COUNT];

// DrawDebugText's own objects, made on its first call.
struct TextObjects {
  std::unique_ptr<DeviceVertexBuffer> vertices;
  std::unique_ptr<DeviceIndexBuffer> indices;
  std::unique_ptr<DeviceMesh> mesh;
};
TextObjects g_text;

// The statistics text of the render target goes into the textured batch.
void AddStatisticsText(float x, float y, uint32 colour, const char* text) {
  g_batches[BATCH_TEXTURED_2D].AddText(x, y, text, colour);
}
void FlushStatisticsText(uint32 deviceRenderFlags) { g_batches[BATCH_TEXTURED_2D].Flush(deviceRenderFlags); }

bool MakeTextObjects(RenderDevice& device, FontNew& font) {
  g_text.vertices.reset(device.CreateVertexBuffer());
  g_text.indices.reset(device.CreateIndexBuffer());
  g_text.mesh.reset(device.CreateMesh());
  if (!g_text.vertices || !g_text.indices || !g_text.mesh ||
      !InitTextBuffers(g_text.vertices.get(), g_text.indices.get(), kDebugTextCharacters, true, true) ||
      !g_text.indices->FillQuads(0, kDebugTextCharacters, 0, false)) {
    LogPrintf("DrawDebugText: the text buffers could not be made");
    ReleaseDebugTextObjects();
    return false;
  }
  g_text.mesh->SetVertexBuffer(g_text.vertices.get(), 0);
  g_text.mesh->SetIndexBuffer(g_text.indices.get());
  g_text.mesh->SetRenderFlags(kDebugTextFlushFlags);
  g_text.mesh->SetLayerCount(1);
  g_text.mesh->SetLayer(0, font.GetPage(), 0);
  return true;
}

// Draws the glyph quads the text buffer holds and empties it.
void DrawTextPiece() {
  DeviceVertexBuffer& vertices = *g_text.vertices;
  if (vertices.GetCount() == 0) return;
  g_text.indices->SetCount(vertices.GetCount() * 6 / 4);
  g_text.mesh->Draw();
  vertices.Clear();
}

}  // namespace

bool InitDebugDraw() {
  if (!GetRenderDevice()) {
    LogPrintf("InitDebugDraw: no render device");
    return false;
  }
  bool made = true;
  for (int i = 0; i < BATCH_COUNT; ++i) {
    const BatchSpec& spec = kBatchSpecs[i];
    made = g_batches[i].Create(spec.vertices, spec.indices, spec.formatWord, spec.indexMode) && made;
  }
  DebugBatch& textured = g_batches[BATCH_TEXTURED_2D];
  if (textured.IsCreated()) {
    textured.FillQuadIndices(kDebugTexturedQuads);
    DeviceMesh* mesh = textured.GetMesh();
    mesh->SetRenderFlags(kDebugTextFlushFlags);
    mesh->SetLayerCount(1);
    mesh->SetLayer(0, nullptr, 0);
    SetDebugTextBatchHooks({&AddStatisticsText, &FlushStatisticsText});
  }
  return made;
}

void ReleaseDebugDraw() {
  const DebugTextBatchHooks& hooks = GetDebugTextBatchHooks();
  if (hooks.addText == &AddStatisticsText) SetDebugTextBatchHooks({});
  for (DebugBatch& batch : g_batches) batch.Release();
}

DebugBatch* GetDebugTriangleBatch() { return &g_batches[BATCH_TRIANGLES]; }
DebugBatch* GetDebugLineBatch() { return &g_batches[BATCH_LINES]; }
DebugBatch* GetDebugTriangleBatch2D() { return &g_batches[BATCH_TRIANGLES_2D]; }
DebugBatch* GetDebugLineBatch2D() { return &g_batches[BATCH_LINES_2D]; }
DebugBatch* GetDebugTexturedBatch2D() { return &g_batches[BATCH_TEXTURED_2D]; }

bool FlushDebugTriangles() { return FlushDebugTrianglesWith(kDebugFlushFlags); }
bool FlushDebugTrianglesWith(uint32 deviceRenderFlags) { return g_batches[BATCH_TRIANGLES].Flush(deviceRenderFlags); }
bool FlushDebugLines() { return FlushDebugLinesWith(kDebugFlushFlags); }
bool FlushDebugLinesWith(uint32 deviceRenderFlags) { return g_batches[BATCH_LINES].Flush(deviceRenderFlags); }
bool FlushDebugTriangles2D() { return g_batches[BATCH_TRIANGLES_2D].Flush(kDebugFlush2DFlags); }
bool FlushDebugLines2D() { return g_batches[BATCH_LINES_2D].Flush(kDebugFlushFlags); }

void SetWorldTransform(const Matrix4& matrix) {
  if (RenderDevice* device = GetRenderDevice()) device->SetWorldMatrix(matrix);
}

void DrawDebugLine(const float3& from, const float3& to, uint32 colour) {
  g_batches[BATCH_LINES].AddLine(from, to, colour);
  FlushDebugLines();
}

void DrawDebugLine2D(float x0, float y0, float x1, float y1, uint32 colour) {
  g_batches[BATCH_LINES_2D].AddLine2D(x0, y0, x1, y1, colour);
  FlushDebugLines2D();
}

void DrawDebugRect2D(float x0, float y0, float x1, float y1, uint32 colour) {
  g_batches[BATCH_LINES_2D].AddRect2D(x0, y0, x1, y1, colour);
  FlushDebugLines2D();
}

void DrawDebugFilledRect2D(float x0, float y0, float x1, float y1, uint32 colour) {
  g_batches[BATCH_TRIANGLES_2D].AddFilledRect2D(x0, y0, x1, y1, colour);
  FlushDebugTriangles2D();
}

void DrawDebugDiamond(float x, float y, float z, float size, uint32 colour) {
  g_batches[BATCH_LINES].AddDiamond(x, y, z, size, colour);
  FlushDebugLines();
}

void DrawDebugText(float x, float y, const char* text, uint32 colour) {
  FontNew* font = GetDefaultFont();
  RenderDevice* device = GetRenderDevice();
  if (!font || !font->GetPage() || !device || !text || !*text) return;
  if (!g_text.mesh && !MakeTextObjects(*device, *font)) return;
  // A default font made again brings a new page.
  if (g_text.mesh->GetLayerTexture(0) != font->GetPage()) g_text.mesh->SetLayer(0, font->GetPage(), 0);
  // Text longer than the buffer goes on along the line in pieces of
  // kDebugTextCharacters, each drawn when the buffer is full.
  float penX = std::floor(x);
  const float penY = std::floor(y);
  DeviceVertexBuffer* vertices = g_text.vertices.get();
  for (const char* c = text; *c;) {
    const float width = font->EmitGlyph(static_cast<unsigned char>(*c), penX, penY, 0.0f, colour, vertices);
    if (width < 0.0f) {
      if (vertices->GetCount() == 0) break;  // not even an empty buffer takes it
      DrawTextPiece();
      continue;
    }
    penX += width;
    ++c;
  }
  DrawTextPiece();
}

float GetDebugTextWidth(const char* text) {
  FontNew* font = GetDefaultFont();
  return font ? font->GetTextWidth(text) : 0.0f;
}

DeviceMesh* GetDebugTextMesh() { return g_text.mesh.get(); }

void ReleaseDebugTextObjects() {
  g_text.mesh.reset();
  g_text.indices.reset();
  g_text.vertices.reset();
}

void DrawWireCylinder(DebugBatch* batch, float x, float y, float z, float radius, float height, int n,
                      uint32 colour) {
  if (batch) batch->AddWireCylinder(x, y, z, radius, height, 0.0f, kDebugFullTurn, n, colour);
}

void DrawSolidCylinder(DebugBatch* batch, float x, float y, float z, float radius, float height, int n,
                       uint32 colour) {
  if (batch) batch->AddSolidCylinder(x, y, z, radius, height, 0.0f, kDebugFullTurn, n, colour);
}
