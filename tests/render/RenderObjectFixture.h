#pragma once
// Fixture of the render-object and camera tests: the scene's global state with
// Camera (and so RenderObject) registered, a render device on the recording
// backend with a 400 x 400 viewport at (0, 0), and the renderer's services
// installed. Nodes made with Make are destroyed at the end of the test.
#include <vector>

#include "render/Camera.h"
#include "render/RenderObject.h"
#include "render/device/RenderDeviceFixture.h"

// The smallest concrete drawable: draws nothing, its OBB a unit box.
class TestDrawable : public RenderObject {
 public:
  int Render() override { return 0; }
  void ComputeOBB() override {
    ++obbComputations;
    obb = AABB{float3(-1.0f, -1.0f, -1.0f), float3(1.0f, 1.0f, 1.0f)};
  }
  int obbComputations = 0;
};

class RenderObjectFixture : public RenderDeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  TestDrawable* MakeDrawable();
  Camera* MakeCamera(float3 pos = {});

  std::vector<Node*> made;
};
