// Lights: registration, the kinds' defaults and device records, influence,
// the spot cones, autorange and the global light list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "LightFixture.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/math/Quaternion.h"
#include "scene/SceneFile.h"

namespace {

using LightTest = LightFixture;

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

TEST_F(LightTest, ClassesAsRegistered) {
  for (ClassType* type : {Light::ClassRecord, OmniLight::ClassRecord, SpotLight::ClassRecord,
                          DirectionalLight::ClassRecord, AmbientLight::ClassRecord, LightManager::ClassRecord}) {
    SCOPED_TRACE(type->GetName());
    EXPECT_EQ(type->GetCategory(), "Lights");
    EXPECT_TRUE(type->HasFlag(CLASS_UPDATE_IN_EDITOR));
    EXPECT_TRUE(type->HasFlag(CLASS_UPDATE_IN_GAME));
    EXPECT_EQ(type->GetParent(), type == Light::ClassRecord || type == LightManager::ClassRecord
                                     ? Pivot::ClassRecord
                                     : Light::ClassRecord);
  }
  EXPECT_EQ(Light::ClassRecord->CreateInstance(), nullptr);  // abstract

  const char* const light[][2] = {
      {"color", "colorpick"},
      {"brightness", ""},
      {"lightflags", "dynamic,static,specular_only,antialias,autorange"},
      {"radius", "0.0,1.0"},
      {"range", "0.0"},
  };
  const auto& own = Light::ClassRecord->GetOwnProperties();
  ASSERT_EQ(own.size(), std::size(light));
  for (size_t i = 0; i < own.size(); ++i) {
    EXPECT_STREQ(own[i]->GetName(), light[i][0]);
    EXPECT_STREQ(own[i]->GetHint(), light[i][1]);
  }
  const auto& spot = SpotLight::ClassRecord->GetOwnProperties();
  ASSERT_EQ(spot.size(), 2u);
  EXPECT_STREQ(spot[0]->GetName(), "innerfov");
  EXPECT_STREQ(spot[0]->GetHint(), "0.0,200.0");
  EXPECT_STREQ(spot[1]->GetName(), "outerfov");
  EXPECT_STREQ(spot[1]->GetHint(), "0.0,200.0");
  for (ClassType* type : {OmniLight::ClassRecord, DirectionalLight::ClassRecord, AmbientLight::ClassRecord})
    EXPECT_TRUE(type->GetOwnProperties().empty()) << type->GetName();

  const auto& manager = LightManager::ClassRecord->GetOwnProperties();
  ASSERT_EQ(manager.size(), 5u);
  EXPECT_STREQ(manager[0]->GetName(), "radius");
  EXPECT_STREQ(manager[0]->GetHint(), "0.0,1.0");
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(std::string(manager[size_t(i)]->GetName()), "light" + std::to_string(i));
    EXPECT_EQ(manager[size_t(i)]->GetValueType(), PT_CLASS_REF + Light::ClassRecord->GetClassIndex());
  }
}

