// The light maps of the mock-up box and cylinder on the recording render
// device: the layouts, allocation and sharing, clearing, the bake without
// and with settings, the second uv set on texel centres, the colour lookups
// through the face matrices, and the light-map file round trip through
// applymap.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/LogRecorder.h"
#include "core/math/Quaternion.h"
#include "editor/LightBake.h"
#include "editor/MockupLightMaps.h"
#include "editor/MockupMesh.h"
#include "editor/MockupPrimitives.h"
#include "render/Light.h"
#include "render/MeshFixture.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "resources/Texture.h"
#include "scene/SceneGlobals.h"

namespace {

TEST(MockupLightMapLayoutTest, BoxLayouts) {
  struct Case {
    float3 size;
    uint32 faces;
    float ts;
    int2 want;
  };
  const Case cases[] = {
      {float3(1, 1, 1), 63, 1.0f, int2(12, 2)},  // both z faces to the right of the row
      {float3(1, 1, 1), 0, 1.0f, int2(0, 0)},    // no faces
      {float3(1, 1, 1), 15, 1.0f, int2(8, 2)},   // no face of the third axis
      {float3(1, 4, 4), 63, 1.0f, int2(14, 7)},  // the third axis's faces under the row
      {float3(1, 6, 6), 63, 1.0f, int2(22, 7)},  // side by side to the right
      {float3(0.5f, 3, 1), 3, 1.0f, int2(4, 4)}, // x faces only (turned 2 x 4)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.x << "," << c.size.y << "," << c.size.z << " faces " << c.faces);
    LightMapRect rects[6];
    EXPECT_EQ(LayoutBoxLightMap(c.size, c.faces, c.ts, rects), c.want);
    // Set faces never overlap and stay inside the size.
    for (int f = 0; f < 6; ++f) {
      if (!(c.faces & (1u << f))) continue;
      EXPECT_LE(rects[f].x + rects[f].w, c.want.x);
      EXPECT_LE(rects[f].y + rects[f].h, c.want.y);
      for (int g = f + 1; g < 6; ++g) {
        if (!(c.faces & (1u << g))) continue;
        const bool apart = rects[f].x + rects[f].w <= rects[g].x || rects[g].x + rects[g].w <= rects[f].x ||
                           rects[f].y + rects[f].h <= rects[g].y || rects[g].y + rects[g].h <= rects[f].y;
        EXPECT_TRUE(apart) << f << " " << g;
      }
    }
  }
}

TEST(MockupLightMapLayoutTest, CylinderLayoutsAndDegenerateCylinders) {
  LightMapRect rects[3];
  // Around 2 pi r / 8 per texel at most: 9 texels around, 3 along, 3 across a cap.
  const int2 size = LayoutCylinderLightMap(1.0f, 2.0f, 1.0f, rects);
  EXPECT_EQ(rects[0].w, 9);
  EXPECT_EQ(rects[0].h, 3);
  EXPECT_EQ(rects[1].w, 3);
  EXPECT_EQ(size, int2(9, 6));
  for (float2 rl : {float2(0.0f, 1.0f), float2(1.0f, 0.0f), float2(NAN, 1.0f)}) {
    LogRecorder log;
    EXPECT_EQ(LayoutCylinderLightMap(rl.x, rl.y, 1.0f, rects), int2(0, 0));
    EXPECT_TRUE(log.Contains("no light-map layout"));
  }
}

TEST(MockupLightMapLayoutTest, OneTexelSidesUseTheTexelCentre) {
  EXPECT_FLOAT_EQ(LightMapTexelSpan(0, 1, true), 0.5f);
  EXPECT_FLOAT_EQ(LightMapCoordinate(3, 0, 1, 8, 1.0f), 3.5f / 8.0f);
  EXPECT_FLOAT_EQ(LightMapTexelSpan(0, 5, true), 0.01f / 4.0f);
  EXPECT_FLOAT_EQ(LightMapTexelSpan(4, 5, false), 1.0f);
}

class MockupLightMapsTest : public MeshFixture {
 protected:
  void SetUp() override {
    MeshFixture::SetUp();
    InstallDeviceMeshHooks();
    InstallDeviceShaderHooks();
    InstallDeviceTextureHooks();
    RegisterMockupClasses();
    previousSettings = GetLightBakeSettings();
    SetLightBakeSettings(nullptr);
    root = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
    root->MoveToIdSystem(0);  // light-map paths need object ids
  }
  void TearDown() override {
    root->Destroy();
    for (Texture* t : made) t->Release();
    SetLightBakeSettings(previousSettings);
    MeshFixture::TearDown();
  }
  template <class T>
  T* Add() {
    auto* node = static_cast<T*>(T::ClassRecord->CreateInstance());
    node->AttachAsLastChild(root);
    return node;
  }
  static std::vector<uint32> Texels(Texture* texture) {
    std::vector<uint32> out;
    DeviceTexture* device = texture->GetDeviceTexture();
    EXPECT_TRUE(device->Lock(TEXTURE_LOCK_READ, 0));
    for (int y = 0; y < device->GetSize().y; ++y) {
      for (int x = 0; x < device->GetSize().x; ++x) out.push_back(device->GetPixel(x, y) | 0xFF000000u);
    }
    device->Lock(TEXTURE_UNLOCKED, 0);
    return out;
  }
  static float2 LightUV(DeviceVertexBuffer* buffer, int v) {
    const float* p = buffer->GetVertexPointer(v) + buffer->GetLayout().uv + 2;
    return float2(p[0], p[1]);
  }
  // The uv names a texel centre inside the rectangle.
  static void ExpectOnTexelCentre(float2 uv, int2 size, const LightMapRect& rect) {
    const float tx = uv.x * float(size.x) - 0.5f, ty = uv.y * float(size.y) - 0.5f;
    EXPECT_NEAR(tx, std::round(tx), 1e-3f);
    EXPECT_NEAR(ty, std::round(ty), 1e-3f);
    EXPECT_GE(std::lround(tx), rect.x);
    EXPECT_LT(std::lround(tx), rect.x + rect.w);
    EXPECT_GE(std::lround(ty), rect.y);
    EXPECT_LT(std::lround(ty), rect.y + rect.h);
  }

