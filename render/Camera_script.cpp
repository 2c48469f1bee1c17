// Class registration of Camera: its properties and script methods.
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "render/Camera.h"

namespace {

Entity* CreateCamera() { return new Camera; }

void AddFloat(ClassType* type, const char* descriptor, PropertyGetter getter, PropertySetter setter, float value) {
  type->AddProperty(descriptor, new FloatProperty, getter, setter)->SetDefault(value);
}

}  // namespace

void RegisterCameraClass() {
  if (Camera::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType("Camera", &CreateCamera, &Camera::ClassRecord);
  Camera::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("SceneTree");
  type->SetCleanupHook(&DeleteCameraGizmo);

  AddFloat(type, "fov:0,180", Getter<&Camera::GetFov>, Setter<&Camera::SetFov>, 90.0f);
  AddFloat(type, "ratioxy:0.01,,,0.01", Getter<&Camera::GetRatioXY>, Setter<&Camera::SetRatioXY>, 1.0f);
  AddFloat(type, "nearclip:0.01,,,0.01", Getter<&Camera::GetNearClip>, Setter<&Camera::SetNearClip>, 0.1f);
  AddFloat(type, "farclip:1.0,,,1.0", Getter<&Camera::GetFarClip>, Setter<&Camera::SetFarClip>, 1000.0f);
  type->AddProperty("shear", new Vector2fProperty, Getter<&Camera::GetShear>, Setter<&Camera::SetShear>)
      ->SetDefault(float2());
  AddFloat(type, "focusdepth:0.0,,,0.1", Getter<&Camera::GetFocusDepth>, Setter<&Camera::SetFocusDepth>, 10.0f);
  AddFloat(type, "focusfactor:0.01,,,0.01", Getter<&Camera::GetFocusFactor>, Setter<&Camera::SetFocusFactor>,
           10.0f);
  AddFloat(type, "focusratio:0.01,,,0.01", Getter<&Camera::GetFocusRatio>, Setter<&Camera::SetFocusRatio>, 1.0f);

  type->AddMethod("Project(float3):float2", Native<&Camera::Project>, FUNCTION_METHOD);
  type->AddMethod("Unproject(float2):float3", Native<&Camera::Unproject>, FUNCTION_METHOD);
  type->AddMethod("ProjectAlsoBehind(float3):float2", Native<&Camera::ProjectAlsoBehind>, FUNCTION_METHOD);
  type->AddMethod("GetMetersPerPixel(float):float", Native<&Camera::GetMetersPerPixel>, FUNCTION_METHOD);
  type->AddMethod("CheckAABBVisibility(float3,float3):int", Native<&Camera::CheckAABBVisibility>, FUNCTION_METHOD);
  type->AddMethod("SetAsCurrent()", Native<&Camera::SetAsCurrent>, FUNCTION_METHOD_AND_COMMAND);
}
