#pragma once
// The editor's mock-up primitives (category "Mockup"): MockupBox and
// MockupCylinder are collision volumes (all their collision behaviour kept)
// that are also textured drawables. Their geometry is rebuilt lazily: setters
// only mark it dirty and clear the render caches; IsReady and
// UpdateRenderState rebuild it.
//
// Face f of the box is 2 x axis + side: 0 -X, 1 +X, 2 -Y, 3 +Y, 4 -Z, 5 +Z,
// which is also the part word the box's line test reports. The cylinder's
// axis is its local Z.
//
// Each primitive can carry one light map (editor/MockupLightMaps.h): the
// light-map methods make, clear and save it, and the vertex builds write its
// second uv set ((0, 0) without a light map); UpdateLightMap bakes the
// scene's light into it, and the colour at a surface point is looked up in
// it through the face matrices, which invert the second uv set. Main thread
// only.
#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionCylinder.h"
#include "editor/MockupLightMaps.h"

class DeviceIndexBuffer;
class DeviceMesh;
class DeviceVertexBuffer;
class Texture;

// "texturemode" values.
enum MockupTextureMode : int32 {
  MOCKUP_TEX_STRETCH = 0,
  MOCKUP_TEX_TILE = 1,
  MOCKUP_TEX_TILE_DIAG = 2,
  MOCKUP_TEX_CENTRE = 3,
};

// "mockupflags" bits of the cylinder.
enum MockupCylinderFlag : uint32 {
  MOCKUP_STRETCH_HULL = 1,
  MOCKUP_STRETCH_CAP = 2,
  MOCKUP_LIGHTBIAS_02 = 4,
  MOCKUP_LIGHTBIAS_04 = 8,
  MOCKUP_FACEMAP_CAP = 16,
  MOCKUP_SEGMENTS_X2 = 32,
  MOCKUP_SQUARE_TEXUV = 64,
  MOCKUP_MIRROR_TEXUV = 128,
};

// Position, normal, texture uv, light-map uv.
inline constexpr uint32 kMockupVertexFormat = 0x65;
// The "dirty" word: rebuild the vertices, rebuild the light-map face matrices.
inline constexpr uint32 MOCKUP_DIRTY_VERTICES = 2;
inline constexpr uint32 MOCKUP_DIRTY_FACE_MATRICES = 4;
// Device mesh render-flag bits a stretched texture sets (clamped addressing).
inline constexpr uint32 kMockupStretchMeshBits = 0x300000;
// Render flags of a new primitive: the drawable default without lighting.
inline constexpr uint32 kMockupRenderFlags = 0x10289;
// Faces bits (low 16) and the count of faces (high 16) of a new box.
inline constexpr uint32 kMockupAllFaces = 0x6003F;
inline constexpr int kMockupCylinderSegments = 32;

// The light-map methods both primitives share (MockupPrimitives_lightmap.cpp).
template <class T>
struct MockupLightMapMethods;

class MockupBox : public CollisionBox {
 public:
  static ClassType* ClassRecord;

  MockupBox();
  ~MockupBox() override;
  ClassType* GetClass() const override;
  const char* FillImplicitName(FixedString& buffer) override;
  void UpdateVersion(int versionStep) override;

