// The light maps of the mock-up box and cylinder: layout, allocation,
// clearing, the bake per texel, the light-map file and the applymap flag.
#include <cmath>
#include <numbers>
#include <string>

#include "core/Color.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/math/Angles.h"
#include "core/math/Matrix4.h"
#include "editor/LightBake.h"
#include "editor/MockupPrimitives.h"
#include "editor/VertexColorFiles.h"
#include "render/device/DeviceTexture.h"
#include "resources/Texture.h"

namespace {

// Cache bits dropped whenever the light map, its layout or the applymap flag changes, so the
// render state and vertices are built again on the next update.
constexpr uint32 kLightMapCaches = RENDER_CACHE_STATE | RENDER_CACHE_VERTICES;

// The offside flag of a unit world direction.
uint32 OffsideFlag(const float3& unit) {
  // x is tested first and then y; a direction with neither component positive gets the Z flag, so
  // (0, 1, 0) gives MAPFLAG_OFFSIDE_Y and (0, 0, 1) gives MAPFLAG_OFFSIDE_Z.
  if (unit.x > 0.0f) return MAPFLAG_OFFSIDE_X;
  if (unit.y > 0.0f) return MAPFLAG_OFFSIDE_Y;
  return MAPFLAG_OFFSIDE_Z;
}

// A whole light-map texture locked for writing while the object lives.
class LightMapLock {
 public:
  // A null map, a map without a device texture or a failed lock all leave device_ null, which
  // makes Locked() false and the destructor do nothing.
  explicit LightMapLock(Texture* map) : device_(map ? map->GetDeviceTexture() : nullptr) {
    if (device_ && !device_->Lock(TEXTURE_LOCK_WRITE, 0)) device_ = nullptr;
  }
  ~LightMapLock() {
    if (device_) device_->Lock(TEXTURE_UNLOCKED, 0);
  }
  // Not copyable, so only the object that took the lock unlocks the texture.
  LightMapLock(const LightMapLock&) = delete;
  LightMapLock& operator=(const LightMapLock&) = delete;
  bool Locked() const { return device_ != nullptr; }

 private:
  DeviceTexture* device_;
};

// Renames the light map to the node's light-map file with saving on; true
// when there is a path.
bool SaveLightMapFile(Node* node, Texture* lightmap) {
  const std::string path = GetLightMapPath(node, "bmp");
  if (path.empty()) return false;
  // The image writer makes no folders: the maps folders may not exist yet.
  if (FileSystem* files = FileSystem::Get()) {
    // Creates each prefix that ends before a slash, outermost first: for "maps/a/x.bmp" it makes
    // "maps" and then "maps/a", never the file name itself.
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      files->CreateDirectory(path.substr(0, slash).c_str());
    }
  }
  lightmap->Rename(path.c_str(), "", true);
  return true;
}

// Clearing applymap releases the light map; setting it without one loads the
// node's saved light-map file.
void ApplyMapFlag(Node* node, Texture*& lightmap, uint32 oldFlags, uint32 newFlags) {
  // The XOR keeps only a change of the applymap bit; setting the flag to the value it already has
  // neither releases nor reloads.
  if (!((oldFlags ^ newFlags) & MAPFLAG_APPLYMAP)) return;
  if (!(newFlags & MAPFLAG_APPLYMAP)) {
    ReleaseResource(lightmap);
    lightmap = nullptr;
  } else if (!lightmap) {
    // A light map already present is kept; with none, an empty path leaves lightmap null.
    const std::string path = GetLightMapPath(node, "bmp");
    if (!path.empty()) lightmap = FindOrLoadTexture(path.c_str(), "");
  }
}

}  // namespace

