// The light-map atlas packer and its command: the shelf order, the page sizes
// the candidates give, the failure box, the copied texels with their zero
// frames, a random property check of the packing, and the command's files and
// registrations on a small scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/DialogAnswerer.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/NativeBinding.h"
#include "core/ScriptFunction.h"
#include "editor/LightMapAtlas.h"
#include "editor/MockupMesh.h"
#include "editor/MockupPrimitives.h"
#include "editor/SelectionSet.h"
#include "render/MeshFixture.h"
#include "render/device/DeviceMesh.h"
#include "render/device/DeviceTexture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "resources/Texture.h"
#include "resources/TextureAtlas.h"
#include "scene/Pivot.h"

namespace {

// The part gets only its size and border; every other field keeps its default.
AtlasPart Part(int width, int height, int border = 0) {
  AtlasPart part;
  part.width = width;
  part.height = height;
  part.border = border;
  return part;
}

// Rectangles are half-open, so parts that only touch do not overlap. For example, a at x = 0 with
// width 4 and b at x = 4 give 4 < 4, which is false.
bool Overlap(const AtlasPart& a, const AtlasPart& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(AtlasPackingTest, SortIsByHeightThenWidthAndStable) {
  std::vector<AtlasPart> parts = {Part(4, 8), Part(9, 8), Part(4, 8), Part(1, 20), Part(9, 8)};
  // x is used as an input-position tag here before any packing.
  for (int i = 0; i < int(parts.size()); ++i) parts[size_t(i)].x = i;  // input order tag
  SortAtlasParts(parts.data(), int(parts.size()));
  // The tallest part comes first (index 3, height 20). The height-8 parts follow, width 9 before
  // width 4. Equal parts keep their input order: 1 before 4, and 0 before 2.
  const int order[] = {3, 1, 4, 0, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(parts[size_t(i)].x, order[i]) << i;
}

TEST(AtlasPackingTest, PlacedRecordsCollectBehindTheUnplacedInReverseOrder) {
  std::vector<AtlasPart> parts = {Part(1, 5), Part(2, 4), Part(3, 3), Part(4, 2)};
  // Marking index 1 (width 2) moves it to the end, and the later unplaced parts shift left by one.
  MarkAtlasPartPlaced(parts.data(), 4, 1);  // 1 placed first
  EXPECT_EQ(parts[0].width, 1);
  EXPECT_EQ(parts[1].width, 3);
  EXPECT_EQ(parts[2].width, 4);
  EXPECT_EQ(parts[3].width, 2);
  EXPECT_TRUE(parts[3].placed);
  // The second placed record lands just before the first, so placed records gather at the back in
  // reverse order of placement.
  MarkAtlasPartPlaced(parts.data(), 4, 0);  // then the first
  EXPECT_EQ(parts[0].width, 3);
  EXPECT_EQ(parts[1].width, 4);
  EXPECT_EQ(parts[2].width, 1);
  EXPECT_EQ(parts[3].width, 2);
}

TEST(AtlasPackingTest, ShelvesFailForPartsWiderThanThePageOrTooTall) {
  std::vector<AtlasPart> wide = {Part(65, 4)};
  // Failure is reported as a used size of (0, 0). One part too wide or too tall fails the whole
  // set, even when the other parts would fit.
  EXPECT_EQ(PackAtlasShelves(wide.data(), 1, 64), int2(0, 0));
  std::vector<AtlasPart> tall = {Part(4, kAtlasMaxPartHeight + 1), Part(4, 4)};
  EXPECT_EQ(PackAtlasShelves(tall.data(), 2, 64), int2(0, 0));
  std::vector<AtlasPart> two = {Part(64, 64), Part(64, 64)};
  // On a 128 page both 64 × 64 parts share one shelf, giving 128 × 64. On a 64 page they stack,
  // giving 64 × 128.
  EXPECT_EQ(PackAtlasShelves(two.data(), 2, 128), int2(128, 64));
  EXPECT_EQ(PackAtlasShelves(two.data(), 2, 64), int2(64, 128));
}

// Random part sets: every part placed inside the used size, none overlapping.
TEST(AtlasPackingTest, RandomSetsPackWithoutOverlapInsideTheUsedSize) {
  // The fixed seed keeps the 3000 rounds repeatable. Each round packs 1 to 24 parts of side 1 to
  // 70 on a page of 64, 128 or 256.
  std::mt19937 random(104);
  for (int round = 0; round < 3000; ++round) {
    const int count = 1 + int(random() % 24);
    std::vector<AtlasPart> parts;
    for (int i = 0; i < count; ++i) parts.push_back(Part(1 + int(random() % 70), 1 + int(random() % 70)));
    const int page = 64 << (random() % 3);
    const int2 used = PackAtlasShelves(parts.data(), count, page);
    const bool fits = std::all_of(parts.begin(), parts.end(), [&](const AtlasPart& p) { return p.width <= page; });
    if (!fits) {
      EXPECT_EQ(used, int2(0, 0));
      continue;
    }
    // When every part fits the page width, every part must be placed inside the reported size,
    // that size's width must not exceed the page, and no pair may overlap.
    ASSERT_LE(used.x, page);
    for (int i = 0; i < count; ++i) {
      const AtlasPart& a = parts[size_t(i)];
      ASSERT_TRUE(a.placed);
      ASSERT_GE(a.x, 0);
      ASSERT_GE(a.y, 0);
      ASSERT_LE(a.x + a.width, used.x);
      ASSERT_LE(a.y + a.height, used.y);
      for (int j = i + 1; j < count; ++j) ASSERT_FALSE(Overlap(a, parts[size_t(j)])) << round;
    }
  }
}

// A script class whose "GetLightMap" answers the texture it was given.
class LitNode : public Pivot {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  // A resource handed to scripts travels by its object id.
  Texture* GetLightMap() {
    if (map) map->EnsureId();
    return map;
  }
  Texture* map = nullptr;
};
ClassType* LitNode::ClassRecord = nullptr;

void RegisterLitNode() {
  // Registration happens once; every later SetUp reuses the existing class record.
  if (LitNode::ClassRecord) return;
  auto* type = new ClassType("AtlasTestLitNode", [] { return static_cast<Entity*>(new LitNode); },
                             &LitNode::ClassRecord);
  LitNode::ClassRecord = type;
  type->SetParent(Pivot::ClassRecord);
  // The script-visible method is how each node reports the light map the test gave it.
  type->AddMethod("GetLightMap():Texture", Native<&LitNode::GetLightMap>, FUNCTION_METHOD);
}

class LightMapAtlasTest : public MeshFixture {
 protected:
  void SetUp() override {
    MeshFixture::SetUp();
    InstallDeviceTextureHooks();
    RegisterMockupClasses();
    RegisterLitNode();
    root = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
    root->MoveToIdSystem(0);  // selected nodes need object ids
    // The global selection is swapped for the fixture's set and put back in TearDown.
    previousSelection = GlobalSelection;
    GlobalSelection = &selection;
    DialogAnswerer::Instance().Reset();
    ClearTextureAtlases();
    // Atlas registrations are loaded from a file in the temporary folder, which the command test
    // later reads to find the new atlas.
    LoadTextureAtlases(temp.Path("atlases.txt").c_str());
  }
  void TearDown() override {
    // Every dialog answer a test prepared must have been used up.
    EXPECT_EQ(DialogAnswerer::Instance().Pending(), 0u);
    DialogAnswerer::Instance().Reset();
    selection.Clear();
    GlobalSelection = previousSelection;
    root->Destroy();
    for (Texture* t : made) t->Release();
    ClearTextureAtlases();
    MeshFixture::TearDown();
  }

  // A texture of that size whose texels are colour + (x, y) packed.
  Texture* Filled(int width, int height, uint32 colour, const char* name) {
    // Each texel is colour | x << 8 | y, so the colour must leave the low 16 bits clear. For
    // example, texel (3, 2) of 0xFF110000 is 0xFF110302.
    Texture* texture = Texture::TextureBlank(width, height, kTextureFormatLoaded, kTextureCreateMode, 0);
    DeviceTexture* device = texture->GetDeviceTexture();
    EXPECT_TRUE(device->Lock(TEXTURE_LOCK_WRITE, 0));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) device->SetPixel(x, y, colour | uint32(x << 8) | uint32(y));
    }
    device->Lock(TEXTURE_UNLOCKED, 0);
    // The texture is renamed to a path in the temporary folder, giving it a file path for the
    // atlas description and lookup.
    texture->Rename(temp.Path(name).c_str(), "", false);
    made.push_back(texture);
    return texture;
  }
  LitNode* Lit(Texture* map) {
    auto* node = static_cast<LitNode*>(LitNode::ClassRecord->CreateInstance());
    node->map = map;
    node->AttachAsLastChild(root);
    return node;
  }

  Pivot* root = nullptr;
  SelectionSet selection;
  SelectionSet* previousSelection = nullptr;
  std::vector<Texture*> made;
};

TEST_F(LightMapAtlasTest, TwoSquarePartsGiveTheFirstSmallestPage) {
  std::vector<AtlasPart> parts(2);
  parts[0] = Part(64, 64);
  parts[0].texture = Filled(64, 64, 0xFF000000u, "a.bmp");
  parts[1] = Part(64, 64);
  parts[1].texture = Filled(64, 64, 0xFF000000u, "b.bmp");
  Texture* atlas = AssembleTextureAtlas(parts.data(), 2);
  ASSERT_NE(atlas, nullptr);
  // Two 64 × 64 parts give 128 wide by 64 tall rather than 64 by 128.
  EXPECT_EQ(atlas->GetSize(), int2(128, 64));
  atlas->Release();
}

TEST_F(LightMapAtlasTest, OversizedPartsShowTheFailureBoxAndKeepTheirSizes) {
  struct Case {
    int width, height;
  };
  // A width above 4096 or a height above 2048, each with a border of 1, leaves no page the packer
  // can use.
  for (Case c : {Case{4097, 8}, Case{8, 2049}}) {
    SCOPED_TRACE(c.width);
    DialogAnswerer::Instance().Reset();
    std::vector<AtlasPart> parts = {Part(c.width, c.height, 1)};
    // One dialog answer is prepared, since exactly one failure box is expected.
    DialogAnswerer::Instance().Expect(0);
    EXPECT_EQ(AssembleTextureAtlas(parts.data(), 1), nullptr);
    ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
    EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].text,
              "No suitable atlas size could be found. Try again with fewer texture parts.");
    EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].title, "Atlas assembling error");
    // After a failure each part reports the width and height it was given.
    EXPECT_EQ(parts[0].width, c.width);
    EXPECT_EQ(parts[0].height, c.height);
  }
}

