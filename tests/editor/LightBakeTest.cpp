// The light bake against a brute-force reference written here (every shadow
// caster tried on every ray, the nearest hit kept) on small scenes of models
// and lights, a floor under a box with pinned colours, and the edge cases:
// unused vertices, the sample counts of flags 8 and 0x400, the three-quarter
// rule of the sky, lights out of range, no settings, the wait cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/Color.h"
#include "core/math/Quaternion.h"
#include "editor/LightBake.h"
#include "editor/VertexColorFiles.h"
#include "platform/ScriptedWindowSystem.h"
#include "render/Light.h"
#include "render/Mesh.h"
#include "render/BlockMeshes.h"
#include "render/ModelFixture.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"
#include "scene/RayQuery.h"
#include "scene/SceneGlobals.h"

namespace {

// --- the reference ---------------------------------------------------------------------

bool RefCasts(RenderObject* object) {
  // An object takes part in the reference only if it is enabled, visible, not in screen-space
  // matrix mode, not camera-dependent and has RENDER_CASTSHADOWS set. The comparison test only
  // holds while this filter picks the same casters as the bake does.
  return object->IsEnabled() && object->IsVisible() && !IsScreenSpaceMode(object->GetMatrixMode()) &&
         !object->IsCameraDependent() && (object->GetRenderFlags() & RENDER_CASTSHADOWS);
}

// Every caster of the scene tried, the nearest accepted hit kept.
bool RefTrace(const float3& from, const float3& direction, float length, Node* exclude, RayQuery& info) {
  // The query is started afresh for each ray with its length, so no hit left over from an earlier
  // ray or light is carried into this one.
  info.Reset(length);
  bool blocked = false;
  for (Node* node = SceneRoot; node; node = node->GetNextInSubtree(SceneRoot, node->IsEnabled())) {
    RenderObject* object = AsRenderObject(node);
    if (!object || object == exclude || !RefCasts(object)) continue;
    // Each caster starts from a blank candidate tagged with itself, so that an accepted hit
    // records which object was struck.
    info.candidate = RayHit();
    info.candidate.tested = info.candidate.picked = object;
    // The loop never stops at the first hit. AcceptCandidate decides whether a later, nearer hit
    // replaces the kept one, and blocked only records that at least one hit was accepted.
    if (object->LineIntersect(from, direction, info) && info.AcceptCandidate()) blocked = true;
  }
  return blocked;
}

// The result is (r, g, b, 1) for a usable sample, or all zeros when the sky step rejects the
// point. RefBake skips a zero alpha and gives it no weight.
float4 RefLight(const LightBakeSettings& s, const float3& p, const float3& n, const float3& fx, const float3& fy,
                Node* exclude) {
  // Without BAKE_EXCLUDE_SELF the baked model is traced like any other caster and can shadow or
  // colour itself.
  if (!(s.flags & BAKE_EXCLUDE_SELF)) exclude = nullptr;
  RayQuery info;
  // 1e24f serves as an unbounded ray length for the sky rays and for directional-light shadow
  // rays.
  info.Init(1e24f, COLINFO_GEOMETRY, 0, 0);
  float4 sky(0, 0, 0, 0);
  if (s.flags & BAKE_SKY) {
    RenderTarget* target = GetMainRenderTarget();
    // The sky is the main render target's background with its alpha forced opaque, or mid grey
    // 0x808080 when there is no target.
    const float4 skyColour = ARGBToColor((target ? target->GetBackgroundColor() : 0x808080u) | 0xFF000000u);
    float4 sum(0, 0, 0, 0);
    float weights = 0.0f;
    size_t counted = 0;
    for (const float3& given : s.skyDirections) {
      // Sky directions are given in the surface frame: x along fx, y along fy, z along the normal.
      // For example, (0, 0, 1) becomes the normal itself.
      const float3 d = given.GetNormalized();
      const float3 ray = (fx * d.x + fy * d.y + n * d.z).GetNormalized();
      float4 c = skyColour;
      if (RefTrace(p, ray, 1e24f, exclude, info)) {
        // A hit flagged kBakeHitNoSurface drops the direction entirely: it adds no colour, no
        // weight and is not counted, so it feeds the three-quarter check below.
        if (info.best.part & kBakeHitNoSurface) continue;
        const float3 at = p + ray * info.best.distance;
        c = static_cast<RenderObject*>(info.best.tested)
                ->GetColorAtPointF(FloatToWord(at.x), FloatToWord(at.y), FloatToWord(at.z), Word(info.best.part));
        // Colours read from the hit surface are clamped to zero per channel before they are
        // summed.
        c = float4(std::max(c.x, 0.0f), std::max(c.y, 0.0f), std::max(c.z, 0.0f), std::max(c.w, 0.0f));
      }
      // Each direction is weighted by d.z, the cosine between the normalised direction and the
      // normal. An open ray adds the sky colour and a surface hit adds that surface's colour, both
      // with the same weight.
      sum = float4(sum.x + c.x * d.z, sum.y + c.y * d.z, sum.z + c.z * d.z, sum.w + c.w * d.z);
      weights += d.z;
      ++counted;
    }
    // The three-quarter rule: with 4 directions and 2 dropped, counted is 2 and 8 < 12, so the
    // point yields nothing. With 1 dropped, 12 < 12 fails and the point is kept. A zero weight sum
    // also yields nothing, and either way the direct light is lost too.
    if (weights == 0.0f || counted * 4 < s.skyDirections.size() * 3) return float4(0, 0, 0, 0);
    // The sky alpha is set to 0, so the alpha of a usable result comes only from the final line.
    sky = float4(sum.x * (1.0f / weights), sum.y * (1.0f / weights), sum.z * (1.0f / weights), 0.0f);
  }
  float3 direct(0, 0, 0);
  if (s.flags & BAKE_DIRECT) {
    for (Light* light : GetLightList()) {
      if (!light->IsEnabled() || !light->HasLightFlag(LIGHT_STATIC)) continue;
      // A positioned light counts only while its distance is strictly below its range: at distance
      // 5, a range of 4 drops it and a range of 6 keeps it. Lights without a position skip this
      // test.
      if (light->HasPosition() && !((light->GetWorldPos() - p).Length() < light->GetRange())) continue;
      const float intensity = light->GetInfluence(p, n);
      // A zero influence skips the light before any shadow ray is traced for it.
      if (intensity == 0.0f) continue;
      if (s.flags & BAKE_SHADOWS) {
        // A positioned light is tested by a ray toward it that is bounded by its distance. A
        // directional light is tested by an unbounded ray along its negated world Z axis.
        if (light->HasPosition()) {
          const float3 to = light->GetWorldPos() - p;
          if (RefTrace(p, to / to.Length(), to.Length(), exclude, info)) continue;
        } else if (RefTrace(p, (light->GetWorldZAxis() * -1.0f).GetNormalized(), 1e24f, exclude, info)) {
          continue;
        }
      }
      // The light colour is made opaque, scaled by its influence and added. Alpha is not part of
      // the direct sum.
      const float4 c = ARGBToColor(light->GetColor() | 0xFF000000u);
      direct = direct + float3(c.x, c.y, c.z) * intensity;
    }
  }
  return float4(sky.x + direct.x, sky.y + direct.y, sky.z + direct.z, 1.0f);
}

// The vertex colours of a model by the reference lighting (first samples only
// unless flag 8 is set).
std::vector<float4> RefBake(const LightBakeSettings& s, Model* model) {
  // For every corner of every triangle the surface frame is built at that corner. fx runs along
  // the edge to the next corner, fy is normal × fx, and the sample base is pushed off the surface
  // by surfaceOffset along the normal.
  DeviceVertexBuffer* vertices = model->GetMesh()->GetVertexBuffer();
  DeviceIndexBuffer* indices = model->GetMesh()->GetIndexBuffer();
  const int n = vertices->GetCount();
  std::vector<float4> sums(size_t(n), float4(0, 0, 0, 0));
  std::vector<float> weights(size_t(n), 0.0f);
  // Only whole triangles are read, so index counts are taken three at a time.
  for (int t = 0; t < indices->GetCount() / 3; ++t) {
    const int3 tri = indices->GetTriangle(t);
    const int c[3] = {tri.x, tri.y, tri.z};
    for (int k = 0; k < 3; ++k) {
      const float3 p0 = model->LocalToWorld(vertices->GetPosition(c[k]));
      const float3 e1 = model->LocalToWorld(vertices->GetPosition(c[(k + 1) % 3])) - p0;
      const float3 e2 = model->LocalToWorld(vertices->GetPosition(c[(k + 2) % 3])) - p0;
      const float3 normal = model->LocalDirToWorld(vertices->GetNormal(c[k])).GetNormalized();
      const float3 fx = e1.GetNormalized();
      const float3 fy = normal.Cross(fx).GetNormalized();
      const float3 base = p0 + normal * s.surfaceOffset;
      // Sample points lie at these fractions along the corner's two edges. Without
      // BAKE_FOUR_SAMPLES only the first, (0.05, 0.05), is used.
      const float offsets[4][2] = {{0.05f, 0.05f}, {0.5f, 0.05f}, {0.05f, 0.5f}, {0.25f, 0.25f}};
      for (int i = 0; i < ((s.flags & BAKE_FOUR_SAMPLES) ? 4 : 1); ++i) {
        const float4 l = RefLight(s, base + e1 * offsets[i][0] + e2 * offsets[i][1], normal, fx, fy, model);
        // Rejected samples add neither colour nor weight.
        if (l.w == 0.0f) continue;
        float4& sum = sums[size_t(c[k])];
        sum = float4(sum.x + l.x, sum.y + l.y, sum.z + l.z, sum.w + l.w);
        weights[size_t(c[k])] += 1.0f;
      }
    }
  }
  // A vertex that no triangle uses, or whose samples were all rejected, keeps opaque black.
  std::vector<float4> out(size_t(n), float4(0, 0, 0, 1));
  for (int i = 0; i < n; ++i) {
    const float w = weights[size_t(i)];
    if (w > 0.0f) {
      // The result is the average of the accepted samples times the model's brightness. For
      // example, two red samples of 0.4 and 0.6 at brightness 1 give 0.5.
      const float f = model->GetBrightness() / w;
      out[size_t(i)] = float4(sums[size_t(i)].x * f, sums[size_t(i)].y * f, sums[size_t(i)].z * f, 1.0f);
    }
  }
  return out;
}

// --- scenes ----------------------------------------------------------------------------

// A drawable casting shadows over a large sphere that answers rays as told
// and counts them.
class ScriptedCaster : public RenderObject {
 public:
  // The cast-shadow flag makes both the reference and the bake offer rays to this object.
  ScriptedCaster() { SetRenderFlags(GetRenderFlags() | RENDER_CASTSHADOWS); }
  int Render() override { return 0; }
  // A ±100 box means rays from points near the origin reach it.
  void ComputeAABB() override { aabb = AABB{float3(-100, -100, -100), float3(100, 100, 100)}; }
  // Every offered ray is counted. When blocks accepts the direction it reports a hit at distance 1
  // with no surface, which the sky step drops.
  bool LineIntersect(const float3&, const float3& direction, RayQuery& query) override {
    ++rays;
    if (!blocks || !blocks(direction)) return false;
    query.candidate.distance = 1.0f;
    query.candidate.part = kBakeHitNoSurface;
    return true;
  }
  int rays = 0;
  // Null means the caster never blocks.
  bool (*blocks)(const float3& direction) = nullptr;
};

class LightBakeTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    RegisterOmniLightClass();
    RegisterAmbientLightClass();
    RegisterDirectionalLightClass();
    RegisterSpotLightClass();
    InstallEditorLightMaps();
    // Sixteen sky directions are the fixture default, and the bake is pointed at this member so
    // each test can change its flags.
    settings.skyDirections = MakeSkyDirections(16);
    SetLightBakeSettings(&settings);
  }
  void TearDown() override {
    // The process settings are restored so the bake is not left pointing at this fixture's member
    // after it is destroyed.
    SetLightBakeSettings(&GetProcessLightBakeSettings());
    ModelFixture::TearDown();
  }

  // ASSERT_TRUE in a helper only returns from the helper; the test body goes on after a failed
  // write.
  void WriteBlock(const std::string& name, float3 half) { ASSERT_TRUE(SaveBlockMesh(temp.Path(name), half)); }
  void WriteFloor(const std::string& name, int cells, float size, int unused = 0) {
    ASSERT_TRUE(SaveFloorMesh(temp.Path(name), cells, size, unused));
  }
  Model* AddCaster(const std::string& mesh, float3 pos, uint32 colour) {
    Model* model = AddModel(mesh, pos);
    model->SetColor(colour);
    model->SetRenderFlags(model->GetRenderFlags() | RENDER_CASTSHADOWS);
    return model;
  }
  // Every light gets a range of 100 and LIGHT_STATIC. Without the static flag neither the
  // reference nor the bake would gather it.
  Light* AddLight(ClassType* type, float3 pos, uint32 colour, float brightness) {
    auto* light = static_cast<Light*>(type->CreateInstance());
    light->AttachAsLastChild(root);
    light->SetPos(pos);
    light->SetColor(colour);
    light->SetBrightness(brightness);
    light->SetRange(100.0f);
    light->SetLightFlags(LIGHT_STATIC);
    return light;
  }
  // Bakes the model's vertex colours; returns the floats.
  VertexColours Bake(Model* model) {
    // The colour floats are sized to the mesh's vertex count, and ResizeVertexColors hands back
    // the packed stream. The streams vector keeps the stream until the fixture ends, and
    // lastStream lets tests read its packed colours.
    VertexColours colours;
    DeviceVertexBuffer* stream = nullptr;
    ResizeVertexColors(colours, stream, model->GetMesh()->GetVertexCount());
    streams.emplace_back(stream);
    BakeVertexLighting(model, colours, stream, model->GetMesh()->GetVertexBuffer(), model->GetMesh()->GetIndexBuffer(),
                       model->GetBrightness());
    lastStream = stream;
    return colours;
  }

  LightBakeSettings settings;
  std::vector<std::unique_ptr<DeviceVertexBuffer>> streams;
  DeviceVertexBuffer* lastStream = nullptr;
};

