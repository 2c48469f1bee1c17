// Sprite, BorderSprite and DoubleSprite on the recording backend: the UV
// rectangle of plain and atlas textures, the vertices each builds, the device
// state UpdateRenderState gives the mesh, picking in 3D and on the screen, the
// boxes and hit points, the texture properties' references and the file
// version 27 step; and a sprite made from a dropped image file.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/Property.h"
#include "core/math/Angles.h"
#include "render/BorderSprite.h"
#include "render/DoubleSprite.h"
#include "render/Sprite.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/VertexFormat.h"
#include "resources/Texture.h"
#include "resources/TextureAtlas.h"
#include "scene/RayQuery.h"
#include "scene/SpriteFromImageFile.h"

namespace {


// Each test builds its sprites under the fixture's root through Add, encodes any textures it needs
// with WritePng, and reads back what the recording backend holds, such as vertex buffers, meshes
// and pick results.
class SpriteTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    RegisterSpriteClass();
    RegisterBorderSpriteClass();
    RegisterDoubleSpriteClass();
  }
  void TearDown() override {
    // Atlas parts registered by a test, such as "part.png", are cleared before the base teardown
    // runs, so no part outlives the test that added it.
    ClearTextureAtlases();
    ModelFixture::TearDown();
  }

  // A width x height PNG of one colour (0xAARRGGBB).
  void WritePng(const std::string& name, int width, int height, uint32 argb = 0xFFFFFFFF) {
    // Each pixel is written as R, G, B, A bytes taken from the 0xAARRGGBB word. For example,
    // 0x80FFFFFF gives FF FF FF 80, the half-transparent white that makes "glass.png" non-opaque
    // further down.
    std::vector<unsigned char> rgba;
    for (int i = 0; i < width * height; ++i)
      rgba.insert(rgba.end(), {static_cast<unsigned char>(argb >> 16), static_cast<unsigned char>(argb >> 8),
                               static_cast<unsigned char>(argb), static_cast<unsigned char>(argb >> 24)});
    unsigned char* out = nullptr;
    size_t size = 0;
    // lodepng_encode32 returns 0 on success and hands back a buffer that the caller frees, which
    // is why std::free follows the copy into temp.
    ASSERT_EQ(lodepng_encode32(&out, &size, rgba.data(), unsigned(width), unsigned(height)), 0u);
    // The encoded file is stored in the fixture's temp store under name, and that is the name the
    // tests later pass as a texture name.
    temp.Write(name, std::string(reinterpret_cast<const char*>(out), size));
    std::free(out);
  }

  // T only chooses the pointer type returned, so BorderSprite and DoubleSprite methods can be
  // called without a cast. The static_cast relies on type creating an instance of T. Size and
  // position are set before the sprite is attached under root.
  template <typename T = Sprite>
  T* Add(ClassType* type, float2 size = {1, 1}, float3 pos = {}) {
    auto* sprite = static_cast<T*>(type->CreateInstance());
    sprite->SetSize(size);
    sprite->SetPos(pos);
    sprite->AttachAsLastChild(root);
    return sprite;
  }

  // Gives back the filled query only when LineIntersect reports a hit, so a test can assert on the
  // presence of a hit and then read candidate.distance and candidate.normal. The default flags ask
  // for geometry with a normal. screen is used only by the screen-pixel picks.
  static std::optional<RayQuery> Pick(Sprite* sprite, float3 start, float3 direction,
                                      uint32 flags = COLINFO_GEOMETRY | COLINFO_GET_NORMAL, float2 screen = {}) {
    RayQuery query;
    query.Init(FLT_MAX, flags, 0, 0);
    query.screenPoint = screen;
    if (!sprite->LineIntersect(start, direction, query)) return std::nullopt;
    return query;
  }
};

