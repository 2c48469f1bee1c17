// Class registration of Model: its properties, the light-map methods and the
// "resourcechanged" handler.
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "render/Model.h"
#include "scene/NamedEvents.h"

namespace {

Entity* CreateModel() { return new Model; }

// The light-map operations are editor commands that the editor also sends as
// named events to the selection.
constexpr uint32 kLightMapHandler = FUNCTION_EDITOR_COMMAND | FUNCTION_EVENT_HANDLER | FUNCTION_TAKES_BLOCK;
constexpr uint32 kLightMapCommand = FUNCTION_EDITOR_COMMAND | FUNCTION_TAKES_BLOCK;

}  // namespace

void RegisterModelClass() {
  if (Model::ClassRecord) return;
  RegisterRenderObjectClass();
  auto* type = new ClassType("Model", &CreateModel, &Model::ClassRecord);
  Model::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Gfx");

  type->AddProperty("mesh:mesh", new ResourceProperty, Getter<&Model::GetMeshName>, Setter<&Model::SetMesh>);
  type->AddProperty("texture:bmp", new ResourceProperty, Getter<&Model::GetTextureName>, Setter<&Model::SetTexture>);
  type->AddProperty("vcc:mesh", new IntProperty, Getter<&Model::GetVcc>, Setter<&Model::SetVcc>)
      ->SetDefault(uint32{0});
  type->AddProperty("lightbias:0.0,0.5", new FloatProperty, Getter<&Model::GetLightBias>,
                    Setter<&Model::SetLightBias>)
      ->SetDefault(0.0f);
  type->AddProperty("submeshflags:binary", new IntProperty, Getter<&Model::GetSubmeshFlags>,
                    Setter<&Model::SetSubmeshFlags>)
      ->SetDefault(uint32{0xFFFFFFFF});

  type->AddMethod("CreateLightMap()", Native<&Model::CreateLightMap>, kLightMapHandler);
  type->AddMethod("InitLightMap()", Native<&Model::InitLightMap>, kLightMapHandler);
  type->AddMethod("UpdateLightMap()", Native<&Model::UpdateLightMap>, kLightMapCommand);
  type->AddMethod("SaveLightMap()", Native<&Model::SaveLightMap>, kLightMapCommand);
  type->AddMethod("resourcechanged(entity)", Native<&Model::OnResourceChanged>, FUNCTION_HANDLER);
  SubscribeClassToEvent("resourcechanged", type);
}
