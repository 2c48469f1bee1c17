// RenderObject: flag rules of the setters, cache bits, colour and device words,
// version conversion, boxes, registration and the seam's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "RenderObjectFixture.h"
#include "common/TempFolder.h"
#include "core/Entity.h"
#include "core/NativeBinding.h"
#include "scene/NamedEvents.h"
#include "core/FileSystem.h"
#include "render/EffectShader.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceShader.h"
#include "resources/ResourceRef.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

namespace {

using RenderObjectTest = RenderObjectFixture;

constexpr uint32 kDepthFlags = RENDER_ZWRITE | RENDER_ZBIAS | RENDER_ZTEST;

TEST_F(RenderObjectTest, VisibilityAndOpacity) {
  struct Case {
    float opacity;
    uint32 type;
    uint32 blend;
    bool visible;
    bool opaque;
  };
  const Case cases[] = {
      {1.0f, RT_SOLID, BLEND_NORMAL, true, true},   {0.0f, RT_SOLID, BLEND_NORMAL, false, false},
      {1.0f, RT_INVISIBLE, BLEND_NORMAL, false, true}, {0.999f, RT_SOLID, BLEND_NORMAL, true, false},
      {1.0f, RT_SOLID, BLEND_OPAQUE, true, true},   {1.0f, RT_SOLID, BLEND_ADD, true, false},
      // A blend mode past the table (a damaged file) is never opaque.
      {1.0f, RT_SOLID, 18, true, false},            {1.0f, RT_SOLID, 0xFFFFFFFF, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.opacity << " " << c.type << " " << c.blend);
    TestDrawable* node = MakeDrawable();
    node->SetOpacity(c.opacity);
    node->SetRenderType(c.type);
    node->SetBlendMode(c.blend);
    EXPECT_EQ(node->IsVisible(), c.visible);
    EXPECT_EQ(node->IsOpaque(), c.opaque);
  }
}

TEST_F(RenderObjectTest, RenderTypeChangesAdjustTheDepthFlags) {
  struct Case {
    uint32 from;
    uint32 to;
    uint32 expectedDepth;  // the zwrite, zbias and ztest bits afterwards
  };
  const uint32 start = RENDER_ZWRITE;  // the defaults: zwrite on, zbias and ztest off
  const Case cases[] = {
      {RT_SOLID, RT_DECAL, RENDER_ZBIAS | RENDER_ZTEST},
      {RT_DECAL, RT_SOLID, RENDER_ZWRITE | RENDER_ZTEST},
      {RT_SOLID, RT_DECAL2, RENDER_ZBIAS | RENDER_ZTEST},
      {RT_SOLID, RT_BACKDROP, 0},
      {RT_NONSOLID, RT_NONSOLID2, start},
      {RT_SOLID, RT_NONSOLID, start},
      {RT_BACKDROP, RT_NONSOLID, RENDER_ZWRITE | RENDER_ZTEST},
      {RT_DECAL, RT_2D, RENDER_ZWRITE | RENDER_ZTEST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    TestDrawable* node = MakeDrawable();
    node->SetRenderType(c.from);
    // Start every case from the default depth flags, whatever the first change did.
    node->SetRenderFlags((node->GetRenderFlags() & ~kDepthFlags) | start);
    node->SetCacheBits(RENDER_CACHE_DRAW_BITS);
    node->SetRenderType(c.to);
    EXPECT_EQ(node->GetRenderType(), c.to);
    EXPECT_EQ(node->GetRenderFlags() & kDepthFlags, c.expectedDepth);
    EXPECT_EQ(node->GetRenderFlagWord() & RENDER_CACHE_STATE, 0u);
  }
}

TEST_F(RenderObjectTest, RenderFlagsKeepTheCacheBitsOutOfReach) {
  TestDrawable* node = MakeDrawable();
  node->SetCacheBits(RENDER_CACHE_VERTICES | RENDER_CACHE_PLACEMENT | RENDER_CACHE_STATE);
  node->SetRenderFlags(0xFFF00000u | RENDER_GEOMETRY | RENDER_FOG);
  EXPECT_EQ(node->GetRenderFlags(), RENDER_GEOMETRY | RENDER_FOG);
  // The cache bits of the value were not taken; the object's own stay, but
  // the render state is stale.
  EXPECT_EQ(node->GetRenderFlagWord() & ~RENDER_FLAG_MASK, RENDER_CACHE_VERTICES | RENDER_CACHE_PLACEMENT);
  // The property getter never shows cache bits.
  node->SetCacheBits(RENDER_CACHE_DRAW_BITS | RENDER_CACHE_AABB);
  Property* flags = RenderObject::ClassRecord->FindProperty("renderflags");
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(flags->ReadValueAs<uint32>(node), RENDER_GEOMETRY | RENDER_FOG);
}

TEST_F(RenderObjectTest, SettersClearOnlyTheirCacheBits) {
  struct Case {
    const char* name;
    std::function<void(RenderObject*)> change;
    uint32 cleared;
  };
  const uint32 all = RENDER_CACHE_DRAW_BITS | RENDER_CACHE_AABB | RENDER_CACHE_OBB;
  const Case cases[] = {
      {"colour", [](RenderObject* n) { n->SetColor(0x123456); }, RENDER_CACHE_STATE | RENDER_CACHE_VERTICES},
      {"opacity", [](RenderObject* n) { n->SetOpacity(0.5f); }, RENDER_CACHE_STATE | RENDER_CACHE_VERTICES},
      {"brightness", [](RenderObject* n) { n->SetBrightness(2.0f); }, RENDER_CACHE_STATE},
      {"blend ADD", [](RenderObject* n) { n->SetBlendMode(BLEND_ADD); }, RENDER_CACHE_STATE},
      {"blend FILTER", [](RenderObject* n) { n->SetBlendMode(BLEND_FILTER); },
       RENDER_CACHE_STATE | RENDER_CACHE_VERTICES},
      {"flag bits", [](RenderObject* n) { n->SetRenderFlagBits(RENDER_WIREFRAME, true); }, RENDER_CACHE_STATE},
      {"flag bits unchanged", [](RenderObject* n) { n->SetRenderFlagBits(RENDER_GEOMETRY, true); }, 0},
      {"same colour", [](RenderObject* n) { n->SetColor(0xFFFFFFFF); }, 0},
      {"move", [](RenderObject* n) { n->SetPos(float3(1.0f, 2.0f, 3.0f)); },
       RENDER_CACHE_PLACEMENT | RENDER_CACHE_AABB | RENDER_CACHE_OBB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDrawable* node = MakeDrawable();
    node->SetCacheBits(all);
    c.change(node);
    EXPECT_EQ(node->GetRenderFlagWord() & all, all & ~c.cleared);
  }
  // Leaving FILTER makes the vertices stale too.
  TestDrawable* node = MakeDrawable();
  node->SetBlendMode(BLEND_FILTER);
  node->SetCacheBits(all);
  node->SetBlendMode(BLEND_NORMAL);
  EXPECT_EQ(node->GetRenderFlagWord() & all, all & ~(RENDER_CACHE_STATE | RENDER_CACHE_VERTICES));
}

TEST_F(RenderObjectTest, ColorWordCarriesClampedOpacity) {
  struct Case {
    uint32 blend;
    uint32 color;
    float opacity;
    uint32 expected;
  };
  const Case cases[] = {
      {BLEND_FILTER, 0x00FF00, 0.5f, 0x7FFF00FF},
      {BLEND_FILTER_INVALPHA, 0x00FF00, 1.0f, 0xFFFF00FF},
      {BLEND_NORMAL, 0xAB123456, 1.0f, 0xFF123456},  // the colour's own top byte is dropped
      {BLEND_ADD, 0x123456, 0.0f, 0x00123456},
      // Outside 0-1 the alpha byte is clamped instead of overflowing into the colour.
      {BLEND_NORMAL, 0x123456, 2.0f, 0xFF123456},
      {BLEND_NORMAL, 0x123456, -1.0f, 0x00123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.expected);
    TestDrawable* node = MakeDrawable();
    node->SetBlendMode(c.blend);
    node->SetColor(c.color);
    node->SetOpacity(c.opacity);
    EXPECT_EQ(node->GetColorARGB(), c.expected);
    EXPECT_EQ(node->GetOpacity(), c.opacity);  // the property keeps its value
  }
}

TEST_F(RenderObjectTest, DeviceRenderFlagsAndStencilModes) {
  TestDrawable* node = MakeDrawable();
  node->SetRenderFlags(RENDER_LIGHTING | RENDER_SPECULAR | RENDER_FOG | RENDER_ZWRITE | RENDER_BILINEAR |
                       RENDER_GIZMO | RENDER_ZTEST | RENDER_CLICKABLE | RENDER_HARDALPHA | RENDER_ZBIAS);
  EXPECT_EQ(node->GetDeviceRenderFlags(), 0x1u | 0x20 | 0x40 | 0x80 | 0x8 | 0x200 | 0x4 | 0x400);
  for (uint32 mode : {MATRIX_SCREEN, MATRIX_VIEWSPACE}) {
    node->SetMatrixMode(mode);
    EXPECT_EQ(node->GetDeviceRenderFlags(), 0x1u | 0x8 | 0x200 | 0x4 | 0x400) << mode;
  }
  node->SetMatrixMode(MATRIX_NORMAL);
  // Specular only counts with lighting.
  node->SetRenderFlags(RENDER_SPECULAR | RENDER_WIREFRAME | RENDER_DOUBLESIDED | RENDER_CUBEMAP);
  EXPECT_EQ(node->GetDeviceRenderFlags(), 0x1u | 0x2 | 0x10 | 0x100);

  struct Case {
    uint32 type;
    uint32 flags;
    int mode;
  };
  const Case cases[] = {
      {RT_SHADOWVOLUME, RENDER_STENCILWRITE, 2}, {RT_SOLID, RENDER_STENCILWRITE | RENDER_STENCILREAD, 4},
      {RT_STENCIL, 0, 3},                        {RT_SOLID, RENDER_STENCILREAD, 3},
      {RT_SOLID, 0, 0},
  };
  for (const Case& c : cases) {
    TestDrawable* stencil = MakeDrawable();
    stencil->SetRenderType(c.type);
    stencil->SetRenderFlags(c.flags);
    EXPECT_EQ(stencil->GetStencilMode(), c.mode) << c.type << " " << c.flags;
  }
}

TEST_F(RenderObjectTest, PickDistancesByRenderType) {
  const float expected[] = {FLT_MAX, FLT_MAX, 1.0f,    1.0f,    1.0f,    1.0f,    1.0f, FLT_MAX, 1.0f,
                            0.0003f, 0.0002f, 0.0002f, 0.0002f, 0.0002f, 0.0001f, 0.0f, 0.0f,    0.0f};
  for (uint32 type = 0; type < RT_COUNT; ++type) EXPECT_EQ(RenderObject::GetRenderTypeFactor(type), expected[type]);
  // A damaged type picks behind everything instead of reading past the table.
  EXPECT_EQ(RenderObject::GetRenderTypeFactor(18), FLT_MAX);
  EXPECT_EQ(RenderObject::GetRenderTypeFactor(0xFFFFFFFF), FLT_MAX);
}

TEST_F(RenderObjectTest, VersionSteps) {
  struct Case {
    int step;
    uint32 type;
    uint32 flags;
    uint32 expectedType;
    uint32 expectedFlags;
    uint32 expectedBlend;
  };
  const uint32 d = RENDER_DEFAULT_FLAGS;
  const Case cases[] = {
      {1, 0, d, 0, d, 0},
      {1, 6, d, 8, d, 0},
      {1, 2, d, 3, d | RENDER_ZTEST, 0},  // set through the setter: SOLID turns ztest on
      {6, RT_NONSOLID, 0x400 | 0x7, RT_NONSOLID, 0x7, 3},
      {6, RT_NONSOLID, 0x200 | 0x1F0, RT_NONSOLID, 0xF8, 2},
      {6, RT_NONSOLID, 0x8, RT_NONSOLID, 0x0, 1},
      {6, RT_NONSOLID, 0x1, RT_NONSOLID, 0x1, 0},
      {8, RT_NONSOLID, 0x1, RT_NONSOLID, 0x201, 0},
      {15, 10, d, 11, d, 0},
      {15, 9, d, 9, d, 0},
      {20, RT_SOLID, RENDER_ZWRITE | 1, RT_SOLID, RENDER_ZBIAS | 1, 0},
      {20, RT_DECAL2, 1, RT_DECAL, RENDER_ZBIAS | RENDER_ZTEST | 1, 0},
      {20, RT_SHADOWVOLUME, 1, RT_DECAL, RENDER_ZBIAS | RENDER_ZTEST | 1, 0},
      {20, 10, 1, 8, 1, 0},
      {20, 7, 1, 6, 1, 0},
      {32, 4, 1, 5, 1, 0},
      {32, 11, 1, 15, 1, 0},
      {32, 3, 1, 3, 1, 0},
      {34, 2, 1, 3, 1, 0},
      {34, 1, 1, 1, 1, 0},
      {36, RT_NONSOLID, 1, RT_NONSOLID, 1 | RENDER_CLICKABLE, 0},
      {37, 7, 1, 8, 1, 0},
      {39, RT_NONSOLID, 1, RT_NONSOLID, 1 | RENDER_CASTSHADOWS, 0},
      {40, RT_NONSOLID, 1 | RENDER_CASTSHADOWS, RT_NONSOLID, 1, 0},
      {2, 5, 1, 5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " type " << c.type);
    TestDrawable* node = MakeDrawable();
    node->SetRenderType(RT_NONSOLID);
    node->SetRenderType(c.type);
    node->SetRenderFlags(c.flags);
    node->UpdateVersion(c.step);
    EXPECT_EQ(node->GetRenderType(), c.expectedType);
    EXPECT_EQ(node->GetRenderFlags(), c.expectedFlags);
    EXPECT_EQ(node->GetBlendMode(), c.expectedBlend);
  }
}

TEST_F(RenderObjectTest, BoxesAreComputedOnceUntilTheTransformChanges) {
  TestDrawable* node = MakeDrawable();
  node->SetPos(float3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(node->GetAABB().min, float3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(node->GetAABB().max, float3(1.0f, 2.0f, 3.0f));
  node->GetOBB();
  node->GetOBB();
  EXPECT_EQ(node->obbComputations, 1);
  node->SetPos(float3(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(node->GetMaxAABB(), float3(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(node->GetMinOBB(), float3(-1.0f, -1.0f, -1.0f));
  EXPECT_EQ(node->obbComputations, 2);
}

TEST_F(RenderObjectTest, PlainRenderObjectLineTestMisses) {
  TestDrawable* node = MakeDrawable();
  EXPECT_EQ(node->ScriptLineIntersect(float3(0.0f, 0.0f, -5.0f), float3(0.0f, 0.0f, 10.0f)), -1.0f);
  RayQuery query;
  EXPECT_FALSE(GetRenderServices().LineIntersect(node, float3(), float3(0.0f, 0.0f, 1.0f), query));
}

TEST_F(RenderObjectTest, PropertiesAsRegistered) {
  const char* const expected[][2] = {
      {"color", "colorpick"},
      {"brightness", ""},
      {"opacity", "0.0,1.0,,0.001"},
      {"rendertype",
       "INVISIBLE,BACKDROP,BACKDROP2,SOLID,DECAL,DECAL2,NONSOLID,NONSOLID2,SHADOWVOLUME,STENCIL,JB2D,POSTPROCESS,2D,"
       "3DON2D_SOLID,3DON2D_DECAL,3DON2D_DECAL2,3DON2D_NONSOLID,OSD"},
      {"blendmode",
       "NORMAL,ADD,FILTER,MULTIPLY,LIGHTEN,DARKEN,INVERT,OPAQUE,INVISIBLE,NEGATIVE,COLORASALPHA,ADDSIGNED,POWER2,"
       "SUBTRACT,NORMAL_INVALPHA,ADD_INVALPHA,SUB_INVALPHA,FILTER_INVALPHA"},
      {"renderflags",
       "geometry,wireframe,gizmo,zwrite,doublesided,lighting,specular,fog,cubemap,bilinear,zbias,ztest,castshadows,"
       "hardalpha,stencil_write,stencil_read,clickable,sortinggroup,sortingplane,sortingbias"},
      {"shader", "fx"},
  };
  const auto& own = RenderObject::ClassRecord->GetOwnProperties();
  ASSERT_EQ(own.size(), std::size(expected));
  TestDrawable* node = MakeDrawable();
  for (size_t i = 0; i < own.size(); ++i) {
    EXPECT_STREQ(own[i]->GetName(), expected[i][0]);
    EXPECT_STREQ(own[i]->GetHint(), expected[i][1]);
    if (i != 6) {
      EXPECT_TRUE(own[i]->IsAtDefault(node)) << expected[i][0];
    }
  }
  EXPECT_EQ(RenderObject::ClassRecord->CreateInstance(), nullptr);  // no factory
  EXPECT_STREQ(node->GetShaderName(), "");

  for (const char* method : {"LineIntersect", "GetMinAABB", "GetMaxAABB", "GetMinOBB", "GetMaxOBB",
                             "releasevideomemory", "restorevideomemory"})
    EXPECT_NE(RenderObject::ClassRecord->FindMethod(method, false), nullptr) << method;
  ScriptFunction* lineIntersect = RenderObject::ClassRecord->FindMethod("LineIntersect", false);
  ASSERT_NE(lineIntersect, nullptr);
  EXPECT_EQ(lineIntersect->GetArgumentCount(), 2);
  EXPECT_EQ(lineIntersect->GetArgumentWords(), 6);
  EXPECT_EQ(lineIntersect->GetResultCount(), 1);

  struct Constant {
    const char* name;
    int32 value;
  };
  const Constant constants[] = {{"RENDERTYPE_DONTRENDER", 0},   {"RENDERTYPE_STENCILSPRITE", 9},
                                {"RENDERTYPE_JUSTBEFORE2D", 10}, {"RENDERTYPE_OSD", 17},
                                {"BLEND_INVISBLE", 8},           {"BLEND_SUBTRACT", 13},
                                {"RENDER_SORTINGBIAS", 0x80000}, {"RENDER_CLICKABLE", 0x10000}};
  for (const Constant& c : constants) {
    int32 value = -1;
    EXPECT_TRUE(LookupScriptConstant(c.name, value)) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  int32 unused = 0;
  EXPECT_FALSE(LookupScriptConstant("RENDERTYPE_POSTPROCESS", unused));
  EXPECT_FALSE(LookupScriptConstant("BLEND_NORMAL_INVALPHA", unused));
}

TEST_F(RenderObjectTest, PrepareDeviceMeshConfiguresTheMesh) {
  DeviceVertexBuffer* textured = device->CreateVertexBuffer();
  ASSERT_TRUE(textured->Create(4, VERTEX_POS | VERTEX_UV1, 0));
  DeviceVertexBuffer* plain = device->CreateVertexBuffer();
  ASSERT_TRUE(plain->Create(4, VERTEX_POS | VERTEX_DIFFUSE, 0));
  DeviceTexture* texture = device->CreateTexture();
  ASSERT_NE(texture, nullptr);
  DeviceMesh* mesh = device->CreateMesh();

  TestDrawable* node = MakeDrawable();
  node->SetPos(float3(1.0f, 2.0f, 3.0f));
  node->SetBlendMode(BLEND_FILTER);
  node->SetColor(0x00FF00);
  node->SetOpacity(1.5f);  // clamped in the factor's alpha byte
  node->SetBrightness(2.0f);
  node->SetRenderType(RT_STENCIL);

  ASSERT_TRUE(node->PrepareDeviceMesh(mesh, textured, nullptr, texture, 0x5));
  EXPECT_EQ(mesh->GetRenderFlags(), node->GetDeviceRenderFlags());
  EXPECT_EQ(mesh->GetStencilMode(), 3u);
  EXPECT_EQ(mesh->GetVertexBuffer(0), textured);
  EXPECT_EQ(mesh->GetLayerCount(), 2);
  EXPECT_EQ(mesh->GetLayerTexture(0), texture);
  EXPECT_EQ(mesh->GetLayerBlendOp(0), int(BLEND_FILTER));
  EXPECT_EQ(mesh->GetLayerTexture(1), nullptr);
  EXPECT_EQ(mesh->GetTextureFactor(), 0xFF00FF00u);  // not inverted for FILTER
  EXPECT_EQ(mesh->GetShader(), nullptr);
  EXPECT_EQ(mesh->GetShaderVector(), float4(2.0f, 2.0f, 2.0f, 2.0f));
  EXPECT_EQ(mesh->GetSubmeshMask(), 0x5u);
  EXPECT_EQ(mesh->TestStateBits(1), 1u);
  EXPECT_EQ(mesh->GetWorldMatrix()(3, 0), 1.0f);
  EXPECT_EQ(mesh->GetWorldMatrix()(3, 2), 3.0f);

  // Without texture coordinates the texture is not used.
  ASSERT_TRUE(node->PrepareDeviceMesh(mesh, plain, nullptr, texture, 0));
  EXPECT_EQ(mesh->GetLayerCount(), 1);
  EXPECT_EQ(mesh->GetLayerTexture(0), nullptr);
  EXPECT_EQ(mesh->GetLayerBlendOp(0), int(BLEND_FILTER));

  EXPECT_FALSE(node->PrepareDeviceMesh(nullptr, plain, nullptr, nullptr, 0));
  delete mesh;
  delete texture;
  delete plain;
  delete textured;
}

TEST_F(RenderObjectTest, SeamAnswersFromTheRenderObject) {
  TestDrawable* node = MakeDrawable();
  node->SetPos(float3(1.0f, 2.0f, 3.0f));
  node->SetOpacity(0.25f);
  node->SetRenderType(RT_NONSOLID);
  node->SetCacheBits(RENDER_CACHE_DRAW_BITS);
  RenderServices& seam = GetRenderServices();
  EXPECT_EQ(seam.GetRenderObjectAABB(node).min, float3(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(seam.IsVisible(node));
  EXPECT_EQ(seam.GetOpacity(node), 0.25f);
  EXPECT_EQ(seam.GetRenderType(node), int(RT_NONSOLID));
  EXPECT_EQ(seam.GetRenderFlags(node), RENDER_DEFAULT_FLAGS);  // cache bits hidden
  node->SetOpacity(0.0f);
  EXPECT_FALSE(seam.IsVisible(node));
}

}  // namespace

namespace {

DeviceMesh* g_batched = nullptr;

TEST_F(RenderObjectTest, SubmitMeshBatchesOnlyTheSolidListOfABatchingTarget) {
  DeviceMesh* mesh = device->CreateMesh();
  SetStaticBatchSubmitter([](DeviceMesh* m) {
    g_batched = m;
    return true;
  });
  struct Case {
    int list;
    uint32 flags;
    bool batched;
  };
  const Case cases[] = {
      {-1, 0, false},                        // outside a pass
      {RT_SOLID, 0, false},                  // a target that does not batch
      {RT_NONSOLID, RENDERTARGET_BATCHING, false},
      {RT_SOLID, RENDERTARGET_BATCHING, true},
  };
  for (const Case& c : cases) {
    g_batched = nullptr;
    CurrentRenderPass() = {c.list, c.flags};
    bool result = SubmitMesh(mesh);
    EXPECT_EQ(g_batched == mesh, c.batched) << c.list << " " << c.flags;
    if (c.batched) {
      EXPECT_TRUE(result);
    }
  }
  CurrentRenderPass() = {};
  SetStaticBatchSubmitter(nullptr);
  EXPECT_FALSE(SubmitMesh(nullptr));
  delete mesh;
}

}  // namespace

namespace {

// Counts the "propertychange" events it hears.
class ChangeCounter : public Entity {
 public:
  static inline ClassType* ClassRecord = nullptr;
  ClassType* GetClass() const override { return ClassRecord; }
  void OnPropertyChange(Word*) { ++heard; }
  int heard = 0;
};

// With the effect-shader kind and a file system, for the "shader" property.
class RenderObjectShaderTest : public RenderObjectFixture {
 protected:
  void SetUp() override {
    RenderObjectFixture::SetUp();
    InstallDeviceShaderHooks();
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(temp.Path("").c_str());
    ResourceRef::SetFileSystem(nullptr);
    RegisterEffectShaderClass();
    auto* type = new ClassType("ChangeCounter", nullptr, &ChangeCounter::ClassRecord);
    ChangeCounter::ClassRecord = type;
    type->SetParent(Entity::ClassRecord);
    type->AddMethod("propertychange(entity)", Native<&ChangeCounter::OnPropertyChange>,
                    FUNCTION_EVENT_HANDLER | FUNCTION_TAKES_BLOCK);
    counter = new ChangeCounter;
    SubscribeToEvent("propertychange", counter);
  }
  void TearDown() override {
    delete counter;
    RenderObjectFixture::TearDown();
    ResourceRef::ClearRegistry();
    delete fileSystem;
  }
  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  ChangeCounter* counter = nullptr;
};

TEST_F(RenderObjectShaderTest, ShaderIsSharedReplacedAndHandedToTheMesh) {
  TestDrawable* node = MakeDrawable();
  node->SetCacheBits(RENDER_CACHE_DRAW_BITS);
  node->SetShader("res://missing.psh");
  EffectShader* shader = node->GetShader();
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(node->GetRenderFlagWord() & RENDER_CACHE_STATE, 0u);
  EXPECT_STREQ(node->GetShaderName(), "res://missing.psh");
  int references = shader->GetRefCount();
  EXPECT_EQ(counter->heard, 1);

  // The same shader again keeps one reference.
  node->SetCacheBits(RENDER_CACHE_DRAW_BITS);
  node->SetShader("res://missing.psh");
  EXPECT_EQ(node->GetShader(), shader);
  EXPECT_EQ(shader->GetRefCount(), references);
  EXPECT_EQ(counter->heard, 1);
  EXPECT_NE(node->GetRenderFlagWord() & RENDER_CACHE_STATE, 0u);

  DeviceMesh* mesh = device->CreateMesh();
  ASSERT_TRUE(node->PrepareDeviceMesh(mesh, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(mesh->GetShader(), shader->GetDeviceShader());
  EXPECT_NE(mesh->GetShader(), nullptr);
  delete mesh;

  node->SetShader("");
  EXPECT_EQ(node->GetShader(), nullptr);
  EXPECT_EQ(counter->heard, 2);
  EXPECT_STREQ(node->GetShaderName(), "");
}

}  // namespace

namespace {

// Hits every line at a fixed distance and keeps what the query asked.
class HittingDrawable : public TestDrawable {
 public:
  bool LineIntersect(const float3&, const float3&, RayQuery& query) override {
    askedFlags = query.flags;
    askedPixel = query.screenPoint;
    query.candidate.distance = distance;
    return true;
  }
  float distance = 4.0f;
  uint32 askedFlags = 0;
  float2 askedPixel;
};

TEST_F(RenderObjectTest, ScriptLineTestAsksWithThePixelOfTheLinesEnd) {
  auto* node = new HittingDrawable;
  made.push_back(node);
  // Without a current camera the pixel is (0, 0).
  EXPECT_EQ(node->ScriptLineIntersect(float3(), float3(0.0f, 0.0f, 1.0f)), 4.0f);
  EXPECT_EQ(node->askedFlags, 31u);
  EXPECT_EQ(node->askedPixel, float2());

  Camera* camera = MakeCamera(float3(0.0f, 0.0f, -10.0f));
  CurrentCamera = camera;
  // The end point (2.5, 0, 0) is 10 ahead: pixel 200 + 2.5 / 10 * 200 = 250.
  EXPECT_EQ(node->ScriptLineIntersect(float3(0.0f, 0.0f, -5.0f), float3(2.5f, 0.0f, 5.0f)), 4.0f);
  EXPECT_EQ(node->askedPixel, float2(250.0f, 200.0f));
  CurrentCamera = nullptr;
}

// A change made above a drawable reaches it through the pivot walk.
TEST_F(RenderObjectTest, MovingAnAncestorClearsThePlacementCacheBits) {
  const uint32 placement = RENDER_CACHE_PLACEMENT | RENDER_CACHE_AABB | RENDER_CACHE_OBB;
  TestDrawable* top = MakeDrawable();
  TestDrawable* middle = MakeDrawable();
  TestDrawable* bottom = MakeDrawable();
  middle->AttachAsLastChild(top);
  bottom->AttachAsLastChild(middle);
  bottom->GetWorldMatrix();
  middle->SetCacheBits(placement);
  bottom->SetCacheBits(placement);

  top->SetPos(float3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(middle->GetRenderFlagWord() & placement, 0u);
  EXPECT_EQ(bottom->GetRenderFlagWord() & placement, 0u);
}

TEST_F(RenderObjectTest, DrawablesThatFitASlotStartOnACacheLineAndLargerOnesTakeTheHeap) {
  const size_t before = RenderObject::LiveInArena();
  TestDrawable* a = MakeDrawable();
  TestDrawable* b = MakeDrawable();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
  // A subclass with more fields than a slot holds.
  struct LargeDrawable : TestDrawable {
    char extra[RenderObject::kArenaSlotBytes] = {};
  };
  auto* large = new LargeDrawable;
  EXPECT_EQ(RenderObject::LiveInArena(), before + 2);
  b->Destroy();
  made.erase(std::find(made.begin(), made.end(), b));
  EXPECT_EQ(RenderObject::LiveInArena(), before + 1);
  // A freed slot is handed out again.
  TestDrawable* c = MakeDrawable();
  EXPECT_EQ(c, b);
  large->Destroy();
  EXPECT_EQ(RenderObject::LiveInArena(), before + 2);
}

TEST_F(RenderObjectTest, RayQueriesReachDrawablesThroughTheSeam) {
  auto* root = MakeDrawable();
  auto* near = new HittingDrawable;
  auto* far = new HittingDrawable;
  far->distance = 9.0f;
  near->distance = 2.0f;
  made.push_back(near);
  made.push_back(far);
  far->AttachAsLastChild(root);
  near->AttachAsLastChild(root);
  RayQuery query;
  query.Init(1e24f, COLINFO_GEOMETRY | COLINFO_VISIBLE_ONLY, 0, 0);
  ASSERT_TRUE(query.TestSubtree(root, float3(), float3(0.0f, 0.0f, 1.0f)));
  EXPECT_EQ(query.best.tested, near);
  EXPECT_EQ(query.best.distance, 2.0f);
  // An invisible drawable is skipped by a visible-only query.
  near->SetOpacity(0.0f);
  query.Init(1e24f, COLINFO_GEOMETRY | COLINFO_VISIBLE_ONLY, 0, 0);
  ASSERT_TRUE(query.TestSubtree(root, float3(), float3(0.0f, 0.0f, 1.0f)));
  EXPECT_EQ(query.best.tested, far);
}

}  // namespace

namespace {

struct HeardChange {
  Word oldValue;
  Word newValue;
};
std::vector<HeardChange> g_heard;
void Hear(Entity*, const void* oldValue, const void* newValue) {
  g_heard.push_back({*static_cast<const Word*>(oldValue), *static_cast<const Word*>(newValue)});
}

TEST_F(RenderObjectTest, ColourBlendModeAndFlagListenersHearTheirChanges) {
  for (const char* name : {"color", "blendmode", "renderflags"})
    RenderObject::ClassRecord->FindProperty(name)->AddChangeCallback(nullptr, &Hear, 0xFFFFFFFF);
  TestDrawable* node = MakeDrawable();
  g_heard.clear();
  node->SetColor(0x123456);
  node->SetBlendMode(BLEND_ADD);
  node->SetRenderFlags(RENDER_GEOMETRY);
  ASSERT_EQ(g_heard.size(), 3u);
  EXPECT_EQ(uint32(g_heard[0].oldValue), 0xFFFFFFFFu);
  EXPECT_EQ(uint32(g_heard[0].newValue), 0x123456u);
  EXPECT_EQ(uint32(g_heard[1].newValue), uint32(BLEND_ADD));
  EXPECT_EQ(uint32(g_heard[2].oldValue), RENDER_DEFAULT_FLAGS);
  EXPECT_EQ(uint32(g_heard[2].newValue), RENDER_GEOMETRY);
  // Unchanged values and the bit helper notify nobody.
  node->SetColor(0x123456);
  node->SetRenderFlags(RENDER_GEOMETRY | 0x100000);
  node->SetRenderFlagBits(RENDER_FOG, true);
  EXPECT_EQ(g_heard.size(), 3u);
}

}  // namespace
