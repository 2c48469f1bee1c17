#pragma once
// Sprite: the drawable node for one textured rectangle (category "Gfx"),
// centred on the node's origin in its local XY plane, with the front face
// towards -z. In matrix mode SCREEN it is drawn as pre-transformed vertices in
// pixels at the node's world position instead, turned by the node's in-plane
// angle.
//
// The sprite owns one vertex buffer, one index buffer and one device mesh. Its
// vertex buffer uploads into the shared streaming buffer (VERTEX_USAGE_SHARED_STREAM),
// so all sprites draw from one platform buffer and one vertex array.
// Setters only clear cache bits; UpdateRenderState rebuilds the vertices (bit
// 25; they carry the colour, so colour and opacity changes clear it too), the
// device state (bit 24) and the world matrix (bit 26). The device mesh's second
// user word holds the sprite's object id, never a pointer.
//
// The effective UV rectangle maps minuv/maxuv onto the texture's own image: an
// atlas part's rectangle of its page, through the device texture's UV size of
// one texel. Picking tests the rectangle, then the texture's click mask; on an
// axis whose UVs run past 1 the texture wraps, so the mask is asked at the
// fractional part there. While selected (or with RENDER_GIZMO) the sprite adds
// its outline to the debug line batches.
//
// BorderSprite and DoubleSprite replace BuildGeometry and UpdateRenderState.
// Main thread only.
#include "core/math/Vector.h"
#include "render/RenderObject.h"

class DeviceIndexBuffer;
class DeviceVertexBuffer;
class Texture;

// VERTEX_POS | VERTEX_DIFFUSE | VERTEX_UV1.
inline constexpr uint32 kSpriteVertexFormat = 0x29;

struct SpriteUVRect {
  float2 min;
  float2 max;
};

// The screen layout's in-plane turn (cosine, sine) and place, worked out once
// for every point of a sprite.
struct SpriteScreenPlacement {
  float2 at;
  bool turned = false;
  float c = 1.0f, s = 0.0f;
  // A point of the local XY plane turned and moved.
  float2 Apply(float x, float y) const {
    if (turned) {
      const float turnedX = c * x - s * y;
      y = s * x + c * y;
      x = turnedX;
    }
    return float2(x + at.x, y + at.y);
  }
};

class Sprite : public RenderObject {
 public:
  static ClassType* ClassRecord;

  Sprite();
  ~Sprite() override;
  ClassType* GetClass() const override;
  const char* FillImplicitName(FixedString& buffer) override;
  int GetPropertyEditMode(Property* property) override;
  void UpdateVersion(int versionStep) override;
  ResourceRef* GetMainResource() override;

  bool LineIntersect(const float3& start, const float3& direction, RayQuery& query) override;
  bool IsOpaque() override;
  int GetNumHitPoints() override { return 9; }
  float3 GetHitPoint(int index) override;
  void ComputeOBB() override;
  void ComputeAABB() override;
  int Render() override;
  void UpdateRenderState() override;
  DeviceMesh* GetDeviceMesh() override { return deviceMesh_; }
  bool JoinsSpriteRun() const override { return true; }
  bool IsReady() override;
  // Fills the vertex and index buffers for the current matrix mode.
  virtual void BuildGeometry();

  // The UV rectangle on the device texture (see the file comment).
  SpriteUVRect GetEffectiveUVRect() const;
  // The four corners in pixels (SCREEN layout): (-hx, hy), (hx, hy), (hx, -hy),
  // (-hx, -hy), turned by the world matrix's in-plane angle and moved to the
  // world position; grow adds half a pixel on each side (the outline).
  void GetScreenCorners(float2 corners[4], bool grow);
  // A point of the local XY plane turned by the in-plane angle and moved to
  // the world position (the screen layout).
  float2 ToScreen(float x, float y) { return GetScreenPlacement().Apply(x, y); }
  // The turn and place ToScreen applies, for many points at once.
  SpriteScreenPlacement GetScreenPlacement();