TEST_F(LightMapAtlasTest, BorderLeavesAZeroFrameAndTheInnerRectangleIsReported) {
  std::vector<AtlasPart> parts = {Part(5, 3, 2), Part(4, 4, 2)};
  parts[0].texture = Filled(5, 3, 0xFF110000u, "p0.bmp");
  parts[1].texture = Filled(4, 4, 0xFF220000u, "p1.bmp");
  Texture* atlas = AssembleTextureAtlas(parts.data(), 2);
  ASSERT_NE(atlas, nullptr);
  DeviceTexture* device = atlas->GetDeviceTexture();
  ASSERT_TRUE(device->Lock(TEXTURE_LOCK_READ, 0));
  for (const AtlasPart& part : parts) {
    // The two parts are told apart by texture and width, because their order after packing is not
    // fixed.
    const uint32 colour = part.texture == parts[0].texture && part.width == 5 ? 0xFF110000u : 0xFF220000u;
    // The scan covers each part plus its 2-texel border ring. Texels inside must be the copied
    // pattern, shifted to the part's place, and the ring must be zero.
    for (int y = part.y - 2; y < part.y + part.height + 2; ++y) {
      for (int x = part.x - 2; x < part.x + part.width + 2; ++x) {
        const bool inside = x >= part.x && x < part.x + part.width && y >= part.y && y < part.y + part.height;
        const uint32 want = inside ? (colour | uint32((x - part.x) << 8) | uint32(y - part.y)) : 0u;
        EXPECT_EQ(device->GetPixel(x, y), want) << x << "," << y;
      }
    }
  }
  device->Lock(TEXTURE_UNLOCKED, 0);
  atlas->Release();
}

