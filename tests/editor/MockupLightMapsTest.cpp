// The light maps of the mock-up box and cylinder on the recording render
// device: the layouts, allocation and sharing, clearing, the bake without
// settings, the second uv set on texel centres, and the light-map file round
// trip through applymap.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/LogRecorder.h"
#include "editor/LightBake.h"
#include "editor/MockupLightMaps.h"
#include "editor/MockupMesh.h"
#include "editor/MockupPrimitives.h"
#include "render/MeshFixture.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "resources/Texture.h"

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
    const float* p = buffer->GetVertexRangeFrom(v) + buffer->GetLayout().uv + 2;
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

  Pivot* root = nullptr;
  LightBakeSettings* previousSettings = nullptr;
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
    const int2 size = box->GetLightMap()->GetDeviceTexture()->GetSize();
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
    const int2 csize = cylinder->GetLightMap()->GetDeviceTexture()->GetSize();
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