// Per kind: its defaults and the record the device gets.
TEST_F(LightTest, DefaultsAndRecordsPerKind) {
  struct Row {
    LightKind kind;
    uint32 flags;
    uint32 color;
    int32_t type;
    bool hasPosition;
  };
  const Row rows[] = {
      {LightKind::Omni, 3, 0xFFFFFFFF, LIGHT_POINT, true},
      {LightKind::Spot, 3, 0xFFFFFFFF, LIGHT_SPOT, true},
      {LightKind::Directional, 19, 0xFFFFFFFF, LIGHT_DIRECTIONAL, false},
      {LightKind::Ambient, 1, 0xFF808080, LIGHT_AMBIENT, false},
  };
  // Turned so that its z axis points down -y, and placed away from the origin.
  quaternion down;
  down.FromAxisAngle(90.0f * kDegrees, float3(1, 0, 0));
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.kind));
    Light* light = MakeLight(row.kind, float3(1, 2, 3));
    EXPECT_EQ(light->GetLightFlags(), row.flags);
    EXPECT_EQ(light->GetColor(), row.color);
    EXPECT_EQ(light->GetBrightness(), 1.0f);
    EXPECT_FLOAT_EQ(light->GetRadius(), 0.1f);
    EXPECT_EQ(light->GetRange(), 100.0f);
    EXPECT_EQ(light->HasPosition(), row.hasPosition);

    light->SetOrient(down);
    light->SetBrightness(0.75f);
    light->SetColor(0xFF102030);
    LightRecord record;
    light->FillLightRecord(record);
    EXPECT_EQ(record.type, row.type);
    EXPECT_EQ(record.colour, 0xFF102030u);
    EXPECT_EQ(record.flags, row.kind == LightKind::Ambient ? 0u : 3u);
    EXPECT_EQ(record.range, 0.75f);  // the brightness, in the device's range word
    bool spot = row.kind == LightKind::Spot;
    EXPECT_EQ(record.angle, spot ? 60.0f : 90.0f);
    EXPECT_EQ(record.position, row.hasPosition ? float3(1, 2, 3) : float3());
    float3 direction = spot || row.kind == LightKind::Directional ? float3(0, -1, 0) : float3();
    EXPECT_NEAR(record.direction.x, direction.x, 1e-6f);
    EXPECT_NEAR(record.direction.y, direction.y, 1e-6f);
    EXPECT_NEAR(record.direction.z, direction.z, 1e-6f);

    light->SetLightFlags(light->GetLightFlags() | LIGHT_SPECULAR_ONLY);
    light->FillLightRecord(record);
    EXPECT_EQ(record.flags, row.kind == LightKind::Ambient ? 0u : 2u);
  }
}