  static void ExpectBetweenCentres(float2 uv, int2 size, const LightMapRect& rect) {
    const float tx = uv.x * float(size.x) - 0.5f, ty = uv.y * float(size.y) - 0.5f;
    EXPECT_GE(tx, float(rect.x) - 1e-3f);
    EXPECT_LE(tx, float(rect.x + rect.w - 1) + 1e-3f);
    EXPECT_GE(ty, float(rect.y) - 1e-3f);
    EXPECT_LE(ty, float(rect.y + rect.h - 1) + 1e-3f);
  }

  // A texture of one colour, known by its path.
  std::string Plain(const char* name, uint32 colour) {
    Texture* texture = Texture::TextureBlank(4, 4, kTextureFormatLoaded, kTextureCreateMode, 0);
    DeviceTexture* device = texture->GetDeviceTexture();
    EXPECT_TRUE(device->Lock(TEXTURE_LOCK_WRITE, 0));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) device->SetPixel(x, y, colour);
    device->Lock(TEXTURE_UNLOCKED, 0);
    const std::string path = temp.Path(name);
    texture->Rename(path.c_str(), "", false);
    made.push_back(texture);
    return path;
  }
  // Fills the light map with random texels; returns them as read back.
  static std::vector<uint32> Scatter(Texture* map, std::mt19937& random) {
    DeviceTexture* device = map->GetDeviceTexture();
    EXPECT_TRUE(device->Lock(TEXTURE_LOCK_WRITE, 0));
    for (int y = 0; y < device->GetSize().y; ++y)
      for (int x = 0; x < device->GetSize().x; ++x) device->SetPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
    device->Lock(TEXTURE_UNLOCKED, 0);
    return Texels(map);
  }
  // The point of the plane through p0, p1, p2 whose uv, affine over the plane
  // as the vertices give it, is the target.
  static float3 PointAtUV(const float3 p[3], const float2 uv[3], float2 target) {
    const float2 e1{uv[1].x - uv[0].x, uv[1].y - uv[0].y}, e2{uv[2].x - uv[0].x, uv[2].y - uv[0].y};
    const float2 d{target.x - uv[0].x, target.y - uv[0].y};
    const float det = e1.x * e2.y - e1.y * e2.x;
    const float s = (d.x * e2.y - d.y * e2.x) / det, t = (e1.x * d.y - e1.y * d.x) / det;
    return p[0] + (p[1] - p[0]) * s + (p[2] - p[0]) * t;
  }
  static float2 TexelCentre(int x, int y, int2 size) {
    return float2((float(x) + 0.5f) / float(size.x), (float(y) + 0.5f) / float(size.y));
  }