// Bodies shared by MockupBox and MockupCylinder; T has to supply lightmap_, mapflags_,
// renderflags, dirty_, faceMatricesBuilt_, faceMatrixKey_ and the layout, vertex, brightness and
// colour methods called below.
template <class T>
struct MockupLightMapMethods {
  static bool Make(T& node, bool initialise, int format) {
    bool fresh = false;
    // The layout call also rewrites lightmapRects_, and the vertices are rebuilt and the caches
    // dropped whether or not the allocation succeeded; texels are initialised only for a made map
    // when asked.
    const bool made = AllocateLightMap(node.lightmap_, node.FindRequiredLightMapSize(), format, fresh);
    node.BuildVertices();
    node.renderflags &= ~kLightMapCaches;
    if (made && initialise) Init(node);
    return made;
  }
  // Resets the texels through InitLightMapTexels from GetBrightness and drops the caches; a node
  // without a light map is left untouched.
  static void Init(T& node) {
    if (!node.lightmap_) return;
    InitLightMapTexels(node.lightmap_, node.GetBrightness());
    node.renderflags &= ~kLightMapCaches;
  }
  static Texture* Get(T& node) {
    // The texture gets an id before it is handed out; a node without a light map answers null.
    if (node.lightmap_) node.lightmap_->EnsureId();
    return node.lightmap_;
  }
  static void Save(T& node) {
    // Applymap is set only once there is a file path, and through SetMapFlags, so the caches are
    // dropped and the vertices marked dirty; the light map already present is kept, not reloaded.
    if (!node.lightmap_ || !SaveLightMapFile(&node, node.lightmap_)) return;
    node.SetMapFlags(node.mapflags_ | MAPFLAG_APPLYMAP);
  }
  // True when the face matrices were built for the light map as it is and
  // nothing has marked them since; otherwise it takes them as rebuilt now.
  static bool FaceMatricesCurrent(T& node) {
    // A false answer records the current key and clears the dirty bit, so the caller has to
    // rebuild the matrices straight away: a second call returns true.
    const LightMapMatrixKey key = GetLightMapMatrixKey(node.lightmap_);
    if (node.faceMatricesBuilt_ && key == node.faceMatrixKey_ && !(node.dirty_ & MOCKUP_DIRTY_FACE_MATRICES))
      return true;
    node.faceMatrixKey_ = key;
    node.faceMatricesBuilt_ = true;
    node.dirty_ &= ~MOCKUP_DIRTY_FACE_MATRICES;
    return false;
  }
  // The colour query's words: the world point's float bits and the feature.
  static uint32 ColorAt(T& node, Word a, Word b, Word c, Word d) {
    // The first three words are reinterpreted as float bits; the fourth passes through uint32 to
    // int32 so a negative feature such as -1 survives and, for the box, selects the nearest face.
    return node.GetSurfaceColorARGB(float3(WordToFloat(a), WordToFloat(b), WordToFloat(c)), int32(uint32(d)));
  }
  static void SetFlags(T& node, uint32 value) {
    // Only an applymap change loads or releases the map and invalidates caches and vertices;
    // ApplyMapFlag reads mapflags_ before it is overwritten below. Other bits are stored with no
    // invalidation.
    if ((value ^ node.mapflags_) & MAPFLAG_APPLYMAP) {
      ApplyMapFlag(&node, node.lightmap_, node.mapflags_, value);
      node.renderflags &= ~kLightMapCaches;
      node.dirty_ |= MOCKUP_DIRTY_VERTICES;
    }
    node.mapflags_ = value;
  }
};

// --- box ------------------------------------------------------------------------------

int2 MockupBox::FindRequiredLightMapSize() {
  // Lays out the six faces by size, enabled faces and the texel size chosen by mapflags_, writing
  // their rectangles into lightmapRects_ and returning the whole map size.
  return LayoutBoxLightMap(GetSize(), GetFaceFlags(), LightMapTexelSize(mapflags_), lightmapRects_);
}

bool MockupBox::MakeLightMap(bool initialise) {
  return MockupLightMapMethods<MockupBox>::Make(*this, initialise, kBoxLightMapFormat);
}

// The block argument is ignored; the map is allocated for the current layout and initialised.
void MockupBox::CreateLightMap(Word*) { MakeLightMap(true); }

void MockupBox::InitLightMap(Word*) { MockupLightMapMethods<MockupBox>::Init(*this); }

Texture* MockupBox::GetLightMap() { return MockupLightMapMethods<MockupBox>::Get(*this); }

