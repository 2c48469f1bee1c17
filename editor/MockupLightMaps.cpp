/*
 * Lays out the light maps of the mock-up box and cylinder, makes and fills their textures, and
 * builds the matrices that map patch points into them. A layout function fills one rectangle per
 * surface patch and returns the texture size. AllocateLightMap then reuses or makes a texture of
 * that size, and InitLightMapTexels clears it. BakeLightMapRect then writes each rectangle, but
 * only into a texture the caller has already locked. LightMapFaceMatrix and LightMapCoordinate
 * share the same texel-centre rule, so a colour lookup through ModulateByLightMap lands where the
 * vertex uvs do.
 */
#include "editor/MockupLightMaps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Color.h"
#include "core/Log.h"
#include "core/math/PowerOfTwo.h"
#include "editor/LightBake.h"
#include "render/TextureSampling.h"
#include "render/device/DeviceTexture.h"
#include "resources/Texture.h"

namespace {

// Adds 0.5 and truncates.
int RoundCount(float x) { return int(x + 0.5f); }

bool FaceSet(uint32 faceBits, int face) { return (faceBits >> face) & 1u; }

}  // namespace

// The factors multiply when several flags are set: QUAD_X2 with QUAD_X4 gives 8 times the base
// size, and adding QUAD_X05 brings it to 4.
float LightMapTexelSize(uint32 mapflags) {
  const LightBakeSettings* settings = GetLightBakeSettings();
  float ts = settings ? settings->texelSize : 1.0f;
  if (mapflags & MAPFLAG_QUAD_X2) ts *= 2.0f;
  if (mapflags & MAPFLAG_QUAD_X4) ts *= 4.0f;
  if (mapflags & MAPFLAG_QUAD_X8) ts *= 8.0f;
  if (mapflags & MAPFLAG_QUAD_X05) ts *= 0.5f;
  return ts;
}

int2 LayoutBoxLightMap(const float3& size, uint32 faceBits, float texelSize, LightMapRect rects[6]) {
  for (int f = 0; f < 6; ++f) rects[f] = LightMapRect();
  if ((faceBits & 0x3F) == 0) return int2(0, 0);
  // The negated test also rejects NaN, and it runs before the division below.
  if (!(texelSize > 0.0f)) {
    LogPrintf("Error: a light-map texel size of %g makes no layout", double(texelSize));
    return int2(0, 0);
  }
  int n[3];
  const float extent[3] = {size.x, size.y, size.z};
  // Each axis gets ceil(extent / texelSize) + 1 texels, so both of its edges fall on a texel
  // centre; an extent of 2 at 0.5 gives 5.
  for (int k = 0; k < 3; ++k) {
    const float cells = std::ceil(std::max(extent[k], 0.0f) / texelSize);
    // This bound keeps int(cells) from overflowing; a layout that passes it can still be too large
    // for AllocateLightMap.
    if (!(cells < float(kMaxLightMapSide) * 4.0f)) {
      LogPrintf("Error: a box of size %g needs too many light-map texels", double(extent[k]));
      return int2(0, 0);
    }
    n[k] = int(cells) + 1;
  }
  // s is the axis with the fewest texels, and m and l are the other two with n[m] <= n[l]. Face f
  // lies across axis f / 2.
  int s = 0;
  for (int k = 1; k < 3; ++k) {
    if (n[k] < n[s]) s = k;
  }
  int m = (s + 1) % 3, l = (s + 2) % 3;
  if (n[l] < n[m]) std::swap(m, l);
  const int ns = n[s], nm = n[m], nl = n[l];

  int x = 0;
  // A rectangle is placed even when its face bit is clear, but x only moves past faces that are
  // set.
  for (int f = 2 * s; f <= 2 * s + 1; ++f) {
    rects[f] = {x, 0, nm, nl};
    if (FaceSet(faceBits, f)) x += nm;
  }
  for (int f = 2 * m; f <= 2 * m + 1; ++f) {
    rects[f] = {x, 0, ns, nl};
    if (FaceSet(faceBits, f)) x += ns;
  }
  // Example: size (1, 2, 3) at texel size 1 gives ns 2, nm 3, nl 4 and a row 10 wide.
  // NextPowerOfTwo(4) is 4, which is less than 6, and 6 > 4, so the l faces go side by side to the
  // right and the result is (14, 4).
  if (FaceSet(faceBits, 2 * l) || FaceSet(faceBits, 2 * l + 1)) {
    // The l faces go below the row only if the added height stays within nl's power of two and the
    // row is wide enough for both. In that case both rectangles are placed even if only one face
    // is set.
    if (int(NextPowerOfTwo(uint32(nl))) >= nl + ns && x >= 2 * nm) {
      rects[2 * l] = {0, nl, nm, ns};
      rects[2 * l + 1] = {nm, nl, nm, ns};
      return int2(x, nl + ns);
    }
    if (2 * nm <= nl) {
      rects[2 * l] = {x, 0, ns, nm};
      rects[2 * l + 1] = {x, nm, ns, nm};
      x += ns;
    } else {
      for (int f = 2 * l; f <= 2 * l + 1; ++f) {
        rects[f] = {x, 0, ns, nm};
        if (FaceSet(faceBits, f)) x += ns;
      }
    }
  }
  return int2(x, nl);
}

