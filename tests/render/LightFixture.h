#pragma once
// Fixture of the light and light-manager tests: the render-object fixture
// (recording device, 400 x 400 viewport) with the light classes and
// LightManager registered. Nodes made here are destroyed at the end of the
// test, the latest first. Each gets an id of its own (none is 0).
#include "RenderObjectFixture.h"
#include "render/Light.h"
#include "render/LightManager.h"

enum class LightKind { Omni, Spot, Directional, Ambient };

class LightFixture : public RenderObjectFixture {
 protected:
  void SetUp() override;

  Light* MakeLight(LightKind kind, float3 pos = {}, Node* parent = nullptr);
  LightManager* MakeManager(float3 pos = {});
  Pivot* MakePivot();
};