  Pivot* root = nullptr;
  LightBakeSettings* previousSettings = nullptr;
  std::vector<Texture*> made;
};

TEST_F(MockupLightMapsTest, CreateInitAndBakeWithoutSettings) {
  auto* box = Add<MockupBox>();
  EXPECT_EQ(box->FindRequiredLightMapSize(), int2(12, 2));
  EXPECT_EQ(box->GetLightMap(), nullptr);
  box->InitLightMap(nullptr);  // nothing without a light map
  box->CreateLightMap(nullptr);
  ASSERT_NE(box->GetLightMap(), nullptr);
  EXPECT_EQ(box->GetLightMap()->GetDeviceTexture()->GetSize(), int2(12, 2));
  for (uint32 texel : Texels(box->GetLightMap())) EXPECT_EQ(texel, 0xFF000000u);  // brightness 1: black
  box->UpdateLightMap(nullptr);
  for (uint32 texel : Texels(box->GetLightMap())) EXPECT_EQ(texel, 0xFFFFFFFFu);  // no settings: white
}

TEST_F(MockupLightMapsTest, ASharedLightMapIsNotOverwritten) {
  auto* cylinder = Add<MockupCylinder>();
  cylinder->CreateLightMap(nullptr);
  Texture* first = cylinder->GetLightMap();
  ASSERT_NE(first, nullptr);
  cylinder->CreateLightMap(nullptr);
  EXPECT_EQ(cylinder->GetLightMap(), first);  // same size, one holder: kept
  first->AddRef();                            // a second holder
  cylinder->CreateLightMap(nullptr);
  EXPECT_NE(cylinder->GetLightMap(), first);
  EXPECT_EQ(first->GetRefCount(), 1);
  first->Release();
}

TEST_F(MockupLightMapsTest, ALayoutBeyondTheLargestSideMakesNoLightMap) {
  auto* box = Add<MockupBox>();
  box->SetSize(float3(5000.0f, 1.0f, 1.0f));
  LogRecorder log;
  box->CreateLightMap(nullptr);
  EXPECT_EQ(box->GetLightMap(), nullptr);
  EXPECT_TRUE(log.Contains("larger than 4096 x 4096"));
}

TEST_F(MockupLightMapsTest, SecondUvSetLandsOnTexelCentresOfRandomPrimitives) {
  std::mt19937 random(104);
  std::uniform_real_distribution<float> extent(0.05f, 6.0f);
  for (int round = 0; round < 40; ++round) {
    auto* box = Add<MockupBox>();
    box->SetSize(float3(extent(random), extent(random), extent(random)));
    box->SetFaceFlags(1 + random() % 63);
    box->CreateLightMap(nullptr);
    ASSERT_NE(box->GetLightMap(), nullptr);
    // Coordinates span the texture as allocated (power-of-two sides).
    const int2 size = box->GetLightMap()->GetDeviceTexture()->GetAllocatedSize();
    int v = 0;
    for (int f = 0; f < 6; ++f) {
      if (!(box->GetFaceFlags() & (1u << f))) continue;
      for (int k = 0; k < 4; ++k, ++v) {
        ExpectOnTexelCentre(LightUV(box->GetVertexBuffer(), v), size, box->GetLightMapRect(f));
      }
    }
    auto* cylinder = Add<MockupCylinder>();
    cylinder->SetRadius(extent(random));
    cylinder->SetLength(extent(random));
    cylinder->CreateLightMap(nullptr);
    ASSERT_NE(cylinder->GetLightMap(), nullptr);
    const int2 csize = cylinder->GetLightMap()->GetDeviceTexture()->GetAllocatedSize();
    // The hull's seam columns and both rings sit on texel centres; the ring
    // points between them and the cap rims stay between the first and last centre.
    for (int i = 0; i < cylinder->GetVertexBuffer(0)->GetCount(); ++i) {
      const float2 uv = LightUV(cylinder->GetVertexBuffer(0), i);
      if (i < 2 || i >= cylinder->GetVertexBuffer(0)->GetCount() - 2) {
        ExpectOnTexelCentre(uv, csize, cylinder->GetLightMapRect(0));
      } else {
        ExpectBetweenCentres(uv, csize, cylinder->GetLightMapRect(0));
      }
    }
    for (int i = 0; i < cylinder->GetVertexBuffer(1)->GetCount(); ++i) {
      ExpectBetweenCentres(LightUV(cylinder->GetVertexBuffer(1), i), csize,
                           cylinder->GetLightMapRect(1 + i / kMockupCylinderSegments));
    }
  }
}

