// The mock-up box, cylinder and shadow volume on the recording render device:
// the vertex and index tables, the texture modes, the setters' stored values,
// picking of visible faces, the old-file upgrades, the device mesh state, and
// the shadow's index cache, its box and its device check.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ClassType.h"
#include "core/math/Angles.h"
#include "editor/MockupMesh.h"
#include "editor/MockupPrimitives.h"
#include "editor/MockupShadow.h"
#include "render/EffectShader.h"
#include "render/MeshFixture.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "resources/Texture.h"
#include "scene/RayQuery.h"
#include "scene/SceneVersionUpgrade.h"

namespace {


// Fixture for one recording device: SetUp installs the mesh, shader and texture hooks and
// registers the mock-up classes before any node is made, and creates a Pivot that every Add hangs
// its nodes under, so one Destroy of that root removes all of a test's nodes.
class MockupPrimitivesTest : public MeshFixture {
 protected:
  void SetUp() override {
    MeshFixture::SetUp();
    InstallDeviceMeshHooks();
    InstallDeviceShaderHooks();
    InstallDeviceTextureHooks();
    RegisterMockupClasses();
    root = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
  }
  // The node tree goes first, then the shader that MockupShadow holds at class level across all
  // its instances, and the base fixture last, so nodes are destroyed while the device still
  // exists.
  void TearDown() override {
    root->Destroy();
    MockupShadow::ReleaseShader();
    MeshFixture::TearDown();
  }

  // Creation goes through the class record, so it works only after RegisterMockupClasses; each
  // node is attached as the last child, so the order of Add calls is the children's order.
  template <class T>
  T* Add(Node* parent = nullptr) {
    auto* node = static_cast<T*>(T::ClassRecord->CreateInstance());
    node->AttachAsLastChild(parent ? parent : root);
    return node;
  }
  // Writes an opaque all-white PNG of the given size into the fixture's temp store, where the
  // texture setters find it by name; lodepng allocates the encoded bytes and std::free releases
  // them after they are copied.
  void WritePng(const std::string& name, int width, int height) {
    std::vector<unsigned char> rgba(size_t(width * height * 4), 255);
    unsigned char* out = nullptr;
    size_t size = 0;
    // A failed ASSERT here returns from this helper only, so the calling test goes on without the
    // file.
    ASSERT_EQ(lodepng_encode32(&out, &size, rgba.data(), unsigned(width), unsigned(height)), 0u);
    temp.Write(name, std::string(reinterpret_cast<const char*>(out), size));
    std::free(out);
  }

  static float3 Position(DeviceVertexBuffer* buffer, int v) {
    // The layout offsets count floats from the vertex's first float, so they are added to the
    // float pointer, not to a byte address.
    const float* p = buffer->GetVertexPointer(v) + buffer->GetLayout().position;
    return float3(p[0], p[1], p[2]);
  }
  static float3 Normal(DeviceVertexBuffer* buffer, int v) {
    const float* p = buffer->GetVertexPointer(v) + buffer->GetLayout().normal;
    return float3(p[0], p[1], p[2]);
  }
  static float2 UV(DeviceVertexBuffer* buffer, int v, int set = 0) {
    // Each uv set takes two floats, so set 1 starts two floats after set 0.
    const float* p = buffer->GetVertexPointer(v) + buffer->GetLayout().uv + 2 * set;
    return float2(p[0], p[1]);
  }
  // Reads the one float at the layout's float1 slot; the shadow tests use it for the near and far
  // weights.
  static float Weight(DeviceVertexBuffer* buffer, int v) {
    return buffer->GetVertexPointer(v)[buffer->GetLayout().float1];
  }
  // GetCount counts indices, so the loop takes one triangle per three of them: a count of 36 gives
  // 12 triangles and a flat list of 36 ints.
  static std::vector<int> Indices(DeviceIndexBuffer* buffer) {
    std::vector<int> out;
    for (int t = 0; 3 * t < buffer->GetCount(); ++t) {
      const int3 c = buffer->GetTriangle(t);
      out.insert(out.end(), {c.x, c.y, c.z});
    }
    return out;
  }
  // The largest texture uv of a box face's four vertices.
  static float2 MaxUV(MockupBox* box, int firstVertex) {
    // Starting at (0, 0) means a face whose uvs are all negative reports (0, 0). Face f owns
    // vertices 4f to 4f + 3, so 20 is +Z and 4 is +X in the full box.
    float2 best(0.0f, 0.0f);
    for (int k = 0; k < 4; ++k) {
      const float2 uv = UV(box->GetVertexBuffer(), firstVertex + k);
      best = float2(std::max(best.x, uv.x), std::max(best.y, uv.y));
    }
    return best;
  }

