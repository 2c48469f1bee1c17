// LightManager: which lights reach the device's slots, the ambient slot, and
// light1..light4 as weak references, on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LightFixture.h"
#include "core/ClassType.h"
#include "core/Property.h"

namespace {

class LightManagerTest : public LightFixture {
 protected:
  bool SlotEnabled(int slot) const {
    bool enabled = false;
    Gfx()->GetLightEnable(uint32_t(slot), &enabled);
    return enabled;
  }
  LightRecord StoredRecord(int slot) const {
    LightRecord record;
    device->GetLight(slot, &record);
    return record;
  }
  static ObjectId Published(LightManager* manager, int i) {
    std::string name = "light" + std::to_string(i);
    return ObjectId(LightManager::ClassRecord->FindProperty(name.c_str())->ReadValueAs<uint32>(manager));
  }
  size_t CountSetLightCalls(size_t mark) const {
    size_t count = 0;
    for (const std::string& line : LinesSince(mark)) count += line.rfind("SetLight(", 0) == 0;
    return count;
  }
  // A dynamic omni light of that brightness, without autorange.
  Light* MakeOmni(float3 pos, float brightness, Node* parent = nullptr) {
    Light* light = MakeLight(LightKind::Omni, pos, parent);
    light->SetBrightness(brightness);
    return light;
  }
};

TEST_F(LightManagerTest, ALightExactlyAtItsRangeIsNotChosen) {
  struct Row {
    float distance;
    bool chosen;
  };
  const Row rows[] = {{5.0f, false}, {4.99f, true}, {5.01f, false}, {0.0f, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.distance);
    LightManager* manager = MakeManager(float3(1, 1, 1));
    Light* light = MakeOmni(float3(1, 1 + row.distance, 1), 1.0f);
    light->SetRange(5.0f);
    manager->Update(0.0f, UPDATE_GAME);
    EXPECT_EQ(SlotEnabled(0), row.chosen);
    EXPECT_EQ(Published(manager, 1), row.chosen ? light->GetId() : 0u);
    light->Destroy();
    made.pop_back();
  }
}

TEST_F(LightManagerTest, DisabledAndNonDynamicLightsAreNeverChosen) {
  struct Row {
    const char* name;
    LightKind kind;
    bool disable;
    bool disableParent;
    uint32 flags;
  };
  const Row rows[] = {
      {"disabled omni", LightKind::Omni, true, false, 3},
      {"omni under a disabled parent", LightKind::Omni, false, true, 3},
      {"static-only omni", LightKind::Omni, false, false, LIGHT_STATIC},
      {"static-only spot", LightKind::Spot, false, false, LIGHT_STATIC},
      {"static-only directional", LightKind::Directional, false, false, LIGHT_STATIC | LIGHT_AUTORANGE},
      {"disabled ambient", LightKind::Ambient, true, false, 1},
      {"ambient under a disabled parent", LightKind::Ambient, false, true, 1},
      {"static-only ambient", LightKind::Ambient, false, false, LIGHT_STATIC},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LightManager* manager = MakeManager();
    Pivot* parent = MakePivot();
    Light* light = MakeLight(row.kind, float3(0, 0, -2), parent);
    light->SetLightFlags(row.flags);
    light->SetEnabled(!row.disable);
    parent->SetEnabled(!row.disableParent);
    size_t mark = Mark();
    manager->Update(0.0f, UPDATE_EDITOR);
    EXPECT_EQ(CountSetLightCalls(mark), 0u);
    for (int slot = 0; slot <= LightManager::kAmbientSlot; ++slot) EXPECT_FALSE(SlotEnabled(slot)) << slot;
    EXPECT_EQ(RenderState(platform::GfxRenderState::Ambient), 0u);
    EXPECT_EQ(Published(manager, 1), 0u);

    // The same light enabled and dynamic is chosen.
    light->SetEnabled(true);
    parent->SetEnabled(true);
    light->SetLightFlags(LIGHT_DYNAMIC);
    manager->Update(0.0f, UPDATE_EDITOR);
    if (row.kind == LightKind::Ambient) {
      EXPECT_EQ(RenderState(platform::GfxRenderState::Ambient), 0xFF808080u);
    } else {
      EXPECT_TRUE(SlotEnabled(0));
      EXPECT_EQ(Published(manager, 1), light->GetId());
    }
    light->Destroy();
    made.pop_back();
    parent->Destroy();
    made.pop_back();
  }
}

TEST_F(LightManagerTest, SevenLightsFillSixSlotsStrongestFirst) {
  LightManager* manager = MakeManager(float3(10, 0, 0));
  struct Row {
    float brightness;
    float3 offset;  // from the manager; the score is brightness / (distance² + 0.1)
  };
  const Row rows[] = {
      {1.0f, float3(3, 0, 0)},   // 0.110: fourth
      {8.0f, float3(0, 2, 0)},   // 1.951: first
      {1.0f, float3(0, 0, 1)},   // 0.909: second
      {0.5f, float3(-4, 0, 0)},  // 0.031: left out
      {4.0f, float3(0, 3, 0)},   // 0.440: third
      {2.0f, float3(0, 0, 5)},   // 0.080: sixth
      {3.0f, float3(0, -6, 0)},  // 0.083: fifth
  };
  std::vector<Light*> lights;
  for (const Row& row : rows) lights.push_back(MakeOmni(float3(10, 0, 0) + row.offset, row.brightness));
  const int expectedOrder[] = {1, 2, 4, 0, 6, 5};

  manager->Update(0.0f, UPDATE_GAME);
  for (int slot = 0; slot < 6; ++slot) {
    SCOPED_TRACE(slot);
    const Light* light = lights[size_t(expectedOrder[slot])];
    EXPECT_TRUE(SlotEnabled(slot));
    LightRecord record = StoredRecord(slot);
    EXPECT_EQ(record.type, LIGHT_POINT);
    EXPECT_EQ(record.position, float3(10, 0, 0) + rows[expectedOrder[slot]].offset);
    EXPECT_EQ(record.range, light->GetBrightness());
    if (slot < 4) {
      EXPECT_EQ(Published(manager, slot + 1), light->GetId());
    }
  }
  EXPECT_FALSE(SlotEnabled(6));

  // With fewer lights the remaining slots are switched off and emptied.
  for (size_t i = 2; i < lights.size(); ++i) lights[i]->SetEnabled(false);
  manager->Update(0.0f, UPDATE_GAME);
  EXPECT_EQ(Published(manager, 1), lights[1]->GetId());
  EXPECT_EQ(Published(manager, 2), lights[0]->GetId());
  EXPECT_EQ(Published(manager, 3), 0u);
  EXPECT_EQ(Published(manager, 4), 0u);
  for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(SlotEnabled(slot), slot < 2) << slot;
}

TEST_F(LightManagerTest, SpotAndDirectionalLightsTakeSlotsToo) {
  LightManager* manager = MakeManager();
  Light* spot = MakeLight(LightKind::Spot, float3(0, 0, -3));  // points at the manager: full cone
  Light* directional = MakeLight(LightKind::Directional, float3(0, 50, 0));
  directional->SetBrightness(0.5f);  // autorange: about 4.37, so the light's node is too far away
  manager->Update(0.0f, UPDATE_GAME);
  EXPECT_EQ(StoredRecord(0).type, LIGHT_SPOT);
  EXPECT_EQ(Published(manager, 1), spot->GetId());
  EXPECT_FALSE(SlotEnabled(1));
  directional->SetRange(100.0f);
  manager->Update(0.0f, UPDATE_GAME);
  // 0.5 against the spot's 1 / 9.1.
  EXPECT_EQ(StoredRecord(0).type, LIGHT_DIRECTIONAL);
  EXPECT_EQ(Published(manager, 1), directional->GetId());
  EXPECT_EQ(Published(manager, 2), spot->GetId());
}

TEST_F(LightManagerTest, AmbientLightsAddPerChannelIntoSlotSix) {
  struct Row {
    const char* name;
    std::vector<uint32> colours;
    uint32 expected;  // 0: slot 6 off
  };
  const Row rows[] = {
      {"none", {}, 0},
      {"one grey", {0xFF808080}, 0xFF808080},
      {"two greys saturate", {0xFF808080, 0xFF808080}, 0xFFFFFFFF},
      {"channels stay apart", {0x00F00010, 0x00200020, 0x00000001}, 0x00FF0031},
      {"black", {0x00000000}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LightManager* manager = MakeManager();
    std::vector<Light*> ambients;
    for (uint32 colour : row.colours) {
      ambients.push_back(MakeLight(LightKind::Ambient, float3(0, 1000, 0)));  // far away: range does not matter
      ambients.back()->SetColor(colour);
    }
    size_t mark = Mark();
    manager->Update(0.0f, UPDATE_GAME);
    EXPECT_EQ(RenderState(platform::GfxRenderState::Ambient), row.expected);
    EXPECT_FALSE(SlotEnabled(6));  // the ambient colour is a render state, never a device light
    EXPECT_EQ(Published(manager, 1), 0u);  // ambient lights are never published
    std::vector<std::string> lines = LinesSince(mark);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "LightEnable(6, false)"), lines.end());
    LightRecord stored;
    device->GetLight(6, &stored);
    if (row.expected != 0) {
      EXPECT_EQ(stored.type, LIGHT_AMBIENT);
    }
    for (auto it = ambients.rbegin(); it != ambients.rend(); ++it) {
      (*it)->Destroy();
      made.pop_back();
    }
  }
}