int2 LayoutCylinderLightMap(float radius, float length, float texelSize, LightMapRect rects[3]) {
  for (int p = 0; p < 3; ++p) rects[p] = LightMapRect();
  if (!(radius > 0.0f) || !(length > 0.0f) || !(texelSize > 0.0f)) {
    LogPrintf("Error: a cylinder of radius %g and length %g has no light-map layout", double(radius),
              double(length));
    return int2(0, 0);
  }
  const float around = 2.0f * std::numbers::pi_v<float> * radius;
  // Capping the texel size at a quarter of the diameter and at the length gives at least 9 texels
  // around and at least 2 along each side. Example: radius 1, length 2, size 1 gives nu 9, nv 3,
  // nc 3. Since nv < 6, the caps go below the hull, for a size of (9, 6).
  const float tsU = std::min(texelSize, around / 8.0f);
  const float tsV = std::min(texelSize, length);
  const float tsC = std::min(texelSize, 2.0f * radius);
  const float limit = float(kMaxLightMapSide) * 4.0f;
  if (!(around / tsU < limit && length / tsV < limit && 2.0f * radius / tsC < limit)) {
    LogPrintf("Error: a cylinder of radius %g and length %g needs too many light-map texels", double(radius),
              double(length));
    return int2(0, 0);
  }
  const int nu = RoundCount(around / tsU) + 1;
  const int nv = RoundCount(length / tsV) + 1;
  const int nc = RoundCount(2.0f * radius / tsC) + 1;
  rects[0] = {0, 0, nu, nv};
  if (int(NextPowerOfTwo(uint32(nu))) >= nu + nc && nv >= 2 * nc) {
    rects[1] = {nu, 0, nc, nc};
    rects[2] = {nu, nc, nc, nc};
    return int2(nu + nc, nv);
  }
  rects[1] = {0, nv, nc, nc};
  rects[2] = {nc, nv, nc, nc};
  return int2(std::max(nu, 2 * nc), nv + nc);
}

bool AllocateLightMap(Texture*& lightmap, int2 size, int format, bool& fresh) {
  fresh = false;
  if (lightmap) {
    DeviceTexture* device = lightmap->GetDeviceTexture();
    // The texture is kept only if this node is its sole holder with the right size, so a shared
    // map is never rewritten in place. On reuse, fresh stays false.
    if (device && device->GetSize() == size && lightmap->GetRefCount() < 2) return true;
    lightmap->Release();
    lightmap = nullptr;
  }
  if (size.x <= 0 || size.y <= 0) return false;
  if (size.x > kMaxLightMapSide || size.y > kMaxLightMapSide) {
    LogPrintf("Error: a light map of %d x %d texels is larger than %d x %d; none is made", size.x, size.y,
              kMaxLightMapSide, kMaxLightMapSide);
    return false;
  }
  lightmap = Texture::TextureBlank(size.x, size.y, format, kTextureCreateMode, 0);
  // A texture without a device texture cannot be locked or baked, so it is dropped. If
  // TextureBlank returns null, the result is false without a log entry.
  if (lightmap && !lightmap->GetDeviceTexture()) {
    LogPrintf("Error: a light map of %d x %d texels could not be made", size.x, size.y);
    lightmap->Release();
    lightmap = nullptr;
  }
  fresh = lightmap != nullptr;
  return fresh;
}

void InitLightMapTexels(Texture* lightmap, float brightness) {
  DeviceTexture* device = lightmap ? lightmap->GetDeviceTexture() : nullptr;
  if (!device || !device->Lock(TEXTURE_LOCK_WRITE, 0)) return;
  // For example, a brightness of 1.5 fills the map with 0.5, and any brightness up to 1 fills it
  // with black.
  const float v = std::max(brightness - 1.0f, 0.0f);
  const int2 size = device->GetSize();
  for (int y = 0; y < size.y; ++y) {
    for (int x = 0; x < size.x; ++x) device->SetPixelFloat(x, y, v, v, v, 1.0f);
  }
  device->Lock(TEXTURE_UNLOCKED, 0);
}

float LightMapCoordinate(int start, int offset, int span, int textureSide, float t) {
  if (textureSide <= 0) return 0.0f;
  // Example: start 2, offset 0, span 5, side 16 gives 2.5 / 16 at t = 0 and 6.5 / 16 at t = 1, the
  // centre of texel 6.
  const float first = (float(start + offset) + 0.5f) / float(textureSide);
  // A span of one texel stays on its centre.
  return span > 1 ? first + t * float(span - 1) / float(textureSide) : first;
}

