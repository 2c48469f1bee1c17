#pragma once
// Fixture of the render-target tests: the render-object fixture (recording
// backend, 400 x 400 viewport) with RenderTarget registered, a scene root made
// current, and probes: drawables that note every Render (name and the list
// being drawn) in a journal and in the device's call log, and answer a chosen
// list to be drawn again in. A camera at the origin looks along +z.
#include <string>
#include <vector>

#include "RenderObjectFixture.h"
#include "render/RenderTarget.h"

class Probe : public RenderObject {
 public:
  int Render() override;
  void UpdateRenderState() override { ++stateUpdates; }

  std::string name;
  int result = 0;  // what Render answers
  int stateUpdates = 0;
  std::vector<std::string>* journal = nullptr;
  platform::GfxCallLog* callLog = nullptr;
  // Runs inside Render, before it answers (null: nothing).
  void (*during)(Probe* self) = nullptr;
  Pivot* cameraSeen = nullptr;
  int batchMapSeen = -1;
};

class RenderPassTest : public RenderObjectFixture {
 protected:
  void SetUp() override;

  // A probe below parent (the root when null) at pos in render list type.
  Probe* AddProbe(const std::string& name, uint32 type, float3 pos, Node* parent = nullptr);
  Camera* AddCamera(float3 pos = {}, Node* parent = nullptr);
  RenderTarget* AddTarget(Camera* camera, uint32 flags = RENDERTARGET_DEFAULT_FLAGS);
  // One pass of the target; the journal and the call-log mark start afresh.
  void Pass(RenderTarget* target);

  // Set by derived fixtures before SetUp: the device answers no vertex shaders.
  bool withoutVertexShaders = false;
  Node* root = nullptr;
  std::vector<std::string> journal;
  size_t mark = 0;
};
