/*
 * Bakes lighting into vertex colours by tracing rays against bounding spheres of the scene's
 * shadow casters. The outermost LightBakeScene collects casters and static lights once;
 * SelectOccluders and SelectLights narrow them into g_sources for one point and direction, which
 * TraceAlong walks. ComputeVertexLight adds a cosine-weighted sky term and the direct light of
 * each selected light, shadowed when asked. SampleTexelLight averages it over tiers of texel
 * offsets, and BakeVertexLighting over points near triangle corners before scaling and packing. A
 * fourth component of 0 marks a sample that says nothing, and callers leave such samples out.
 */
#include "editor/LightBake.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/Color.h"
#include "editor/VertexColorFiles.h"
#include "platform/WindowSystem.h"
#include "render/Light.h"
#include "render/RenderObject.h"
#include "render/RenderTarget.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"
#include "scene/RayQuery.h"
#include "scene/SceneGlobals.h"

namespace {

constexpr float kFarDistance = 1e24f;
constexpr uint32 kDefaultSkyColour = 0x808080;
constexpr int kDefaultSkySamples = 64;

// What a bake collects once: the shadow casters, their bounding spheres kept
// column by column so that the per-ray test runs as one straight loop, and
// the lights it may use.
struct BakeCandidates {
  // One entry per caster in each column; along and hit grow with them, so SelectOccluders may
  // write entry i for every caster.
  std::vector<float> x, y, z, radius, radiusSquared;
  std::vector<RenderObject*> casters;
  std::vector<Light*> lights;
  std::vector<float> along;        // per-ray scratch
  std::vector<unsigned char> hit;  // per-ray scratch

