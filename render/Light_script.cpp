// Class registration of Light and its four kinds.
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/ScalarProperty.h"
#include "render/Light.h"

namespace {

// Every light class, the abstract one included, also updates while no game
// plays, so that the editor view is lit as the game is.
void MakeLightClass(ClassType* type, ClassType* parent) {
  type->SetParent(parent);
  type->SetCategory("Lights");
  type->SetFlags(type->GetFlags() | CLASS_UPDATE_IN_EDITOR);
}

template <typename T>
Entity* CreateLight() {
  return new T;
}

}  // namespace

void RegisterLightClass() {
  if (Light::ClassRecord) return;
  RegisterPivotClass();
  auto* type = new ClassType("Light", nullptr, &Light::ClassRecord);
  Light::ClassRecord = type;
  MakeLightClass(type, Pivot::ClassRecord);
  type->SetCleanupHook([] { Light::ColorProperty = nullptr; });

  // "color" and "lightflags" have no class-wide default (the kinds start from
  // different values), and "range" none because autorange may have moved it
  // away from the brightness: the scene writer then always stores them.
  Light::ColorProperty = type->AddProperty("color:colorpick", new ColorProperty, Getter<&Light::GetColor>,
                                           Setter<&Light::SetColor>);
  type->AddProperty("brightness", new FloatProperty, Getter<&Light::GetBrightness>, Setter<&Light::SetBrightness>)
      ->SetDefault(1.0f);
  type->AddProperty("lightflags:dynamic,static,specular_only,antialias,autorange", new BitfieldProperty,
                    Getter<&Light::GetLightFlags>, Setter<&Light::SetLightFlags>);
  type->AddProperty("radius:0.0,1.0", new FloatProperty, Getter<&Light::GetRadius>, Setter<&Light::SetRadius>)
      ->SetDefault(0.1f);
  type->AddProperty("range:0.0", new FloatProperty, Getter<&Light::GetRange>, Setter<&Light::SetRange>);
}

void RegisterOmniLightClass() {
  if (OmniLight::ClassRecord) return;
  RegisterLightClass();
  auto* type = new ClassType("OmniLight", &CreateLight<OmniLight>, &OmniLight::ClassRecord);
  OmniLight::ClassRecord = type;
  MakeLightClass(type, Light::ClassRecord);
}

void RegisterAmbientLightClass() {
  if (AmbientLight::ClassRecord) return;
  RegisterLightClass();
  auto* type = new ClassType("AmbientLight", &CreateLight<AmbientLight>, &AmbientLight::ClassRecord);
  AmbientLight::ClassRecord = type;
  MakeLightClass(type, Light::ClassRecord);
}

void RegisterDirectionalLightClass() {
  if (DirectionalLight::ClassRecord) return;
  RegisterLightClass();
  auto* type = new ClassType("DirectionalLight", &CreateLight<DirectionalLight>, &DirectionalLight::ClassRecord);
  DirectionalLight::ClassRecord = type;
  MakeLightClass(type, Light::ClassRecord);
}

void RegisterSpotLightClass() {
  if (SpotLight::ClassRecord) return;
  RegisterLightClass();
  auto* type = new ClassType("SpotLight", &CreateLight<SpotLight>, &SpotLight::ClassRecord);
  SpotLight::ClassRecord = type;
  MakeLightClass(type, Light::ClassRecord);
  type->AddProperty("innerfov:0.0,200.0", new FloatProperty, Getter<&SpotLight::GetInnerFov>,
                    Setter<&SpotLight::SetInnerFov>)
      ->SetDefault(45.0f);
  type->AddProperty("outerfov:0.0,200.0", new FloatProperty, Getter<&SpotLight::GetOuterFov>,
                    Setter<&SpotLight::SetOuterFov>)
      ->SetDefault(60.0f);
}