// The point a texel stands for (found from the drawn vertices' positions and
// second uvs, not from the light-map code) looks that texel up, on placed
// and turned primitives; their maps survive the file round trip.
TEST_F(MockupLightMapsTest, EachTexelsPointLooksUpThatTexelOfRandomPrimitivesAndTheFileKeepsThem) {
  std::mt19937 random(1041);
  std::uniform_real_distribution<float> extent(1.2f, 6.0f), angle(-3.0f, 3.0f), place(-5.0f, 5.0f);
  const std::string white = Plain("white.bmp", 0xFFFFFFFFu);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    auto* box = Add<MockupBox>();
    box->SetSize(float3(extent(random), extent(random), extent(random)));
    box->SetFaceFlags(1 + random() % 63);
    box->SetPos(float3(place(random), place(random), place(random)));
    box->SetOrient(QuaternionFromEuler(angle(random), angle(random), angle(random)));
    box->CreateLightMap(nullptr);
    ASSERT_NE(box->GetLightMap(), nullptr);
    const std::vector<uint32> texels = Scatter(box->GetLightMap(), random);
    const int2 size = box->GetLightMap()->GetDeviceTexture()->GetSize();
    const int2 allocated = box->GetLightMap()->GetDeviceTexture()->GetAllocatedSize();
    DeviceVertexBuffer* vertices = box->GetVertexBuffer();
    int v = 0;
    for (int f = 0; f < 6; ++f) {
      if (!(box->GetFaceFlags() & (1u << f))) continue;
      const int corners[3] = {v, v + 1, v + 3};
      v += 4;
      float3 p[3];
      float2 uv[3];
      for (int k = 0; k < 3; ++k) {
        p[k] = vertices->GetPosition(corners[k]);
        uv[k] = LightUV(vertices, corners[k]);
      }
      const LightMapRect& rect = box->GetLightMapRect(f);
      for (int j = 0; j < rect.h; ++j) {
        for (int i = 0; i < rect.w; ++i) {
          const int x = rect.x + i, y = rect.y + j;
          const float3 world = box->LocalToWorld(PointAtUV(p, uv, TexelCentre(x, y, allocated)));
          const uint32 want = texels[size_t(y * size.x + x)];
          ASSERT_EQ(box->GetSurfaceColorARGB(world, f), want) << "face " << f << " texel " << i << "," << j;
          // Inside the face (away from its edges) the face is also found from the point.
          if (i > 0 && j > 0 && i < rect.w - 1 && j < rect.h - 1) {
            ASSERT_EQ(box->GetSurfaceColorARGB(world, -1), want) << "face " << f << " texel " << i << "," << j;
          }
        }
      }
    }

    auto* cylinder = Add<MockupCylinder>();
    cylinder->SetRadius(extent(random));
    cylinder->SetLength(extent(random));
    cylinder->SetPos(float3(place(random), place(random), place(random)));
    cylinder->SetOrient(QuaternionFromEuler(angle(random), angle(random), angle(random)));
    cylinder->CreateLightMap(nullptr);
    ASSERT_NE(cylinder->GetLightMap(), nullptr);
    // Parts without a texture are not drawn and look nothing up.
    EXPECT_EQ(cylinder->GetSurfaceColorARGB(cylinder->LocalToWorld(float3(0, 0, 0)), 0), cylinder->GetColorARGB());
    cylinder->SetHullTexture(white.c_str());
    cylinder->SetCapTexture(white.c_str());
    cylinder->IsReady();
    const std::vector<uint32> ctexels = Scatter(cylinder->GetLightMap(), random);
    const int2 csize = cylinder->GetLightMap()->GetDeviceTexture()->GetSize();
    const int2 callocated = cylinder->GetLightMap()->GetDeviceTexture()->GetAllocatedSize();
    // The hull: round from the seam column to its copy, down from the top ring.
    DeviceVertexBuffer* hull = cylinder->GetVertexBuffer(0);
    const int last = hull->GetCount() - 2;
    const float2 top = LightUV(hull, 0), bottom = LightUV(hull, 1), around = LightUV(hull, last);
    const float r = cylinder->GetRadius(), halfLength = 0.5f * cylinder->GetLength();
    const LightMapRect& rect = cylinder->GetLightMapRect(0);
    for (int j = 0; j < rect.h; ++j) {
      for (int i = 0; i < rect.w; ++i) {
        const int x = rect.x + i, y = rect.y + j;
        const float2 uv = TexelCentre(x, y, callocated);
        const float a = (uv.x - top.x) / (around.x - top.x), b = (uv.y - top.y) / (bottom.y - top.y);
        const float turn = 2.0f * 3.14159265f * a;
        const float3 local(r * std::cos(turn), r * std::sin(turn), halfLength - 2.0f * halfLength * b);
        const uint32 got = cylinder->GetSurfaceColorARGB(cylinder->LocalToWorld(local), CYLINDER_HIT_SIDE);
        const uint32 want = ctexels[size_t(y * csize.x + x)];
        // The seam's two columns stand for the same points.
        if (i == 0 || i == rect.w - 1) {
          const uint32 first = ctexels[size_t(y * csize.x + rect.x)];
          const uint32 seam = ctexels[size_t(y * csize.x + rect.x + rect.w - 1)];
          ASSERT_TRUE(got == first || got == seam) << "hull texel " << i << "," << j;
        } else {
          ASSERT_EQ(got, want) << "hull texel " << i << "," << j;
        }
      }
    }
    // The caps: ring 0 is the upper one.
    DeviceVertexBuffer* caps = cylinder->GetVertexBuffer(1);
    for (int cap = 0; cap < 2; ++cap) {
      const int base = cap * kMockupCylinderSegments;
      const int corners[3] = {base, base + kMockupCylinderSegments / 4, base + kMockupCylinderSegments / 2};
      float3 p[3];
      float2 uv[3];
      for (int k = 0; k < 3; ++k) {
        p[k] = caps->GetPosition(corners[k]);
        uv[k] = LightUV(caps, corners[k]);
      }
      const LightMapRect& capRect = cylinder->GetLightMapRect(1 + cap);
      const int feature = cap == 0 ? CYLINDER_HIT_UPPER_CAP : CYLINDER_HIT_LOWER_CAP;
      for (int j = 0; j < capRect.h; ++j) {
        for (int i = 0; i < capRect.w; ++i) {
          const int x = capRect.x + i, y = capRect.y + j;
          const float3 world = cylinder->LocalToWorld(PointAtUV(p, uv, TexelCentre(x, y, callocated)));
          ASSERT_EQ(cylinder->GetSurfaceColorARGB(world, feature), ctexels[size_t(y * csize.x + x)])
              << "cap " << cap << " texel " << i << "," << j;
        }
      }
    }
    // Saved, cleared and applied again: the same texels come back from the file.
    box->SaveLightMap(nullptr);
    cylinder->SaveLightMap(nullptr);
    box->SetMapFlags(box->GetMapFlags() & ~MAPFLAG_APPLYMAP);
    cylinder->SetMapFlags(cylinder->GetMapFlags() & ~MAPFLAG_APPLYMAP);
    ASSERT_EQ(box->GetLightMap(), nullptr);
    box->SetMapFlags(box->GetMapFlags() | MAPFLAG_APPLYMAP);
    cylinder->SetMapFlags(cylinder->GetMapFlags() | MAPFLAG_APPLYMAP);
    ASSERT_NE(box->GetLightMap(), nullptr);
    ASSERT_NE(cylinder->GetLightMap(), nullptr);
    EXPECT_EQ(Texels(box->GetLightMap()), texels);
    EXPECT_EQ(Texels(cylinder->GetLightMap()), ctexels);
  }
}