  void Clear() {
    for (std::vector<float>* column : {&x, &y, &z, &radius, &radiusSquared, &along}) column->clear();
    casters.clear();
    lights.clear();
    hit.clear();
  }
  void AddCaster(RenderObject* object, const float3& centre, float r) {
    x.push_back(centre.x);
    y.push_back(centre.y);
    z.push_back(centre.z);
    radius.push_back(r);
    radiusSquared.push_back(r * r);
    casters.push_back(object);
    along.push_back(0.0f);
    hit.push_back(0);
  }
};

BakeCandidates g_candidates;
// Nesting depth of live LightBakeScene objects; the candidates exist only while it is above 0.
int g_sceneDepth = 0;
// Output of the last SelectOccluders and SelectLights calls, read by TraceAlong and handed out by
// GetLightingSources.
LightingSources g_sources;
// Starts at the process-wide settings; SetLightBakeSettings may replace it, also with null, which
// the bake functions treat as having no settings.
LightBakeSettings* g_settings = &GetProcessLightBakeSettings();

bool CastsShadows(RenderObject* object) {
  if (!object->IsEnabled() || !object->IsVisible()) return false;
  // A caster must be enabled, visible, in world rather than screen space, independent of the
  // camera and flagged RENDER_CASTSHADOWS.
  if (IsScreenSpaceMode(object->GetMatrixMode()) || object->IsCameraDependent()) return false;
  return (object->GetRenderFlags() & RENDER_CASTSHADOWS) != 0;
}

void CollectCandidates() {
  g_candidates.Clear();
  Node* root = SceneRoot;
  for (Node* node = root; node;) {
    // A switched-off node switches off its subtree.
    if (!node->IsEnabled()) {
      node = node->GetNextInSubtree(root, false);
      continue;
    }
    if (RenderObject* object = AsRenderObject(node); object && CastsShadows(object)) {
      const AABB& box = object->GetAABB();
      const float3 half = (box.max - box.min) * 0.5f;
      // The sphere around the box: centre at its middle, radius half its diagonal. A box from
      // (0,0,0) to (2,2,2) gives centre (1,1,1) and radius √3 ≈ 1.73.
      g_candidates.AddCaster(object, box.min + half, half.Length());
    }
    node = node->GetNextInSubtree(root, true);
  }
  for (Light* light : GetLightList())
    if (light->IsEnabled() && light->HasLightFlag(LIGHT_STATIC)) g_candidates.lights.push_back(light);
}

// The casters whose spheres the line through point along the unit direction
// passes through, ordered by where the ray enters each sphere (centre
// distance minus radius): once that entry is not before the best hit, neither
// is any later one's, so a trace may stop there. Ordering by the centres
// alone would let a small sphere behind a hit end the search before a large
// one whose surface lies nearer.
void SelectOccluders(const float3& point, const float3& direction, Node* exclude) {
  std::vector<BakeOccluder>& occluders = g_sources.occluders;
  occluders.clear();
  BakeCandidates& c = g_candidates;
  const size_t count = c.casters.size();
  const float px = point.x, py = point.y, pz = point.z;
  const float dx = direction.x, dy = direction.y, dz = direction.z;
  const float* __restrict cx = c.x.data();
  const float* __restrict cy = c.y.data();
  const float* __restrict cz = c.z.data();
  const float* __restrict r2 = c.radiusSquared.data();
  float* __restrict along = c.along.data();
  unsigned char* __restrict hit = c.hit.data();
  // First every sphere against the line, branch-free, then the few that pass.
  for (size_t i = 0; i < count; ++i) {
    // t is where the centre projects onto the line and o the centre's offset from it; a sphere
    // passes when that offset is shorter than its radius. A line is tested, not a ray, so spheres
    // behind point pass too, with negative t. With point at the origin, direction (1,0,0), centre
    // (5,1,0) and radius 2: t = 5, offset length 1 < 2, so it passes with along 5.
    const float vx = cx[i] - px, vy = cy[i] - py, vz = cz[i] - pz;
    const float t = vx * dx + vy * dy + vz * dz;
    const float ox = vx - dx * t, oy = vy - dy * t, oz = vz - dz * t;
    along[i] = t;
    hit[i] = (ox * ox + oy * oy + oz * oz) < r2[i];
  }
  // Few pass: the flags are read eight at a time and only the words with a
  // passing sphere are looked into, still in caster order.
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64 word;
    // Each flag byte is 0 or 1, so a passing caster sets one bit. On a little-endian machine hit[i
    // + j] lands in bits 8j to 8j + 7, so the lowest set bit divided by 8 gives j, and clearing
    // that bit moves to the next one.
    std::memcpy(&word, hit + i, sizeof word);
    for (; word; word &= word - 1) {
      const size_t k = i + size_t(std::countr_zero(word)) / 8;
      if (c.casters[k] != exclude) occluders.push_back({along[k], c.radius[k], c.casters[k]});
    }
  }
  for (; i < count; ++i)
    if (hit[i] && c.casters[i] != exclude) occluders.push_back({along[i], c.radius[i], c.casters[i]});
  // std::sort is not stable, so occluders with equal entry distances come in no fixed order.
  std::sort(occluders.begin(), occluders.end(),
            [](const BakeOccluder& a, const BakeOccluder& b) { return a.distance - a.radius < b.distance - b.radius; });
}

void SelectLights(const float3& point) {
  std::vector<Light*>& lights = g_sources.lights;
  lights.clear();
  for (Light* light : g_candidates.lights) {
    // Lights without a position (directional, ambient) reach everywhere.
    if (light->HasPosition() && !((light->GetWorldPos() - point).Length() < light->GetRange())) continue;
    lights.push_back(light);
  }
}

// Walks the selected occluders along the unit direction up to length; the
// query keeps the nearest accepted hit.
bool TraceAlong(const float3& from, const float3& direction, float length, RayQuery& info) {
  info.Reset(length);
  bool blocked = false;
  for (const BakeOccluder& occluder : g_sources.occluders) {
    // No part of this sphere, or of any later one, lies before the best hit.
    if (!(occluder.distance - occluder.radius < info.best.distance)) break;
    info.candidate = RayHit();
    info.candidate.tested = occluder.node;
    info.candidate.picked = occluder.node;
    // blocked turns true once any hit is accepted, but the walk goes on, since a later sphere may
    // still hold a nearer hit.
    if (occluder.node->LineIntersect(from, direction, info) && info.AcceptCandidate()) blocked = true;
  }
  return blocked;
}