TEST_F(LightMapAtlasTest, CommandPacksEachTextureOnceWritesTheDescriptionAndRegisters) {
  Texture* a = Filled(8, 4, 0xFF000000u, "maps/a.bmp");
  Texture* b = Filled(6, 6, 0xFF000000u, "maps/b.bmp");
  selection.Add(Lit(a));
  selection.Add(Lit(b));
  // A map already seen is packed only once, so two parts result from four selected nodes.
  selection.Add(Lit(a));        // the same map again: packed once
  selection.Add(Lit(nullptr));  // no map: skipped
  const std::string atlasPath = temp.Path("atlas.bmp");
  ASSERT_TRUE(AssembleLightMapAtlasesCommand(atlasPath.c_str(), "lightmap"));
  EXPECT_EQ(GetTextureAtlasPartCount(), 2u);
  const std::string description = temp.Read("atlas.txt");
  std::vector<std::string> lines;
  // The description is split on newlines, and any text after the last newline is not kept as a
  // line.
  for (size_t at = 0, end; (end = description.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(description.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 2u);
  for (Texture* t : {a, b}) {
    const TextureAtlasPart* part = FindTextureAtlasPart(t->GetPath());
    ASSERT_NE(part, nullptr);
    char line[512];
    // Each line holds x, y, width, height, 0 and the quoted path, separated by tabs. Lines are
    // searched for in any order.
    std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t0\t\"%s\"", part->x, part->y, t->GetSize().x, t->GetSize().y,
                  t->GetPath());
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(line)), lines.end()) << line;
  }
  // The registration file now names the new atlas image.
  EXPECT_NE(temp.Read("atlases.txt").find("atlas.bmp"), std::string::npos);
}