// With bake settings and a light straight down: the top face lit where the
// slab above leaves it open and dark under it, every other face unlit; the
// lookups agree with the bake, one made while a bake holds the map's lock
// leaves that lock alone, and the saved bake comes back through applymap.
TEST_F(MockupLightMapsTest, ABakeWithSettingsLightsTheOpenTopAndLooksUpWhatItBaked) {
  RegisterDirectionalLightClass();
  Node* previousRoot = SceneRoot;
  SceneRoot = root;
  LightBakeSettings settings;
  settings.flags = BAKE_DIRECT | BAKE_SHADOWS;
  settings.texelSize = 0.5f;
  SetLightBakeSettings(&settings);
  auto* light = static_cast<Light*>(DirectionalLight::ClassRecord->CreateInstance());
  light->AttachAsLastChild(root);
  light->SetOrient(QuaternionFromEuler(-1.5707964f, 0.0f, 0.0f));
  light->SetColor(0xFFFFFFFFu);
  light->SetLightFlags(LIGHT_STATIC);
  ASSERT_LT(light->GetWorldZAxis().y, -0.999f);  // shining down
  auto* box = Add<MockupBox>();
  box->SetSize(float3(4.0f, 2.0f, 4.0f));
  auto* slab = Add<MockupBox>();
  slab->SetSize(float3(1.0f, 0.2f, 1.0f));
  slab->SetPos(float3(0.0f, 3.0f, 0.0f));
  slab->SetRenderFlags(slab->GetRenderFlags() | RENDER_CASTSHADOWS);

  box->CreateLightMap(nullptr);
  ASSERT_NE(box->GetLightMap(), nullptr);
  box->UpdateLightMap(nullptr);
  const std::vector<uint32> baked = Texels(box->GetLightMap());
  const int width = box->GetLightMap()->GetDeviceTexture()->GetSize().x;
  const LightMapRect& top = box->GetLightMapRect(3);
  ASSERT_EQ(top.w, 9);  // 4 / 0.5 + 1
  ASSERT_EQ(top.h, 9);
  auto at = [&](int x, int y) { return baked[size_t(y * width + x)]; };
  EXPECT_EQ(at(top.x, top.y), 0xFFFFFFFFu);                          // an open corner: full light
  EXPECT_EQ(at(top.x + top.w - 1, top.y + top.h - 1), 0xFFFFFFFFu);
  EXPECT_EQ(at(top.x + 4, top.y + 4), 0xFF000000u);                  // the middle, under the slab
  for (int f = 0; f < 6; ++f) {
    if (f == 3) continue;
    const LightMapRect& rect = box->GetLightMapRect(f);
    for (int j = 0; j < rect.h; ++j)
      for (int i = 0; i < rect.w; ++i) EXPECT_EQ(at(rect.x + i, rect.y + j), 0xFF000000u) << f << " " << i << "," << j;
  }

  // The lookups: lit in the open, dark under the slab and on the sides.
  EXPECT_EQ(box->GetSurfaceColorARGB(box->LocalToWorld(float3(-1.75f, 1.0f, 1.75f)), 3), 0xFFFFFFFFu);
  EXPECT_EQ(box->GetSurfaceColorARGB(box->LocalToWorld(float3(0.0f, 1.0f, 0.0f)), -1), 0xFF000000u);
  EXPECT_EQ(box->GetSurfaceColorARGB(box->LocalToWorld(float3(2.0f, 0.0f, 0.0f)), -1), 0xFF000000u);
  DeviceTexture* device = box->GetLightMap()->GetDeviceTexture();
  ASSERT_TRUE(device->Lock(TEXTURE_LOCK_WRITE, 0));
  EXPECT_EQ(box->GetSurfaceColorARGB(box->LocalToWorld(float3(-1.75f, 1.0f, 1.75f)), 3), 0xFFFFFFFFu);
  EXPECT_TRUE(device->IsLocked());
  device->Lock(TEXTURE_UNLOCKED, 0);

  box->SaveLightMap(nullptr);
  box->SetMapFlags(box->GetMapFlags() & ~MAPFLAG_APPLYMAP);
  EXPECT_EQ(box->GetLightMap(), nullptr);
  box->SetMapFlags(box->GetMapFlags() | MAPFLAG_APPLYMAP);
  ASSERT_NE(box->GetLightMap(), nullptr);
  EXPECT_EQ(Texels(box->GetLightMap()), baked);
  SceneRoot = previousRoot;
}

TEST_F(MockupLightMapsTest, SaveSetsApplymapAndApplymapReloadsTheSavedTexels) {
  auto* box = Add<MockupBox>();
  box->SaveLightMap(nullptr);  // no light map: nothing
  EXPECT_EQ(box->GetMapFlags() & MAPFLAG_APPLYMAP, 0u);
  box->SetBrightness(1.5f);
  box->CreateLightMap(nullptr);
  const std::vector<uint32> made = Texels(box->GetLightMap());
  EXPECT_EQ(made[0], 0xFF808080u);  // brightness 1.5: half grey
  box->SaveLightMap(nullptr);
  EXPECT_NE(box->GetMapFlags() & MAPFLAG_APPLYMAP, 0u);
  box->SetMapFlags(box->GetMapFlags() & ~MAPFLAG_APPLYMAP);
  EXPECT_EQ(box->GetLightMap(), nullptr);
  box->SetMapFlags(box->GetMapFlags() | MAPFLAG_APPLYMAP);
  ASSERT_NE(box->GetLightMap(), nullptr);
  EXPECT_EQ(Texels(box->GetLightMap()), made);
}

}  // namespace