void MockupBox::UpdateLightMap(Word*) {
  // A node must already have a light map (from CreateLightMap); it is refitted to the current
  // layout without initialising, then each enabled face is baked under one write lock held until
  // return.
  if (!lightmap_ || !MakeLightMap(false)) return;
  WaitCursor wait;
  LightMapLock lock(lightmap_);
  if (!lock.Locked()) return;
  const float ts = LightMapTexelSize(mapflags_);
  const Matrix4& world = *GetWorldMatrix();
  for (int f = 0; f < 6; ++f) {
    // Bit f of the face flags enables face f; disabled faces are not baked.
    if (!(GetFaceFlags() & (1u << f))) continue;
    const LightMapRect& rect = lightmapRects_[f];
    // A turned face takes corner 3 as origin instead of 0, so its u and v edges run from other
    // corners; UpdateFaceMatrices makes the same choice.
    const int start = LightMapTurn(f) ? 3 : 0;
    const float3 origin = FaceCorner(f, start);
    // u and v keep the full world lengths of the face edges, so a and b below scale whole edges
    // rather than distances.
    const float3 u = world.RotateVector(FaceCorner(f, start + 1) - origin);
    const float3 v = world.RotateVector(FaceCorner(f, start + 3) - origin);
    const float3 worldOrigin = world.TransformPoint(origin);
    const float3 unitU = u.GetNormalized(), unitV = v.GetNormalized();
    // The normal follows u × v, so the corner order from FaceCorner decides which side of the face
    // it points to.
    const float3 normal = u.Cross(v).GetNormalized();
    // Offside is judged on each edge's world direction, so rotating the box can change which flag
    // applies.
    const bool offsideU = mapflags_ & OffsideFlag(unitU);
    const bool offsideV = mapflags_ & OffsideFlag(unitV);
    BakeLightMapRect(lightmap_, rect, ts, GetBrightness(), this, [&](int i, int j) {
      LightMapTexel texel;
      const float a = LightMapTexelSpan(i, rect.w, !offsideU);
      const float b = LightMapTexelSpan(j, rect.h, !offsideV);
      texel.point = worldOrigin + u * a + v * b;
      texel.unitU = unitU;
      texel.unitV = unitV;
      texel.normal = normal;
      // Bit 2 marks a column before this one and bit 1 a column after it; bits 8 and 4 do the same
      // for rows, and an offside axis sets both of its bits. With rect.w = 4: i = 0 gives 1, i = 1
      // or 2 gives 3, i = 3 gives 2.
      texel.mask = offsideU ? 3u : ((i > 0 ? 2u : 0u) | (i < rect.w - 1 ? 1u : 0u));
      texel.mask |= offsideV ? 12u : ((j > 0 ? 8u : 0u) | (j < rect.h - 1 ? 4u : 0u));
      return texel;
    });
  }
  // The caches are dropped again once every face is baked.
  renderflags &= ~kLightMapCaches;
}

void MockupBox::SaveLightMap(Word*) { MockupLightMapMethods<MockupBox>::Save(*this); }

void MockupBox::UpdateFaceMatrices() {
  // The rebuild runs only when FaceMatricesCurrent reports a new key or a dirty mark.
  if (MockupLightMapMethods<MockupBox>::FaceMatricesCurrent(*this)) return;
  for (int f = 0; f < 6; ++f) {
    if (!(GetFaceFlags() & (1u << f))) {
      faceMatrices_[f].SetIdentity();
      continue;
    }
    // The same corners and turn as the vertex build and the bake.
    const int start = LightMapTurn(f) ? 3 : 0;
    const float3 origin = FaceCorner(f, start);
    // Built from local corners, not world ones, because GetSurfaceColorARGB converts the queried
    // point to local space before using the matrix.
    faceMatrices_[f] = LightMapFaceMatrix(lightmap_, lightmapRects_[f], origin,
                                          LightMapAxis(FaceCorner(f, start + 1) - origin),
                                          LightMapAxis(FaceCorner(f, start + 3) - origin));
  }
}

uint32 MockupBox::GetSurfaceColorARGB(const float3& worldPoint, int32 feature) {
  const uint32 base = texture_ ? ModulateARGB(color, texture_->GetAverageColor()) : color;
  if (!lightmap_) return base;
  const float3 p = WorldToLocal(worldPoint);
  int face = feature;
  // A feature from 0 to 5 names the face directly; anything else, such as -1, makes the nearest
  // face be computed.
  if (face < 0 || face >= 6) {
    // The face whose plane lies nearest the point; ties go to the lower axis.
    const float3 h = GetHalfSize();
    // Distance of the point from each pair of face planes: with half size (1, 1, 1) and p = (0.9,
    // 0.2, -0.5), d = (0.1, 0.8, 0.5), so axis 0 wins and p.x > 0 gives face 1.
    const float d[3] = {std::fabs(std::fabs(p.x) - h.x), std::fabs(std::fabs(p.y) - h.y),
                        std::fabs(std::fabs(p.z) - h.z)};
    const float along[3] = {p.x, p.y, p.z};
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (d[k] < d[axis]) axis = k;
    // Faces are numbered 2 * axis plus 1 for the positive side; a point with zero along the chosen
    // axis counts as the negative face.
    face = 2 * axis + (along[axis] > 0.0f ? 1 : 0);
  }
  // A face switched off in the face flags is not light-mapped and returns the textured colour
  // alone.
  if (!(GetFaceFlags() & (1u << face))) return base;
  // The face matrices are brought up to date first, since the layout or flags may have changed
  // since the last query.
  UpdateFaceMatrices();
  return ModulateByLightMap(lightmap_, faceMatrices_[face], p, base);
}

