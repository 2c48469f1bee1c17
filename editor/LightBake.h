#pragma once
// The light bake: lighting at surface points from the scene's sky and lights,
// with shadows, written into a model's vertex colours or sampled per texel
// for bitmap light maps. Plain code without any interface; the editor runs it
// on the main thread under the wait cursor.
//
// One point's light (ComputeVertexLight) is a sky term (rays over the
// hemisphere of the normal: the sky colour where a ray escapes, the colour of
// the surface it meets otherwise) plus a direct term (each light's influence,
// skipped where a shadow ray is blocked). Shadow casters are the scene's
// enabled, visible, world-placed render objects with RENDER_CASTSHADOWS,
// collected once per bake (LightBakeScene) since the scene stands still
// meanwhile; every ray then picks from them the casters whose bounding
// spheres it passes through and tests them in the order it enters the
// spheres, until the next sphere begins beyond the nearest hit.
//
// The scratch lists are process-wide and not re-entrant.
#include <cstdint>
#include <vector>

#include "core/Types.h"
#include "core/math/Vector.h"
#include "platform/WindowSystem.h"
#include "render/LightMapServices.h"

class Light;
class Node;
class RayQuery;
class RenderObject;

// Settings flags.
enum : uint32 {
  BAKE_SKY = 1,             // sample the sky
  BAKE_DIRECT = 2,          // direct light from the scene's lights
  BAKE_SHADOWS = 4,         // shadow rays for direct light
  BAKE_FOUR_SAMPLES = 8,    // every triangle corner takes four samples
  BAKE_QUALITY_MASK = 0x18, // texel-sampling quality level (flags >> 3) & 3
  BAKE_EXCLUDE_SELF = 0x200,  // the baked object does not shadow itself
  BAKE_ADAPTIVE = 0x400,    // more samples where the first ones saw nothing
};

// Hit word bit of a ray that found no surface to take a colour from (a
// single-sided model met from inside).
inline constexpr uint32 kBakeHitNoSurface = 0x20000000;

// A sample offset inside a texel (u, v in texel units about its centre) with
// the mask of texel edges it lies towards: 2 left (u < 0), 1 right, 8 below
// (v < 0), 4 above.
struct TexelSample {
  float u = 0.0f;
  float v = 0.0f;
  float unused = 0.0f;
  uint32 mask = 0;
};

// The current bake parameters. The defaults light something: sky, direct
// light and shadows, 64 sky directions, four texel tiers of 1, 4, 9 and 16
// samples.
struct LightBakeSettings {
  LightBakeSettings();
  int QualityLevel() const { return int((flags >> 3) & 3); }

  uint32 flags = BAKE_SKY | BAKE_DIRECT | BAKE_SHADOWS;
  float texelSize = 0.25f;     // world units per light-map texel
  float surfaceOffset = 0.01f; // sample points are lifted this far along the normal
  std::vector<float3> skyDirections;  // in the normal's frame (z along the normal)
  std::vector<TexelSample> texelSamples;
  uint32 tierEnds[4] = {};     // end index of each tier in texelSamples
};

// `count` directions on the hemisphere around +z along a Fibonacci spiral.
std::vector<float3> MakeSkyDirections(int count);
// The tiers of texel samples: k-th tier a (k+1) x (k+1) grid, tier ends in ends.
std::vector<TexelSample> MakeTexelSampleTiers(uint32 ends[4]);

// The settings the bake reads: the process-wide value unless another (or
// null: no samples, everything baked black) has been set.
LightBakeSettings* GetLightBakeSettings();
void SetLightBakeSettings(LightBakeSettings* settings);
// The process-wide value that the editor's commands change.
LightBakeSettings& GetProcessLightBakeSettings();

// Collects the shadow casters and the bakeable lights once, for as long as it
// lives; bakes inside it reuse them. Without one, each lit point collects them.
class LightBakeScene {
 public:
  LightBakeScene();
  ~LightBakeScene();
  LightBakeScene(const LightBakeScene&) = delete;
  LightBakeScene& operator=(const LightBakeScene&) = delete;
};

// One shadow caster chosen for a ray: the distance of its sphere's centre
// along the ray, its sphere's radius, the node.
struct BakeOccluder {
  float distance = 0.0f;
  float radius = 0.0f;
  RenderObject* node = nullptr;
};

// The per-ray and per-point lists GatherLightingSources fills.
struct LightingSources {
  std::vector<BakeOccluder> occluders;  // by distance minus radius, nearest first
  std::vector<Light*> lights;
};
LightingSources& GetLightingSources();

// Fills the lists for the line through point along direction (unit length):
// its shadow casters (exclude left out when the settings say so) and, when
// the settings ask for direct light or shadows, the lights that reach point.
void GatherLightingSources(const float3& point, const float3& direction, Node* exclude);
// True when a gathered caster blocks the segment; info (COLINFO_GEOMETRY)
// holds the nearest hit.
bool TraceShadowRay(const float3& from, const float3& to, RayQuery& info);
// The light at point for a surface with the normal; frameX and frameY
// complete the normal's frame for the sky directions. Alpha 1 when lit, all
// zero when too many sky rays met surfaces without a colour.
float4 ComputeVertexLight(const LightBakeSettings& settings, const float3& point, const float3& normal,
                          const float3& frameX, const float3& frameY, Node* exclude);
// The mean light of a texel's samples (current settings' quality tier) whose
// masks fit in mask; unitU and unitV are the texel's axes, sizeU and sizeV its size.
float4 SampleTexelLight(const float3& point, const float3& unitU, const float3& unitV, const float3& normal,
                        float sizeU, float sizeV, uint32 mask, Node* exclude);
// Bakes a model's vertex colours (floats and the packed stream) from the
// vertex positions and normals and the triangle list. False without settings
// or vertices (everything then black).
bool BakeVertexLighting(Node* model, VertexColours& colours, DeviceVertexBuffer* stream,
                        DeviceVertexBuffer* vertices, DeviceIndexBuffer* indices, float brightness);

// Shows the wait cursor for the object's life and puts the previous one back.
class WaitCursor {
 public:
  WaitCursor() : windows_(platform::GetWindowSystem()) {
    if (!windows_) return;
    previous_ = windows_->GetSystemCursor();
    windows_->SetSystemCursor(platform::kSystemCursorWait);
  }
  ~WaitCursor() {
    if (windows_) windows_->SetSystemCursor(previous_);
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  platform::WindowSystem* windows_;
  int32_t previous_ = platform::kSystemCursorArrow;
};
