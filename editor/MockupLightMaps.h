#pragma once
// The light-map layouts of the mock-up primitives and the light-map texture
// they share the handling of: every surface patch (the box's six faces; the
// cylinder's hull and two caps) gets its own rectangle of texels in one small
// texture.
//
// Box: a row of the faces of the axis with the fewest texels and of one other
// axis, the third axis's faces below the row or to its right, whichever keeps
// the texture near a power of two. Cylinder: the hull, the caps to its right
// or below it.
//
// A rectangle one texel wide or high has no first-to-last span: its texels use
// their centre. A layout of a degenerate primitive (a cylinder of radius or
// length 0) is (0, 0). Main thread only.
#include <functional>

#include "core/Types.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector.h"

class Node;
class Texture;

struct LightMapRect {
  int32 x = 0, y = 0, w = 0, h = 0;
};

// "mapflags" bits.
enum MockupMapFlag : uint32 {
  MAPFLAG_APPLYMAP = 1,
  MAPFLAG_BIAS_02 = 2,
  MAPFLAG_BIAS_04 = 4,
  MAPFLAG_BIAS_NEG_08 = 8,
  MAPFLAG_QUAD_X2 = 16,
  MAPFLAG_QUAD_X4 = 32,
  MAPFLAG_QUAD_X8 = 64,
  MAPFLAG_QUAD_X05 = 128,
  MAPFLAG_OFFSIDE_X = 256,
  MAPFLAG_OFFSIDE_Y = 512,
  MAPFLAG_OFFSIDE_Z = 1024,
};

// The largest light-map side made; a larger layout makes no light map.
constexpr int kMaxLightMapSide = 4096;
// The engine format codes of the two primitives' light maps.
constexpr int kBoxLightMapFormat = 15;
constexpr int kCylinderLightMapFormat = 2;

// World units per texel: the bake settings' texel size (1.0 without settings)
// scaled by the quad factors of mapflags.
float LightMapTexelSize(uint32 mapflags);

// The box's layout for its size and face bits (bit f = face f); fills the six
// rectangles. (0, 0) without faces.
int2 LayoutBoxLightMap(const float3& size, uint32 faceBits, float texelSize, LightMapRect rects[6]);
// The cylinder's layout: rects[0] the hull, rects[1] and rects[2] the caps.
// (0, 0), logged, for a radius or length that is not above 0.
int2 LayoutCylinderLightMap(float radius, float length, float texelSize, LightMapRect rects[3]);

// Keeps the light map when its device texture has exactly that size and no
// other holder; otherwise releases it and makes a blank one. False (logged
// with the size) for an empty layout or one beyond kMaxLightMapSide; the old
// map is then released. `fresh` tells whether a new texture was made.
bool AllocateLightMap(Texture*& lightmap, int2 size, int format, bool& fresh);
// Every texel = (v, v, v, 1) with v = max(brightness - 1, 0).
void InitLightMapTexels(Texture* lightmap, float brightness);
// The light map's coordinate along one side of a rectangle: t in [0, 1] runs
// from the first to the last texel centre (the centre for a side of one texel).
float LightMapCoordinate(int start, int offset, int span, int textureSide, float t);

// Where a texel (i, j) of a rectangle spans its side of n texels: i / (n - 1),
// nudged 0.01 inwards on the first and last texel when asked; 0.5 when n is 1.
float LightMapTexelSpan(int i, int n, bool nudge);

// One texel of a patch to bake, in world space.
struct LightMapTexel {
  float3 point;
  float3 unitU, unitV, normal;
  uint32 mask = 0;  // the neighbour flags handed to the bake as its sample mask
};
// Writes every texel of the rectangle of the locked light map: the bake's
// light at the texel texelAt describes, times brightness, alpha 1; white
// without bake settings.
void BakeLightMapRect(Texture* lightmap, const LightMapRect& rect, float texelSize, float brightness, Node* node,
                      const std::function<LightMapTexel(int i, int j)>& texelAt);

// The face matrices of the colour lookups: the affine map from a patch point p
// to the second uv set, through a = (p - origin) . toA and b = (p - origin) .
// toB (each axis over its squared length, so a and b run 0..1 over the
// patch) and then the rectangle's first-to-last texel-centre span, as the
// vertex builds write them; the uv comes out as (x, y) of TransformPoint.
// The identity without a light map.
Matrix4 LightMapFaceMatrix(const Texture* lightmap, const LightMapRect& rect, const float3& origin,
                           const float3& toA, const float3& toB);
// An axis over its squared length; 0 for an axis of length 0 (its rectangle
// side is one texel wide and its uv the texel centre anyway).
float3 LightMapAxis(const float3& axis);

// What a primitive's face matrices were built for: they are built again when
// the light map, its device size or its atlas offset has changed since.
struct LightMapMatrixKey {
  const Texture* map = nullptr;
  int2 size;
  int2 offset;
  bool operator==(const LightMapMatrixKey&) const = default;
};
LightMapMatrixKey GetLightMapMatrixKey(const Texture* lightmap);

// base modulated by the light map's bilinear sample at the uv the matrix
// gives the point. A light map already locked (a lookup while its own bake
// writes it, when a bake ray meets the node baked) is read as it stands and
// its lock left alone; one that cannot be locked gives the base.
uint32 ModulateByLightMap(Texture* lightmap, const Matrix4& faceMatrix, const float3& point, uint32 base);