TEST_F(LightTest, InfluencePerKind) {
  const float3 none;
  const float3 up(0, 1, 0);
  float c30 = std::cos(30.0f * kDegrees), s30 = std::sin(30.0f * kDegrees);
  float c45 = std::cos(45.0f * kDegrees);
  auto onCone = [](float degrees) {  // 3 units from the origin, degrees off the +z axis
    return float3(0, 3 * std::sin(degrees * kDegrees), 3 * std::cos(degrees * kDegrees));
  };
  float between = (std::cos(37.5f * kDegrees) - c45) / (c30 - c45);
  struct Row {
    const char* name;
    LightKind kind;
    float3 point;
    float3 normal;
    float expected;
  };
  // Every light sits at the origin with brightness 2 and range 10; spots and
  // directional lights point along +z; spot cones are 60 (inner) and 90 (outer).
  const float full = 2.0f / 9.1f;  // 2 / (3² + 0.1)
  const Row rows[] = {
      {"omni, no normal", LightKind::Omni, float3(0, 0, -3), none, full},
      {"omni, facing", LightKind::Omni, float3(0, 0, -3), float3(0, 0, 1), full},
      {"omni, at 60 degrees", LightKind::Omni, float3(0, 0, -3), float3(0, s30 * 2 * c30, 0.5f), full * 0.5f},
      {"omni, edge-on", LightKind::Omni, float3(0, 0, -3), float3(1, 0, 0), 0},
      {"omni, facing away", LightKind::Omni, float3(0, 0, -3), float3(0, 0, -1), 0},
      {"omni, at its range", LightKind::Omni, float3(0, 10, 0), none, 0},
      {"omni, just inside its range", LightKind::Omni, float3(0, 9.99f, 0), none, 2.0f / (9.99f * 9.99f + 0.1f)},
      {"omni, on the light with a normal", LightKind::Omni, none, up, 20},
      {"spot, on its axis", LightKind::Spot, onCone(0), none, full},
      {"spot, in the inner cone", LightKind::Spot, onCone(20), none, full},
      {"spot, between the cones", LightKind::Spot, onCone(37.5f), none, full * between},
      {"spot, outside the outer cone", LightKind::Spot, onCone(50), none, 0},
      {"spot, behind", LightKind::Spot, float3(0, 0, -3), none, 0},
      {"spot, facing", LightKind::Spot, onCone(0), float3(0, 0, -1), full},
      {"spot, facing away", LightKind::Spot, onCone(0), float3(0, 0, 1), 0},
      {"spot, out of range on its axis", LightKind::Spot, float3(0, 0, 10), none, 0},
      {"directional, no normal", LightKind::Directional, float3(0, 500, 0), none, 2},
      {"directional, facing", LightKind::Directional, float3(0, 500, 0), float3(0, 0, -1), 2},
      {"directional, at 60 degrees", LightKind::Directional, none, float3(0, 2 * s30 * c30, -0.5f), 1},
      {"directional, edge-on", LightKind::Directional, none, up, 0},
      {"directional, facing away", LightKind::Directional, none, float3(0, 0, 1), 0},
      {"ambient, no normal", LightKind::Ambient, float3(0, 500, 0), none, 2},
      {"ambient, facing away", LightKind::Ambient, none, float3(0, 0, 1), 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Light* light = MakeLight(row.kind);
    light->SetLightFlags(LIGHT_DYNAMIC);
    light->SetBrightness(2.0f);
    light->SetRange(10.0f);
    if (auto* spot = dynamic_cast<SpotLight*>(light)) spot->SetOuterFov(90.0f), spot->SetInnerFov(60.0f);
    float influence = light->GetInfluence(row.point, row.normal);
    EXPECT_NEAR(influence, row.expected, 1e-5f);
  }
}

TEST_F(LightTest, InnerConeWidensTheOuterCone) {
  struct Row {
    float outer;  // set first
    float inner;  // then
    float expectedOuter;
  };
  const Row rows[] = {
      {60, 70, 70},  // a wider inner cone raises the outer one
      {60, 50, 60},
      {60, 60, 60},
      {30, 0, 30},  // an outer cone set narrower than the inner one stays
  };
  for (const Row& row : rows) {
    auto* spot = static_cast<SpotLight*>(MakeLight(LightKind::Spot));
    EXPECT_EQ(spot->GetInnerFov(), 45.0f);
    EXPECT_EQ(spot->GetOuterFov(), 60.0f);
    spot->SetOuterFov(row.outer);
    if (row.inner > 0) spot->SetInnerFov(row.inner);
    EXPECT_EQ(spot->GetOuterFov(), row.expectedOuter) << row.outer << " then inner " << row.inner;
  }
  // Through the property, as a script or scene file sets it.
  auto* spot = static_cast<SpotLight*>(MakeLight(LightKind::Spot));
  SpotLight::ClassRecord->FindProperty("innerfov")->WriteValueAs(spot, 70.0f);
  EXPECT_EQ(spot->GetOuterFov(), 70.0f);
}

TEST_F(LightTest, AutorangeFollowsAChangedBrightness) {
  Light* light = MakeLight(LightKind::Omni);
  light->SetLightFlags(LIGHT_DYNAMIC | LIGHT_AUTORANGE);
  light->SetBrightness(1.0f);  // unchanged: nothing recomputed
  EXPECT_EQ(light->GetRange(), 100.0f);
  light->SetBrightness(4.0f);
  EXPECT_NEAR(light->GetRange(), std::sqrt(4.0f / 0.025f) - 0.1f, 1e-5f);
  light->SetBrightness(1.0f);
  EXPECT_NEAR(light->GetRange(), 6.2246f, 1e-4f);
  // A negative brightness gives range -0.1 rather than NaN.
  light->SetBrightness(-1.0f);
  EXPECT_FLOAT_EQ(light->GetRange(), -0.1f);

  // Without the flag the range stays; turning the flag on alone changes nothing.
  Light* other = MakeLight(LightKind::Omni);
  other->SetBrightness(1.5f);
  EXPECT_EQ(other->GetRange(), 100.0f);
  other->SetLightFlags(other->GetLightFlags() | LIGHT_AUTORANGE);
  EXPECT_EQ(other->GetRange(), 100.0f);
  other->SetBrightness(1.0f);
  EXPECT_NEAR(other->GetRange(), 6.2246f, 1e-4f);
}

TEST_F(LightTest, ColorChangesReachTheListeners) {
  static int heard = 0;
  static uint32 heardOld = 0, heardNew = 0;
  heard = 0;
  Light::ClassRecord->FindProperty("color")->AddChangeCallback(
      Light::ClassRecord,
      [](Entity*, const void* oldValue, const void* newValue) {
        ++heard;
        heardOld = uint32(*static_cast<const Word*>(oldValue));
        heardNew = uint32(*static_cast<const Word*>(newValue));
      },
      0);
  Light* light = MakeLight(LightKind::Ambient);
  light->SetColor(0xFF00FF00);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(heardOld, 0xFF808080u);
  EXPECT_EQ(heardNew, 0xFF00FF00u);
}

TEST_F(LightTest, EveryLightIsListedFromConstructionToDestruction) {
  Light* a = MakeLight(LightKind::Spot);
  Light* b = MakeLight(LightKind::Ambient);
  Light* c = MakeLight(LightKind::Omni);
  EXPECT_EQ(GetLightList(), (std::vector<Light*>{a, b, c}));
  b->Destroy();
  made.erase(std::find(made.begin(), made.end(), b));
  EXPECT_EQ(GetLightList(), (std::vector<Light*>{a, c}));
  Light* d = MakeLight(LightKind::Directional);
  EXPECT_EQ(GetLightList(), (std::vector<Light*>{a, c, d}));
}

}  // namespace