TEST_F(LightMapAtlasTest, OneSelectedNodeAsksAndNoKeepsEverythingAsItWas) {
  selection.Add(Lit(Filled(4, 4, 0xFF000000u, "one.bmp")));
  DialogAnswerer::Instance().Expect(1);  // the second button: No
  EXPECT_FALSE(AssembleLightMapAtlasesCommand(temp.Path("atlas.bmp").c_str(), "lightmap"));
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].text,
            "You have selected one node. Assemble all lightmaps in subtree?");
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].title, "Assemble subtree?");
  // Answering No leaves nothing registered and the selection still holding its one node.
  EXPECT_EQ(GetTextureAtlasPartCount(), 0u);
  EXPECT_EQ(selection.Count(), 1);
}

TEST_F(LightMapAtlasTest, AFailedAtlasSaveRegistersNothing) {
  selection.Add(Lit(Filled(4, 4, 0xFF000000u, "x.bmp")));
  selection.Add(Lit(Filled(4, 4, 0xFF000000u, "y.bmp")));
  LogRecorder log;
  // A folder stands where the image should go.
  temp.Write("blocked.bmp/keep", "x");
  // A folder at the image path makes the save fail, and no part is registered afterwards.
  EXPECT_FALSE(AssembleLightMapAtlasesCommand(temp.Path("blocked.bmp").c_str(), "lightmap"));
  EXPECT_TRUE(log.Contains("could not be saved"));
  EXPECT_EQ(GetTextureAtlasPartCount(), 0u);
}

