#pragma once
// The process-wide debug drawing: five global batches (3D triangles and lines,
// 2D triangles and lines, 2D textured triangles for text), the flushes that
// draw them, immediate operations that add one primitive and flush at once,
// and one line of text in the default font drawn at once.
//
// InitDebugDraw (start-up, after the render device exists) creates the
// batches and gives the render target's statistics the textured batch;
// ReleaseDebugDraw (shutdown, before the device goes) releases them. Before
// InitDebugDraw and after ReleaseDebugDraw every operation draws nothing, so
// code that draws debug geometry needs no guard of its own.
//
// The text objects of DrawDebugText are made on its first call and deleted by
// ReleaseDebugDrawResources (DefaultFont.h) together with the default font.
// Main thread only, during the render pass.
#include "core/Types.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "render/DebugBatch.h"

// Capacities of the global batches (vertices / indices).
constexpr int kDebugTriangleVertices = 1024, kDebugTriangleIndices = 4096;
constexpr int kDebugLineVertices = 16384, kDebugLineIndices = 32768;
constexpr int kDebugTriangle2DVertices = 2048, kDebugTriangle2DIndices = 8192;
constexpr int kDebugLine2DVertices = 1024, kDebugLine2DIndices = 4096;
constexpr int kDebugTexturedVertices = 1024, kDebugTexturedIndices = 4096;
// Quad indices written in advance into the textured batch.
constexpr int kDebugTexturedQuads = 512;
// Characters DrawDebugText draws per draw call; longer text goes on in pieces.
constexpr int kDebugTextCharacters = 1024;

// Creates the five batches; false (logged) without a render device.
bool InitDebugDraw();
void ReleaseDebugDraw();

DebugBatch* GetDebugTriangleBatch();
DebugBatch* GetDebugLineBatch();
DebugBatch* GetDebugTriangleBatch2D();
DebugBatch* GetDebugLineBatch2D();
DebugBatch* GetDebugTexturedBatch2D();

// Flushes with the batches' usual device render flags (kDebugFlushFlags, the
// 2D triangles kDebugFlush2DFlags), or with the flags given.
bool FlushDebugTriangles();
bool FlushDebugTrianglesWith(uint32 deviceRenderFlags);
bool FlushDebugLines();
bool FlushDebugLinesWith(uint32 deviceRenderFlags);
bool FlushDebugTriangles2D();
bool FlushDebugLines2D();

// The render device's world matrix for the 3D batches drawn next.
void SetWorldTransform(const Matrix4& matrix);

// Immediate operations: add to the matching global batch, then flush it.
void DrawDebugLine(const float3& from, const float3& to, uint32 colour);
void DrawDebugLine2D(float x0, float y0, float x1, float y1, uint32 colour);
void DrawDebugRect2D(float x0, float y0, float x1, float y1, uint32 colour);
void DrawDebugFilledRect2D(float x0, float y0, float x1, float y1, uint32 colour);
void DrawDebugDiamond(float x, float y, float z, float size, uint32 colour);

// One line of text in the default font, its top left at (floor(x), floor(y)),
// drawn at once; nothing without a default font or a render device.
void DrawDebugText(float x, float y, const char* text, uint32 colour);
// The text's width in the default font; 0 without one.
float GetDebugTextWidth(const char* text);
// DrawDebugText's mesh (its buffers hang on it); null before its first call.
DeviceMesh* GetDebugTextMesh();
// Deletes DrawDebugText's vertex buffer, index buffer and mesh (made again on
// the next call). ReleaseDebugDrawResources calls it.
void ReleaseDebugTextObjects();

// Full cylinders (start angle 0, a full turn) added to the batch, not flushed.
void DrawWireCylinder(DebugBatch* batch, float x, float y, float z, float radius, float height, int n,
                      uint32 colour);
void DrawSolidCylinder(DebugBatch* batch, float x, float y, float z, float radius, float height, int n,
                       uint32 colour);
