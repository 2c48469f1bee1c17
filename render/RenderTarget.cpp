#include "render/RenderTarget.h"

#include "core/ClassType.h"
#include "render/Camera.h"
#include "render/EffectShader.h"
#include "render/RenderObject.h"
#include "render/RenderTargetSeams.h"
#include "render/SpriteRun.h"
#include "scene/ShellServices.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/RenderDevice.h"
#include "resources/Texture.h"
#include "scene/NamedEvents.h"

ClassType* RenderTarget::ClassRecord = nullptr;

namespace {

RenderTarget* g_mainRenderTarget = nullptr;

bool DrawBackdropList() { return true; }

// Stencil sprites need vertex shaders and a stencil buffer of four bits.
bool DrawStencilList() {
  RenderDevice* device = GetRenderDevice();
  return device && device->SupportsVertexShader(1, 0) && device->GetStencilBits() >= 4;
}

// 3D on 2D is drawn over everything before it: its depth starts afresh.
bool BeginThreeDOnTwoDList() {
  if (RenderDevice* device = GetRenderDevice()) device->Clear(CLEAR_DEPTH, 0);
  return true;
}

}  // namespace

RenderTarget* GetMainRenderTarget() { return g_mainRenderTarget; }

RenderTarget::RenderTarget() {
  SetRenderListHooks(RT_BACKDROP, &DrawBackdropList, nullptr);
  SetRenderListHooks(RT_STENCIL, &DrawStencilList, nullptr);
  SetRenderListHooks(RT_3DON2D_SOLID, &BeginThreeDOnTwoDList, nullptr);
  if (!g_mainRenderTarget) g_mainRenderTarget = this;
}

RenderTarget::~RenderTarget() {
  if (g_mainRenderTarget == this) g_mainRenderTarget = nullptr;
  // The device must not keep drawing with a shader this target may free.
  RenderDevice* device = GetRenderDevice();
  if (device && shader_ && device->GetGlobalShader() == shader_->GetDeviceShader()) device->SetGlobalShader(nullptr);
  ReleaseResource(shader_);
  ReleaseResource(texture_);
}

ClassType* RenderTarget::GetClass() const { return ClassRecord; }

void RenderTarget::Update(float, int) { RenderPass(); }

void RenderTarget::SetOverrideCamera(ObjectId id) {
  overrideCamera_.Set(id);
  GetShellServices().RefreshEditorMenus();
}

void RenderTarget::SetHighlightedBatch(ObjectId id) {
  highlightedBatch_.Set(id);
  const StaticBatchHooks& batches = GetStaticBatchHooks();
  if (!batches.highlightBatchOfMesh) return;
  RenderObject* object = AsRenderObject(LiveNode(highlightedBatch_));
  batches.highlightBatchOfMesh(object ? object->GetDeviceMesh() : nullptr, (rtFlags_ & RENDERTARGET_SECONDARY) ? 1 : 0);
}

void RenderTarget::SetCompareWithBatch(ObjectId id) {
  compareWithBatch_.Set(id);
  const StaticBatchHooks& batches = GetStaticBatchHooks();
  if (batches.compareBatches) batches.compareBatches(LiveNode(highlightedBatch_), LiveNode(compareWithBatch_));
}

void RenderTarget::SetRtFlags(uint32 value) {
  rtFlags_ = value;
  // hidestatic and hidedynamic (bits 9, 10) become the mask's bits 1 and 2.
  uint32& mask = CurrentRenderPass().batchDisplayMask;
  mask = (mask & ~6u) | ((value >> 8) & 6u);
}

void RenderTarget::SetTexture(const char* name) {
  Texture* next = (name && *name) ? FindOrLoadTexture(name, "") : nullptr;
  ReleaseResource(texture_);
  texture_ = next;
  textureName_ = name ? name : "";
  SendEvent("propertychange", this, true);
}

const char* RenderTarget::GetShaderName() const { return GetEffectShaderFileName(shader_); }

void RenderTarget::SetShader(const char* name) {
  EffectShader* next = (name && *name) ? GetEffectShaderResource(name, "") : nullptr;
  if (next == shader_) {
    ReleaseResource(next);
  } else {
    ReleaseResource(shader_);
    shader_ = next;
  }
  if (RenderDevice* device = GetRenderDevice()) device->SetGlobalShader(shader_ ? shader_->GetDeviceShader() : nullptr);
}

void RenderTarget::Rebatch() { ReleaseAllBatches(); }

void RenderTarget::OnVideoMemoryEvent(Word*) {}

Camera* RenderTarget::LiveCamera(const ObjectRef& ref) { return dynamic_cast<Camera*>(LiveNode(ref)); }

Node* RenderTarget::LiveNode(const ObjectRef& ref) {
  // Looked up by id: a reference set before its node existed (a scene being
  // loaded) is not linked to it.
  return ref.GetId() ? FindNodeById(ref.GetId()) : nullptr;
}