  Pivot* root = nullptr;
};

// Checks the three components one by one within 1e-5, so a failure names the component that is
// off.
#define EXPECT_VEC3_NEAR(a, b) \
  EXPECT_NEAR((a).x, (b).x, 1e-5f); \
  EXPECT_NEAR((a).y, (b).y, 1e-5f); \
  EXPECT_NEAR((a).z, (b).z, 1e-5f)

TEST_F(MockupPrimitivesTest, RegisteredInOrderWithTheirProperties) {
  ASSERT_NE(MockupBox::ClassRecord, nullptr);
  EXPECT_TRUE(MockupBox::ClassRecord->IsA(CollisionBox::ClassRecord));
  EXPECT_TRUE(MockupCylinder::ClassRecord->IsA(CollisionCylinder::ClassRecord));
  EXPECT_TRUE(MockupShadow::ClassRecord->IsA(RenderObject::ClassRecord));
  for (const char* name : {"texture", "texturemode", "tilesize", "faceflags", "mapflags"})
    EXPECT_NE(MockupBox::ClassRecord->FindProperty(name), nullptr) << name;
  for (const char* name : {"hulltexture", "captexture", "mockupflags", "mapflags", "tilesize"})
    EXPECT_NE(MockupCylinder::ClassRecord->FindProperty(name), nullptr) << name;
  for (const char* name : {"numfaces", "extrusion"})
    EXPECT_NE(MockupShadow::ClassRecord->FindProperty(name), nullptr) << name;
  auto* box = Add<MockupBox>();
  // The word keeps the face bits low and their count from bit 16: all six faces give 0x3F plus 6
  // << 16, which is 0x6003F.
  EXPECT_EQ(box->GetFaceFlagWord(), 0x6003Fu);
  EXPECT_EQ(box->GetRenderFlags(), 0x10289u);
  EXPECT_EQ(box->GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(box->GetOpacity(), 1.0f);
  EXPECT_EQ(box->GetLightMap(), nullptr);
  // Asking for the layout makes no light map.
  const int2 layout = box->FindRequiredLightMapSize();
  EXPECT_GT(layout.x, 0);
  EXPECT_GT(layout.y, 0);
  EXPECT_EQ(box->GetLightMap(), nullptr);
  EXPECT_EQ(Add<MockupShadow>()->GetRenderType(), uint32(RT_SHADOWVOLUME));
}

// With size (4, 2, 1) the half extents are (2, 1, 0.5); corner bit 0 picks x, bit 1 y and bit 2 z,
// so corner 6 is (-2, 1, 0.5). Face f lies on axis f / 2, negative when f is even: -X, +X, -Y, +Y,
// -Z, +Z.
TEST_F(MockupPrimitivesTest, BoxVerticesFollowTheCornerTableAndIndicesTheQuads) {
  auto* box = Add<MockupBox>();
  box->SetSize(float3(4, 2, 1));
  EXPECT_TRUE(box->IsReady());
  DeviceVertexBuffer* vb = box->GetVertexBuffer();
  ASSERT_EQ(vb->GetCount(), 24);
  EXPECT_EQ(vb->GetFormat() & 0xFFFF, kMockupVertexFormat);
  const int corners[6][4] = {{6, 2, 0, 4}, {3, 7, 5, 1}, {0, 1, 5, 4}, {6, 7, 3, 2}, {2, 3, 1, 0}, {7, 6, 4, 5}};
  for (int f = 0; f < 6; ++f) {
    const float sign = (f & 1) ? 1.0f : -1.0f;
    const float3 normal(f / 2 == 0 ? sign : 0.0f, f / 2 == 1 ? sign : 0.0f, f / 2 == 2 ? sign : 0.0f);
    for (int k = 0; k < 4; ++k) {
      const int c = corners[f][k];
      const float3 expected((c & 1) ? 2.0f : -2.0f, (c & 2) ? 1.0f : -1.0f, (c & 4) ? 0.5f : -0.5f);
      SCOPED_TRACE(testing::Message() << "face " << f << " corner " << k);
      EXPECT_VEC3_NEAR(Position(vb, 4 * f + k), expected);
      EXPECT_VEC3_NEAR(Normal(vb, 4 * f + k), normal);
      // The second uv set stays zero in every vertex when no light map exists.
      EXPECT_EQ(UV(vb, 4 * f + k, 1), float2(0.0f, 0.0f));
    }
  }
  std::vector<int> expected;
  // Each quad b to b + 3 becomes triangles (b, b + 2, b + 1) and (b, b + 3, b + 2), 36 indices for
  // six faces.
  for (int b = 0; b < 24; b += 4) expected.insert(expected.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
  EXPECT_EQ(Indices(box->GetIndexBuffer()), expected);
}

TEST_F(MockupPrimitivesTest, FaceFlagsStoreTheirCountAndDropFaces) {
  struct Case {
    uint32 value, stored;
    int vertices;
    bool visible;
  };
  // Value 5 sets bits 0 and 2, two faces: stored 0x20005, 8 vertices and 12 indices. No faces
  // leaves the box invisible and its buffers empty.
  const Case cases[] = {{0, 0, 0, false}, {5, 0x20005, 8, true}, {0x3F, 0x6003F, 24, true}, {0x20, 0x10020, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto* box = Add<MockupBox>();
    box->SetFaceFlags(c.value);
    EXPECT_EQ(box->GetFaceFlagWord(), c.stored);
    EXPECT_EQ(box->GetFaceFlags(), c.value);
    EXPECT_EQ(box->IsVisible(), c.visible);
    // IsReady is called for its effect: it builds the buffers read below.
    box->IsReady();
    EXPECT_EQ(box->GetVertexBuffer()->GetCount(), c.vertices);
    EXPECT_EQ(box->GetIndexBuffer()->GetCount(), c.vertices / 4 * 6);
  }
  // faces -X and -Y: their corners come first.
  auto* box = Add<MockupBox>();
  // Kept faces are packed from vertex 0 with no gap for dropped ones, so -Y starts at vertex 4,
  // not at 8.
  box->SetFaceFlags(5);
  box->IsReady();
  EXPECT_VEC3_NEAR(Normal(box->GetVertexBuffer(), 0), float3(-1, 0, 0));
  EXPECT_VEC3_NEAR(Normal(box->GetVertexBuffer(), 4), float3(0, -1, 0));
}

TEST_F(MockupPrimitivesTest, TileSizeKeepsAMinimum) {
  // Zero, negative and NaN values all end at the 0.01 floor, as does 0.01 itself, for both the box
  // and the cylinder.
  for (float value : {0.0f, -3.0f, 0.01f, NAN}) {
    auto* box = Add<MockupBox>();
    box->SetTileSize(value);
    EXPECT_EQ(box->GetTileSize(), 0.01f) << value;
    auto* cylinder = Add<MockupCylinder>();
    cylinder->SetTileSize(value);
    EXPECT_EQ(cylinder->GetTileSize(), 0.01f) << value;
  }
  auto* box = Add<MockupBox>();
  box->SetTileSize(2.5f);
  EXPECT_EQ(box->GetTileSize(), 2.5f);
}

TEST_F(MockupPrimitivesTest, TextureModesScaleAndTurnTheFaceUV) {
  struct Case {
    int mode;
    float2 plusZ, plusX;  // largest uv of the +Z and +X faces
    bool stretchBits;
  };
  // Size (4, 2, 1) at tile size 1: +Z spans x 4 and y 2, giving (4, 2); +X spans z 1 and y 2,
  // giving (1, 2). Stretch maps every face onto one texture, (1, 1), and is the only mode that
  // sets the stretch bits on the device mesh.
  const Case cases[] = {
      {MOCKUP_TEX_STRETCH, {1, 1}, {1, 1}, true},
      {MOCKUP_TEX_TILE, {4, 2}, {1, 2}, false},
      {MOCKUP_TEX_CENTRE, {4, 2}, {1, 2}, false},
      // +Z turns twice (even: not swapped), +X once (odd: swapped).
      {MOCKUP_TEX_TILE_DIAG, {4, 2}, {2, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto* box = Add<MockupBox>();
    box->SetSize(float3(4, 2, 1));
    box->SetTextureMode(c.mode);
    // UpdateRenderState builds both the vertices and the device mesh checked below.
    box->UpdateRenderState();
    EXPECT_EQ(MaxUV(box, 20), c.plusZ);
    EXPECT_EQ(MaxUV(box, 4), c.plusX);
    EXPECT_EQ(box->GetDeviceMesh()->TestRenderFlags(kMockupStretchMeshBits) != 0, c.stretchBits);
  }
  // TILE_DIAG starts -X's corner table two quarters round: (1, 1) (0, 1) (0, 0) (1, 0).
  auto* box = Add<MockupBox>();
  box->SetTextureMode(MOCKUP_TEX_TILE_DIAG);
  box->IsReady();
  EXPECT_EQ(UV(box->GetVertexBuffer(), 0), float2(1, 1));
  EXPECT_EQ(UV(box->GetVertexBuffer(), 1), float2(0, 1));
}

TEST_F(MockupPrimitivesTest, SizeChangesRebuildTheVertices) {
  auto* box = Add<MockupBox>();
  // IsReady clears the vertex dirty bit and SetSize sets it again; the next IsReady rebuilds, so
  // vertex 0, corner 6 of -X, moves to (-1, 1, 1) at half size 1.
  box->IsReady();
  EXPECT_EQ(box->GetDirty() & MOCKUP_DIRTY_VERTICES, 0u);
  box->SetSize(float3(2, 2, 2));
  EXPECT_NE(box->GetDirty() & MOCKUP_DIRTY_VERTICES, 0u);
  box->IsReady();
  EXPECT_VEC3_NEAR(Position(box->GetVertexBuffer(), 0), float3(-1, 1, 1));
}

TEST_F(MockupPrimitivesTest, PickingWithVisibleFeaturesAndGeometryRaysPassThroughMissingFaces) {
  auto* box = Add<MockupBox>();
  box->SetPos(float3(0, 0, 0));
  // The +X face is bit 1 (0x02), so 0x3D lacks exactly the face this ray meets.
  const float3 start(5, 0, 0), direction(-1, 0, 0);  // hits the +X face
  struct Case {
    uint32 faces, flags;
    bool hit;
  };
  // Visible-feature and geometry queries see only the faces in the flags, plain collision meets
  // the box whatever faces are set, and a gizmo query never hits it.
  const Case cases[] = {
      {0x3F, COLINFO_COLLISION | COLINFO_VISIBLE_FEATURE_ONLY, true},
      {0x3D, COLINFO_COLLISION | COLINFO_VISIBLE_FEATURE_ONLY, false},
      {0x3D, COLINFO_COLLISION, true},
      {0x02, COLINFO_COLLISION | COLINFO_VISIBLE_FEATURE_ONLY, true},
      // Geometry queries (the light bake's rays) meet the drawn faces only.
      {0x3F, COLINFO_GEOMETRY, true},
      {0x3D, COLINFO_GEOMETRY, false},
      {0x3F, COLINFO_GIZMO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.faces << " " << c.flags);
    box->SetFaceFlags(c.faces);
    RayQuery query;
    query.Init(100.0f, c.flags, 0, 0);
    EXPECT_EQ(box->LineIntersect(start, direction, query), c.hit);
  }
  // A start inside the box hits whatever faces are left out.
  box->SetFaceFlags(0);
  RayQuery inside;
  inside.Init(100.0f, COLINFO_COLLISION | COLINFO_VISIBLE_FEATURE_ONLY, 0, 0);
  EXPECT_TRUE(box->LineIntersect(float3(0, 0, 0), direction, inside));
}

// Step 38 turns the old bits 64 and 256 into a brightness of 0.4 and clears bits 6 to 15 of the
// flag word, leaving the six faces.
TEST_F(MockupPrimitivesTest, OldFilesConvertBrightnessShadowsAndTileSize) {
  auto* box = Add<MockupBox>();
  box->SetFaceFlags(0x3F | 64 | 256);
  box->UpdateVersion(38);
  EXPECT_NEAR(box->GetBrightness(), 0.4f, 1e-6f);
  EXPECT_EQ(box->GetFaceFlagWord() & 0xFFC0, 0u);
  EXPECT_EQ(box->GetFaceFlags(), 0x3Fu);

  auto* cylinder = Add<MockupCylinder>();
  // On the cylinder the same step turns both light-bias flags into a brightness of 1.6 and drops
  // them, keeping the stretch flag.
  cylinder->SetMockupFlags(MOCKUP_LIGHTBIAS_02 | MOCKUP_LIGHTBIAS_04 | MOCKUP_STRETCH_HULL);
  cylinder->UpdateVersion(38);
  EXPECT_NEAR(cylinder->GetBrightness(), 1.6f, 1e-6f);
  EXPECT_EQ(cylinder->GetMockupFlags(), uint32(MOCKUP_STRETCH_HULL));

  box->SetTileSize(0.75f);
  // Step 5 doubles the tile size: 0.75 becomes 1.5.
  box->UpdateVersion(5);
  EXPECT_EQ(box->GetTileSize(), 1.5f);

  // Step 40 keeps the cast-shadows flag as it was before it.
  for (bool on : {false, true}) {
    // Both states are tried, so the step is shown to keep the flag, not to force it on or off.
    box->SetRenderFlagBits(RENDER_CASTSHADOWS, on);
    box->UpdateVersion(40);
    EXPECT_EQ((box->GetRenderFlags() & RENDER_CASTSHADOWS) != 0, on);
  }
}

TEST_F(MockupPrimitivesTest, DeviceMeshTakesLayersColourAndBrightness) {
  struct Case {
    uint32 colour;
    float opacity;
    int layers;
  };
  // White and opaque draw with one layer; a tint or an opacity below 1 adds a second layer, and
  // the last layer has no texture in every case.
  const Case cases[] = {{0xFFFFFF, 1.0f, 1}, {0xFF0000, 1.0f, 2}, {0xFFFFFF, 0.5f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    auto* box = Add<MockupBox>();
    box->SetColor(c.colour);
    box->SetOpacity(c.opacity);
    box->SetBrightness(0.25f);
    box->SetPos(float3(1, 2, 3));
    box->UpdateRenderState();
    DeviceMesh* mesh = box->GetDeviceMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetLayerCount(), c.layers);
    EXPECT_EQ(mesh->GetLayerTexture(c.layers - 1), nullptr);
    EXPECT_EQ(mesh->GetTextureFactor(), box->GetColorARGB());
    // The brightness is copied into all four components of the shader vector, and row 3 of the
    // world matrix carries the position.
    EXPECT_EQ(mesh->GetShaderVector(), float4(0.25f, 0.25f, 0.25f, 0.25f));
    EXPECT_EQ(mesh->GetVertexBuffer(0), box->GetVertexBuffer());
    EXPECT_EQ(mesh->GetWorldMatrix().GetRow(3), float3(1, 2, 3));
    EXPECT_EQ(box->GetRenderFlagWord() & RENDER_CACHE_DRAW_BITS, RENDER_CACHE_DRAW_BITS);
  }
}

TEST_F(MockupPrimitivesTest, TextureNamesTheNodeAndLayerZero) {
  WritePng("brick.png", 8, 4);
  auto* box = Add<MockupBox>();
  // The node's implicit name is the file name without its extension; an empty name clears the
  // texture and with it the name.
  box->SetTexture("brick.png");
  ASSERT_NE(box->GetTexture(), nullptr);
  FixedString name;
  EXPECT_STREQ(box->FillImplicitName(name), "brick");
  box->UpdateRenderState();
  EXPECT_EQ(box->GetDeviceMesh()->GetLayerTexture(0), box->GetTexture()->GetDeviceTexture());
  box->SetTexture("");
  EXPECT_EQ(box->GetTexture(), nullptr);
  EXPECT_STREQ(box->FillImplicitName(name), "");
}

// Radius 2 and length 3: the hull holds 33 rings of two vertices, top (z 1.5) at even and bottom
// at odd indices; ring 32 repeats ring 0's position with u at the full circumference, 4π at tile
// size 1. Each cap fan has 32 vertices and 30 triangles, 180 indices for both.
TEST_F(MockupPrimitivesTest, CylinderBuffersFollowTheRingsAndFans) {
  auto* cylinder = Add<MockupCylinder>();
  cylinder->SetRadius(2.0f);
  cylinder->SetLength(3.0f);
  cylinder->IsReady();
  DeviceVertexBuffer* hull = cylinder->GetVertexBuffer(0);
  DeviceVertexBuffer* caps = cylinder->GetVertexBuffer(1);
  ASSERT_EQ(hull->GetCount(), 66);
  ASSERT_EQ(caps->GetCount(), 64);
  ASSERT_EQ(cylinder->GetIndexBuffer(0)->GetCount(), 192);
  ASSERT_EQ(cylinder->GetIndexBuffer(1)->GetCount(), 180);
  const float su = 2.0f * kPi * 2.0f, sv = 3.0f;  // tilesize 1
  for (int k : {0, 5, 32}) {
    const float a = 2.0f * kPi * float(k) / 32.0f;
    SCOPED_TRACE(k);
    EXPECT_VEC3_NEAR(Position(hull, 2 * k), float3(2 * std::cos(a), 2 * std::sin(a), 1.5f));
    EXPECT_VEC3_NEAR(Position(hull, 2 * k + 1), float3(2 * std::cos(a), 2 * std::sin(a), -1.5f));
    EXPECT_VEC3_NEAR(Normal(hull, 2 * k), float3(std::cos(a), std::sin(a), 0.0f));
    EXPECT_NEAR(UV(hull, 2 * k).x, su * float(k) / 32.0f, 1e-4f);
    EXPECT_NEAR(UV(hull, 2 * k + 1).y, sv, 1e-5f);
  }
  EXPECT_VEC3_NEAR(Normal(caps, 3), float3(0, 0, 1));
  EXPECT_VEC3_NEAR(Normal(caps, 35), float3(0, 0, -1));
  EXPECT_NEAR(UV(caps, 0).x, 4.0f, 1e-5f);  // (0.5 + 0.5) x 2r
  const std::vector<int> hullIndices = Indices(cylinder->GetIndexBuffer(0));
  EXPECT_EQ(std::vector<int>(hullIndices.begin(), hullIndices.begin() + 6), (std::vector<int>{0, 3, 1, 0, 2, 3}));
  EXPECT_EQ(std::vector<int>(hullIndices.end() - 6, hullIndices.end()), (std::vector<int>{62, 65, 63, 62, 64, 65}));
  const std::vector<int> capIndices = Indices(cylinder->GetIndexBuffer(1));
  EXPECT_EQ(std::vector<int>(capIndices.begin(), capIndices.begin() + 3), (std::vector<int>{0, 2, 1}));
  // The lower cap's fan starts at index 90, after the upper cap's 30 triangles, with its vertices
  // 32 onward wound the other way.
  EXPECT_EQ(std::vector<int>(capIndices.begin() + 90, capIndices.begin() + 93), (std::vector<int>{32, 33, 34}));  // the lower cap wound to face down
  EXPECT_EQ(std::vector<int>(capIndices.end() - 3, capIndices.end()), (std::vector<int>{32, 62, 63}));

  // Stretched: one texture across the hull; square_texuv ignores the aspect.
  WritePng("wide.png", 8, 4);
  cylinder->SetHullTexture("wide.png");
  cylinder->SetCapTexture("wide.png");
  cylinder->IsReady();
  // The 8 x 4 texture has aspect 2, so without stretching v doubles: the bottom ring's 3 becomes 6
  // and the cap's 4 at a quarter turn becomes 8.
  EXPECT_NEAR(UV(hull, 1).y, 3.0f * 2.0f, 1e-5f);
  EXPECT_NEAR(UV(caps, 8).y, 4.0f * 2.0f, 1e-4f);  // s = 1 at a quarter turn
  // Stretching the hull maps it once round, u 1 at ring 32 and v 1 at the bottom; square_texuv
  // drops the aspect, so the unstretched cap returns to 4.
  cylinder->SetMockupFlags(MOCKUP_STRETCH_HULL | MOCKUP_SQUARE_TEXUV);
  cylinder->SetTileSize(1.0f);
  cylinder->IsReady();
  EXPECT_NEAR(UV(hull, 64).x, 1.0f, 1e-5f);
  EXPECT_NEAR(UV(hull, 1).y, 1.0f, 1e-5f);
  EXPECT_NEAR(UV(caps, 8).y, 4.0f, 1e-4f);
}

TEST_F(MockupPrimitivesTest, CylinderShowsAndPicksOnlyTexturedParts) {
  WritePng("hull.png", 4, 4);
  auto* cylinder = Add<MockupCylinder>();
  EXPECT_FALSE(cylinder->IsVisible());
  const float3 fromSide(5, 0, 0), fromTop(0, 0, 5);
  // Picking with visible features and the geometry rays of the light bake alike.
  auto hits = [&](const float3& start, const float3& direction) {
    bool hit[2];
    const uint32 flags[2] = {COLINFO_COLLISION | COLINFO_VISIBLE_FEATURE_ONLY, COLINFO_GEOMETRY};
    for (int i = 0; i < 2; ++i) {
      RayQuery query;
      query.Init(100.0f, flags[i], 0, 0);
      hit[i] = cylinder->LineIntersect(start, direction, query);
    }
    EXPECT_EQ(hit[0], hit[1]);
    return hit[0];
  };
  // An untextured cylinder is invisible and unpickable; the hull texture makes the side hit but
  // not the top, which needs the cap texture.
  EXPECT_FALSE(hits(fromSide, float3(-1, 0, 0)));
  cylinder->SetHullTexture("hull.png");
  EXPECT_TRUE(cylinder->IsVisible());
  EXPECT_TRUE(hits(fromSide, float3(-1, 0, 0)));
  EXPECT_FALSE(hits(fromTop, float3(0, 0, -1)));
  cylinder->SetCapTexture("hull.png");
  EXPECT_TRUE(hits(fromTop, float3(0, 0, -1)));
  FixedString name;
  // The implicit name comes from the hull texture, and the device mesh is part 0's, with one
  // layer.
  EXPECT_STREQ(cylinder->FillImplicitName(name), "hull");
  cylinder->UpdateRenderState();
  EXPECT_EQ(cylinder->GetPartMesh(0)->GetLayerCount(), 1);
  EXPECT_EQ(cylinder->GetDeviceMesh(), cylinder->GetPartMesh(0));
}

// --- the shadow volume -----------------------------------------------------------

class MockupShadowTest : public MockupPrimitivesTest {
 protected:
  void SetUp() override {
    MockupPrimitivesTest::SetUp();
    box = Add<MockupBox>();
    // Half extents (1, 2, 3); the shadow is the box's child, which it needs to draw.
    box->SetSize(float3(2, 4, 6));
    shadow = Add<MockupShadow>(box);
  }
  MockupBox* box = nullptr;
  MockupShadow* shadow = nullptr;
};

TEST_F(MockupShadowTest, VerticesAreEachCornerTwice) {
  shadow->BuildVertices();
  DeviceVertexBuffer* vb = shadow->GetVertexBuffer();
  // Eight corners twice each: 2c and 2c + 1 share a position and differ only in the weight, near
  // for the even copy and far for the odd.
  ASSERT_EQ(vb->GetCount(), 16);
  EXPECT_EQ(vb->GetFormat() & 0xFFFF, kMockupShadowVertexFormat);
  for (int c = 0; c < 8; ++c) {
    const float3 corner((c & 1) ? 1.0f : -1.0f, (c & 2) ? 2.0f : -2.0f, (c & 4) ? 3.0f : -3.0f);
    EXPECT_EQ(Position(vb, 2 * c), corner);
    EXPECT_EQ(Position(vb, 2 * c + 1), corner);
    EXPECT_EQ(Weight(vb, 2 * c), kMockupShadowNearWeight);
    EXPECT_EQ(Weight(vb, 2 * c + 1), kMockupShadowFarWeight);
  }
}

TEST_F(MockupShadowTest, FaceCountsGiveTheirTrianglePairs) {
  shadow->BuildVertices();
  struct Case {
    int numfaces, pairs;
  };
  // Six triangle pairs per face, up to three faces: 7 clamps to 18 pairs, and zero or negative
  // counts build none.
  for (const Case& c : {Case{1, 6}, Case{2, 12}, Case{3, 18}, Case{7, 18}, Case{0, 0}, Case{-2, 0}}) {
    SCOPED_TRACE(c.numfaces);
    shadow->SetNumFaces(c.numfaces);
    EXPECT_EQ(shadow->BuildIndices(), c.pairs);
    EXPECT_EQ(shadow->GetIndexBuffer()->GetCount(), 6 * c.pairs);
  }
  // numfaces 1, upright: the -Y face (corners 4, 0, 1, 5), its sides then its caps.
  shadow->SetNumFaces(1);
  shadow->BuildIndices();
  // Corners 4, 0, 1, 5 give near vertices 8, 0, 2, 10 and far ones 9, 1, 3, 11: four side quads
  // joining near to far, then the near cap (8, 2, 0, 10) and the far cap (9, 1, 3, 11).
  const std::vector<int> expected = {8, 0, 1, 8, 1, 9, 0, 2, 3, 0, 3, 1, 2, 10, 11, 2, 11, 3,
                                     10, 8, 9, 10, 9, 11, 8, 2, 0, 8, 10, 2, 9, 1, 3, 9, 3, 11};
  EXPECT_EQ(Indices(shadow->GetIndexBuffer()), expected);
}

TEST_F(MockupShadowTest, ATurnRebuildsTheIndicesAndAMoveDoesNot) {
  shadow->BuildVertices();
  shadow->BuildIndices();
  // The build count shows the cache: a repeat build or a move keeps the indices, a turn rebuilds
  // them.
  const int builds = shadow->GetIndexBuildCount();
  shadow->BuildIndices();
  EXPECT_EQ(shadow->GetIndexBuildCount(), builds);
  shadow->SetPos(float3(3, 1, 2));
  shadow->BuildIndices();
  EXPECT_EQ(shadow->GetIndexBuildCount(), builds);
  shadow->RotateAroundLocalZ(0.5f * kPi);  // Y now along -X: the +X face faces away from the light
  shadow->BuildIndices();
  EXPECT_EQ(shadow->GetIndexBuildCount(), builds + 1);
  const std::vector<int> indices = Indices(shadow->GetIndexBuffer());
  ASSERT_EQ(indices.size(), 36u);
  EXPECT_EQ(indices[0], 2 * 5);  // +X corners (5, 1, 3, 7)
  // Any SetNumFaces call invalidates the cache, even with an unchanged value.
  shadow->SetNumFaces(1);        // same count, still rebuilt
  shadow->BuildIndices();
  EXPECT_EQ(shadow->GetIndexBuildCount(), builds + 2);
}

TEST_F(MockupShadowTest, RendersOnlyUnderABoxOnACapableDevice) {
  shadow->UpdateRenderState();
  shadow->Render();
  ASSERT_NE(MockupShadow::GetShadowShader(), nullptr);
  // Render loads the class-wide shader, puts the mesh in stencil mode 2, builds indices once and
  // places the volume at the parent box's world position.
  EXPECT_EQ(shadow->GetDeviceMesh()->GetShader(), MockupShadow::GetShadowShader()->GetDeviceShader());
  EXPECT_EQ(shadow->GetDeviceMesh()->GetStencilMode(), 2u);
  EXPECT_EQ(shadow->GetIndexBuildCount(), 1);
  EXPECT_EQ(shadow->GetDeviceMesh()->GetWorldMatrix().GetRow(3), box->GetWorldPos());
  // The parent grown: the next frame builds the corners again.
  box->SetSize(float3(4, 4, 4));
  shadow->Render();
  // Vertex 1 is corner 0's far copy, now at the grown half size 2.
  EXPECT_EQ(Position(shadow->GetVertexBuffer(), 1), float3(-2, -2, -2));

  auto* pivot = Add<Pivot>();
  // Under a Pivot instead of a box the shadow draws nothing, builds no indices and has a box of
  // zero size.
  auto* orphan = Add<MockupShadow>(pivot);
  pivot->SetPos(float3(1, 2, 3));
  orphan->UpdateRenderState();
  EXPECT_EQ(orphan->Render(), 0);
  EXPECT_EQ(orphan->GetIndexBuildCount(), 0);
  const AABB& bounds = orphan->GetAABB();
  EXPECT_EQ(bounds.min, bounds.max);
}

TEST_F(MockupShadowTest, OneStencilBitLoadsNoShader) {
  MockupShadow::ReleaseShader();
  // With both depth-stencil formats off the device comes up with one stencil bit, too few for the
  // shader, so Render builds nothing.
  system->SetFormatAvailable(platform::GfxFormat::D24S8, false);
  system->SetFormatAvailable(platform::GfxFormat::D24X4S4, false);
  ASSERT_TRUE(Init(6, 640, 480));
  ASSERT_EQ(device->GetStencilBits(), 1);
  EXPECT_FALSE(MockupShadow::PrepareShader());
  EXPECT_EQ(MockupShadow::GetShadowShader(), nullptr);
  shadow->UpdateRenderState();
  shadow->Render();
  EXPECT_EQ(shadow->GetIndexBuildCount(), 0);
}

TEST_F(MockupShadowTest, BoundsFollowTheTurnedLight) {
  shadow->SetExtrusion(5.0f);
  const AABB parent = box->GetAABB();
  AABB bounds = shadow->GetAABB();
  // The upright volume reaches the extrusion, 5, below the parent's box; after the quarter turn it
  // reaches 5 past the parent's +X side instead.
  EXPECT_VEC3_NEAR(bounds.min, parent.min - float3(0, 5, 0));
  EXPECT_VEC3_NEAR(bounds.max, parent.max);
  shadow->RotateAroundLocalZ(0.5f * kPi);  // light along +X
  bounds = shadow->GetAABB();
  EXPECT_VEC3_NEAR(bounds.min, parent.min);
  EXPECT_VEC3_NEAR(bounds.max, parent.max + float3(5, 0, 0));
}

}  // namespace

namespace {

TEST_F(MockupPrimitivesTest, RenderDrawsTheMeshWithItsColourFactorOnTheDevice) {
  auto* box = Add<MockupBox>();
  box->SetColor(0x336699);
  // Faces 0x30 are bits 4 and 5; their 4 triangles appear as the last argument of the one logged
  // draw call.
  box->SetFaceFlags(0x30);  // the two Z faces: 4 triangles
  box->UpdateRenderState();
  ASSERT_TRUE(device->BeginScene());
  const size_t mark = Mark();
  box->Render();
  device->EndScene();
  int draws = 0;
  for (const std::string& line : LinesSince(mark))
    if (line.find("DrawIndexedPrimitive") != std::string::npos) {
      ++draws;
      EXPECT_NE(line.find(", 4)"), std::string::npos) << line;
    }
  EXPECT_EQ(draws, 1);
  // The colour 0x336699 reaches the device with alpha 0xFF as the texture factor.
  EXPECT_EQ(RenderState(platform::GfxRenderState::TextureFactor), 0xFF336699u);

  // Without RENDER_GEOMETRY nothing is drawn.
  box->SetRenderFlagBits(RENDER_GEOMETRY, false);
  ASSERT_TRUE(device->BeginScene());
  const size_t again = Mark();
  box->Render();
  device->EndScene();
  for (const std::string& line : LinesSince(again)) EXPECT_EQ(line.find("DrawIndexedPrimitive"), std::string::npos);
}

TEST_F(MockupPrimitivesTest, ChangedTexturesClearTheDrawingCaches) {
  WritePng("brick.png", 8, 4);
  auto* box = Add<MockupBox>();
  box->SetTexture("brick.png");
  box->UpdateRenderState();
  ASSERT_EQ(box->GetRenderFlagWord() & RENDER_CACHE_DRAW_BITS, RENDER_CACHE_DRAW_BITS);
  // An unknown id clears the state and vertex caches, the box's own texture id clears the state
  // cache, and the box's own node id leaves all draw caches set; each UpdateRenderState in between
  // sets them again.
  Word other[2] = {0, Word(0x7FFFFFF0)};  // an id nobody has: a resource gone
  box->OnResourceChanged(other);
  EXPECT_EQ(box->GetRenderFlagWord() & (RENDER_CACHE_STATE | RENDER_CACHE_VERTICES), 0u);
  box->UpdateRenderState();
  Word own[2] = {0, Word(uint32(box->GetTexture()->GetId()))};
  box->OnResourceChanged(own);
  EXPECT_EQ(box->GetRenderFlagWord() & RENDER_CACHE_STATE, 0u);
  box->UpdateRenderState();
  Word unrelated[2] = {0, Word(uint32(box->GetId()))};
  box->OnResourceChanged(unrelated);
  EXPECT_EQ(box->GetRenderFlagWord() & RENDER_CACHE_DRAW_BITS, RENDER_CACHE_DRAW_BITS);
}

}  // namespace


namespace {

TEST_F(MockupPrimitivesTest, AVersion37BoxLoadsWithItsBrightnessAndShadowFlag) {
  auto* box = Add<MockupBox>();
  box->SetFaceFlags(0x3F | 64 | 256);  // as the file's "faceflags" sets it
  box->SetRenderFlagBits(RENDER_CASTSHADOWS, true);
  box->SetTileSize(0.5f);
  // Runs the steps newer than 37, so step 38 sets brightness 0.4 and trims the face flags while
  // step 40 keeps cast-shadows on.
  UpgradeNodeVersion(37, box);
  EXPECT_NEAR(box->GetBrightness(), 0.4f, 1e-6f);
  EXPECT_EQ(box->GetFaceFlags(), 0x3Fu);
  EXPECT_NE(box->GetRenderFlags() & RENDER_CASTSHADOWS, 0u);
  EXPECT_EQ(box->GetTileSize(), 0.5f);  // step 5 lies before the file's version
}

}  // namespace