float4 Scale(const float4& c, float s) { return float4(c.x * s, c.y * s, c.z * s, c.w * s); }
float4 Add(const float4& a, const float4& b) { return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }

float4 SkyColour() {
  RenderTarget* target = GetMainRenderTarget();
  // The alpha byte is forced to full before conversion; without a main render target
  // kDefaultSkyColour is used.
  return ARGBToColor((target ? target->GetBackgroundColor() : kDefaultSkyColour) | 0xFF000000u);
}

}  // namespace

// --- settings ------------------------------------------------------------------------

std::vector<float3> MakeSkyDirections(int count) {
  std::vector<float3> directions;
  // Spreads count directions over the upper hemisphere on a golden-angle spiral: z steps evenly
  // from 1 - 0.5/count down to 0.5/count, and each direction turns π(3 - √5) ≈ 2.4 radians further
  // around z. With 64 the first has z ≈ 0.992 and the last z ≈ 0.008; none lies at z = 0, and
  // count ≤ 0 gives none.
  const float golden = float(std::numbers::pi * (3.0 - std::sqrt(5.0)));
  for (int i = 0; i < count; ++i) {
    const float z = 1.0f - (float(i) + 0.5f) / float(count);
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const float phi = golden * float(i);
    directions.push_back(float3(r * std::cos(phi), r * std::sin(phi), z));
  }
  return directions;
}

// Four tiers of centred grids, 1×1 to 4×4, in one list, so ends becomes 1, 5, 14 and 30. u and v
// lie in (-0.5, 0.5), with a 3×3 grid at -1/3, 0 and 1/3. The mask records the side of the centre:
// bit 1 for u > 0, 2 for u < 0, 4 for v > 0 and 8 for v < 0, and no bit for a coordinate of 0.
std::vector<TexelSample> MakeTexelSampleTiers(uint32 ends[4]) {
  std::vector<TexelSample> samples;
  for (int tier = 0; tier < 4; ++tier) {
    const int grid = tier + 1;
    for (int j = 0; j < grid; ++j) {
      for (int i = 0; i < grid; ++i) {
        TexelSample sample;
        sample.u = (float(i) + 0.5f) / float(grid) - 0.5f;
        sample.v = (float(j) + 0.5f) / float(grid) - 0.5f;
        if (sample.u < 0.0f) sample.mask |= 2;
        if (sample.u > 0.0f) sample.mask |= 1;
        if (sample.v < 0.0f) sample.mask |= 8;
        if (sample.v > 0.0f) sample.mask |= 4;
        samples.push_back(sample);
      }
    }
    ends[tier] = uint32(samples.size());
  }
  return samples;
}

LightBakeSettings::LightBakeSettings() : skyDirections(MakeSkyDirections(kDefaultSkySamples)) {
  texelSamples = MakeTexelSampleTiers(tierEnds);
}

LightBakeSettings& GetProcessLightBakeSettings() {
  // Built on first call and kept for the process; g_settings points here until
  // SetLightBakeSettings replaces it.
  static LightBakeSettings settings;
  return settings;
}

LightBakeSettings* GetLightBakeSettings() { return g_settings; }

void SetLightBakeSettings(LightBakeSettings* settings) { g_settings = settings; }

// --- gathering and tracing -----------------------------------------------------------

LightBakeScene::LightBakeScene() {
  // Only the outermost scope collects. Nested scopes, such as ComputeVertexLight inside
  // SampleTexelLight, reuse the same candidates, and the last one to end clears them.
  if (g_sceneDepth++ == 0) CollectCandidates();
}

LightBakeScene::~LightBakeScene() {
  if (--g_sceneDepth == 0) g_candidates.Clear();
}

LightingSources& GetLightingSources() { return g_sources; }