  // --- properties ---
  Texture* GetTexture() const { return texture_; }
  const char* GetTextureName() const;
  void SetTextureName(const char* name);
  float2 GetSize() const { return size_; }
  void SetSize(float2 value);
  float2 GetMinUV() const { return minuv_; }
  void SetMinUV(float2 value);
  float2 GetMaxUV() const { return maxuv_; }
  void SetMaxUV(float2 value);

  // --- script methods ---
  void ResetXYRatio();
  Texture* GetTextureObj();
  void SetTextureObj(Texture* texture);
  // The "blendmode" and "matrixmode" listeners.
  void OnLookChanged(Entity* object, const void* oldValue, const void* newValue);

  DeviceVertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
  DeviceIndexBuffer* GetIndexBuffer() const { return indexBuffer_; }

 protected:
  // Stores a texture the caller holds one reference of (null: none); a
  // different one replaces the current texture and sends "propertychange",
  // the same one gives the extra reference back.
  void AdoptTexture(Texture* texture);
  // Creates both buffers through the render device on first use; false without them.
  bool EnsureBuffers();
  // (Re)creates the buffers for that many vertices of the format and indices
  // (a system-memory triangle list) where they differ; newIndices says whether
  // the indices are to be written.
  bool CreateBuffers(int vertices, uint32 format, int indices, bool* newIndices);
  // The base format with VERTEX_NORMAL under RENDER_LIGHTING, VERTEX_POS
  // turned into VERTEX_POSRHW when pre-transformed.
  uint32 VertexFormat(uint32 base, bool preTransformed) const;
  // The device mesh of UpdateRenderState: created on first use with the buffers
  // attached (and the object id as second user word when asked).
  bool EnsureDeviceMesh(bool withUserWord);
  // UpdateRenderState's steps: vertices, device state, world matrix, as their
  // cache bits ask (see StaleBits), then all three bits set.
  void RefreshDeviceMesh(bool viewSpaceIsScreen, bool withUserWord);
  // The texture layers of the device state.
  virtual void SetTextureLayers();
  // The cache bits 24-26 that are clear, with a clear bit 26 also counting as a
  // clear bit 25 in the pre-transformed modes given (and whenever the matrix
  // mode differs from that of the last build).
  uint32 StaleBits(bool viewSpaceIsScreen);
  // Stencil test 3 for stencil sprites and RENDER_STENCILREAD, else none.
  uint32 SpriteStencilMode() const;
  void SetClampBits(uint32 uBit, uint32 vBit, float2 maxUV);
  void ClearCaches(uint32 bits) { renderflags &= ~bits; }

  Texture* texture_ = nullptr;
  float2 size_{1.0f, 1.0f};
  float2 minuv_{0.0f, 0.0f};
  float2 maxuv_{1.0f, 1.0f};
  DeviceVertexBuffer* vertexBuffer_ = nullptr;
  DeviceIndexBuffer* indexBuffer_ = nullptr;
  DeviceMesh* deviceMesh_ = nullptr;
  uint32 builtMatrixMode_ = 0xFFFFFFFF;
};

// Where a world line meets a flat drawable's local z = 0 plane. Its picture
// reads from -z (a line whose local direction has z > 0 meets the front); the
// back counts only when doubleSided. The direction is taken into the node's
// frame divided by the squared world scale, so distance is in the line's
// units. False when the node has no scale, the line runs along the plane or
// meets it behind its start.
struct LocalPlaneHit {
  float3 point;     // in the node's frame
  float distance = 0;
  bool front = false;
};
bool CutLocalPlane(Pivot& node, const float3& start, const float3& direction, bool doubleSided, LocalPlaneHit& hit);
// The hit normal: the node's z axis, towards the line's start.
float3 LocalPlaneNormal(Pivot& node, bool front);

// The resource's file name with the file system's base path stripped; "" for none.
const char* SpriteResourceName(ResourceRef* resource);

// Registers class Sprite (after RenderObject): properties, script methods and
// the "blendmode" / "matrixmode" listeners.
void RegisterSpriteClass();