namespace {

// Each kind starts from its own flags and colour, and autorange may have moved
// the range: a copy through scene text must keep values that equal another
// kind's defaults.
TEST_F(LightTest, ValuesSurviveACopyThroughSceneText) {
  Pivot* group = MakePivot();
  Light* omni = MakeLight(LightKind::Omni, float3(1, 0, 0), group);
  omni->SetLightFlags(LIGHT_DYNAMIC | LIGHT_STATIC | LIGHT_AUTORANGE);  // the directional default
  Light* ambient = MakeLight(LightKind::Ambient, {}, group);
  ambient->SetColor(0xFFFFFFFF);  // the other kinds' default
  Light* directional = MakeLight(LightKind::Directional, {}, group);
  directional->SetBrightness(2.0f);  // autorange moves the range ...
  directional->SetRange(100.0f);     // ... and it is set back by hand
  auto* spot = static_cast<SpotLight*>(MakeLight(LightKind::Spot, {}, group));
  spot->SetInnerFov(80.0f);
  spot->SetOuterFov(70.0f);

  Node* copy = CloneSubTree(group, false, false, false);
  ASSERT_NE(copy, nullptr);
  made.insert(made.begin(), copy);
  std::vector<Light*> copies;
  for (Node* child = copy->GetFirstChild(); child; child = child->GetNextSibling())
    copies.push_back(dynamic_cast<Light*>(child));
  ASSERT_EQ(copies.size(), 4u);
  EXPECT_EQ(copies[0]->GetLightFlags(), omni->GetLightFlags());
  EXPECT_EQ(copies[1]->GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(copies[2]->GetBrightness(), 2.0f);
  EXPECT_EQ(copies[2]->GetRange(), 100.0f);
  auto* spotCopy = dynamic_cast<SpotLight*>(copies[3]);
  ASSERT_NE(spotCopy, nullptr);
  EXPECT_EQ(spotCopy->GetInnerFov(), 80.0f);
  EXPECT_EQ(spotCopy->GetOuterFov(), 70.0f);
}

}  // namespace