uint32 MockupBox::GetColorAtPoint(Word a, Word b, Word c, Word d) {
  return MockupLightMapMethods<MockupBox>::ColorAt(*this, a, b, c, d);
}

// The same query as GetColorAtPoint, with the packed ARGB turned into a float colour.
float4 MockupBox::GetColorAtPointF(Word a, Word b, Word c, Word d) { return ARGBToColor(GetColorAtPoint(a, b, c, d)); }

void MockupBox::SetMapFlags(uint32 value) { MockupLightMapMethods<MockupBox>::SetFlags(*this, value); }

// --- cylinder -------------------------------------------------------------------------

int2 MockupCylinder::FindRequiredLightMapSize() {
  // The cylinder uses three rectangles: 0 the hull, 1 the upper cap at +length / 2, 2 the lower
  // cap.
  return LayoutCylinderLightMap(GetRadius(), GetLength(), LightMapTexelSize(mapflags_), lightmapRects_);
}

bool MockupCylinder::MakeLightMap(bool initialise) {
  return MockupLightMapMethods<MockupCylinder>::Make(*this, initialise, kCylinderLightMapFormat);
}

void MockupCylinder::CreateLightMap(Word*) { MakeLightMap(true); }

void MockupCylinder::InitLightMap(Word*) { MockupLightMapMethods<MockupCylinder>::Init(*this); }

Texture* MockupCylinder::GetLightMap() { return MockupLightMapMethods<MockupCylinder>::Get(*this); }

void MockupCylinder::UpdateLightMap(Word*) {
  // As for the box: an existing light map is required and refitted, then the hull and both caps
  // are baked under one write lock.
  if (!lightmap_ || !MakeLightMap(false)) return;
  WaitCursor wait;
  LightMapLock lock(lightmap_);
  if (!lock.Locked()) return;
  const float ts = LightMapTexelSize(mapflags_);
  const Matrix4& world = *GetWorldMatrix();
  const float r = GetRadius(), length = GetLength();
  // The local axes in world space, normalised so a scaled world matrix still gives unit
  // directions.
  const float3 axisZ = world.RotateVector(float3(0.0f, 0.0f, 1.0f)).GetNormalized();
  const float3 axisX = world.RotateVector(float3(1.0f, 0.0f, 0.0f)).GetNormalized();
  const float3 axisY = world.RotateVector(float3(0.0f, 1.0f, 0.0f)).GetNormalized();
  const LightMapRect& hull = lightmapRects_[0];
  // Only OFFSIDE_Y affects the hull, and only along its rows; the caps ignore the offside flags.
  const bool hullOffside = mapflags_ & MAPFLAG_OFFSIDE_Y;
  BakeLightMapRect(lightmap_, hull, ts, GetBrightness(), this, [&](int i, int j) {
    // The first and last column meet on the seam.
    const float angle = hull.w > 1 ? kTwoPi * float(i) / float(hull.w - 1) : 0.0f;
    // With hull.w = 5, i = 0..4 gives angles 0, pi/2, pi, 3pi/2 and 2pi, so columns 0 and 4 land
    // on the same world points.
    const float c = std::cos(angle), s = std::sin(angle);
    // z falls from +length / 2 as the row span grows from 0, running down from the top ring as the
    // hull face matrix expects.
    const float z = length * (0.5f - LightMapTexelSpan(j, hull.h, !hullOffside));
    LightMapTexel texel;
    texel.point = world.TransformPoint(float3(r * c, r * s, z));
    texel.normal = world.RotateVector(float3(c, s, 0.0f)).GetNormalized();
    texel.unitU = axisZ;
    // unitU runs along the axis and unitV round the hull in the direction of growing angle.
    texel.unitV = world.RotateVector(float3(-s, c, 0.0f)).GetNormalized();
    // Bits 8 and 4 are set for every texel; bits 1 and 2 are added only without OFFSIDE_Y, 1 past
    // the first row and 2 before the last.
    texel.mask = 12u;
    if (!hullOffside) texel.mask |= (j > 0 ? 1u : 0u) | (j < hull.h - 1 ? 2u : 0u);
    return texel;
  });
  for (int cap = 0; cap < 2; ++cap) {
    const LightMapRect& rect = lightmapRects_[1 + cap];
    // Cap 0 sits at +length / 2 facing +axisZ, cap 1 at -length / 2 facing -axisZ.
    const float z = cap == 0 ? 0.5f * length : -0.5f * length;
    const float3 normal = cap == 0 ? axisZ : axisZ * -1.0f;
    BakeLightMapRect(lightmap_, rect, ts, GetBrightness(), this, [&](int i, int j) {
      LightMapTexel texel;
      // Each cap's square rectangle is mapped onto the square from -r to r around the cap centre,
      // corners beyond the disc included.
      const float x = 2.0f * r * LightMapTexelSpan(i, rect.w, true) - r;
      const float y = 2.0f * r * LightMapTexelSpan(j, rect.h, true) - r;
      texel.point = world.TransformPoint(float3(x, y, z));
      texel.unitU = axisX;
      texel.unitV = axisY;
      texel.normal = normal;
      return texel;
    });
  }
  renderflags &= ~kLightMapCaches;
}

