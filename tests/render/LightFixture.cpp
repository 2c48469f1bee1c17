#include "LightFixture.h"

void LightFixture::SetUp() {
  RenderObjectFixture::SetUp();
  RegisterLightClass();
  RegisterOmniLightClass();
  RegisterAmbientLightClass();
  RegisterDirectionalLightClass();
  RegisterSpotLightClass();
  RegisterLightManagerClass();
}

Light* LightFixture::MakeLight(LightKind kind, float3 pos, Node* parent) {
  ClassType* type = kind == LightKind::Omni          ? OmniLight::ClassRecord
                    : kind == LightKind::Spot        ? SpotLight::ClassRecord
                    : kind == LightKind::Directional ? DirectionalLight::ClassRecord
                                                     : AmbientLight::ClassRecord;
  auto* light = static_cast<Light*>(type->CreateInstance());
  if (parent) light->AttachAsLastChild(parent);
  light->SetPos(pos);
  light->MoveToIdSystem(0);
  EXPECT_NE(light->GetId(), 0u);
  made.push_back(light);
  return light;
}

LightManager* LightFixture::MakeManager(float3 pos) {
  auto* manager = static_cast<LightManager*>(LightManager::ClassRecord->CreateInstance());
  manager->SetPos(pos);
  manager->MoveToIdSystem(0);
  made.push_back(manager);
  return manager;
}

Pivot* LightFixture::MakePivot() {
  auto* pivot = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
  pivot->MoveToIdSystem(0);
  made.push_back(pivot);
  return pivot;
}