  // --- drawing ---
  // Some face exists and the opacity is above 0.
  bool IsVisible() override;
  // The box's line test, for geometry queries (the light bake's rays) too;
  // with COLINFO_VISIBLE_FEATURE_ONLY, or for a geometry query, a hit on a
  // face that faceflags leaves out is no hit (a start inside always is one).
  bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) override;
  int Render() override;
  void UpdateRenderState() override;
  DeviceMesh* GetDeviceMesh() override { return deviceMesh_; }
  // Rebuilds the vertices when dirty; always true.
  bool IsReady() override;
  // The colour at a surface spot (a, b, c the world point's float bits, d the
  // feature: the face, or below 0 (or not a face) the face nearest the
  // point): the colour modulated by the texture's average colour, then by
  // the light map there; the first alone without a light map or on a face
  // left out.
  uint32 GetColorAtPoint(Word a, Word b, Word c, Word d) override;
  float4 GetColorAtPointF(Word a, Word b, Word c, Word d) override;
  uint32 GetSurfaceColorARGB(const float3& worldPoint, int32 feature);

  // --- properties ---
  const char* GetTextureName() const;
  void SetTexture(const char* name);
  int32 GetTextureMode() const { return texturemode_; }
  void SetTextureMode(int32 value);
  float GetTileSize() const { return tilesize_; }
  void SetTileSize(float value);
  // The face bits only.
  uint32 GetFaceFlags() const { return faceflags_ & 0xFFFF; }
  // The whole stored word: face bits and, above them, their count.
  uint32 GetFaceFlagWord() const { return faceflags_; }
  void SetFaceFlags(uint32 value);
  uint32 GetMapFlags() const { return mapflags_; }
  // Clearing applymap releases the light map; setting it without one loads
  // the saved light-map file.
  void SetMapFlags(uint32 value);
  uint32 GetDirty() const { return dirty_; }
  Texture* GetTexture() const { return texture_; }

  // The listener of "size".
  void OnSizeChanged(Entity* object, const void* oldValue, const void* newValue);
  // "resourcechanged": word 1 is the changed resource's id.
  void OnResourceChanged(Word* block);
  // "restorevideomemory": the vertices again.
  void OnRestoreVideoMemory(Word* block);

  // --- light map ---
  void CreateLightMap(Word*);
  void InitLightMap(Word*);
  void UpdateLightMap(Word*);
  void SaveLightMap(Word*);
  // The light map (with an object id, for scripts) or null.
  Texture* GetLightMap();
  int2 FindRequiredLightMapSize();
  const LightMapRect& GetLightMapRect(int part) const { return lightmapRects_[part]; }

  // Writes the vertex buffer from the size, the face bits and the texture
  // mode; sets the index count to 6 per face written.
  void BuildVertices();
  DeviceVertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
  DeviceIndexBuffer* GetIndexBuffer() const { return indexBuffer_; }

 private:
  // The buffers, the fixed quads and the mesh, made once a device exists.
  bool CreateDeviceObjects();
  friend struct MockupLightMapMethods<MockupBox>;
  // Allocates the light map for the layout (initialised when asked).
  bool MakeLightMap(bool initialise);
  // Corner k (0..3, in drawing order) of face f in local space.
  float3 FaceCorner(int face, int k) const;
  // 1 when the face's light-map rectangle lies turned against the face.
  int LightMapTurn(int face) const;
  // Builds the face matrices when missing, dirty or made for another light map.
  void UpdateFaceMatrices();

  Texture* texture_ = nullptr;
  int32 texturemode_ = MOCKUP_TEX_STRETCH;
  float tilesize_ = 1.0f;
  Texture* lightmap_ = nullptr;
  LightMapRect lightmapRects_[6];
  Matrix4 faceMatrices_[6];
  LightMapMatrixKey faceMatrixKey_;
  bool faceMatricesBuilt_ = false;
  uint32 faceflags_ = kMockupAllFaces;
  uint32 mapflags_ = 0;
  DeviceVertexBuffer* vertexBuffer_ = nullptr;
  DeviceIndexBuffer* indexBuffer_ = nullptr;
  DeviceMesh* deviceMesh_ = nullptr;
  uint32 dirty_ = MOCKUP_DIRTY_VERTICES;
};

class MockupCylinder : public CollisionCylinder {
 public:
  static ClassType* ClassRecord;

  MockupCylinder();
  ~MockupCylinder() override;
  ClassType* GetClass() const override;
  const char* FillImplicitName(FixedString& buffer) override;
  void UpdateVersion(int versionStep) override;