void MockupCylinder::SaveLightMap(Word*) { MockupLightMapMethods<MockupCylinder>::Save(*this); }

void MockupCylinder::UpdateFaceMatrices() {
  if (MockupLightMapMethods<MockupCylinder>::FaceMatricesCurrent(*this)) return;
  const float r = GetRadius(), length = GetLength();
  // The hull from its unrolled point (angle x r, z): round from the seam,
  // down from the top ring. The caps from the local point, across the disc.
  faceMatrices_[0] = LightMapFaceMatrix(lightmap_, lightmapRects_[0], float3(0.0f, 0.5f * length, 0.0f),
                                        LightMapAxis(float3(kTwoPi * r, 0.0f, 0.0f)),
                                        LightMapAxis(float3(0.0f, -length, 0.0f)));
  // Both caps share one mapping, the square from (-r, -r) spanning 2r on each side; only their
  // rectangles differ.
  for (int cap = 0; cap < 2; ++cap) {
    faceMatrices_[1 + cap] = LightMapFaceMatrix(lightmap_, lightmapRects_[1 + cap], float3(-r, -r, 0.0f),
                                                LightMapAxis(float3(2.0f * r, 0.0f, 0.0f)),
                                                LightMapAxis(float3(0.0f, 2.0f * r, 0.0f)));
  }
}

uint32 MockupCylinder::GetSurfaceColorARGB(const float3& worldPoint, int32 feature) {
  // Any feature other than the two cap hits, including an unknown one, is treated as the hull.
  const bool onCap = feature == CYLINDER_HIT_LOWER_CAP || feature == CYLINDER_HIT_UPPER_CAP;
  Texture* texture = onCap ? captexture_ : hulltexture_;
  const uint32 base = texture ? ModulateARGB(color, texture->GetAverageColor()) : color;
  // A part without a texture is not drawn: nothing of it is light-mapped.
  if (!lightmap_ || !texture) return base;
  float3 p = WorldToLocal(worldPoint);
  int part = 0;
  if (onCap) {
    // Cap 0 of the light map is the upper one (+length / 2).
    part = feature == CYLINDER_HIT_UPPER_CAP ? 1 : 2;
  } else {
    // atan2 gives -pi..pi; negatives are moved up so the angle runs 0..2pi from the seam. With r =
    // 1, p = (0, -1, z) gives -pi/2, then 3pi/2, and an unrolled x of about 4.71.
    float angle = std::atan2(p.y, p.x);
    if (angle < 0.0f) angle += kTwoPi;
    // The local z becomes the unrolled y, matching the hull matrix's origin at +length / 2.
    p = float3(angle * GetRadius(), p.z, 0.0f);
  }
  // Rebuilt first if the key or the dirty mark says the matrices are stale.
  UpdateFaceMatrices();
  return ModulateByLightMap(lightmap_, faceMatrices_[part], p, base);
}

uint32 MockupCylinder::GetColorAtPoint(Word a, Word b, Word c, Word d) {
  return MockupLightMapMethods<MockupCylinder>::ColorAt(*this, a, b, c, d);
}

float4 MockupCylinder::GetColorAtPointF(Word a, Word b, Word c, Word d) { return ARGBToColor(GetColorAtPoint(a, b, c, d)); }

void MockupCylinder::SetMapFlags(uint32 value) { MockupLightMapMethods<MockupCylinder>::SetFlags(*this, value); }