TEST_F(LightManagerTest, ADestroyedLightReadsZero) {
  LightManager* manager = MakeManager();
  Light* near = MakeOmni(float3(0, 1, 0), 1.0f);
  Light* far = MakeOmni(float3(0, 2, 0), 1.0f);
  manager->Update(0.0f, UPDATE_GAME);
  ASSERT_EQ(Published(manager, 1), near->GetId());
  ASSERT_EQ(Published(manager, 2), far->GetId());
  near->Destroy();
  made.erase(std::find(made.begin(), made.end(), near));
  EXPECT_EQ(Published(manager, 1), 0u);
  EXPECT_EQ(Published(manager, 2), far->GetId());
  manager->Update(0.0f, UPDATE_GAME);
  EXPECT_EQ(Published(manager, 1), far->GetId());
  EXPECT_EQ(Published(manager, 2), 0u);
}

TEST_F(LightManagerTest, TheLightPropertiesHoldOnlyLiveLights) {
  LightManager* manager = MakeManager();
  Light* light = MakeLight(LightKind::Spot);
  Property* light3 = LightManager::ClassRecord->FindProperty("light3");
  light3->WriteValueAs(manager, uint32(light->GetId()));
  EXPECT_EQ(Published(manager, 3), light->GetId());
  light3->WriteValueAs(manager, uint32(manager->GetId()));  // not a light
  EXPECT_EQ(Published(manager, 3), 0u);
  light3->WriteValueAs(manager, uint32(0x7FFF));  // nobody
  EXPECT_EQ(Published(manager, 3), 0u);
}

TEST_F(LightManagerTest, WithoutADeviceOnlyThePropertiesChange) {
  LightManager* manager = MakeManager();
  Light* light = MakeOmni(float3(0, 1, 0), 1.0f);
  MakeLight(LightKind::Ambient);
  device.reset();
  manager->Update(0.0f, UPDATE_GAME);
  EXPECT_EQ(Published(manager, 1), light->GetId());
}

}  // namespace