// RGB may differ by 1e-6, but alpha must match exactly, since it separates baked vertices from
// their defaults.
void ExpectNear(const VertexColours& actual, const std::vector<float4>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-6f) << "vertex " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-6f) << "vertex " << i;
    EXPECT_NEAR(actual[i].z, expected[i].z, 1e-6f) << "vertex " << i;
    EXPECT_EQ(actual[i].w, expected[i].w) << "vertex " << i;
  }
}

TEST_F(LightBakeTest, TheBakeMatchesTheBruteForceReference) {
  WriteFloor("floor.mesh", 4, 8.0f);
  WriteBlock("box.mesh", float3(0.5f, 0.5f, 0.5f));
  WriteBlock("slab.mesh", float3(1.5f, 0.4f, 0.25f));
  Model* floor = AddCaster("floor.mesh", float3(0, 0, 0), 0xC0C0C0);
  Model* box = AddCaster("box.mesh", float3(0.6f, 0.3f, 0.9f), 0xFF4020);
  Model* slab = AddCaster("slab.mesh", float3(-1.7f, 1.1f, 1.6f), 0x2060FF);
  quaternion turn;
  turn.FromAxisAngle(0.7f, float3(0.3f, 0.2f, 1.0f).GetNormalized());
  // The slab is rotated and scaled so that LocalToWorld and LocalDirToWorld are exercised with a
  // transform other than the identity.
  slab->SetOrient(turn);
  slab->SetScale(1.3f);
  Light* omni = AddLight(OmniLight::ClassRecord, float3(1.2f, 2.1f, 4.0f), 0xFFE0C0, 6.0f);
  Light* spot = AddLight(SpotLight::ClassRecord, float3(-0.5f, -0.8f, 5.0f), 0x80FF80, 9.0f);
  quaternion down;
  down.FromAxisAngle(float(std::numbers::pi) * 0.9f, float3(1, 0.2f, 0).GetNormalized());
  spot->SetOrient(down);
  Light* sun = AddLight(DirectionalLight::ClassRecord, float3(0, 0, 10), 0xFFFFFF, 0.6f);
  quaternion slant;
  slant.FromAxisAngle(float(std::numbers::pi) * 0.8f, float3(0.4f, 1, 0).GetNormalized());
  sun->SetOrient(slant);

  struct Case {
    uint32 flags;
    bool omni, spot, sun;
  };
  // Each shadowed light type gets a case of its own, so a mismatch shows which light's shadow ray
  // differs.
  const Case cases[] = {
      {BAKE_SKY, false, false, false},
      {BAKE_DIRECT, true, true, true},
      {BAKE_DIRECT | BAKE_SHADOWS, true, false, false},
      {BAKE_DIRECT | BAKE_SHADOWS, false, true, false},
      {BAKE_DIRECT | BAKE_SHADOWS, false, false, true},
      {BAKE_SKY | BAKE_DIRECT | BAKE_SHADOWS, true, true, true},
      {BAKE_SKY | BAKE_DIRECT | BAKE_SHADOWS | BAKE_EXCLUDE_SELF, true, true, true},
      {BAKE_SKY | BAKE_DIRECT | BAKE_SHADOWS | BAKE_FOUR_SAMPLES, true, false, true},
  };
  // Each case re-enables its lights and bakes every model, so all three bodies act as casters for
  // each other in every case.
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags) + " omni " + std::to_string(c.omni) + " spot " +
                 std::to_string(c.spot) + " sun " + std::to_string(c.sun));
    settings.flags = c.flags;
    omni->SetEnabled(c.omni);
    spot->SetEnabled(c.spot);
    sun->SetEnabled(c.sun);
    for (Model* model : {floor, box, slab}) {
      SCOPED_TRACE(model->GetMesh()->GetPath());
      ExpectNear(Bake(model), RefBake(settings, model));
    }
  }
}

