// Grass on the recording backend: the first blade of a seed worked by hand from
// the generator's first numbers, the draws per blade, equal and re-seeded
// fields, an empty field, the game's random numbers left alone, the count's
// limits, normals under lighting, and the box of a turned node holding every
// blade.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ModelFixture.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/Random.h"
#include "render/Grass.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/VertexFormat.h"
#include "scene/ContainerBox.h"

namespace {

class GrassTest : public ModelFixture {
 protected:
  // The Grass class is registered after the model fixture is set up, so its record exists for Add.
  void SetUp() override {
    ModelFixture::SetUp();
    RegisterGrassClass();
  }

  // Count, seed and root box are set before attaching, so the node joins the scene fully
  // configured.
  Grass* Add(int count, int seed, float3 rootbox) {
    auto* grass = static_cast<Grass*>(Grass::ClassRecord->CreateInstance());
    grass->SetCount(count);
    grass->SetSeed(seed);
    grass->SetRootBox(rootbox);
    grass->AttachAsLastChild(root);
    return grass;
  }
  static std::vector<float3> Positions(Grass* grass) {
    // The rebuild runs first so the buffers reflect the latest properties. Each blade adds four
    // vertices, and a missing buffer gives an empty list.
    grass->UpdateRenderState();
    std::vector<float3> out;
    DeviceVertexBuffer* vb = grass->GetVertexBuffer();
    for (int i = 0; vb && i < vb->GetCount(); ++i) out.push_back(vb->GetPosition(i));
    return out;
  }
  // The root of blade i: the middle of its two lower corners.
  static float3 Root(const std::vector<float3>& p, int blade) {
    // Vertices 0 and 3 are the lower corners, in the corner order used by the first test:
    // lower-left, upper-left, upper-right, lower-right.
    return (p[size_t(4 * blade)] + p[size_t(4 * blade + 3)]) * 0.5f;
  }
};

// A tolerance of 0 demands exact equality, which the same-seed comparison relies on.
void ExpectGrassNear(float3 actual, float3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(GrassTest, TheFirstBladeOfSeedOneFollowsTheGeneratorsFirstNumbers) {
  // Seed 1 gives 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358.
  Grass* grass = Add(1, 1, {2, 4, 6});
  grass->SetSize({0.2f, 1.0f});
  grass->SetSizeVariance(0.5f);
  grass->SetAngularVariance(0.3f);
  grass->SetColorVariance(0.1f);
  grass->SetColor(0x00604020);
  grass->SetOpacity(0.5f);
  const std::vector<float3> p = Positions(grass);
  ASSERT_EQ(p.size(), 4u);

  // Each root axis is the box size times (n / 32767 - 0.5). For x, 2 * (41 / 32767 - 0.5) ≈
  // -0.9975.
  const float root[3] = {2 * (41 / 32767.0f - 0.5f), 4 * (18467 / 32767.0f - 0.5f), 6 * (6334 / 32767.0f - 0.5f)};
  // Size variance 0.5 maps the draw onto 0.5 to 1.5: 0.5 + 26500 / 32767 ≈ 1.3087.
  const float scale = 0.5f + 1.0f * 26500 / 32767.0f;
  // Angular variance 0.3 maps the draw onto -0.3 to 0.3: -0.3 + 0.6 * 0.58501 ≈ 0.0510 radians.
  const float angle = -0.3f + 0.6f * 19169 / 32767.0f;
  const float w = 0.2f * scale, h = 1.0f * scale;
  const float corners[4][2] = {{-0.5f, 0}, {-0.5f, 1}, {0.5f, 1}, {0.5f, 0}};
  // Each corner is scaled by the blade's width and height, then turned about the root in the x-y
  // plane; z keeps the root's value.
  for (int k = 0; k < 4; ++k) {
    const float x = corners[k][0] * w, y = corners[k][1] * h;
    ExpectGrassNear(p[size_t(k)], {root[0] + std::cos(angle) * x - std::sin(angle) * y,
                              root[1] + std::sin(angle) * x + std::cos(angle) * y, root[2]});
  }
  // 25.5 either way: red 96 - 1.03 -> 94, green 64 - 7.64 -> 56, blue 32 + 20.19 -> 52.
  const float cv = 25.5f;
  // The conversion to uint32 truncates toward zero, giving 94 from 94.97.
  const uint32 r = uint32(0x60 + (-cv + 2 * cv * 15724 / 32767.0f));
  const uint32 g = uint32(0x40 + (-cv + 2 * cv * 11478 / 32767.0f));
  const uint32 b = uint32(0x20 + (-cv + 2 * cv * 29358 / 32767.0f));
  EXPECT_EQ(r << 16 | g << 8 | b, 94u << 16 | 56u << 8 | 52u);
  // Opacity 0.5 gives alpha 127, since 0.5 * 255 = 127.5 truncates.
  const uint32 expected = 127u << 24 | r << 16 | g << 8 | b;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(grass->GetVertexBuffer()->GetColor(k, 0), expected) << k;
  // Lit by default, so with normals.
  EXPECT_EQ(grass->GetVertexBuffer()->GetFormat(), uint32(VERTEX_POS | VERTEX_NORMAL | VERTEX_DIFFUSE));
}

// A blade draws three numbers for its root, one for size and one for angle, which makes five.
// Colour variance adds one per channel, which makes eight.
TEST_F(GrassTest, EachBladeTakesFiveDrawsOrEightWithColourVariance) {
  struct Case {
    float colorvariance;
    int draws;
    float3 rootbox;
  };
  // A zero box still takes the root's three draws: the next blade's size shows it.
  const Case cases[] = {{0.0f, 5, {3, 2, 1}}, {0.2f, 8, {3, 2, 1}}, {0.0f, 5, {0, 0, 0}}, {0.2f, 8, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draws);
    Grass* grass = Add(4, 7, c.rootbox);
    grass->SetColorVariance(c.colorvariance);
    grass->SetSizeVariance(0.5f);
    grass->SetColor(0xFF336699);
    const std::vector<float3> p = Positions(grass);
    ASSERT_EQ(p.size(), 16u);
    RandomSequence random(7);
    for (int blade = 0; blade < 4; ++blade) {
      const float x = c.rootbox.x * (random.Unit() - 0.5f), y = c.rootbox.y * (random.Unit() - 0.5f),
                  z = c.rootbox.z * (random.Unit() - 0.5f);
      ExpectGrassNear(Root(p, blade), {x, y, z});
      // The y difference of the left edge equals the full height only because no angular variance
      // is set, so every blade stands upright.
      const float height = random.Range(0.5f, 1.5f);
      EXPECT_NEAR(p[size_t(4 * blade + 1)].y - p[size_t(4 * blade)].y, height, 1e-5f);
      // The unread angle and colour draws are skipped so the next blade's root lines up.
      for (int skip = 0; skip < c.draws - 4; ++skip) random.Next();
      if (c.colorvariance == 0.0f) {
        EXPECT_EQ(grass->GetVertexBuffer()->GetColor(4 * blade, 0), 0xFF336699u);
      }
    }
    // Each case's field is destroyed so it cannot add to later cases.
    grass->Destroy();
  }
}

TEST_F(GrassTest, EqualPropertiesGiveEqualFieldsAndAnotherSeedMovesEveryBlade) {
  Grass* a = Add(50, 3, {4, 0, 4});
  Grass* b = Add(50, 3, {4, 0, 4});
  for (Grass* grass : {a, b}) {
    grass->SetAngularVariance(0.4f);
    grass->SetSizeVariance(0.3f);
    grass->SetColorVariance(0.1f);
  }
  const std::vector<float3> first = Positions(a);
  const std::vector<float3> second = Positions(b);
  ASSERT_EQ(first.size(), 200u);
  // The two fields match exactly, both in positions here and in colours below.
  for (size_t i = 0; i < first.size(); ++i) ExpectGrassNear(first[i], second[i], 0.0f);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(a->GetVertexBuffer()->GetColor(i, 0), b->GetVertexBuffer()->GetColor(i, 0));

  b->SetSeed(4);
  const std::vector<float3> moved = Positions(b);
  for (int blade = 0; blade < 50; ++blade) {
    const float3 r0 = Root(first, blade), r1 = Root(moved, blade);
    // Only x and z are compared because the box's y size of 0 keeps every root at y = 0 whatever
    // the seed.
    EXPECT_TRUE(r0.x != r1.x && r0.z != r1.z) << blade;
  }
}

TEST_F(GrassTest, AnEmptyFieldBuildsEmptyBuffersAndDrawsNothing) {
  Grass* grass = Add(0, 1, {1, 1, 1});
  grass->UpdateRenderState();
  ASSERT_NE(grass->GetVertexBuffer(), nullptr);
  EXPECT_EQ(grass->GetVertexBuffer()->GetCount(), 0);
  EXPECT_EQ(grass->GetIndexBuffer()->GetCount(), 0);
  // No draw call and no log line shows an empty field renders nothing rather than a degenerate
  // batch.
  const size_t mark = Mark();
  grass->Render();
  EXPECT_EQ(system->CallLog().CountStartingWith("DrawIndexedPrimitive"), 0u);
  EXPECT_EQ(LinesSince(mark).size(), 0u);
}

TEST_F(GrassTest, RebuildingLeavesTheGamesRandomNumbersAlone) {
  // The game's generator and a separate sequence start from the same seed. After two rebuilds, the
  // game's next number still matches, so grass draws from its own sequence.
  SeedRandom(1234);
  RandomSequence game(1234);
  Grass* grass = Add(20, 9, {1, 1, 1});
  grass->SetColorVariance(0.5f);
  Positions(grass);
  grass->SetSeed(10);
  Positions(grass);
  EXPECT_EQ(NextRandom(), game.Next());
}

TEST_F(GrassTest, CountsBelowZeroAreZeroAndHugeCountsAreClampedAndLogged) {
  // A negative count becomes 0, and a huge one is clamped to kGrassMaxCount, with the log naming
  // both numbers.
  Grass* grass = Add(-5, 1, {});
  EXPECT_EQ(grass->GetCount(), 0);
  grass->SetCount(2000000000);
  EXPECT_EQ(grass->GetCount(), kGrassMaxCount);
  EXPECT_TRUE(log.Contains("2000000000 blades asked for; clamped to 1000000"));
  // The indices of the largest field still fit an int.
  EXPECT_LT(int64_t(kGrassMaxCount) * 6, int64_t(INT32_MAX));
}

TEST_F(GrassTest, LightingGivesEveryVertexTheFrontNormal) {
  Grass* grass = Add(3, 2, {1, 1, 1});
  // Without lighting the buffer has no normals. Turning lighting on rebuilds with a (0, 0, -1)
  // normal on every vertex and flags the device mesh for lighting.
  grass->SetRenderFlagBits(RENDER_LIGHTING, false);
  Positions(grass);
  EXPECT_EQ(grass->GetVertexBuffer()->GetFormat(), uint32(VERTEX_POS | VERTEX_DIFFUSE));
  grass->SetRenderFlagBits(RENDER_LIGHTING, true);
  Positions(grass);
  DeviceVertexBuffer* vb = grass->GetVertexBuffer();
  ASSERT_EQ(vb->GetFormat(), uint32(VERTEX_POS | VERTEX_NORMAL | VERTEX_DIFFUSE));
  for (int i = 0; i < vb->GetCount(); ++i) ExpectGrassNear(vb->GetNormal(i), {0, 0, -1}, 0.0f);
  ASSERT_NE(grass->GetDeviceMesh(), nullptr);
  EXPECT_TRUE(grass->GetDeviceMesh()->GetRenderFlags() & MESH_FLAG_LIGHTING);
}

TEST_F(GrassTest, TheBoxOfATurnedNodeHoldsEveryBladeInWorldSpace) {
  Grass* grass = Add(200, 5, {2, 0.5f, 4});
  grass->SetSize({0.2f, 1.0f});
  grass->SetSizeVariance(0.4f);
  grass->SetAngularVariance(1.2f);
  grass->SetPos({5, 1, -2});
  quaternion turn;
  turn.FromAxisAngle(0.7f, float3(0.3f, 1, 0.2f).GetNormalized());
  grass->SetOrient(turn);
  // The box is read before any explicit rebuild, so it must already account for the turned, moved
  // field.
  const AABB box = grass->GetAABB();
  // Far from the origin, where the box of a new node would stay.
  EXPECT_GT(box.min.x, 1.0f);
  const Matrix4& world = *grass->GetWorldMatrix();
  for (const float3& p : Positions(grass)) {
    const float3 w = world.TransformPoint(p);
    EXPECT_TRUE(box.ContainsPoint(w)) << w.x << " " << w.y << " " << w.z;
  }

  // Unturned, the box is the root box grown by the largest blade's reach on x and y.
  grass->SetOrient(quaternion());
  // Size variance 0.4 lets a blade reach 1.4 times its size. Its far corner lies hypot(0.1, 1.0)
  // from the root, with half width 0.1 and height 1.0.
  const float reach = 1.4f * std::hypot(0.1f, 1.0f);
  const AABB plain = grass->GetAABB();
  // The root box halves are 1, 0.25 and 2 around (5, 1, -2). Blades lie in the x-y plane, so z
  // grows by nothing beyond the root box.
  ExpectGrassNear(plain.min, float3(5 - 1 - reach, 1 - 0.25f - reach, -2 - 2), 1e-5f);
  ExpectGrassNear(plain.max, float3(5 + 1 + reach, 1 + 0.25f + reach, -2 + 2), 1e-5f);
}

TEST_F(GrassTest, ACullingContainerKeepsAFieldWhoseBladesReachIntoTheView) {
  // The camera at the origin looks along +z with a 90-degree view: x = z is
  // its right plane. The node stands outside it; its field reaches inside.
  RegisterContainerBoxClass();
  Camera* camera = AddCamera();
  camera->SetFov(90.0f);
  RenderTarget* target = AddTarget(camera);
  auto* container = static_cast<ContainerBox*>(ContainerBox::ClassRecord->CreateInstance());
  container->AttachAsLastChild(root);
  container->SetExtentFlags(EXTENTS_VISUALCULL | EXTENTS_AUTOEXPAND);
  auto* grass = static_cast<Grass*>(Grass::ClassRecord->CreateInstance());
  grass->SetCount(40);
  grass->SetRootBox({10, 0, 2});
  // At (13, 0, 10) the node is right of the plane x = z, since 13 > 10. Its roots span x from 8 to
  // 18, so blades near x = 8 lie inside the view.
  grass->SetPos({13, 0, 10});
  grass->AttachAsLastChild(container);
  Pass(target);
  EXPECT_GT(system->CallLog().CountStartingWith("DrawIndexedPrimitive"), 0u) << "the field was culled";

  // Moved wholly out of the view, it is culled.
  grass->SetPos({40, 0, 10});
  // The container's extents are invalidated so its box is recomputed for the new position before
  // the next pass.
  container->InvalidateExtents();
  // Counting first lets the equality below show that the second pass added no draw.
  const size_t before = system->CallLog().CountStartingWith("DrawIndexedPrimitive");
  Pass(target);
  EXPECT_EQ(system->CallLog().CountStartingWith("DrawIndexedPrimitive"), before);
}

TEST_F(GrassTest, PropertiesAreRegisteredInOrderAndSetThroughTheirTexts) {
  ClassType* type = Grass::ClassRecord;
  const char* const names[] = {"rootbox", "count", "seed", "angularvariance", "size", "sizevariance", "colorvariance"};
  // Grass's seven properties are the last ones of its class, after those it inherits.
  const int first = type->GetNumProperties() - 7;
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(type->GetProperty(first + i)->GetName(), names[i]);
  Grass* grass = Add(10, 0, {});
  // The cache bits are set first so the test can see a setter clear the vertex bit.
  grass->SetCacheBits(RENDER_CACHE_DRAW_BITS);
  // Text input goes through the same clamping as SetCount, so "-3" gives 0.
  type->FindProperty("count")->SetFromText(grass, "-3");
  EXPECT_EQ(grass->GetCount(), 0);
  EXPECT_FALSE(grass->GetRenderFlagWord() & RENDER_CACHE_VERTICES) << "a setter asks for a rebuild";
  type->FindProperty("size")->SetFromText(grass, "0.5,2");
  EXPECT_EQ(grass->GetSize(), float2(0.5f, 2.0f));
  std::string text;
  type->FindProperty("rootbox")->GetAsText(grass, text);
  EXPECT_FALSE(text.empty());
}

}  // namespace