void GatherLightingSources(const float3& point, const float3& direction, Node* exclude) {
  LightBakeScene scene;
  const LightBakeSettings* settings = GetLightBakeSettings();
  // Without settings no flags are set, so no caster is excluded and no light is selected.
  const uint32 flags = settings ? settings->flags : 0;
  SelectOccluders(point, direction, (flags & BAKE_EXCLUDE_SELF) ? exclude : nullptr);
  // The lights are cleared even when none are selected, so those chosen for an earlier point never
  // remain.
  g_sources.lights.clear();
  if (flags & (BAKE_DIRECT | BAKE_SHADOWS)) SelectLights(point);
}

bool TraceShadowRay(const float3& from, const float3& to, RayQuery& info) {
  // Walks whatever SelectOccluders last chose; a length of zero or not a number gives no block.
  float3 direction = to - from;
  const float length = direction.Length();
  if (!(length > 0.0f)) return false;
  return TraceAlong(from, direction / length, length, info);
}

// --- lighting ------------------------------------------------------------------------

float4 ComputeVertexLight(const LightBakeSettings& settings, const float3& point, const float3& normal,
                          const float3& frameX, const float3& frameY, Node* exclude) {
  LightBakeScene scene;
  // Without BAKE_EXCLUDE_SELF, the model's own object may shadow or colour itself.
  if (!(settings.flags & BAKE_EXCLUDE_SELF)) exclude = nullptr;
  std::vector<Light*> lights;
  if (settings.flags & (BAKE_DIRECT | BAKE_SHADOWS)) {
    SelectLights(point);
    lights = g_sources.lights;
  }
  RayQuery info;
  info.Init(kFarDistance, COLINFO_GEOMETRY, 0, 0);

  float4 sky(0.0f, 0.0f, 0.0f, 0.0f);
  if (settings.flags & BAKE_SKY) {
    const float4 skyColour = SkyColour();
    float4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    float weightSum = 0.0f;
    size_t counted = 0;
    for (const float3& given : settings.skyDirections) {
      const float3 d = given.GetNormalized();
      // The settings' z axis is mapped onto normal and x, y onto the frame, so weight is the
      // cosine to normal when the frame is orthonormal; every direction in the default set has
      // weight above 0.
      const float weight = d.z;
      const float3 ray = (frameX * d.x + frameY * d.y + normal * d.z).GetNormalized();
      SelectOccluders(point, ray, exclude);
      if (!TraceAlong(point, ray, kFarDistance, info)) {
        sum = Add(sum, Scale(skyColour, weight));
      } else if (!(info.best.part & kBakeHitNoSurface)) {
        const float3 at = point + ray * info.best.distance;
        auto* hit = static_cast<RenderObject*>(info.best.tested);
        float4 c = hit->GetColorAtPointF(FloatToWord(at.x), FloatToWord(at.y), FloatToWord(at.z), Word(info.best.part));
        c = float4(std::max(c.x, 0.0f), std::max(c.y, 0.0f), std::max(c.z, 0.0f), std::max(c.w, 0.0f));
        sum = Add(sum, Scale(c, weight));
      } else {
        continue;
      }
      weightSum += weight;
      ++counted;
    }
    // Too many rays that met nothing to take a colour from: this point says nothing.
    if (weightSum == 0.0f || counted * 4 < settings.skyDirections.size() * 3) return float4(0.0f, 0.0f, 0.0f, 0.0f);
    // The weighted mean, so the sky term does not depend on how many rays were dropped.
    sky = Scale(sum, 1.0f / weightSum);
  }

  float3 direct(0.0f, 0.0f, 0.0f);
  if (settings.flags & BAKE_DIRECT) {
    for (Light* light : lights) {
      const float intensity = light->GetInfluence(point, normal);
      if (intensity == 0.0f) continue;
      if (settings.flags & BAKE_SHADOWS) {
        bool blocked = false;
        // A positioned light is traced only up to its distance, so casters beyond it cast no
        // shadow; a light at the point itself is never blocked.
        if (light->HasPosition()) {
          float3 toLight = light->GetWorldPos() - point;
          const float length = toLight.Length();
          if (length > 0.0f) {
            toLight = toLight / length;
            SelectOccluders(point, toLight, exclude);
            blocked = TraceAlong(point, toLight, length, info);
          }
        } else {
          // Parallel light arrives along the light's z axis from afar.
          const float3 toLight = (light->GetWorldZAxis() * -1.0f).GetNormalized();
          SelectOccluders(point, toLight, exclude);
          blocked = TraceAlong(point, toLight, kFarDistance, info);
        }
        if (blocked) continue;
      }
      // Alpha is forced to full and then dropped; each unblocked light adds its colour scaled by
      // its influence.
      const float4 colour = ARGBToColor(light->GetColor() | 0xFF000000u);
      direct = direct + float3(colour.x, colour.y, colour.z) * intensity;
    }
  }
  // The fourth component is always 1 here, so only the sky test above gives a sample that says
  // nothing.
  return float4(sky.x + direct.x, sky.y + direct.y, sky.z + direct.z, 1.0f);
}

