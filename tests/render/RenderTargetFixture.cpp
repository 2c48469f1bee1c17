/*
 * Fixture helpers that build a scene under a fresh root node and run one render pass over it.
 * Probes log "name@list" into the shared journal whenever they render, and Pass clears that
 * journal first, so each check sees only the latest pass.
 */
#include "RenderTargetFixture.h"

#include "scene/SceneGlobals.h"

int Probe::Render() {
  cameraSeen = CurrentCamera;
  batchMapSeen = CurrentRenderPass().batchMapIndex;
  // The suffix is the pass's current list number at the moment of rendering.
  std::string line = name + "@" + std::to_string(CurrentRenderPass().currentList);
  if (journal) journal->push_back(line);
  if (callLog) callLog->Add("Render " + line);
  if (during) during(this);
  return result;
}

void RenderPassTest::SetUp() {
  // Set before the base SetUp runs, so the changed caps are already in place for it.
  if (withoutVertexShaders) system->Caps().vertexShaderVersion = 0xFFFE0000;
  RenderObjectFixture::SetUp();
  RegisterRenderTargetClass();
  root = new Node;
  made.push_back(root);
  SceneRoot = root;
}

Probe* RenderPassTest::AddProbe(const std::string& name, uint32 type, float3 pos, Node* parent) {
  auto* probe = new Probe;
  probe->name = name;
  probe->journal = &journal;
  probe->callLog = &system->CallLog();
  probe->SetRenderType(type);
  probe->SetPos(pos);
  // A null parent attaches to the root.
  probe->AttachAsLastChild(parent ? parent : root);
  return probe;
}

Camera* RenderPassTest::AddCamera(float3 pos, Node* parent) {
  auto* camera = static_cast<Camera*>(Camera::ClassRecord->CreateInstance());
  camera->SetPos(pos);
  camera->AttachAsLastChild(parent ? parent : root);
  return camera;
}

RenderTarget* RenderPassTest::AddTarget(Camera* camera, uint32 flags) {
  auto* target = static_cast<RenderTarget*>(RenderTarget::ClassRecord->CreateInstance());
  target->AttachAsLastChild(root);
  if (camera) target->SetCurrentCamera(camera->GetId());
  target->SetRtFlags(flags);
  return target;
}

void RenderPassTest::Pass(RenderTarget* target) {
  // Without clearing, probes drawn in an earlier pass would still count as drawn.
  journal.clear();
  mark = Mark();
  target->RenderPass();
}