float LightMapTexelSpan(int i, int n, bool nudge) {
  if (n <= 1) return 0.5f;
  float d = 0.0f;
  // Example: for n = 5, i = 0 gives 0.0025 and i = 4 gives 0.9975 instead of 0 and 1.
  if (nudge && i == 0) d = 0.01f;
  if (nudge && i == n - 1) d = -0.01f;
  return (float(i) + d) / float(n - 1);
}

void BakeLightMapRect(Texture* lightmap, const LightMapRect& rect, float texelSize, float brightness, Node* node,
                      const std::function<LightMapTexel(int i, int j)>& texelAt) {
  DeviceTexture* device = lightmap ? lightmap->GetDeviceTexture() : nullptr;
  // The caller locks the map and unlocks it afterwards; an unlocked map is left untouched.
  if (!device || !device->IsLocked()) return;
  const int2 offset = lightmap->GetOffset();
  const bool baking = GetLightBakeSettings() != nullptr;
  for (int j = 0; j < rect.h; ++j) {
    for (int i = 0; i < rect.w; ++i) {
      float4 light(1.0f, 1.0f, 1.0f, 1.0f);
      // Without bake settings, texelAt is never called.
      if (baking) {
        const LightMapTexel texel = texelAt(i, j);
        light = SampleTexelLight(texel.point, texel.unitU, texel.unitV, texel.normal, texelSize, texelSize, texel.mask,
                                 node);
        light = float4(light.x * brightness, light.y * brightness, light.z * brightness, 1.0f);
      }
      // The texture's atlas offset is added here, but not to the rect, which stays local to the
      // map.
      device->SetPixelFloat(offset.x + rect.x + i, offset.y + rect.y + j, light.x, light.y, light.z, 1.0f);
    }
  }
}

float3 LightMapAxis(const float3& axis) {
  const float lengthSquared = axis.Dot(axis);
  // Dividing by the squared length makes (p - origin) . result run from 0 to 1 along the axis: for
  // an axis of length 4, the far end gives 16 / 16.
  return lengthSquared > 0.0f ? axis * (1.0f / lengthSquared) : float3(0.0f, 0.0f, 0.0f);
}

Matrix4 LightMapFaceMatrix(const Texture* lightmap, const LightMapRect& rect, const float3& origin,
                           const float3& toA, const float3& toB) {
  Matrix4 m;
  const DeviceTexture* device = lightmap ? lightmap->GetDeviceTexture() : nullptr;
  if (!device) return m;
  // The allocated size is used here, not the requested size the layout was allocated with.
  const int2 size = device->GetAllocatedSize();
  const int2 offset = lightmap->GetOffset();
  // u = u0 + du a, v = v0 + dv b, both straight from the vertex builds' coordinate.
  const float u0 = LightMapCoordinate(rect.x, offset.x, rect.w, size.x, 0.0f);
  const float du = LightMapCoordinate(rect.x, offset.x, rect.w, size.x, 1.0f) - u0;
  const float v0 = LightMapCoordinate(rect.y, offset.y, rect.h, size.y, 0.0f);
  const float dv = LightMapCoordinate(rect.y, offset.y, rect.h, size.y, 1.0f) - v0;
  const float3 a = toA * du, b = toB * dv;
  // Row vectors: column 0 gives u, column 1 gives v.
  m(0, 0) = a.x, m(1, 0) = a.y, m(2, 0) = a.z, m(3, 0) = u0 - origin.Dot(a);
  m(0, 1) = b.x, m(1, 1) = b.y, m(2, 1) = b.z, m(3, 1) = v0 - origin.Dot(b);
  // Together with the identity start, this leaves column 2 all zero, so TransformPoint's z comes
  // out 0.
  m(2, 2) = 0.0f;
  return m;
}

LightMapMatrixKey GetLightMapMatrixKey(const Texture* lightmap) {
  LightMapMatrixKey key;
  key.map = lightmap;
  const DeviceTexture* device = lightmap ? lightmap->GetDeviceTexture() : nullptr;
  if (device) {
    key.size = device->GetAllocatedSize();
    key.offset = lightmap->GetOffset();
  }
  return key;
}

uint32 ModulateByLightMap(Texture* lightmap, const Matrix4& faceMatrix, const float3& point, uint32 base) {
  DeviceTexture* device = lightmap ? lightmap->GetDeviceTexture() : nullptr;
  if (!device) return base;
  // Only a lock taken here is released, so a bake's write lock stays in place.
  const bool lockedHere = !device->IsLocked();
  if (lockedHere && !device->Lock(TEXTURE_LOCK_READ, 0)) return base;
  const float3 uv = faceMatrix.TransformPoint(point);
  const uint32 sample = SampleImageBilinearARGB(device, uv.x, uv.y);
  if (lockedHere) device->Lock(TEXTURE_UNLOCKED, 0);
  return ModulateARGB(base, sample);
}