float4 SampleTexelLight(const float3& point, const float3& unitU, const float3& unitV, const float3& normal,
                        float sizeU, float sizeV, uint32 mask, Node* exclude) {
  const LightBakeSettings* settings = GetLightBakeSettings();
  if (!settings) return float4(0.0f, 0.0f, 0.0f, 0.0f);
  LightBakeScene scene;
  // Samples are lifted by surfaceOffset along the normal, and the frame for sky directions comes
  // from unitU and the normal.
  const float3 base = point + normal * settings->surfaceOffset;
  const float3 frameX = unitU.GetNormalized();
  const float3 frameY = normal.Cross(frameX).GetNormalized();
  const size_t total = settings->texelSamples.size();
  // Starts at the quality level's tier. Finer tiers are tried only with BAKE_ADAPTIVE and only
  // while a tier's samples give no light. Tier bounds are clamped to the sample list.
  for (int tier = settings->QualityLevel(); tier < 4; ++tier) {
    const size_t begin = tier == 0 ? 0 : std::min<size_t>(settings->tierEnds[tier - 1], total);
    const size_t end = std::min<size_t>(settings->tierEnds[tier], total);
    float4 sum(0.0f, 0.0f, 0.0f, 0.0f);
    int counted = 0;
    for (size_t i = begin; i < end; ++i) {
      const TexelSample& sample = settings->texelSamples[i];
      // A sample is used only when mask allows every side bit it carries; centre samples carry
      // none and always pass. With mask 1 only u > 0 is allowed: tier 2 gives the centre and (1/3,
      // 0), and tier 1 gives nothing because each of its samples has a v bit.
      if ((sample.mask & mask) != sample.mask) continue;
      const float3 at = base + unitU * (sample.u * sizeU) + unitV * (sample.v * sizeV);
      const float4 light = ComputeVertexLight(*settings, at, normal, frameX, frameY, exclude);
      if (!(light.w > 0.0f)) continue;
      sum = Add(sum, light);
      ++counted;
    }
    // The tier's result is the plain mean of its samples that gave light.
    if (counted > 0) return Scale(sum, 1.0f / float(counted));
    if (!(settings->flags & BAKE_ADAPTIVE)) break;
  }
  return float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// --- the vertex bake -----------------------------------------------------------------

bool BakeVertexLighting(Node* model, VertexColours& colours, DeviceVertexBuffer* stream,
                        DeviceVertexBuffer* vertices, DeviceIndexBuffer* indices, float brightness) {
  WaitCursor wait;
  // When model is not a Pivot, or settings or indices are missing, nothing is traced and every
  // vertex gets black with alpha 1.
  auto* pivot = dynamic_cast<Pivot*>(model);
  const int n = vertices ? vertices->GetCount() : 0;
  struct Sum {
    float weight = 0.0f;
    float4 colour{0.0f, 0.0f, 0.0f, 0.0f};
  };
  std::vector<Sum> sums(static_cast<size_t>(n));
  const LightBakeSettings* settings = GetLightBakeSettings();

  if (settings && pivot && indices) {
    LightBakeScene scene;
    const float offset = settings->surfaceOffset;
    const int triangles = indices->GetCount() / 3;
    // The index buffer is locked for reading only if it was unlocked, and unlocked afterwards only
    // if this call locked it.
    const bool lock = indices->GetLockMode() == INDEX_UNLOCKED && indices->SetLockMode(INDEX_LOCK_READ);
    for (int t = 0; t < triangles; ++t) {
      const int3 tri = indices->GetTriangle(t);
      const int corner[3] = {tri.x, tri.y, tri.z};
      // A triangle naming a vertex outside the buffer is skipped.
      if (std::any_of(corner, corner + 3, [n](int i) { return i < 0 || i >= n; })) continue;
      float3 world[3];
      for (int k = 0; k < 3; ++k) world[k] = pivot->LocalToWorld(vertices->GetPosition(corner[k]));
      for (int k = 0; k < 3; ++k) {
        const float3 normal = pivot->LocalDirToWorld(vertices->GetNormal(corner[k])).GetNormalized();
        const float3 e1 = world[(k + 1) % 3] - world[k];
        const float3 e2 = world[(k + 2) % 3] - world[k];
        const float3 frameX = e1.GetNormalized();
        const float3 frameY = normal.Cross(frameX).GetNormalized();
        // Each corner samples inside its own triangle, lifted off the surface: base + e1·a + e2·b
        // lies a fraction a along one edge and b along the other, so (0.05, 0.05) sits just inside
        // the corner.
        const float3 base = world[k] + normal * offset;
        // A vertex collects samples from every triangle that uses it, so one shared by three
        // triangles gets three to twelve samples.
        Sum& sum = sums[size_t(corner[k])];
        auto sampleAt = [&](float a, float b) {
          const float4 light = ComputeVertexLight(*settings, base + e1 * a + e2 * b, normal, frameX, frameY, model);
          if (light.w != 0.0f) {
            sum.colour = Add(sum.colour, light);
            sum.weight += 1.0f;
          }
          return light;
        };
        const float4 first = sampleAt(0.05f, 0.05f);
        // Three more points are taken when four samples are asked for, or with BAKE_ADAPTIVE when
        // the first one gave nothing.
        if ((settings->flags & BAKE_FOUR_SAMPLES) || ((settings->flags & BAKE_ADAPTIVE) && first.w == 0.0f)) {
          sampleAt(0.5f, 0.05f);
          sampleAt(0.05f, 0.5f);
          sampleAt(0.25f, 0.25f);
        }
      }
    }
    if (lock) indices->SetLockMode(INDEX_UNLOCKED);
  }

  // colours is grown to the vertex count but never shrunk; entries past it keep their values.
  if (colours.size() < size_t(n)) colours.resize(size_t(n));
  const int packedCount = stream ? std::min(n, stream->GetCount()) : 0;
  for (int i = 0; i < n; ++i) {
    const Sum& sum = sums[size_t(i)];
    float4 colour(0.0f, 0.0f, 0.0f, 1.0f);
    if (sum.weight > 0.0f) {
      // The mean of the samples times brightness: weight 2, summed colour (0.6, 0.4, 0.2) and
      // brightness 1.5 give (0.45, 0.3, 0.15, 1).
      const float s = brightness / sum.weight;
      colour = float4(sum.colour.x * s, sum.colour.y * s, sum.colour.z * s, 1.0f);
    }
    colours[size_t(i)] = colour;
    // Only vertices that the stream also holds are packed into it.
    if (i < packedCount) stream->SetDiffuse(i, 0, PackVertexColour(colour));
  }
  // True whenever settings and a vertex buffer exist, even when a missing Pivot or index buffer
  // left every vertex unlit.
  return settings && vertices;
}