  // A hull or cap texture is set and the opacity is above 0.
  bool IsVisible() override;
  // The cylinder's line test, for geometry queries too; with
  // COLINFO_VISIBLE_FEATURE_ONLY, or for a geometry query, a cap hit counts
  // only with a cap texture and a hull hit only with a hull texture.
  bool ShapeLineIntersect(const float3& start, const float3& direction, RayQuery& query) override;
  int Render() override;
  void UpdateRenderState() override;
  DeviceMesh* GetDeviceMesh() override { return parts_[0].mesh; }
  bool IsReady() override;
  // The colour at a surface spot (a, b, c the world point's float bits, d the
  // feature: 1 the lower cap, 2 the upper cap, else the hull): the colour
  // modulated by that part's texture's average colour, then by the light map
  // there; the first alone without a light map or a texture on the part.
  uint32 GetColorAtPoint(Word a, Word b, Word c, Word d) override;
  float4 GetColorAtPointF(Word a, Word b, Word c, Word d) override;
  uint32 GetSurfaceColorARGB(const float3& worldPoint, int32 feature);

  // --- properties ---
  const char* GetHullTextureName() const;
  void SetHullTexture(const char* name);
  const char* GetCapTextureName() const;
  void SetCapTexture(const char* name);
  uint32 GetMockupFlags() const { return mockupflags_; }
  void SetMockupFlags(uint32 value);
  uint32 GetMapFlags() const { return mapflags_; }
  void SetMapFlags(uint32 value);
  float GetTileSize() const { return tilesize_; }
  void SetTileSize(float value);
  uint32 GetDirty() const { return dirty_; }

  void OnShapeChanged(Entity* object, const void* oldValue, const void* newValue);
  void OnResourceChanged(Word* block);
  void OnRestoreVideoMemory(Word* block);

  void CreateLightMap(Word*);
  void InitLightMap(Word*);
  void UpdateLightMap(Word*);
  void SaveLightMap(Word*);
  // The light map (with an object id, for scripts) or null.
  Texture* GetLightMap();
  int2 FindRequiredLightMapSize();
  const LightMapRect& GetLightMapRect(int part) const { return lightmapRects_[part]; }

  // Writes the hull (66 vertices, 192 indices) and the caps (64 vertices,
  // 180 indices).
  void BuildVertices();
  // Part 0 is the hull, part 1 the caps.
  DeviceVertexBuffer* GetVertexBuffer(int part) const { return parts_[part & 1].vertices; }
  DeviceIndexBuffer* GetIndexBuffer(int part) const { return parts_[part & 1].indices; }
  DeviceMesh* GetPartMesh(int part) const { return parts_[part & 1].mesh; }

 private:
  struct Part {
    DeviceVertexBuffer* vertices = nullptr;
    DeviceIndexBuffer* indices = nullptr;
    DeviceMesh* mesh = nullptr;
  };
  void SetTextureOf(Texture*& slot, const char* name);
  bool CreateDeviceObjects();
  friend struct MockupLightMapMethods<MockupCylinder>;
  bool MakeLightMap(bool initialise);
  void UpdateFaceMatrices();

  Texture* hulltexture_ = nullptr;
  Texture* captexture_ = nullptr;
  uint32 mockupflags_ = 0;
  uint32 mapflags_ = 0;
  float tilesize_ = 1.0f;
  Texture* lightmap_ = nullptr;
  LightMapRect lightmapRects_[3];
  Matrix4 faceMatrices_[3];  // hull, cap 0 (upper), cap 1 (lower)
  LightMapMatrixKey faceMatrixKey_;
  bool faceMatricesBuilt_ = false;
  Part parts_[2];
  uint32 dirty_ = MOCKUP_DIRTY_VERTICES;
};

// Registers "MockupBox" (after CollisionBox) and "MockupCylinder" (after
// CollisionCylinder) with their properties, light-map methods, handlers,
// shape listeners and event subscriptions.
void RegisterMockupBoxClass();
void RegisterMockupCylinderClass();