// Mock-ups whose saved light maps went into an atlas load them out of it
// again: their colour lookups and the drawn uvs address the same texels at
// the part's place in the atlas.
TEST_F(LightMapAtlasTest, MockupLightMapsComeBackOutOfTheAtlasWithTheSameTexels) {
  InstallDeviceMeshHooks();  // the primitives' vertex builds need their device meshes
  std::mt19937 random(10402);
  auto* box = static_cast<MockupBox*>(MockupBox::ClassRecord->CreateInstance());
  box->AttachAsLastChild(root);
  box->SetSize(float3(3.0f, 2.0f, 1.5f));
  auto* cylinder = static_cast<MockupCylinder*>(MockupCylinder::ClassRecord->CreateInstance());
  cylinder->AttachAsLastChild(root);
  cylinder->SetRadius(1.5f);
  cylinder->SetLength(2.5f);
  const std::string white = Filled(4, 4, 0xFFFFFFFFu, "white.bmp")->GetPath();
  cylinder->SetHullTexture(white.c_str());
  cylinder->SetCapTexture(white.c_str());
  box->CreateLightMap(nullptr);
  cylinder->CreateLightMap(nullptr);
  for (Texture* map : {box->GetLightMap(), cylinder->GetLightMap()}) {
    ASSERT_NE(map, nullptr);
    DeviceTexture* device = map->GetDeviceTexture();
    ASSERT_TRUE(device->Lock(TEXTURE_LOCK_WRITE, 0));
    // Random opaque texels make any misaddressed lookup after packing show up as a colour change.
    for (int y = 0; y < device->GetSize().y; ++y)
      for (int x = 0; x < device->GetSize().x; ++x) device->SetPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
    device->Lock(TEXTURE_UNLOCKED, 0);
  }
  // The light maps are saved so their images exist as files before the atlas command packs them.
  box->SaveLightMap(nullptr);
  cylinder->SaveLightMap(nullptr);

  // Points on every face of the box and every part of the cylinder.
  struct Spot {
    RenderObject* node;
    float3 world;
    int feature;
  };
  std::vector<Spot> spots;
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int k = 0; k < 300; ++k) {
    // Box spots cycle through six faces. face / 2 is the axis, and the low bit picks the positive
    // or negative half size, which matches the 3 × 2 × 1.5 box.
    const int face = k % 6, axis = face / 2;
    float3 p(1.5f * unit(random), 1.0f * unit(random), 0.75f * unit(random));
    const float half[3] = {1.5f, 1.0f, 0.75f};
    const float side = (face & 1) ? half[axis] : -half[axis];
    p = float3(axis == 0 ? side : p.x, axis == 1 ? side : p.y, axis == 2 ? side : p.z);
    spots.push_back({box, box->LocalToWorld(p), face});
    const int part = k % 3;
    // r = 1.5·√u with u in [0, 1] spreads cap points evenly over the disc. Part 0 lies on the hull
    // at radius 1.5, and parts 1 and 2 lie on the caps at z = −1.25 and +1.25.
    const float turn = 3.14159265f * unit(random), r = 1.5f * std::sqrt(0.5f + 0.5f * unit(random));
    const float3 q = part == 0 ? float3(1.5f * std::cos(turn), 1.5f * std::sin(turn), 1.25f * unit(random))
                               : float3(r * std::cos(turn), r * std::sin(turn), part == 2 ? 1.25f : -1.25f);
    spots.push_back({cylinder, cylinder->LocalToWorld(q), part});
  }
  auto colours = [&] {
    std::vector<uint32> out;
    for (const Spot& s : spots) {
      out.push_back(s.node == box ? box->GetSurfaceColorARGB(s.world, s.feature)
                                  : cylinder->GetSurfaceColorARGB(s.world, s.feature));
    }
    return out;
  };
  const std::vector<uint32> before = colours();
  // Where in its light-map image each drawn box vertex's second uv points, in texels.
  auto drawnTexels = [](MockupBox* node) {
    DeviceVertexBuffer* vertices = node->GetVertexBuffer();
    const int2 size = node->GetLightMap()->GetDeviceTexture()->GetAllocatedSize();
    std::vector<float2> out;
    for (int v = 0; v < vertices->GetCount(); ++v) {
      // The second uv pair of each vertex, times the allocated size minus half a texel, gives
      // texel-centre coordinates. For example, u = 0.5 on a 64-wide page gives 31.5.
      const float* uv = vertices->GetVertexPointer(v) + vertices->GetLayout().uv + 2;
      out.emplace_back(uv[0] * float(size.x) - 0.5f, uv[1] * float(size.y) - 0.5f);
    }
    return out;
  };
  box->IsReady();
  const std::vector<float2> texelsBefore = drawnTexels(box);

  selection.Add(box);
  selection.Add(cylinder);
  ASSERT_TRUE(AssembleLightMapAtlasesCommand(temp.Path("atlas.bmp").c_str(), "lightmap"));
  ASSERT_EQ(GetTextureAtlasPartCount(), 2u);
  // Each node's map flag is cleared and set again, after which its light map is looked up anew;
  // the asserts below expect the shared atlas.
  box->SetMapFlags(box->GetMapFlags() & ~MAPFLAG_APPLYMAP);
  box->SetMapFlags(box->GetMapFlags() | MAPFLAG_APPLYMAP);
  cylinder->SetMapFlags(cylinder->GetMapFlags() & ~MAPFLAG_APPLYMAP);
  cylinder->SetMapFlags(cylinder->GetMapFlags() | MAPFLAG_APPLYMAP);
  ASSERT_NE(box->GetLightMap(), nullptr);
  ASSERT_NE(cylinder->GetLightMap(), nullptr);
  // Both share the atlas image, at least one of them away from its corner.
  EXPECT_EQ(box->GetLightMap()->GetDeviceTexture(), cylinder->GetLightMap()->GetDeviceTexture());
  EXPECT_TRUE(box->GetLightMap()->GetOffset() != int2(0, 0) || cylinder->GetLightMap()->GetOffset() != int2(0, 0));

  const std::vector<uint32> after = colours();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    // The blend weights may round one step apart at the new place.
    for (int shift : {0, 8, 16}) {
      // Red, green and blue are compared channel by channel within 2; alpha is not compared.
      const int was = int((before[i] >> shift) & 0xFF), now = int((after[i] >> shift) & 0xFF);
      ASSERT_NEAR(now, was, 2) << "spot " << i << " feature " << spots[i].feature;
    }
  }
  // The drawn uvs address the same texels in the atlas, moved by the part's place.
  box->IsReady();
  const std::vector<float2> texelsAfter = drawnTexels(box);
  ASSERT_EQ(texelsAfter.size(), texelsBefore.size());
  const int2 offset = box->GetLightMap()->GetOffset();
  for (size_t v = 0; v < texelsBefore.size(); ++v) {
    // Less the part's offset, each drawn vertex must address the texel it addressed before
    // packing, to within 1e-3.
    EXPECT_NEAR(texelsAfter[v].x - float(offset.x), texelsBefore[v].x, 1e-3f) << v;
    EXPECT_NEAR(texelsAfter[v].y - float(offset.y), texelsBefore[v].y, 1e-3f) << v;
  }
}

}  // namespace
