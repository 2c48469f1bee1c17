// Class registration of RenderTarget: its properties, "Rebatch()", the
// video-memory handlers and the RENDERTARGET_ constants.
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/RefProperty.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "render/Camera.h"
#include "render/RenderTarget.h"
#include "scene/NamedEvents.h"

namespace {

// Factory handed to the ClassType below; each call makes a new RenderTarget.
Entity* CreateRenderTarget() { return new RenderTarget; }

// How Camera::SetAsCurrent reaches a render target.
void SetRenderTargetCamera(Node* target, Camera* camera) {
  // Installed with SetRenderTargetCameraSetter during registration. A node that is not a
  // RenderTarget, or a null camera, is ignored. Otherwise only the camera's id is stored, not the
  // pointer.
  auto* renderTarget = dynamic_cast<RenderTarget*>(target);
  if (renderTarget && camera) renderTarget->SetCurrentCamera(camera->GetId());
}

// Cleanup hook of the class. It undoes the SetRenderTargetCameraSetter call made at registration
// and then resets the render pass.
void CleanUpRenderTargetClass() {
  SetRenderTargetCameraSetter(nullptr);
  ResetRenderPass();
}

}  // namespace

void RegisterRenderTargetClass() {
  // Registration runs once. ClassRecord is set on the first call, so any later call returns at
  // once.
  if (RenderTarget::ClassRecord) return;
  // Node and Camera are registered first because the parent link and the reference properties
  // below read their ClassRecord.
  RegisterNodeClass();
  RegisterCameraClass();
  auto* type = new ClassType("RenderTarget", &CreateRenderTarget, &RenderTarget::ClassRecord);
  RenderTarget::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  // The editor view is drawn by the same pass.
  type->SetFlags(type->GetFlags() | CLASS_UPDATE_IN_EDITOR);
  type->SetCleanupHook(&CleanUpRenderTargetClass);
  SetRenderTargetCameraSetter(&SetRenderTargetCamera);

  // A reference property's type is PT_CLASS_REF plus the target class's index. So "currentcamera"
  // and "overridecamera" take Camera references, while the root and batch properties take Node
  // references.
  int cameraReference = PT_CLASS_REF + Camera::ClassRecord->GetClassIndex();
  int nodeReference = PT_CLASS_REF + Node::ClassRecord->GetClassIndex();
  type->AddProperty("currentcamera", new RefProperty(cameraReference), Getter<&RenderTarget::GetCurrentCameraId>,
                    Setter<&RenderTarget::SetCurrentCamera>);
  type->AddProperty("overridecamera", new RefProperty(cameraReference), Getter<&RenderTarget::GetOverrideCameraId>,
                    Setter<&RenderTarget::SetOverrideCamera>);
  type->AddProperty("renderroot", new RefProperty(nodeReference), Getter<&RenderTarget::GetRenderRootId>,
                    Setter<&RenderTarget::SetRenderRoot>);
  type->AddProperty("renderroot2", new RefProperty(nodeReference), Getter<&RenderTarget::GetRenderRoot2Id>,
                    Setter<&RenderTarget::SetRenderRoot2>);
  type->AddProperty("backgroundcolor", new ColorProperty, Getter<&RenderTarget::GetBackgroundColor>,
                    Setter<&RenderTarget::SetBackgroundColor>)
      ->SetDefault(uint32{0x80808080});
  type->AddProperty("fogcolor", new ColorProperty, Getter<&RenderTarget::GetFogColor>,
                    Setter<&RenderTarget::SetFogColor>)
      ->SetDefault(uint32{0xFFFFFFFF});
  type->AddProperty("fogdensity:0.0,0.1,,0.00001", new FloatProperty, Getter<&RenderTarget::GetFogDensity>,
                    Setter<&RenderTarget::SetFogDensity>)
      ->SetDefault(0.0f);
  type->AddProperty("fogfalloff:0.0,1.0,,0.0001", new FloatProperty, Getter<&RenderTarget::GetFogFalloff>,
                    Setter<&RenderTarget::SetFogFalloff>)
      ->SetDefault(0.5f);
  // The flag names after the colon come in the same order as the RENDERTARGET_ constants
  // registered at the end.
  type->AddProperty(
          "rt_flags:simplesort,render_to_texture,culling,secondary,clear_frame,clear_z,clear_stencil,batching,"
          "showstats,hidestatic,hidedynamic",
          new BitfieldProperty, Getter<&RenderTarget::GetRtFlags>, Setter<&RenderTarget::SetRtFlags>)
      ->SetDefault(uint32{RENDERTARGET_DEFAULT_FLAGS});
  type->AddProperty("bmp", new ResourceProperty, Getter<&RenderTarget::GetTextureName>,
                    Setter<&RenderTarget::SetTexture>);
  type->AddProperty("highlightedbatch", new RefProperty(nodeReference), Getter<&RenderTarget::GetHighlightedBatchId>,
                    Setter<&RenderTarget::SetHighlightedBatch>);
  type->AddProperty("comparewithbatch", new RefProperty(nodeReference), Getter<&RenderTarget::GetCompareWithBatchId>,
                    Setter<&RenderTarget::SetCompareWithBatch>);
  type->AddProperty("shader:fx", new ResourceProperty, Getter<&RenderTarget::GetShaderName>,
                    Setter<&RenderTarget::SetShader>);

  // Rebatch is exposed both as a script method and as a command.
  type->AddMethod("Rebatch()", Native<&RenderTarget::Rebatch>, FUNCTION_METHOD_AND_COMMAND);
  // Both video-memory events go to the same handler. The SubscribeClassToEvent calls below are
  // what deliver these events to instances of the class.
  type->AddMethod("releasevideomemory(entity)", Native<&RenderTarget::OnVideoMemoryEvent>, FUNCTION_HANDLER);
  type->AddMethod("restorevideomemory(entity)", Native<&RenderTarget::OnVideoMemoryEvent>, FUNCTION_HANDLER);
  SubscribeClassToEvent("releasevideomemory", type);
  SubscribeClassToEvent("restorevideomemory", type);

  // Exposes the flag values to scripts under their constant names.
  static const NamedConstant kConstants[] = {
      {"RENDERTARGET_SIMPLE_SORT", RENDERTARGET_SIMPLE_SORT},
      {"RENDERTARGET_RENDER_TO_TEXTURE", RENDERTARGET_RENDER_TO_TEXTURE},
      {"RENDERTARGET_CULLING", RENDERTARGET_CULLING},
      {"RENDERTARGET_SECONDARY", RENDERTARGET_SECONDARY},
      {"RENDERTARGET_CLEAR_FRAMEBUFFER", RENDERTARGET_CLEAR_FRAMEBUFFER},
      {"RENDERTARGET_CLEAR_ZBUFFER", RENDERTARGET_CLEAR_ZBUFFER},
      {"RENDERTARGET_CLEAR_STENCILBUFFER", RENDERTARGET_CLEAR_STENCILBUFFER},
      {"RENDERTARGET_BATCHING", RENDERTARGET_BATCHING},
      {"RENDERTARGET_SHOWSTATS", RENDERTARGET_SHOWSTATS},
      {"RENDERTARGET_HIDESTATIC", RENDERTARGET_HIDESTATIC},
      {"RENDERTARGET_HIDEDYNAMIC", RENDERTARGET_HIDEDYNAMIC},
  };
  type->AddConstants(kConstants);
}
