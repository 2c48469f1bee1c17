/*
 * Implements the four light kinds and keeps every live light in one global list, added to by the
 * constructor and removed from by the destructor. FillCommonRecord gives each kind its shared
 * record fields before the kind adds position, direction or cone angle. Omni and spot influence
 * share PointInfluence for range, distance falloff and facing, and the spot then scales the result
 * by its cone factor. Brightness and range are tied through autorange only when SetBrightness
 * changes the brightness.
 */
#include "render/Light.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Property.h"
#include "core/Scalar.h"

ClassType* Light::ClassRecord = nullptr;
Property* Light::ColorProperty = nullptr;
ClassType* OmniLight::ClassRecord = nullptr;
ClassType* SpotLight::ClassRecord = nullptr;
ClassType* DirectionalLight::ClassRecord = nullptr;
ClassType* AmbientLight::ClassRecord = nullptr;

namespace {

std::vector<Light*> g_lights;

constexpr float kLightDegreesToRadians = std::numbers::pi_v<float> / 180.0f;
// The influence at which autorange puts the edge of the range.
constexpr float kAutorangeInfluence = 0.025f;
// Keeps brightness / (q + 0.1) finite at the light's own position.
constexpr float kDistanceBias = 0.1f;

bool IsZero(const float3& v) { return v == float3(); }

}  // namespace

const std::vector<Light*>& GetLightList() { return g_lights; }

// --- Light ---------------------------------------------------------------------------

Light::Light() { g_lights.push_back(this); }

Light::~Light() {
  auto it = std::find(g_lights.begin(), g_lights.end(), this);
  // The lookup guards the erase, so a light that is not in the list is ignored.
  if (it != g_lights.end()) g_lights.erase(it);
}

ClassType* Light::GetClass() const { return ClassRecord; }

void Light::SetColor(uint32 value) {
  // The old value is taken before overwriting so that listeners get both the old and the new
  // colour.
  uint32 old = color;
  color = value;
  if (ColorProperty) ColorProperty->NotifyChangeOf(this, old, value);
}

void Light::SetBrightness(float value) {
  // An unchanged brightness returns early, so a range set by hand survives re-setting the same
  // brightness.
  if (value == brightness) return;
  brightness = value;
  // For example, brightness 1 gives √40 - 0.1 ≈ 6.22, and brightness 4 gives √160 - 0.1 ≈ 12.55.
  if (HasLightFlag(LIGHT_AUTORANGE)) range = SafeSqrt(brightness / kAutorangeInfluence) - kDistanceBias;
}

void Light::FillCommonRecord(LightRecord& record, int32_t type) {
  record = LightRecord();
  record.type = type;
  record.colour = color;
  if (type != LIGHT_AMBIENT)
    record.flags = HasLightFlag(LIGHT_SPECULAR_ONLY) ? LIGHT_HAS_SPECULAR : LIGHT_HAS_DIFFUSE | LIGHT_HAS_SPECULAR;
  record.range = brightness;
  record.angle = 90.0f;
}

float Light::PointInfluence(const float3& d, float q, float r, const float3& normal) const {
  // Written negated so that a NaN distance also gives 0; a point exactly at the range gives 0 as
  // well.
  if (!(r < range)) return 0.0f;
  float k = 1.0f;
  // At the light's own position the direction toward it is undefined (0 / 0):
  // the surface counts as facing it rather than giving NaN.
  if (!IsZero(normal) && r > 0.0f) k = normal.Dot(d) / r;
  // A surface facing away (k ≤ 0), or a NaN factor, gets nothing.
  if (!(k > 0.0f)) return 0.0f;
  // For example, brightness 1 at distance 2 with no normal gives 1 / (4 + 0.1) ≈ 0.244.
  return brightness / (q + kDistanceBias) * k;
}

// --- OmniLight -----------------------------------------------------------------------

OmniLight::OmniLight() { lightflags = LIGHT_DYNAMIC | LIGHT_STATIC; }

ClassType* OmniLight::GetClass() const { return ClassRecord; }

void OmniLight::FillLightRecord(LightRecord& record) {
  FillCommonRecord(record, LIGHT_POINT);
  record.position = GetWorldPos();
}

float OmniLight::GetInfluence(const float3& point, const float3& normal) {
  float3 d = GetWorldPos() - point;
  float q = d.LengthSquared();
  // The length is computed once and passed on with its square.
  return PointInfluence(d, q, std::sqrt(q), normal);
}

// --- SpotLight -----------------------------------------------------------------------

SpotLight::SpotLight() { lightflags = LIGHT_DYNAMIC | LIGHT_STATIC; }

ClassType* SpotLight::GetClass() const { return ClassRecord; }

void SpotLight::SetInnerFov(float value) {
  innerfov = value;
  // For example, an inner cone of 70 with an outer of 60 makes the outer 70.
  if (outerfov < value) outerfov = value;
}

void SpotLight::FillLightRecord(LightRecord& record) {
  FillCommonRecord(record, LIGHT_SPOT);
  record.angle = outerfov;
  record.position = GetWorldPos();
  record.direction = GetWorldZAxis();
}

float SpotLight::GetInfluence(const float3& point, const float3& normal) {
  float3 d = GetWorldPos() - point;
  float q = d.LengthSquared();
  float r = std::sqrt(q);
  float influence = PointInfluence(d, q, r, normal);
  // At the light's own position (r = 0), a below is 0 / 0, which is NaN, and the cone test then
  // returns 0.
  if (influence == 0.0f) return 0.0f;
  // Cosine between the spot's axis and the direction from the light to the point.
  float a = GetWorldZAxis().Dot(d) / -r;
  float ci = std::cos(innerfov * 0.5f * kLightDegreesToRadians);
  float co = std::cos(outerfov * 0.5f * kLightDegreesToRadians);
  // For example, inner 45 and outer 60 give ci ≈ 0.924 and co ≈ 0.866, and a = 0.895 scales the
  // influence by about 0.5. Equal cones never reach the division, because any a above co is then
  // also at least ci.
  if (!(a > co)) return 0.0f;
  if (a >= ci) return influence;
  return influence * (a - co) / (ci - co);
}

// --- DirectionalLight ----------------------------------------------------------------

ClassType* DirectionalLight::GetClass() const { return ClassRecord; }

void DirectionalLight::FillLightRecord(LightRecord& record) {
  FillCommonRecord(record, LIGHT_DIRECTIONAL);
  record.direction = GetWorldZAxis();
}

float DirectionalLight::GetInfluence(const float3&, const float3& normal) {
  // With no normal the full brightness applies.
  if (IsZero(normal)) return brightness;
  // The z axis is the direction the light travels, so a surface is lit when its normal points
  // against it.
  float c = -GetWorldZAxis().Dot(normal);
  return c > 0.0f ? c * brightness : 0.0f;
}

// --- AmbientLight --------------------------------------------------------------------

AmbientLight::AmbientLight() {
  // Only the dynamic flag is set, so autorange is off for ambient lights.
  lightflags = LIGHT_DYNAMIC;
  color = 0xFF808080;
}

ClassType* AmbientLight::GetClass() const { return ClassRecord; }

void AmbientLight::FillLightRecord(LightRecord& record) { FillCommonRecord(record, LIGHT_AMBIENT); }

// Point and normal do not matter for ambient light.
float AmbientLight::GetInfluence(const float3&, const float3&) { return brightness; }