// Compares component by component. The default tolerance is 1e-4, and the corner checks pass 1e-3
// because their expected values are built from sqrt(2).
void ExpectSpriteNear(float2 actual, float2 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

void ExpectSpriteNear(float3 actual, float3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// An untextured 2x1 sprite: its box is the half-extents ±1 by ±0.5 and flat in z. Its nine hit
// points are the centre followed by the edge midpoints and corners, going round from the bottom
// middle.
TEST_F(SpriteTest, BoxesAndHitPointsOfAnUntexturedSprite) {
  Sprite* sprite = Add(Sprite::ClassRecord, {2, 1});
  EXPECT_EQ(sprite->GetRenderType(), uint32(RT_NONSOLID));
  EXPECT_EQ(sprite->GetRenderFlags(), 0x10281u);
  ExpectSpriteNear(sprite->GetMinOBB(), float3(-1, -0.5f, 0));
  // The z of the minimum must be -0 rather than +0; EXPECT_NEAR alone cannot tell the two apart.
  EXPECT_TRUE(std::signbit(sprite->GetMinOBB().z));
  ExpectSpriteNear(sprite->GetMaxOBB(), float3(1, 0.5f, 0));
  ASSERT_EQ(sprite->GetNumHitPoints(), 9);
  const float3 points[9] = {{0, 0, 0},    {0, -0.5f, 0}, {1, -0.5f, 0},  {1, 0, 0},        {1, 0.5f, 0},
                            {0, 0.5f, 0}, {-1, 0.5f, 0}, {-1, 0, 0},     {-1, -0.5f, 0}};
  for (int i = 0; i < 9; ++i) ExpectSpriteNear(sprite->GetHitPoint(i), points[i]);

  // Turned a quarter about z and moved: the world box swaps its extents.
  quaternion turn;
  turn.FromAxisAngle(kPi / 2, float3(0, 0, 1));
  sprite->SetOrient(turn);
  sprite->SetPos({5, 0, 3});
  // A quarter turn about z carries local x ±1 onto y and local y ±0.5 onto x, and the move adds
  // (5, 0, 3). That gives x from 4.5 to 5.5, y from -1 to 1, and z fixed at 3.
  ExpectSpriteNear(sprite->GetMinAABB(), float3(4.5f, -1, 3));
  ExpectSpriteNear(sprite->GetMaxAABB(), float3(5.5f, 1, 3));
  EXPECT_FALSE(sprite->IsReady());
  EXPECT_FALSE(sprite->IsOpaque());
}

// On the 256-pixel page the part yields u from 64/256 = 0.25 to 128/256 = 0.5 and v from 0 to
// 64/256 = 0.25, as the UV expectations below require.
TEST_F(SpriteTest, AnAtlasPartShowsItsRectangleOfThePage) {
  WritePng("page.png", 256, 256);
  AddTextureAtlasPart("part.png", "page.png", 64, 0, 64, 64, 0);
  Sprite* sprite = Add(Sprite::ClassRecord);
  sprite->SetTextureName("part.png");
  ASSERT_NE(sprite->GetTexture(), nullptr);
  ASSERT_NE(sprite->GetTexture()->GetDeviceTexture(), nullptr);
  const SpriteUVRect uv = sprite->GetEffectiveUVRect();
  ExpectSpriteNear(uv.min, float2(0.25f, 0));
  ExpectSpriteNear(uv.max, float2(0.5f, 0.25f));

  sprite->UpdateRenderState();
  DeviceVertexBuffer* vertices = sprite->GetVertexBuffer();
  ASSERT_NE(vertices, nullptr);
  // Vertex 0 is the bottom-left corner at (-0.5, -0.5) and takes (min u, max v). The order then
  // runs counter-clockwise, so v grows downward on the quad. The two triangles share the 0–2
  // diagonal.
  const float2 corners[4] = {{0.25f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0}, {0.25f, 0}};
  for (int i = 0; i < 4; ++i) ExpectSpriteNear(vertices->GetUV(i, 0), corners[i]);
  ExpectSpriteNear(vertices->GetPosition(0), float3(-0.5f, -0.5f, 0));
  ExpectSpriteNear(vertices->GetPosition(2), float3(0.5f, 0.5f, 0));
  EXPECT_EQ(vertices->GetFormat(), uint32(VERTEX_POS | VERTEX_DIFFUSE | VERTEX_UV1));
  EXPECT_EQ(sprite->GetIndexBuffer()->GetTriangle(0), int3(0, 1, 2));
  EXPECT_EQ(sprite->GetIndexBuffer()->GetTriangle(1), int3(0, 2, 3));
}

TEST_F(SpriteTest, UVsPastOneWrapThatAxisAndTheWrappedPartStaysClickable) {
  WritePng("tile.png", 8, 8);
  Sprite* sprite = Add(Sprite::ClassRecord, {2, 2});
  sprite->SetTextureName("tile.png");
  // With a 2x2 size and max UV (2, 1), u passes 1 and so is not clamped, while v stays within 1
  // and is clamped.
  sprite->SetMaxUV({2, 1});
  sprite->UpdateRenderState();
  EXPECT_FALSE(sprite->GetVertexBuffer()->TestUsage(VERTEX_USAGE_CLAMP_U0));
  EXPECT_TRUE(sprite->GetVertexBuffer()->TestUsage(VERTEX_USAGE_CLAMP_V0));
  // The right half shows u from 1 to 2: the second copy of the texture.
  EXPECT_TRUE(Pick(sprite, {0.5f, 0, -1}, {0, 0, 1}));
  EXPECT_TRUE(Pick(sprite, {-0.5f, 0, -1}, {0, 0, 1}));
}

// The sprite is 2x1 in the xy plane at the origin. A hit's distance is counted in lengths of the
// direction vector. For example, the back case starts at z=1 with direction (0, 0, -0.5), so it
// reaches z=0 at 1/0.5 = 2. The normal faces the side the ray comes from.
TEST_F(SpriteTest, LineTests) {
  struct Case {
    const char* name;
    float3 start, direction;
    bool doubleSided;
    std::optional<float> distance;
    float3 normal;
  };
  const Case cases[] = {
      {"front", {0.2f, 0.1f, -2}, {0, 0, 1}, false, 2.0f, {0, 0, -1}},
      {"back, single-sided", {0, 0, 1}, {0, 0, -0.5f}, false, std::nullopt, {}},
      {"back, double-sided", {0, 0, 1}, {0, 0, -0.5f}, true, 2.0f, {0, 0, 1}},
      {"on the edge", {1, 0.5f, -1}, {0, 0, 1}, false, 1.0f, {0, 0, -1}},
      {"outside", {1.01f, 0, -1}, {0, 0, 1}, false, std::nullopt, {}},
      {"along the plane", {-5, 0, 0}, {1, 0, 0}, true, std::nullopt, {}},
      {"pointing away", {0, 0, -1}, {0, 0, -1}, true, std::nullopt, {}},
  };
  Sprite* sprite = Add(Sprite::ClassRecord, {2, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sprite->SetRenderFlagBits(RENDER_DOUBLESIDED, c.doubleSided);
    std::optional<RayQuery> hit = Pick(sprite, c.start, c.direction);
    // A hit must happen exactly when the case gives a distance. ASSERT ends the test at the first
    // mismatch, so later cases are not checked against a broken state.
    ASSERT_EQ(hit.has_value(), c.distance.has_value());
    if (!hit) continue;
    EXPECT_NEAR(hit->candidate.distance, *c.distance, 1e-4f);
    ExpectSpriteNear(hit->candidate.normal, c.normal);
  }
  // Without the geometry flag or as a stencil sprite: no hit. Scaled, the
  // rectangle grows and the distance stays in world units.
  EXPECT_FALSE(Pick(sprite, {0, 0, -1}, {0, 0, 1}, COLINFO_2D));
  // At scale 2 the half-width becomes 2, so x=1.9 now lies inside. The distance from z=-1 is still
  // 1.
  sprite->SetScale(2.0f);
  ASSERT_TRUE(Pick(sprite, {1.9f, 0, -1}, {0, 0, 1}));
  EXPECT_NEAR(Pick(sprite, {1.9f, 0, -1}, {0, 0, 1})->candidate.distance, 1.0f, 1e-4f);
  sprite->SetRenderType(RT_STENCIL);
  EXPECT_FALSE(Pick(sprite, {0, 0, -1}, {0, 0, 1}));
}

// The 40x20 screen sprite centred at (100, 50) covers x 80–120 and y 40–60, edges included. So 79
// and 61 miss, and a fractional pixel inside still hits.
TEST_F(SpriteTest, ScreenPixelTests) {
  struct Case {
    float2 pixel;
    bool hit;
  };
  const Case cases[] = {{{100, 50}, true}, {{80, 40}, true}, {{120, 60}, true}, {{79, 50}, false},
                        {{100, 61}, false}, {{100.9f, 50.9f}, true}};
  Sprite* sprite = Add(Sprite::ClassRecord, {40, 20}, {100, 50, 0});
  sprite->SetMatrixMode(MATRIX_SCREEN);
  sprite->SetRenderType(RT_2D);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixel.x << ", " << c.pixel.y);
    std::optional<RayQuery> hit = Pick(sprite, {}, {0, 0, 1}, COLINFO_2D | COLINFO_GET_NORMAL, c.pixel);
    ASSERT_EQ(hit.has_value(), c.hit);
    if (!hit) continue;
    // A screen hit reports the render-type factor for RT_2D as its distance, not a measured
    // length, and its normal is +z.
    EXPECT_FLOAT_EQ(hit->candidate.distance, RenderObject::GetRenderTypeFactor(RT_2D));
    ExpectSpriteNear(hit->candidate.normal, float3(0, 0, 1));
  }
  EXPECT_FALSE(Pick(sprite, {}, {0, 0, 1}, COLINFO_GEOMETRY, {100, 50}));
  // No width: no pixel, and no division by zero.
  sprite->SetSize({0, 20});
  EXPECT_FALSE(Pick(sprite, {}, {0, 0, 1}, COLINFO_2D, {100, 50}));
}

TEST_F(SpriteTest, ScreenCorners) {
  struct Case {
    const char* name;
    float degrees;
    float scale;
    float2 corners[4];
  };
  // Corner i is the half-extent offset (∓10, ±5) turned by the standard rotation. At 45 degrees,
  // corner 0 (-10, 5) becomes ((-10-5)/√2, (-10+5)/√2) = (-15/√2, -5/√2). At 90 degrees it becomes
  // (-5, -10), which is (95, 40).
  const Case cases[] = {
      {"not turned", 0, 1, {{90, 55}, {110, 55}, {110, 45}, {90, 45}}},
      {"45 degrees", 45, 1, {{100 - 15 / std::sqrt(2.0f), 50 - 5 / std::sqrt(2.0f)},
                             {100 + 5 / std::sqrt(2.0f), 50 + 15 / std::sqrt(2.0f)},
                             {100 + 15 / std::sqrt(2.0f), 50 + 5 / std::sqrt(2.0f)},
                             {100 - 5 / std::sqrt(2.0f), 50 - 15 / std::sqrt(2.0f)}}},
      {"90 degrees", 90, 1, {{95, 40}, {95, 60}, {105, 60}, {105, 40}}},
      // A scaled node turns the same way; the size stays in pixels.
      {"90 degrees, scaled", 90, 3, {{95, 40}, {95, 60}, {105, 60}, {105, 40}}},
  };
  Sprite* sprite = Add(Sprite::ClassRecord, {20, 10}, {100, 50, 0});
  sprite->SetMatrixMode(MATRIX_SCREEN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quaternion turn;
    turn.FromAxisAngle(c.degrees * kPi / 180.0f, float3(0, 0, 1));
    sprite->SetOrient(turn);
    sprite->SetScale(c.scale);
    float2 corners[4];
    // When the flag is false the corners are exact. At 496, passing true moves each corner half a
    // pixel further from the centre on both axes, so (90, 55) becomes (89.5, 55.5).
    sprite->GetScreenCorners(corners, false);
    for (int i = 0; i < 4; ++i) ExpectSpriteNear(corners[i], c.corners[i], 1e-3f);
    // A screen sprite's vertex buffer holds the same pixel corners that GetScreenCorners returns.
    sprite->UpdateRenderState();
    for (int i = 0; i < 4; ++i) {
      const float3 p = sprite->GetVertexBuffer()->GetPosition(i);
      ExpectSpriteNear(float2(p.x, p.y), c.corners[i], 1e-3f);
    }
  }
  // Turned about y, the world matrix's first row has no in-plane part to turn by: not turned.
  quaternion turn;
  turn.FromAxisAngle(kPi / 2, float3(0, 1, 0));
  sprite->SetOrient(turn);
  sprite->SetScale(1.0f);
  float2 corners[4];
  sprite->GetScreenCorners(corners, true);
  ExpectSpriteNear(corners[0], float2(89.5f, 55.5f));
  ExpectSpriteNear(corners[2], float2(110.5f, 44.5f));
}

TEST_F(SpriteTest, UpdateRenderStateGivesTheMeshItsState) {
  WritePng("tile.png", 8, 8);
  Sprite* sprite = Add(Sprite::ClassRecord, {2, 1}, {1, 2, 3});
  sprite->SetTextureName("tile.png");
  sprite->SetBlendMode(BLEND_ADD);
  sprite->UpdateRenderState();
  DeviceMesh* mesh = sprite->GetDeviceMesh();
  ASSERT_NE(mesh, nullptr);
  // The mesh's user word 2 carries the sprite's id. Border and double sprites leave it at 0, as
  // their tests check.
  EXPECT_EQ(mesh->GetUserWord2(), uint32(sprite->GetId()));
  EXPECT_EQ(mesh->GetVertexBuffer(0), sprite->GetVertexBuffer());
  EXPECT_EQ(mesh->GetIndexBuffer(), sprite->GetIndexBuffer());
  EXPECT_EQ(mesh->GetRenderFlags(), sprite->GetDeviceRenderFlags());
  EXPECT_EQ(mesh->GetLayerCount(), 1);
  EXPECT_EQ(mesh->GetLayerTexture(0), sprite->GetTexture()->GetDeviceTexture());
  EXPECT_EQ(mesh->GetLayerBlendOp(0), int(BLEND_ADD));
  // State bit 0x20 is clear here and is set only in the view-space case further down.
  EXPECT_TRUE(mesh->TestStateBits(1));
  EXPECT_FALSE(mesh->TestStateBits(0x20));
  EXPECT_EQ(mesh->GetStencilMode(), 0u);
  EXPECT_EQ(mesh->GetWorldMatrix(), *sprite->GetWorldMatrix());
  // After UpdateRenderState every cache draw bit is set. The cache-bits test below relies on each
  // change clearing some of them again.
  EXPECT_EQ(sprite->GetRenderFlagWord() & RENDER_CACHE_DRAW_BITS, RENDER_CACHE_DRAW_BITS);

  // Stencil sprites and RENDER_STENCILREAD test the stencil.
  sprite->SetRenderType(RT_STENCIL);
  sprite->UpdateRenderState();
  EXPECT_EQ(mesh->GetStencilMode(), 3u);
  sprite->SetRenderType(RT_NONSOLID);
  sprite->SetRenderFlagBits(RENDER_STENCILREAD, true);
  sprite->UpdateRenderState();
  EXPECT_EQ(mesh->GetStencilMode(), 3u);

  // VIEWSPACE draws in screen space from local vertices; SCREEN from pixels with no world matrix.
  sprite->SetMatrixMode(MATRIX_VIEWSPACE);
  sprite->UpdateRenderState();
  EXPECT_TRUE(mesh->TestStateBits(0x20));
  EXPECT_TRUE(sprite->GetVertexBuffer()->GetFormat() & VERTEX_POS);
  ExpectSpriteNear(sprite->GetVertexBuffer()->GetPosition(0), float3(-1, -0.5f, 0));
  sprite->SetMatrixMode(MATRIX_SCREEN);
  sprite->UpdateRenderState();
  EXPECT_FALSE(mesh->TestStateBits(0x20));
  // A screen sprite's mesh gets a default Matrix4 in place of the node's world matrix, because its
  // vertices already hold pixel positions.
  EXPECT_EQ(mesh->GetWorldMatrix(), Matrix4());
  EXPECT_TRUE(sprite->GetVertexBuffer()->GetFormat() & VERTEX_POSRHW);
  // Moving a screen sprite moves its vertices.
  sprite->SetPos({11, 2, 3});
  sprite->UpdateRenderState();
  // Vertex 1 is the top-right corner: x = 11 + 1 and y = 2 + 0.5 from the 2x1 half-extents. z
  // comes out as 0 even though the node's z is 3.
  ExpectSpriteNear(sprite->GetVertexBuffer()->GetPosition(1), float3(12, 2.5f, 0));

  // Colour lives in the vertices; lighting adds normals.
  sprite->SetMatrixMode(MATRIX_NORMAL);
  sprite->SetRenderFlagBits(RENDER_LIGHTING, true);
  sprite->SetColor(0x123456);
  sprite->SetOpacity(0.5f);
  sprite->UpdateRenderState();
  // The vertex colour is whatever GetColorARGB yields from the colour and opacity set just above.
  EXPECT_EQ(sprite->GetVertexBuffer()->GetColor(0, 0), sprite->GetColorARGB());
  EXPECT_TRUE(sprite->GetVertexBuffer()->GetFormat() & VERTEX_NORMAL);
  ExpectSpriteNear(sprite->GetVertexBuffer()->GetNormal(0), float3(0, 0, -1));
}

TEST_F(SpriteTest, TextureReferencesAndRatio) {
  WritePng("wide.png", 100, 50);
  Sprite* sprite = Add(Sprite::ClassRecord, {4, 4});
  sprite->SetTextureName("wide.png");
  Texture* texture = sprite->GetTexture();
  ASSERT_NE(texture, nullptr);
  const int references = texture->GetRefCount();
  // Setting the name the sprite already has leaves the texture's reference count unchanged.
  sprite->SetTextureName("wide.png");
  EXPECT_EQ(texture->GetRefCount(), references);
  EXPECT_STREQ(sprite->GetTextureName(), texture->GetPath());
  FixedString name;
  EXPECT_STREQ(sprite->FillImplicitName(name), texture->GetShortName());
  EXPECT_EQ(sprite->GetMainResource(), texture);

  // ResetXYRatio keeps the width of 4 and derives the height from the device texture's own size,
  // which the test reads back rather than assuming the file's 100x50.
  sprite->ResetXYRatio();
  const int2 extent = texture->GetDeviceTexture()->GetSize();
  EXPECT_FLOAT_EQ(sprite->GetSize().y, 4.0f * float(extent.y) / float(extent.x));

  // The script object: an id is given on first ask; setting it again changes nothing.
  EXPECT_EQ(sprite->GetTextureObj(), texture);
  EXPECT_NE(texture->GetId(), ObjectId(0));
  // The test takes a reference of its own before setting the same object again. The count then
  // stays one above the earlier value, which shows the call neither added nor dropped a reference.
  // Release returns the test's reference.
  texture->AddRef();
  sprite->SetTextureObj(texture);
  EXPECT_EQ(texture->GetRefCount(), references + 1);
  texture->Release();
  // Null clears the texture and gives its reference back.
  sprite->SetTextureObj(nullptr);
  EXPECT_EQ(sprite->GetTexture(), nullptr);
  EXPECT_STREQ(sprite->GetTextureName(), "");
  EXPECT_FALSE(sprite->IsReady());
}

TEST_F(SpriteTest, Version27UVsBecomeRelativeToTheImage) {
  WritePng("wide.png", 100, 50);
  Sprite* sprite = Add(Sprite::ClassRecord);
  sprite->SetTextureName("wide.png");
  sprite->SetMaxUV({0.78125f, 0.78125f});
  sprite->SetMinUV({0.390625f, 0});
  // Version 26 leaves the UVs untouched. The step to 27 maps max 0.78125 to 1 and min 0.390625 to
  // 0.5, the same as dividing both by 0.78125 for this image.
  sprite->UpdateVersion(26);
  ExpectSpriteNear(sprite->GetMaxUV(), float2(0.78125f, 0.78125f));
  sprite->UpdateVersion(27);
  ExpectSpriteNear(sprite->GetMaxUV(), float2(1, 1));
  ExpectSpriteNear(sprite->GetMinUV(), float2(0.5f, 0));
  // Without a texture there is nothing to convert against.
  Sprite* plain = Add(Sprite::ClassRecord);
  plain->SetMaxUV({0.5f, 0.5f});
  plain->UpdateVersion(27);
  ExpectSpriteNear(plain->GetMaxUV(), float2(0.5f, 0.5f));
}

TEST_F(SpriteTest, ChangesClearTheirCacheBits) {
  Sprite* sprite = Add(Sprite::ClassRecord);
  sprite->UpdateRenderState();
  // Each change is preceded by UpdateRenderState, so the cache bits are set again and the check
  // sees only what that one change cleared.
  sprite->SetMinUV({0.5f, 0});
  EXPECT_FALSE(sprite->GetRenderFlagWord() & RENDER_CACHE_VERTICES);
  sprite->UpdateRenderState();
  sprite->SetBlendMode(BLEND_MULTIPLY);  // through the listener
  EXPECT_FALSE(sprite->GetRenderFlagWord() & RENDER_CACHE_VERTICES);
  sprite->UpdateRenderState();
  sprite->SetSize({3, 3});
  EXPECT_FALSE(sprite->GetRenderFlagWord() & (RENDER_CACHE_VERTICES | RENDER_CACHE_OBB));
  EXPECT_EQ(Sprite::ClassRecord->GetCategory(), std::string("Gfx"));
  // Every matrix mode but CAMERA_SHEAR is offered.
  EXPECT_EQ(sprite->GetPropertyEditMode(Pivot::ClassRecord->FindProperty("matrixmode")), 255);
  // The property's empty name clears the texture.
  WritePng("tile.png", 8, 8);
  Property* texture = Sprite::ClassRecord->FindProperty("texture");
  ASSERT_NE(texture, nullptr);
  // Setting the property from text goes through the same texture loading as SetTextureName. An
  // empty text clears the texture.
  texture->SetFromText(sprite, "tile.png");
  ASSERT_NE(sprite->GetTexture(), nullptr);
  texture->SetFromText(sprite, "");
  EXPECT_EQ(sprite->GetTexture(), nullptr);
}

// --- border sprites ------------------------------------------------------------------

TEST_F(SpriteTest, BorderSpriteGrid) {
  WritePng("frame.png", 8, 8);
  auto* border = Add<BorderSprite>(BorderSprite::ClassRecord, {2, 2});
  border->SetTextureName("frame.png");
  border->UpdateRenderState();
  DeviceVertexBuffer* v = border->GetVertexBuffer();
  // The border is a 4x4 grid laid out row by row. Vertex 0 is at +x,+y with UV (0, 0), vertex 3
  // ends the first row at -x, and vertex 15 is at -x,-y with UV (1, 1).
  ASSERT_EQ(v->GetCount(), 16);
  ExpectSpriteNear(v->GetPosition(0), float3(1.5f, 1.5f, 0));
  ExpectSpriteNear(v->GetUV(0, 0), float2(0, 0));
  ExpectSpriteNear(v->GetPosition(3), float3(-1.5f, 1.5f, 0));
  ExpectSpriteNear(v->GetPosition(15), float3(-1.5f, -1.5f, 0));
  ExpectSpriteNear(v->GetUV(15, 0), float2(1, 1));
  // The inner columns both sit at the texture's middle.
  EXPECT_FLOAT_EQ(v->GetUV(1, 0).x, 0.5f);
  EXPECT_FLOAT_EQ(v->GetUV(2, 0).x, 0.5f);
  // Nine cells with two triangles each make 18 triangles, so triangle 17 is the last, closing the
  // bottom-left cell.
  EXPECT_EQ(border->GetIndexBuffer()->GetTriangle(0), int3(0, 1, 4));
  EXPECT_EQ(border->GetIndexBuffer()->GetTriangle(17), int3(11, 15, 14));
  EXPECT_EQ(border->GetDeviceMesh()->GetUserWord2(), 0u);

  // minuv is not used; maxuv halves every vertex's range.
  std::vector<float2> before;
  for (int i = 0; i < 16; ++i) before.push_back(v->GetUV(i, 0));
  border->SetMinUV({0.25f, 0.25f});
  border->UpdateRenderState();
  for (int i = 0; i < 16; ++i) ExpectSpriteNear(v->GetUV(i, 0), before[size_t(i)]);
  border->SetMaxUV({0.5f, 0.5f});
  border->UpdateRenderState();
  for (int i = 0; i < 16; ++i) ExpectSpriteNear(v->GetUV(i, 0), float2(before[size_t(i)].x * 0.5f, before[size_t(i)].y * 0.5f));

  // On the screen vertex 0 is the top right corner, still with UV (0, 0).
  border->SetMatrixMode(MATRIX_SCREEN);
  border->SetPos({100, 100, 0});
  border->UpdateRenderState();
  EXPECT_TRUE(border->GetVertexBuffer()->GetFormat() & VERTEX_POSRHW);
  // On the screen the y of vertex 0 is flipped: world +1.5 becomes 100 - 1.5 = 98.5, while x keeps
  // its sign.
  ExpectSpriteNear(v->GetPosition(0), float3(101.5f, 98.5f, 0));
  ExpectSpriteNear(v->GetUV(0, 0), float2(0, 0));
  ExpectSpriteNear(v->GetPosition(15), float3(98.5f, 101.5f, 0));
}

// --- double sprites ------------------------------------------------------------------

TEST_F(SpriteTest, DoubleSpriteOpacityAndZWrite) {
  WritePng("solid.png", 8, 8, 0xFFFFFFFF);
  WritePng("glass.png", 8, 8, 0x80FFFFFF);
  auto* sprite = Add<DoubleSprite>(DoubleSprite::ClassRecord);
  // Unlike a plain sprite, a double sprite with no texture counts as ready.
  EXPECT_TRUE(sprite->IsReady());
  sprite->SetTextureName("solid.png");
  EXPECT_FALSE(sprite->IsOpaque());  // no second texture yet
  sprite->SetRenderFlagBits(RENDER_ZWRITE, true);
  sprite->SetTexture2Name("solid.png");
  // The sprite is opaque only when both textures are opaque. Once the second texture has alpha
  // 0x80, RENDER_ZWRITE drops out of the effective flags even though it was requested.
  EXPECT_TRUE(sprite->IsOpaque());
  EXPECT_TRUE(sprite->GetRenderFlags() & RENDER_ZWRITE);
  sprite->SetTexture2Name("glass.png");
  EXPECT_FALSE(sprite->IsOpaque());
  EXPECT_FALSE(sprite->GetRenderFlags() & RENDER_ZWRITE);
  // With nothing set, the second UV range comes from the second texture's device offset and max
  // UV.
  ExpectSpriteNear(sprite->GetMinUV2(), sprite->GetTexture2()->GetDeviceTexture()->GetUVOffset());
  ExpectSpriteNear(sprite->GetMaxUV2(), sprite->GetTexture2()->GetDeviceTexture()->GetMaxUV());

  sprite->SetMaxUV2({3, 1});
  sprite->UpdateRenderState();
  DeviceMesh* mesh = sprite->GetDeviceMesh();
  EXPECT_EQ(mesh->GetLayerCount(), 2);
  EXPECT_EQ(mesh->GetLayerTexture(1), sprite->GetTexture2()->GetDeviceTexture());
  EXPECT_EQ(mesh->GetLayerBlendOp(1), int(BLEND_MULTIPLY));
  DeviceVertexBuffer* v = sprite->GetVertexBuffer();
  EXPECT_EQ(v->GetFormat(), uint32(VERTEX_POS | VERTEX_DIFFUSE | VERTEX_UV1 | VERTEX_UV2));
  // Vertex 1 takes (max u, max v) for the second layer too, so it carries (3, 1). u past 1 leaves
  // U1 unclamped, while the other three axes stay clamped.
  ExpectSpriteNear(v->GetUV(1, 1), float2(3, 1));
  EXPECT_FALSE(v->TestUsage(VERTEX_USAGE_CLAMP_U1));
  EXPECT_TRUE(v->TestUsage(VERTEX_USAGE_CLAMP_V1 | VERTEX_USAGE_CLAMP_U0 | VERTEX_USAGE_CLAMP_V0) ==
              (VERTEX_USAGE_CLAMP_V1 | VERTEX_USAGE_CLAMP_U0 | VERTEX_USAGE_CLAMP_V0));
  EXPECT_EQ(mesh->GetUserWord2(), 0u);
}

TEST_F(SpriteTest, OnlyTheDoubleSpritePreTransformsInViewSpace) {
  auto* twin = Add<DoubleSprite>(DoubleSprite::ClassRecord, {20, 10}, {100, 50, 0});
  Sprite* single = Add(Sprite::ClassRecord, {20, 10}, {100, 50, 0});
  for (Sprite* sprite : {static_cast<Sprite*>(twin), single}) {
    sprite->SetMatrixMode(MATRIX_VIEWSPACE);
    sprite->UpdateRenderState();
  }
  // In view space the double sprite writes pre-transformed positions: vertex 0 lands at (100 - 10,
  // 50 + 5). The plain sprite keeps its local (-10, -5).
  EXPECT_TRUE(twin->GetVertexBuffer()->GetFormat() & VERTEX_POSRHW);
  ExpectSpriteNear(twin->GetVertexBuffer()->GetPosition(0), float3(90, 55, 0));
  EXPECT_TRUE(single->GetVertexBuffer()->GetFormat() & VERTEX_POS);
  ExpectSpriteNear(single->GetVertexBuffer()->GetPosition(0), float3(-10, -5, 0));
  // The world matrix is still the node's for the view-space double sprite.
  EXPECT_EQ(twin->GetDeviceMesh()->GetWorldMatrix(), *twin->GetWorldMatrix());
}

// --- a dropped image ------------------------------------------------------------------

TEST_F(SpriteTest, ADroppedPngMakesASpriteShowingIt) {
  WritePng("door.png", 16, 32);
  // The node built from the file must be a Sprite that already has a device texture and is ready.
  // It is destroyed before the test ends.
  Node* node = CreateSpriteFromImageFile("door.png");
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->CastToClass(Sprite::ClassRecord), nullptr);
  auto* sprite = static_cast<Sprite*>(node);
  ASSERT_NE(sprite->GetTexture(), nullptr);
  EXPECT_NE(sprite->GetTexture()->GetDeviceTexture(), nullptr);
  EXPECT_TRUE(sprite->IsReady());
  node->Destroy();
}

}  // namespace
