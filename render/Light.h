#pragma once
// Light: the abstract Pivot that describes a light source; lights draw
// nothing. Four kinds: OmniLight (a point), SpotLight (a cone along the node's
// z axis), DirectionalLight (parallel light along the z axis) and AmbientLight
// (uniform light). A LightManager picks the lights that reach the render
// device; a light itself only answers three questions: whether it has a
// position, what record the device gets for it, and how strongly it lights a
// point.
//
// Every light, from construction to destruction, is in one global list in
// creation order (GetLightList). Main thread only.
//
// Influence: brightness / (distance² + 0.1) for omni and spot lights inside
// their range, times the cosine toward a surface normal (a zero normal means
// no surface orientation) and, for spots, a cone factor that is 1 inside the
// inner cone, 0 outside the outer cone and linear between. Directional lights
// give brightness times the cosine; ambient lights their brightness.
#include <vector>

#include "core/Types.h"
#include "core/math/Vector.h"
#include "render/device/LightRecord.h"
#include "scene/Pivot.h"

// lightflags bits. Only DYNAMIC, SPECULAR_ONLY and AUTORANGE are read by the
// engine; STATIC and ANTIALIAS are stored for the light-map tools.
enum : uint32 {
  LIGHT_DYNAMIC = 1,        // chosen by light managers
  LIGHT_STATIC = 2,
  LIGHT_SPECULAR_ONLY = 4,  // lights only the specular part
  LIGHT_ANTIALIAS = 8,
  LIGHT_AUTORANGE = 16,     // the range follows the brightness
};

class Light : public Pivot {
 public:
  static ClassType* ClassRecord;
  // "color", whose listeners SetColor tells; null while the class is not registered.
  static Property* ColorProperty;

  Light();
  ~Light() override;
  ClassType* GetClass() const override;

  // True for lights that shine from their position (omni and spot).
  virtual bool HasPosition() = 0;
  // The device's description of the light.
  virtual void FillLightRecord(LightRecord& record) = 0;
  // How strongly the light reaches the point on a surface facing normal.
  virtual float GetInfluence(const float3& point, const float3& normal) = 0;

  uint32 GetColor() const { return color; }
  // Stores and tells the "color" property's listeners.
  void SetColor(uint32 value);
  float GetBrightness() const { return brightness; }
  // With autorange set, a changed brightness also sets the range to where the
  // influence falls to about 0.025.
  void SetBrightness(float value);
  uint32 GetLightFlags() const { return lightflags; }
  // Stores only: turning autorange on leaves the range until the brightness changes.
  void SetLightFlags(uint32 value) { lightflags = value; }
  bool HasLightFlag(uint32 mask) const { return (lightflags & mask) != 0; }
  float GetRadius() const { return radius; }
  void SetRadius(float value) { radius = value; }
  float GetRange() const { return range; }
  void SetRange(float value) { range = value; }

 protected:
  // The record's common words: type, colour, affect mask (none for ambient,
  // specular only with that flag, else diffuse and specular), the brightness
  // (which the device takes in the record's range word), the 90 degree cone,
  // and zero position and direction.
  void FillCommonRecord(LightRecord& record, int32_t type);
  // brightness / (q + 0.1) times the cosine factor toward the normal; 0
  // outside the range or behind the surface. d is the vector from the point to
  // the light, q its squared length and r its length.
  float PointInfluence(const float3& d, float q, float r, const float3& normal) const;

  uint32 color = 0xFFFFFFFF;
  float brightness = 1.0f;
  uint32 lightflags = LIGHT_DYNAMIC | LIGHT_STATIC | LIGHT_AUTORANGE;
  float radius = 0.1f;
  float range = 100.0f;
};

class OmniLight : public Light {
 public:
  static ClassType* ClassRecord;

  OmniLight();
  ClassType* GetClass() const override;
  bool HasPosition() override { return true; }
  void FillLightRecord(LightRecord& record) override;
  float GetInfluence(const float3& point, const float3& normal) override;
};

class SpotLight : public Light {
 public:
  static ClassType* ClassRecord;

  SpotLight();
  ClassType* GetClass() const override;
  bool HasPosition() override { return true; }
  void FillLightRecord(LightRecord& record) override;
  float GetInfluence(const float3& point, const float3& normal) override;

  // Full cone angles in degrees.
  float GetInnerFov() const { return innerfov; }
  // Widens the outer cone to the inner one when it was narrower.
  void SetInnerFov(float value);
  float GetOuterFov() const { return outerfov; }
  void SetOuterFov(float value) { outerfov = value; }

 private:
  float innerfov = 45.0f;
  float outerfov = 60.0f;
};

class DirectionalLight : public Light {
 public:
  static ClassType* ClassRecord;

  DirectionalLight() = default;
  ClassType* GetClass() const override;
  bool HasPosition() override { return false; }
  void FillLightRecord(LightRecord& record) override;
  float GetInfluence(const float3& point, const float3& normal) override;
};

class AmbientLight : public Light {
 public:
  static ClassType* ClassRecord;

  AmbientLight();
  ClassType* GetClass() const override;
  bool HasPosition() override { return false; }
  void FillLightRecord(LightRecord& record) override;
  float GetInfluence(const float3& point, const float3& normal) override;
};

// Every live light in creation order.
const std::vector<Light*>& GetLightList();

// Registers class Light (after Pivot): abstract, category "Lights".
void RegisterLightClass();
// Each registers Light first.
void RegisterOmniLightClass();
void RegisterAmbientLightClass();
void RegisterDirectionalLightClass();
void RegisterSpotLightClass();