TEST_F(LightBakeTest, AFartherCentredLargeCasterInFrontIsTheSurfaceSeen) {
  // Along the ray, two small boxes' centres come first, but the wide slab's
  // near face lies before both: neither the first hit nor the second box's
  // far-off sphere may end the search before the slab is tried.
  WriteBlock("plate.mesh", float3(10.0f, 10.0f, 0.5f));
  WriteBlock("small.mesh", float3(0.2f, 0.2f, 0.2f));
  // The ray is unit length, and frameX is perpendicular to it (0.48 − 0.48 = 0). The one sky
  // direction (0, 0, 1) therefore maps onto the ray.
  const float3 ray = float3(0.6f, 0.0f, 0.8f);
  // The plate's near face at z = 2.5 is met at distance 3.125, where x = 1.875, well inside it.
  // The small boxes sit at distances 5.5 and 6.6, so the plate's green must win.
  AddCaster("plate.mesh", float3(8.0f, 0.0f, 3.0f), 0x00FF00);
  AddCaster("small.mesh", ray * 5.5f, 0xFF0000);
  AddCaster("small.mesh", ray * 6.6f, 0x0000FF);
  settings.flags = BAKE_SKY;
  settings.skyDirections = {float3(0, 0, 1)};
  const float3 frameX = float3(0.8f, 0.0f, -0.6f);
  const float3 frameY = ray.Cross(frameX);
  const float4 light = ComputeVertexLight(settings, float3(0, 0, 0), ray, frameX, frameY, nullptr);
  EXPECT_EQ(light, float4(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(light, RefLight(settings, float3(0, 0, 0), ray, frameX, frameY, nullptr));
}

TEST_F(LightBakeTest, AFloorUnderABoxHasPinnedColoursAndADarkerShadow) {
  // This test bakes with the process settings instead of the fixture's.
  SetLightBakeSettings(&GetProcessLightBakeSettings());
  WriteFloor("floor.mesh", 4, 8.0f);
  WriteBlock("box.mesh", float3(1.0f, 1.0f, 1.0f));
  Model* floor = AddCaster("floor.mesh", float3(0, 0, 0), 0xFFFFFF);
  // A dark box: what the floor sees of its underside is darker than the sky.
  AddCaster("box.mesh", float3(0, 0, 2.0f), 0x404040);
  AddLight(OmniLight::ClassRecord, float3(0.3f, 0.2f, 6.0f), 0xFFFFFF, 10.0f);
  Bake(floor);
  // Vertex 12 is the floor's centre, under the box; 0 and 24 its far corners.
  const uint32 centre = lastStream->GetColor(12, 0);
  const uint32 corner = lastStream->GetColor(0, 0);
  const uint32 edge = lastStream->GetColor(2, 0);
  // Open corners: about half grey of sky plus brightness / (distance^2 + 0.1) times the cosine.
  EXPECT_EQ(centre, 0xFF5E5E5Eu);
  EXPECT_EQ(corner, 0xFF999999u);
  EXPECT_EQ(edge, 0xFFA5A5A5u);
  EXPECT_EQ(lastStream->GetColor(24, 0), 0xFF9E9E9Eu);  // the corner nearer the light
  // The centre must come out darker than both the corner and the edge, which lie outside the box's
  // cover.
  EXPECT_LT(centre & 0xFF, corner & 0xFF);
  EXPECT_LT(centre & 0xFF, edge & 0xFF);
}

TEST_F(LightBakeTest, AnUnusedVertexBecomesOpaqueBlack) {
  // One cell gives 4 used vertices, and the extra argument adds a fifth that no triangle
  // references.
  WriteFloor("floor.mesh", 1, 2.0f, 1);
  Model* floor = AddModel("floor.mesh");
  settings.flags = BAKE_SKY;
  const VertexColours colours = Bake(floor);
  ASSERT_EQ(colours.size(), 5u);
  EXPECT_EQ(colours[4], float4(0, 0, 0, 1));
  EXPECT_EQ(lastStream->GetColor(4, 0), 0xFF000000u);
  // A used vertex is lit by the sky, while the unused one stays opaque black both as floats and as
  // the packed 0xFF000000.
  EXPECT_GT(colours[0].x, 0.4f);
}

TEST_F(LightBakeTest, FlagsEightAndAdaptiveChooseTheSampleCount) {
  WriteFloor("floor.mesh", 1, 2.0f);
  Model* floor = AddModel("floor.mesh");
  auto* caster = new ScriptedCaster;
  caster->AttachAsLastChild(root);
  settings.skyDirections = {float3(0, 0, 1)};
  struct Case {
    uint32 flags;
    bool blocked;
    int samplesPerCorner;
  };
  const Case cases[] = {
      {BAKE_SKY, false, 1},
      {BAKE_SKY, true, 1},
      {BAKE_SKY | BAKE_FOUR_SAMPLES, false, 4},
      {BAKE_SKY | BAKE_ADAPTIVE, false, 1},
      {BAKE_SKY | BAKE_ADAPTIVE, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + (c.blocked ? " blocked" : " open"));
    settings.flags = c.flags;
    // The unary plus turns the captureless lambda into the plain function pointer that blocks
    // holds.
    caster->blocks = c.blocked ? +[](const float3&) { return true; } : nullptr;
    caster->rays = 0;
    Bake(floor);
    // With one sky direction and no direct flag, each sample fires exactly one ray at the caster.
    // So the count is 6 × samples, and the adaptive mode only goes to four samples when the first
    // was blocked.
    EXPECT_EQ(caster->rays, 2 * 3 * c.samplesPerCorner);  // two triangles, three corners each
  }
}

TEST_F(LightBakeTest, MoreThanAQuarterOfRaysWithoutSurfaceGiveNothing) {
  auto* caster = new ScriptedCaster;
  caster->AttachAsLastChild(root);
  settings.flags = BAKE_SKY;
  settings.skyDirections = {float3(0.6f, 0, 0.8f), float3(-0.6f, 0, 0.8f), float3(0, 0.6f, 0.8f),
                            float3(0, -0.6f, 0.8f)};
  const float3 p(0, 0, 0), n(0, 0, 1), fx(1, 0, 0), fy(0, 1, 0);
  // Only (0.6, 0, 0.8) is blocked. Three of four directions remain, all with weight 0.8, so the
  // average is the mid-grey sky.
  caster->blocks = [](const float3& d) { return d.x > 0.5f; };
  const float4 lit = ComputeVertexLight(settings, p, n, fx, fy, nullptr);
  EXPECT_EQ(lit.w, 1.0f);
  EXPECT_NEAR(lit.x, 128.0f / 255.0f, 1e-6f);
  // Two blocked directions leave counted = 2, and 8 < 12 rejects the point with all zeros.
  caster->blocks = [](const float3& d) { return d.x > 0.5f || d.y > 0.5f; };
  EXPECT_EQ(ComputeVertexLight(settings, p, n, fx, fy, nullptr), float4(0, 0, 0, 0));
}

TEST_F(LightBakeTest, TheSkyIsTheMainRenderTargetsBackground) {
  settings.flags = BAKE_SKY;
  const float3 p(0, 0, 0), n(0, 0, 1), fx(1, 0, 0), fy(0, 1, 0);
  EXPECT_NEAR(ComputeVertexLight(settings, p, n, fx, fy, nullptr).x, 128.0f / 255.0f, 1e-6f);  // no target: mid grey
  RenderTarget* target = AddTarget(nullptr);
  // The background's alpha byte is zero, yet the sky colour is still used because alpha is forced
  // opaque.
  target->SetBackgroundColor(0x00336699);  // its alpha does not matter
  const float4 light = ComputeVertexLight(settings, p, n, fx, fy, nullptr);
  EXPECT_NEAR(light.x, 0x33 / 255.0f, 1e-6f);
  EXPECT_NEAR(light.y, 0x66 / 255.0f, 1e-6f);
  EXPECT_NEAR(light.z, 0x99 / 255.0f, 1e-6f);
  EXPECT_EQ(light.w, 1.0f);
}

TEST_F(LightBakeTest, ALightOutOfRangeIsNotGathered) {
  // The light sits 5 above the point, along the normal, so only its range decides whether it is
  // gathered.
  Light* omni = AddLight(OmniLight::ClassRecord, float3(0, 0, 5), 0xFFFFFF, 5.0f);
  settings.flags = BAKE_DIRECT;
  SetLightBakeSettings(&settings);
  const float3 p(0, 0, 0), n(0, 0, 1), fx(1, 0, 0), fy(0, 1, 0);
  omni->SetRange(4.0f);
  GatherLightingSources(p, n, nullptr);
  EXPECT_TRUE(GetLightingSources().lights.empty());
  EXPECT_EQ(ComputeVertexLight(settings, p, n, fx, fy, nullptr), float4(0, 0, 0, 1));
  omni->SetRange(6.0f);
  GatherLightingSources(p, n, nullptr);
  EXPECT_EQ(GetLightingSources().lights.size(), 1u);
  EXPECT_GT(ComputeVertexLight(settings, p, n, fx, fy, nullptr).x, 0.0f);
}

TEST_F(LightBakeTest, WithoutSettingsEveryVertexIsBlackUnderTheWaitCursor) {
  platform::ScriptedWindowSystem windows;
  platform::SetWindowSystem(&windows);
  WriteFloor("floor.mesh", 1, 2.0f);
  Model* floor = AddModel("floor.mesh");
  // With no settings at all, every vertex gets opaque black.
  SetLightBakeSettings(nullptr);
  const VertexColours colours = Bake(floor);
  for (const float4& c : colours) EXPECT_EQ(c, float4(0, 0, 0, 1));
  // The window system is unset before the check, so the local recorder is not left installed after
  // the test.
  platform::SetWindowSystem(nullptr);
  const std::vector<std::string> expected = {"SetSystemCursor 32514", "SetSystemCursor 32512"};
  // Exactly two cursor changes are expected, in this order: one before the bake's work and one
  // after it.
  EXPECT_EQ(windows.Calls(), expected);
}

TEST_F(LightBakeTest, TexelSamplesFollowTheMaskAndTheTier) {
  settings.flags = BAKE_SKY;
  EXPECT_EQ(settings.tierEnds[0], 1u);
  EXPECT_EQ(settings.tierEnds[3], 30u);
  const TexelSample& leftBelow = settings.texelSamples[1];  // the 2 x 2 tier's first sample
  EXPECT_EQ(leftBelow.mask, 2u | 8u);
  // Open sky: every tier gives the sky colour.
  const float4 grey = ARGBToColor(0xFF808080);
  for (int quality = 0; quality < 4; ++quality) {
    // The quality tier is placed from bit 3 upward, and quality 0 to 3 each sample the open sky as
    // grey with alpha 1.
    settings.flags = BAKE_SKY | uint32(quality << 3);
    const float4 texel = SampleTexelLight(float3(0, 0, 0), float3(1, 0, 0), float3(0, 1, 0), float3(0, 0, 1), 0.25f,
                                          0.25f, 15, nullptr);
    EXPECT_NEAR(texel.x, grey.x, 1e-6f);
    EXPECT_EQ(texel.w, 1.0f);
  }
  // Mask 0 takes only centred samples: the 2 x 2 tier has none.
  settings.flags = BAKE_SKY | (1u << 3);
  EXPECT_EQ(SampleTexelLight(float3(0, 0, 0), float3(1, 0, 0), float3(0, 1, 0), float3(0, 0, 1), 0.25f, 0.25f, 0,
                             nullptr),
            float4(0, 0, 0, 0));
  // With the adaptive flag, the same empty-mask call gives a usable result with alpha 1 instead of
  // zeros.
  settings.flags |= BAKE_ADAPTIVE;
  EXPECT_EQ(SampleTexelLight(float3(0, 0, 0), float3(1, 0, 0), float3(0, 1, 0), float3(0, 0, 1), 0.25f, 0.25f, 0,
                             nullptr)
                .w,
            1.0f);
}

}  // namespace
